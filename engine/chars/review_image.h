// The picture of a word that the verifier is shown: its ink to scale, a frame around the focus and a ruler in points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/bitmap/box.h"

namespace lumorix {

struct WordChunk;

// How the ink outside the focus is drawn.
enum class ReviewFill { kNone = 0, kHatched = 1, kSolid = 2 };

struct ReviewImageRequest {
  int width = 0;  // Both 0 for the size that it has on the page.
  int height = 0;
  ReviewFill fill = ReviewFill::kSolid;
  bool wholeWord = false;  // Even when only the focus has ink.
  bool withRuler = false;
};

// The rows are packed, with 1 for black and the leftmost pixel in a byte's top bit.
struct ReviewImageHeader {
  int rows = 0;
  int width = 0;
  int optionA = 0;  // The engine parameters of these names.
  int optionB = 0;
  int bytesPerRow = 0;

  size_t Bytes() const { return static_cast<size_t>(rows) * bytesPerRow; }
};

// On kOk, `pixels` is a block of the general pools. Otherwise kErrBadArgument or kErrOutOfMemory.
[[nodiscard]] int Review_DrawWord(const WordChunk& word, const Box& focus, const ReviewImageRequest& request,
                                  ReviewImageHeader& header, uint8_t*& pixels);

}  // namespace lumorix
