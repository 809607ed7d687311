// What the class, accent and digit networks see of a glyph: the directions of its contours and the bays between it and
// its convex hull. Computing them uses no pools and no shared state, and may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace lumorix {

struct ByteBitmap;
struct MlpNetwork;
class ScratchGlyph;

constexpr int kDirectionFeatures = 72;  // Row zone x 24 + column zone x 8 + direction.
constexpr int kContourLengthFeature = 72;
constexpr int kConcavityFeatures = 18;  // Nine along the lower right of the hull, nine along the upper left.
constexpr int kGlyphFeatureCount = kDirectionFeatures + 1 + kConcavityFeatures;

using GlyphFeatures = std::array<uint8_t, kGlyphFeatureCount>;

// False, with all features 0, for a glyph without a usable contour or with too many.
bool Cls_ComputeGlyphFeatures(const ByteBitmap& glyph, GlyphFeatures& features);
// Sets the directions and the contour length.
bool Cls_ContourFeatures(const ByteBitmap& glyph, GlyphFeatures& features);
void Cls_ConcavityFeatures(const ByteBitmap& glyph, std::span<uint8_t, kConcavityFeatures> features);
// 255 stands for `maximum` and more.
void Cls_QuantiseFloats(std::span<const double> values, std::span<uint8_t> bytes, double maximum);

// The accent: what lies above the gap or neck in the glyph's upper half, trimmed. False when there is none.
bool Cls_ExtractTopPart(const ByteBitmap& glyph, ScratchGlyph& top);

// Feeds the glyph's features, doubled, to the network. False when there are none or the pass fails.
bool Cls_RunOnGlyph(const ByteBitmap& glyph, MlpNetwork& network);

}  // namespace lumorix
