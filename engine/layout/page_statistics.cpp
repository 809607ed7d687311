/*
 * Gathers the bounding boxes, style votes and font-size sums of a page region by region, and
 * derives the layout reference values from them. AddText feeds several of these accumulators at
 * once, while the getters only read, so a value is final only after the last region has been
 * added. The boxes start out inverted, so the first region added sets all four sides.
 */
#include "engine/layout/page_statistics.h"

namespace lumorix {

void LAVoteCount::Add(LAVote vote) {
  if (vote != LAVote::kUndecided) ++votes;
  if (vote == LAVote::kYes) ++yes;
}

void LAPageStats::Hull::Add(const LABox& other) {
  any = true;
  box.ExtendBox(other);
}

void LAPageStats::OuterEdges::Add(const LATextRgn& text) {
  if (text.position == LAPosition::kLeft) left = std::min(left.value_or(kLayoutUnset), text.left);
  if (text.position == LAPosition::kRight) right = std::max(right.value_or(0), text.right);
}

void LAPageStats::AddText(const LATextRgn& text) {
  text_.all.Add(text);
  if (text.IsPlainText()) text_.body.Add(text);

  boldVotes.Add(text.boldVote);
  italicVotes.Add(text.italicVote);
  fixedPitchVotes.Add(text.fixedPitchVote);
  if (text.fontSize != kUnknownFontSize) {
    text_.sizeWeight += text.lineCount;
    text_.sizeSum += int64_t{text.lineCount} * text.fontSize;
  }

  if (text.textType == LATextType::kKeptOut) {
    text_.keptOutBottom = std::max(text_.keptOutBottom, text.bottom);
  } else if (text.textType == LATextType::kHeader) {
    text_.headers.Add(text);
  } else if (text.textType == LATextType::kFooter) {
    text_.footerTop = std::min(text_.footerTop, text.top);
    text_.footers.Add(text);
  }
}

int LAPageStats::ContentLeft() const { return HasContent() ? std::min(text_.all.box.left, pictures_.box.left) : 0; }

int LAPageStats::ContentHeight() const {
  LABox content = text_.body.box;
  content.ExtendBox(pictures_.box);
  return HasContent() ? content.Height() : 0;
}

int LAPageStats::ContentTop() const {
  if (text_.keptOutBottom != 0) return text_.keptOutBottom;
  return pictures_.any ? pictures_.Top() : TextTop();
}

// Each side falls back on its own: with a header only at the left, the right edge comes from all
// text, or from the pictures if there is no text.
LABand LAPageStats::BandOf(const OuterEdges& edges) const {
  const Hull& fallback = text_.all.any ? text_.all : pictures_;
  return {edges.left.value_or(fallback.Left()), edges.right.value_or(fallback.box.right)};
}

LAPosition LAPageStats::PositionClass(int left, int right) const {
  // Twice the distance between the centres, which avoids halving. For text from 0 to 1000 the
  // limit is 400: a region from 100 to 500 gives -400 and is left, one from 101 to 500 is centre.
  const int offset = left + right - (TextLeft() + TextRight());
  const int middle = (2 * (TextRight() - TextLeft()) + 2) / 5;
  if (offset <= -middle) return LAPosition::kLeft;
  return offset < middle ? LAPosition::kCentre : LAPosition::kRight;
}

int LAPageStats::MeanSizeX5() const {
  constexpr int kTenPointsX5 = 50;
  if (!HasSizes()) return kTenPointsX5;
  // Half the weight is added to round to nearest: three lines of size 10 and one of 12 give (2 +
  // 210) / 4 = 53.
  return static_cast<int>((text_.sizeWeight / 2 + 5 * text_.sizeSum) / text_.sizeWeight);
}

}  // namespace lumorix
