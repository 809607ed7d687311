// Turning and inverting the page image in place. A quarter turn works band by band inside the image's own buffer, so
// that no second page has to fit into memory.
#pragma once

#include "engine/core/mode.h"

namespace lumorix {

struct ImageBlock;

// Engine start: installs the quarter turner. Returns 0.
int Page_InitTurn();

// Turns as the turn bits of `mode` ask, at most one of them, and rewrites the record's geometry. The image is first
// padded to a multiple of 32 rows, which must fit into `capacity` bytes. Returns an interface code.
[[nodiscard]] int Page_TurnImage(ImageBlock& image, int capacity, ModeBits mode);

// `view` is the page record widened by its 32 white rows above and below. Returns 0 or an inner code.
[[nodiscard]] int Page_InvertImage(const ImageBlock& view);

}  // namespace lumorix
