// Three tiny fixed networks, one for each side of a picture, judge how much a text region looks like its caption.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/layout/region_geometry.h"

namespace lumorix {

using LAPairFeatures = std::array<float, 18>;

// True when `text` is a better caption of this picture than of any before; only its captionScore changes. The
// picture's area (pictureArea) is taken from the picture.
bool LA_ScoreRegionPair(const LAPage& page, const LAPicRgn& picture, LATextRgn& text, bool enabled = true);

LAPairFeatures LA_PairFeatures(const LAPage& page, const LAPicRgn& picture, const LATextRgn& text);
float LA_CaptionScore(const LAPairFeatures& features, LASide side);  // Positive for a caption.

// Writes numerator / denominator at `index` and moves it on, unless the buffer is full: 1 for a denominator of 0, or 0
// when both are 0.
void LA_AppendRatio(std::span<float> buffer, size_t& index, int64_t numerator, int64_t denominator);

}  // namespace lumorix
