#include "engine/page/white_space.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/run_filters.h"
#include "engine/core/image_library.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/resolution.h"
#include "engine/page/page_rows.h"
#include "ipshared/src/i_runs.h"
#include "ipshared/src/i_scale.h"

namespace lumorix {
namespace {

using namespace morph;

constexpr int kMaxTextPoints = 10000;  // Keeps the lengths derived from a caller's setting in range.

// White runs of this length are joined over ink of this height; half-resolution pixels.
struct GapLevel {
  int length = 0;
  int height = 0;
};

// From the longest runs to the shortest.
std::array<GapLevel, 4> GapLevels() {
  const auto& [x, y] = Eng_ResolutionClasses();
  const int xDpi = Img_State().xDpi;
  const int yDpi = Img_State().yDpi;
  const int xShift = x.shift + 1;
  const int yShift = y.shift + 1;
  return {{{3 * xDpi >> xShift, y.workingDpi * (Seg_LargestTextPoints() * 5 / 4) / 2 / 72},
           {2 * xDpi >> xShift, yDpi / 2 >> yShift},
           {xDpi >> xShift, yDpi / 4 >> yShift},
           {xDpi / 2 >> xShift, yDpi / 8 >> yShift}}};
}

// Marks the columns at which a white run of `length` pixels begins in some page row. The result is wider than the
// masks by `padding` on either side, into which the runs that reach the page's edge go on.
Mask FindWhiteRunStarts(const Bitmap& page, const Bitmap& vRules, int length, int padding) {
  const int xShift = Eng_ResolutionClasses().x.shift + 1;
  const int yShift = Eng_ResolutionClasses().y.shift + 1;
  const int width = (page.width + (1 << xShift) - 1) >> xShift;
  Mask starts(Bmp_Create(width + 2 * padding, vRules.height));
  const Mask rules = Resized(vRules, width, vRules.height);
  if (!starts || !rules) return nullptr;
  Bmp_SwapOnce(*rules);

  const IpContext* const context = Eng_IpContext();
  std::vector<uint32_t> white(rules->WordsPerImageRow());
  std::vector<IpRun> runs(width);
  for (int y = 0; y < std::min<int>(page.height, vRules.height << yShift); ++y) {
    i_Subsample(context, white.data(), width, 1, 4 * rules->WordsPerImageRow(), page.ImageRow(y), page.stride,
                1 << xShift);
    const uint32_t* const ruleWords = rules->ImageWords(y >> yShift);
    for (size_t word = 0; word < white.size(); ++word) white[word] = ruleWords[word] | ~white[word];
    IpRun* end = runs.data();
    i_GetAllRuns2(context, white.data(), width - 1, 0, runs, 0, end);
    for (const IpRun& run : std::span(runs.data(), end)) {
      const int first = run.first == 0 ? 0 : run.first + padding;
      const int last = run.last == width - 1 ? starts->width - 1 : run.last + padding - std::max(length - 1, 0);
      if (first <= last) Bmp_SetRowSpan(first, last, starts->ImageRow(y >> yShift));
    }
  }
  return starts;
}

// `rule` says which of the two rows (columns) that a result pixel stands for must hold a streak.
Mask HorizontalStreaks(View image, int length, Pair rule) {
  return HalveHeight(DoubleWidth(OpenH(~HalveWidth(image, Pair::kEither, 2), length / 2)), rule);
}

Mask VerticalStreaks(View image, int length, Pair rule) {
  return HalveWidth(DoubleHeight(OpenV(~HalveHeight(image, Pair::kEither, 2), length / 2)), rule);
}

}  // namespace

GapMasks Seg_BuildGapLevels(const Bitmap& page, const Bitmap& vRules) {
  const std::array<GapLevel, 4> levels = GapLevels();
  const int padding = Page_RoundUp(levels.front().length, 8);
  Mask starts = FindWhiteRunStarts(page, vRules, levels.back().length, padding);
  const Mask wide = BlankLike(starts);
  const Mask widest = BlankLike(starts);
  for (size_t i = levels.size(); i-- > 0;) {
    const Mask joined = FillGapsV(starts, levels[i].height, true);
    if (!joined || !wide || !widest) return {};
    Bmp_SmearRunsRight(*joined, i > 0 ? *wide : *widest, levels[i].length - 1);
    if (i > 0) starts = TrimRuns(starts, levels[i - 1].length - levels[i].length + 1);
  }
  return {.wide = Crop(wide, padding, 0, vRules.width, vRules.height),
          .widest = Crop(widest - wide, padding, 0, vRules.width, vRules.height)};
}

Mask Seg_WhiteStreaksH(View image, int length) { return HorizontalStreaks(image, length, Pair::kEither); }
Mask Seg_WhiteStreaksV(View image, int length) { return VerticalStreaks(image, length, Pair::kEither); }
Mask Seg_HorizontalWhiteStreaks(View image, int length) { return HorizontalStreaks(image, length, Pair::kBoth); }
Mask Seg_VerticalWhiteStreaks(View image, int length) { return VerticalStreaks(image, length, Pair::kBoth); }

Mask Seg_WhiteStreaks(View image) {
  constexpr int kHorizontalLength = 50;
  constexpr int kVerticalLength = 60;
  return Seg_HorizontalWhiteStreaks(image, kHorizontalLength) | Seg_VerticalWhiteStreaks(image, kVerticalLength);
}

int Seg_SmallestTextPoints() {
  return std::clamp(Prop_GetEngineParam(EngineParam::kSmallestTextPoints), 0, kMaxTextPoints);
}

int Seg_LargestTextPoints() {
  return std::clamp(Prop_GetEngineParam(EngineParam::kLargestTextPoints), 0, kMaxTextPoints);
}

}  // namespace lumorix
