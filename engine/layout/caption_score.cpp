/*
 * Judges a picture and a text region as a pair by turning their geometry, font and style votes
 * into 18 numbers and running these through a small tanh network picked by the side on which the
 * text lies. LA_ScoreRegionPair is the gate: it turns away distant, tall or large text before any
 * feature is computed. Its only memory between pictures is the text's captionScore, which rises to
 * the best score so far.
 */
#include "engine/layout/caption_score.h"

#include <cmath>

#include "engine/core/resolution.h"
#include "engine/layout/layout_page.h"

namespace lumorix {
namespace {

// Also the divisor of the gap feature, so a new limit here would rescale an input that the fixed
// weights expect.
constexpr int kFarthestCaption = 125;
constexpr int kTallestCaption = 500;

struct HiddenUnit {
  float bias;
  LAPairFeatures weights;  // They take the raw features: the input scaling is folded in.
};

struct OutputUnit {
  float bias;
  std::array<float, 2> weights;
  float offset;
  float scale;
};

// Both outputs read the same two hidden values; the score is `caption` minus `other`.
struct CaptionNetwork {
  std::array<HiddenUnit, 2> hidden;
  OutputUnit caption;
  OutputUnit other;
};

// The tenth weight is 0 in both hidden units, so the fixed-pitch vote has no say for text below a
// picture; it does count in kTextAbove.
constexpr CaptionNetwork kTextBelow = {
    .hidden =
        {{{11.28094f,
           {0.4231778f, -2.24046f, 0.6905548f, -0.7810146f, -5.179272f, -0.3412623f, 0.9382529f, 1.967691f, 4.113157f,
            0, -3.601495f, -0.8251514f, -1.289495f, 3.20391f, -0.004016148f, -11.61691f, 2.892812f, -0.1168493f}},
          {9.488506f,
           {2.504614f, -3.501573f, -1.194357f, 0.4130448f, -8.215115f, -0.3887361f, 4.318223f, 5.741622f, 7.905779f, 0,
            -3.749495f, -1.592702f, -3.377767f, -0.2974569f, 0.002619979f, -6.520012f, 3.60242f, 0.2102048f}}}},
    .caption = {-1.365105f, {0.08185265f, 0.5082412f}, 4.5949998f, 5.7437497f},
    .other = {0.1002629f, {-0.07922159f, -0.8455081f}, 0, 1.25f},
};

constexpr CaptionNetwork kTextAbove = {
    .hidden = {{{8.356886f,
                 {0.3795124f, -0.1653875f, -2.467437f, 0.5467859f, -1.578964f, -0.3186192f, -2.614479f, -0.533976f,
                  -1.532236f, -0.7550107f, -1.111112f, -0.1369037f, -0.5976265f, -0.003923494f, -0.6276629f,
                  -0.9101635f, -0.1208174f, -0.1848759f}},
                {2.438335f,
                 {-0.6917992f, -5.661075f, -4.474684f, 7.394546f, 5.888311f, 0.09638908f, -11.86925f, -1.858419f,
                  -1.774719f, -0.8303114f, 3.539832f, 0.1280462f, 4.739234f, 0.00003916076f, -0.1585472f, 1.821923f,
                  -0.2091913f, -0.09656907f}}}},
    .caption = {-0.9661579f, {1.10521f, -1.15518f}, 0, 1.25f},
    .other = {0.7425468f, {-0.8815883f, 1.155184f}, 0, 1.25f},
};

// Whatever the features, these weights score below -1.5, so text beside a picture is never taken for its caption;
// they are kept as they are.
constexpr CaptionNetwork kTextBeside = {
    .hidden = {{{1.175336f,
                 {-0.8988423f, -0.8420815f, -0.07976779f, 0.05415163f, -0.476576f, 0.001277816f, -0.9218202f,
                  -0.5924695f, -0.5610113f, 0, -1.357786f, 0.1115859f, 0.08923418f, 1.887503f, -0.001816282f, 2.601001f,
                  0.3872666f, -0.02264564f}},
                {34.35325f,
                 {0.2622308f, 0.4137139f, -0.2337929f, 0.5237275f, 1.675588f, 0.2110398f, 1.535523f, 0.5192398f,
                  -0.5130184f, 0, 1.401316f, 0.2643032f, 0.01682082f, -87.6619f, 0.005336767f, 6.086587f, -1.211681f,
                  0.2400401f}}}},
    .caption = {-1.928886f, {0.04191655f, -0.1287243f}, 4.5949998f, 5.7437497f},
    .other = {0.7758489f, {0.1050838f, 0.05224179f}, 0, 1.25f},
};

float Evaluate(const HiddenUnit& unit, const LAPairFeatures& features) {
  float sum = unit.bias;
  for (size_t i = 0; i < features.size(); ++i) sum += unit.weights[i] * features[i];
  return std::tanh(sum);
}

float Evaluate(const OutputUnit& unit, float first, float second) {
  return unit.offset + unit.scale * std::tanh(unit.bias + unit.weights[0] * first + unit.weights[1] * second);
}

// Converts before dividing, so 30 over 40 gives 0.75 and not 0. The zero case keeps infinities and
// NaN out of the networks, where one NaN would spoil the whole score.
float Ratio(int64_t numerator, int64_t denominator) {
  if (denominator == 0) return numerator != 0 ? 1.0f : 0.0f;
  return static_cast<float>(numerator) / static_cast<float>(denominator);
}

float Sign(bool on) { return on ? 1.0f : -1.0f; }

}  // namespace

void LA_AppendRatio(std::span<float> buffer, size_t& index, int64_t numerator, int64_t denominator) {
  if (index < buffer.size()) buffer[index++] = Ratio(numerator, denominator);
}

// Evaluate pairs features and weights by position, so reordering, adding or dropping an entry here
// means changing all three networks. A style vote counts as +1 unless it is kNo.
LAPairFeatures LA_PairFeatures(const LAPage& page, const LAPicRgn& picture, const LATextRgn& text) {
  const int pageHeight = page.stats.PageHeight();
  const int gap = LA_RegionGap(picture, text);
  return {
      Ratio(picture.Width(), page.stats.ContentWidth()),
      Ratio(picture.Height(), pageHeight),
      Ratio(text.top, pageHeight),
      Ratio(pageHeight - picture.bottom, pageHeight),
      Ratio(text.Area(), picture.Area()),
      Ratio(LA_CentreOffsetPercent(text, picture), 100),
      Ratio(LA_OverlapPercent(picture, text), 100),
      Sign(text.italicVote != LAVote::kNo),
      Sign(text.boldVote != LAVote::kNo),
      Sign(text.fixedPitchVote != LAVote::kNo),
      Ratio(text.fontSize, page.MeanSizeX5()),
      Ratio(LA_RegionFarGap(picture, text), kTenthMmPerInch),
      Ratio(gap, kFarthestCaption),
      static_cast<float>(LA_OutsidePercent(picture, text)),
      Ratio(gap, std::max(LA_CrossExtent(picture, text), 1)),
      Sign(text.betweenNeighbours),
      Ratio(LA_AspectPercent(picture, text), 400),
      Ratio(LA_EdgeOffset(picture, text), 100),
  };
}

// Hidden values stay within -1 and 1, which bounds the result: at most about 1.7 for text below
// and 2.15 for text above. Scores from different sides are compared with each other through
// captionScore.
float LA_CaptionScore(const LAPairFeatures& features, LASide side) {
  const CaptionNetwork& network = side == LASide::kBelow   ? kTextBelow
                                  : side == LASide::kAbove ? kTextAbove
                                                           : kTextBeside;
  const float first = Evaluate(network.hidden[0], features);
  const float second = Evaluate(network.hidden[1], features);
  return Evaluate(network.caption, first, second) - Evaluate(network.other, first, second);
}

bool LA_ScoreRegionPair(const LAPage& page, const LAPicRgn& picture, LATextRgn& text, bool enabled) {
  if (LA_RegionGap(picture, text) > kFarthestCaption) return false;
  if (text.Height() > kTallestCaption || text.Area() > picture.Area()) return false;
  // Captions stay eligible because a region won by an earlier picture already has that type and
  // must still be open to a better one.
  if (!enabled || !(text.IsBodyOrHeadline() || text.textType == LATextType::kCaption)) return false;

  const float score = LA_CaptionScore(LA_PairFeatures(page, picture, text), LA_SideOfPicture(picture, text));
  // The strict comparison leaves a tie with the earlier picture: after 0.4, another 0.4 changes
  // nothing, but 0.7 takes the text over.
  const bool best = score >= 0 && score > text.captionScore;
  if (best) text.captionScore = score;
  return best;
}

}  // namespace lumorix
