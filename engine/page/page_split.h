// Rearranges the page buffer, in place, into the images of two facing pages: the left one at its start, the right one
// at its end, each with the white rows that the engine expects around an image. Where the buffer is too short for
// both, the part of the right page that does not fit waits in a stash and is swapped in when its turn comes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/page/page_crop.h"

namespace lumorix {

struct PackedPage {
  uint8_t* data = nullptr;
  int stride = 0;
  int rows = 0;
};

struct SplitBuffer {
  PackedPage left;
  PackedPage right;
  std::span<uint8_t> stash;    // At the page's pool level.
  uint8_t* overlap = nullptr;  // The bytes of the buffer that both pages need.
};

// Whether the frames lie inside the buffer and each page fits into it on its own.
bool Page_CanSplitBuffer(const PageFrames& frames, const PackedPage& buffer);
// Leaves the left page whole. Nothing, and no change, for frames that cannot be split or without memory.
std::optional<SplitBuffer> Page_SplitPageBuffer(const PageFrames& frames, const PackedPage& buffer);
// Makes the other page the whole one.
void Page_ExchangeStash(const SplitBuffer& split);

}  // namespace lumorix
