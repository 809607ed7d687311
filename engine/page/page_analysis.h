// The entry of page analysis. It reduces the page image, finds its graphics, pictures and rules, fills the ruling
// stores, defines the auxiliary regions and, when the mode asks for it, zones the page and runs layout analysis.
// Its images and masks are freed before it returns; a cancel unwinds through it to the page driver.
#pragma once

#include "engine/core/mode.h"

namespace lumorix {

struct ImageBlock;

enum class AnalysisPass {
  kFull = 0,
  kFramesOnly = 1,     // Stop after looking for two facing pages.
  kDirectionOnly = 2,  // Stop after the text-direction test.
};

// `view` is the page record widened by its 32 white rows above and below. Returns 0 or a negative code.
[[nodiscard]] int Page_AnalyzeImage(const ImageBlock& view, ModeBits mode, AnalysisPass pass);

}  // namespace lumorix
