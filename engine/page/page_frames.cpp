#include "engine/page/page_frames.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <span>

#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/page/component_profiles.h"
#include "engine/page/component_statistics.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_rows.h"
#include "engine/page/run_statistics.h"

namespace lumorix {
namespace {

using namespace morph;

constexpr int kSmallestSpread = 25;  // Quarter pixels: about an inch.

// Inclusive quarter-image columns.
struct Columns {
  int first = 0;
  int last = 0;
};

Columns ColumnsOf(const Rect& box) { return {box.left, box.right}; }

int Page_IntervalDistance(Columns a, Columns b) { return std::max({a.first - b.last, b.first - a.last, 0}); }

// 0 for an extent across the centre column.
int Page_CentreDistance(Columns extent, int centre) { return Page_IntervalDistance(extent, {centre, centre}); }

// Nearer the centre first.
bool Page_CompareCentreDistance(Columns a, Columns b, int centre) {
  return Page_CentreDistance(a, centre) < Page_CentreDistance(b, centre);
}

// What the quarter images show.
struct Spread {
  Mask text;  // Without dark areas, long vertical lines and whatever touches them.
  Rect textBox;
  PoolVector<Rect> verticalLines;  // Those nearest the centre first.
  PoolVector<Rect> horizontalLines;

  int Centre() const { return (textBox.left + 1 + textBox.right) / 2; }
  Columns MiddleThird() const { return {textBox.left + textBox.Width() / 3, textBox.right - textBox.Width() / 3}; }

  // Those that may be the shadow of the binding.
  std::span<const Rect> CentralLines() const {
    const Columns middle = MiddleThird();
    const auto isCentral = [&](const Rect& line) { return line.left >= middle.first && line.right <= middle.last; };
    return {verticalLines.begin(), std::find_if_not(verticalLines.begin(), verticalLines.end(), isCentral)};
  }
};

// Bridges the breaks and the drift of a shadow line, but keeps only pixels that lie in vertical strokes.
Mask Page_FindVerticalLines(View ink) {
  const Mask strokes = HalveHeight(ink, Pair::kBoth, 2);
  const Mask pieces = OpenV(CloseV(DilateH(OpenV(strokes, 5), 2), 8), 16);
  const Mask lines = OpenV(CloseV(DilateH(pieces, 3), 30), 50);
  return HalveWidth(OpenV(lines & strokes, 5), Pair::kEither, 2);
}

Mask Page_FindHorizontalLines(View ink) {
  return HalveHeight(OpenH(CloseH(OpenH(HalveWidth(ink, Pair::kBoth, 2), 10), 2), 50), Pair::kEither, 2);
}

PoolVector<Rect> BoxesOf(const Bitmap& lines) {
  CompStats stats = Cst_CreateForBitmap(lines, nullptr, true);
  Cst_Collect(stats);
  PoolVector<Rect> boxes;
  std::optional<CompProps> line = Cst_Get(stats, CompSelector::kFirstListed);
  while (line) {
    const auto x = static_cast<int>(line->x);
    const auto y = static_cast<int>(line->y);
    boxes.push_back(
        Rect::FromEdges(x, y, x + static_cast<int>(line->width) - 1, y + static_cast<int>(line->height) - 1));
    Cst_FreeProps(line);
    line = Cst_Get(stats, CompSelector::kNextListed);
  }
  Cst_Free(stats);
  return boxes;
}

std::optional<Spread> SurveySpread(View workImage, View quarterHigh, View quarterLow) {
  const Mask dark = Erode(quarterHigh, FixedSel::kBox6x6);
  const Mask ink = workImage - Expand4(dark);
  const Mask vertical = Page_FindVerticalLines(ink);
  const Mask horizontal = Page_FindHorizontalLines(ink);
  Spread spread;
  spread.text = Reduce4(ink, 2, 3) -
                Reconstruct(Dilate(dark, FixedSel::kBox6x6) | vertical, quarterLow, FillMode::kEightConnected);

  const Mask body = spread.text - horizontal;
  const Mask lines = OpenH(CloseH(body, 20), 10);
  const Mask blocks = Open(ErodeH(ErodeV(DilateV(DilateH(body, 20), 20), 20), 20), FixedSel::kBox2x2);
  if (!lines || !blocks) return std::nullopt;
  const Rect lineBox = Bmp_BlackBox(*lines);
  const Rect blockBox = Bmp_BlackBox(*blocks);
  spread.textBox = {lineBox.left, blockBox.top, lineBox.right, blockBox.bottom};
  if (spread.textBox.Width() <= kSmallestSpread || spread.textBox.Height() <= kSmallestSpread) return std::nullopt;

  spread.verticalLines = BoxesOf(*vertical);
  spread.horizontalLines = BoxesOf(*horizontal);
  std::ranges::stable_sort(spread.verticalLines, [&](const Rect& a, const Rect& b) {
    return Page_CompareCentreDistance(ColumnsOf(a), ColumnsOf(b), spread.Centre());
  });
  return spread;
}

// --- The gutter: `first` is the last column of the left page, `last` the first one of the right page. ---

// The indices are counted from `origin`.
PoolVector<Columns> Page_FindRunsAtOrAbove(const PoolVector<int>& values, int threshold, int origin) {
  PoolVector<Columns> runs;
  for (int i = 0; i < std::ssize(values); ++i) {
    if (values[i] < threshold) continue;
    if (i == 0 || values[i - 1] < threshold) runs.push_back({origin + i, origin + i});
    runs.back().last = origin + i;
  }
  return runs;
}

struct WhiteChannels {
  PoolVector<Columns> columns;
  int height = 0;  // All are higher than this.
};

// The columns of the middle third that are white for 95 percent of the text's height or, failing that, down to 90.
WhiteChannels FindWhiteChannels(const Spread& spread) {
  const Columns middle = spread.MiddleThird();
  const Rect box = Rect::FromEdges(middle.first, spread.textBox.top, middle.last, spread.textBox.bottom);
  RunProfile white = Run_LongestRunProfile(*spread.text, false, RunAxis::kDownColumns, box);
  WhiteChannels channels = {.columns = {}, .height = box.Height() * 95 / 100};
  do {
    channels.columns = Page_FindRunsAtOrAbove(white.lengths, channels.height--, middle.first);
  } while (channels.columns.empty() && channels.height > 9 * (box.Height() - 2) / 10);
  Run_FreeRunProfile(white);
  std::ranges::stable_sort(channels.columns,
                           [&](Columns a, Columns b) { return Page_CompareCentreDistance(a, b, spread.Centre()); });
  return channels;
}

// Leaves out the binding's shadow when it lies well inside the channel.
Columns GutterInChannel(Columns channel, const Rect* shadow) {
  const int clearance = std::min((channel.last - channel.first) / 2, 2);
  if (shadow == nullptr || shadow->left - channel.first < clearance || channel.last - shadow->right < clearance) {
    const int middle = (channel.first + channel.last) / 2;
    return {middle, middle};
  }
  return {std::clamp(shadow->left - 1, channel.first, channel.last),
          std::clamp(shadow->right + 1, channel.first, channel.last)};
}

// The best channel is central and wide, and has a long line close by.
Columns ChooseGutter(const Spread& spread, const WhiteChannels& channels) {
  Columns gutter = GutterInChannel(channels.columns.front(), nullptr);
  int bestScore = 10000;
  for (const Columns channel : channels.columns) {
    const Rect* shadow = nullptr;
    int nearest = 5;
    for (const Rect& line : spread.CentralLines()) {
      const int distance = Page_IntervalDistance(ColumnsOf(line), channel);
      if (distance >= nearest) continue;
      nearest = distance;
      shadow = &line;
    }
    const int bonus = shadow != nullptr ? (shadow->bottom - shadow->top) * 20 / channels.height - nearest : 0;
    const int score =
        Page_CentreDistance(channel, spread.Centre()) - std::min(2 * (channel.last - channel.first + 1), 20) - bonus;
    if (score >= bestScore) continue;
    bestScore = score;
    gutter = GutterInChannel(channel, shadow);
  }
  return gutter;
}

// Without a white channel: the emptiest column beside the binding's shadow, or any nearly empty one.
std::optional<Columns> FindLeastInkedColumn(const Spread& spread) {
  const int columnCount = Page_RoundUp(spread.textBox.right + 1, 8);
  CcrProfile* const profile = Ccr_NewProfile(columnCount);
  if (profile == nullptr) return std::nullopt;
  Ccr_ClearProfile(*profile);
  Bmp_ColumnCounts(*spread.text, {0, spread.textBox.top, spread.textBox.right, spread.textBox.bottom}, profile->bins);

  const std::span<const Rect> shadows = spread.CentralLines();
  const Columns range = shadows.empty() ? spread.MiddleThird() : ColumnsOf(shadows.front().Grown(5, 0));
  uint32_t ink = 0;
  const int column =
      Ccr_ProfileExtremum(*profile, std::max(range.first, 0), std::min(range.last, columnCount - 1), false, ink);
  Ccr_FreeProfile(profile);
  if (shadows.empty() && static_cast<int>(ink) > spread.textBox.Height() / 10) return std::nullopt;
  return Columns{column, column};
}

// --- The outer edges ---

// A page ends at the nearest vertical line clear of its text. Without one it is taken to be as wide as the other page.
Columns FindOuterEdges(const Spread& spread, Columns gutter) {
  constexpr int kClearance = 3;
  const int lastColumn = spread.text->width - 1;
  std::optional<int> left;
  std::optional<int> right;
  for (const Rect& line : spread.verticalLines) {
    if (spread.textBox.left - line.right > kClearance) left = std::max(left.value_or(0), line.right + 1);
    if (line.left - spread.textBox.right > kClearance) right = std::min(right.value_or(lastColumn), line.left - 1);
  }
  if (!left && !right) return {0, lastColumn};
  const int pageWidth = std::max(right.value_or(spread.textBox.right + 1) - gutter.last,
                                 gutter.first - left.value_or(spread.textBox.left - 1));
  return {left.value_or(std::max(gutter.first - pageWidth, 0)),
          right.value_or(std::min(gutter.last + pageWidth, lastColumn))};
}

// A line that crosses the gutter or reaches an outer edge is the edge of the book, not a rule in its text.
PoolVector<Rect> FindBookEdges(const Spread& spread, Columns gutter, Columns edges) {
  PoolVector<Rect> lines = spread.horizontalLines;
  std::erase_if(lines, [&](const Rect& line) {
    const auto crosses = [&](int column) { return line.left < column && column < line.right; };
    return !crosses(gutter.first) && !crosses(gutter.last) && line.left > edges.first && line.right < edges.last;
  });
  return lines;
}

int FindTop(const PoolVector<Rect>& bookEdges, int textTop) {
  int top = 0;
  for (const Rect& line : bookEdges) {
    if (line.bottom + 1 >= textTop && line.top <= textTop) return std::max(textTop - 1, 0);
    if (line.bottom > 0 && line.bottom < textTop) top = std::max(top, line.bottom + 1);
  }
  return top;
}

int FindBottom(const PoolVector<Rect>& bookEdges, int textBottom, int lastRow) {
  int bottom = lastRow;
  for (const Rect& line : bookEdges) {
    if (line.bottom >= textBottom && line.top - 1 <= textBottom) return line.top + 1;
    if (line.top > textBottom && line.top < 2 * textBottom) bottom = std::min(bottom, line.top - 1);
  }
  return bottom;
}

int QuarterShift(int pagePixels, int quarterPixels) {
  return std::max(static_cast<int>(std::bit_width<unsigned>(Page_RoundUp(pagePixels, 32) / quarterPixels)) - 1, 0);
}

// From the quarter images back to the page.
void Page_QuarterShifts(int& xShift, int& yShift, int quarterWidth, int quarterHeight) {
  xShift = QuarterShift(Img_State().page.width, quarterWidth);
  yShift = QuarterShift(Img_State().height, quarterHeight);
}

}  // namespace

std::optional<PageFrames> Page_DetectPageFrames(const Bitmap& workImage, const Bitmap& quarterHigh,
                                                const Bitmap& quarterLow) {
  const StackedPoolScope scratch;
  const std::optional<Spread> spread = SurveySpread(workImage, quarterHigh, quarterLow);
  if (!spread) return std::nullopt;
  const WhiteChannels channels = FindWhiteChannels(*spread);
  const std::optional<Columns> gutter =
      channels.columns.empty() ? FindLeastInkedColumn(*spread) : ChooseGutter(*spread, channels);
  if (!gutter) return std::nullopt;

  const Columns edges = FindOuterEdges(*spread, *gutter);
  const PoolVector<Rect> bookEdges = FindBookEdges(*spread, *gutter, edges);
  int xShift = 0;
  int yShift = 0;
  Page_QuarterShifts(xShift, yShift, spread->text->width, spread->text->height);
  return PageFrames{.top = FindTop(bookEdges, spread->textBox.top) << yShift,
                    .bottom = FindBottom(bookEdges, spread->textBox.bottom, spread->text->height - 1) << yShift,
                    .left = edges.first << xShift,
                    .leftRight = gutter->first << xShift,
                    .rightLeft = gutter->last << xShift,
                    .right = edges.last << xShift};
}

}  // namespace lumorix
