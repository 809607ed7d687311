#include "engine/page/white_space.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/run_filters.h"
#include "engine/core/image_library.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/pool_allocator.h"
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

// Eight page bytes in engine order, as the eight bits of a row reduced eight times: the first byte's bit is the high
// one, and each is set where its byte holds ink.
uint32_t InkedBytes(const uint8_t* bytes) {
  constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7F;
  uint64_t eight;
  std::memcpy(&eight, bytes, sizeof eight);
  // The high bit of each byte is set where the byte is not 0; no byte's sum carries into the next.
  const uint64_t inked = (eight | ((eight & kLowSeven) + kLowSeven)) & ~kLowSeven;
  // Byte k's bit lands on bit 63 - k; no two terms of the product meet below bit 64, so nothing carries.
  return static_cast<uint32_t>((inked >> 7) * 0x8040201008040201 >> 56);
}

uint32_t InkedWord(const uint8_t* bytes) {
  // Most of a page is margin and the space between lines.
  std::array<uint64_t, 4> words;
  std::memcpy(words.data(), bytes, sizeof words);
  if ((words[0] | words[1] | words[2] | words[3]) == 0) return 0;
  return InkedBytes(bytes) << 24 | InkedBytes(bytes + 8) << 16 | InkedBytes(bytes + 16) << 8 | InkedBytes(bytes + 24);
}

// Row y of the page, which is in engine order, reduced eight times into library-order words: a pixel is black where
// any of its eight is, and the bits beyond `width` are white.
void ReduceRowEightTimes(const Bitmap& page, int y, int width, std::span<uint32_t> reduced) {
  constexpr int kWordPixels = 32;
  const uint8_t* const row = page.ImageRow(y);
  const size_t wholeWords = std::min<size_t>(reduced.size(), width / kWordPixels);
  for (size_t word = 0; word < wholeWords; ++word) reduced[word] = InkedWord(row + word * kWordPixels);
  for (size_t word = wholeWords; word < reduced.size(); ++word) {
    const int first = static_cast<int>(word) * kWordPixels;
    std::array<uint8_t, kWordPixels> tail{};
    std::copy(row + first, row + std::max(first, width), tail.begin());
    reduced[word] = InkedWord(tail.data());
  }
}

// Marks the columns at which a white run of `length` pixels begins in some page row. The result is wider than the
// masks by `padding` on either side, into which the runs that reach the page's edge go on.
Mask FindWhiteRunStarts(const Bitmap& page, const Bitmap& vRules, int length, int padding) {
  const int xShift = Eng_ResolutionClasses().x.shift + 1;
  const int yShift = Eng_ResolutionClasses().y.shift + 1;
  const int width = (page.width + (1 << xShift) - 1) >> xShift;
  Mask starts(Bmp_Create(width + 2 * padding, vRules.height));
  const Mask rulesCopy = Resized(vRules, width, vRules.height, ByteOrder::kLibrary);
  if (!starts || !rulesCopy) return nullptr;
  const Bitmap& rules = *rulesCopy.InEitherOrder();  // Read word by word beside the library's runs.

  const IpContext* const context = Eng_IpContext();
  PoolVector<uint32_t> white(rules.WordsPerImageRow());
  // Rows between lines and in the margins repeat the row before: their runs are those found already, and in the same
  // row of the result they would set the spans set already.
  PoolVector<uint32_t> previousWhite(white.size());
  int previousTarget = -1;
  PoolVector<IpRun> runs(width);
  IpRun* end = runs.data();
  // Other factors than eight are the image library's, which reads the page in its order for the while.
  const bool byLibrary = xShift != 3;
  if (byLibrary) Bmp_SwapBytes(page);
  for (int y = 0; y < std::min<int>(page.height, vRules.height << yShift); ++y) {
    if (byLibrary) {
      i_Subsample(context, white.data(), width, 1, 4 * rules.WordsPerImageRow(), page.ImageRow(y), page.stride,
                  1 << xShift);
    } else {
      ReduceRowEightTimes(page, y, width, white);
    }
    const uint32_t* const ruleWords = rules.ImageWords(y >> yShift);
    for (size_t word = 0; word < white.size(); ++word) white[word] = ruleWords[word] | ~white[word];
    const int target = y >> yShift;
    const bool repeated = previousTarget >= 0 && white == previousWhite;
    if (repeated && target == previousTarget) continue;
    if (!repeated) {
      end = runs.data();
      i_GetAllRuns2(context, white.data(), width - 1, 0, runs, 0, end);
      white.swap(previousWhite);
    }
    previousTarget = target;
    for (const IpRun& run : std::span(runs.data(), end)) {
      const int first = run.first == 0 ? 0 : run.first + padding;
      const int last = run.last == width - 1 ? starts->width - 1 : run.last + padding - std::max(length - 1, 0);
      if (first <= last) Bmp_SetRowSpan(first, last, starts->ImageRow(target));
    }
  }
  if (byLibrary) Bmp_SwapBytes(page);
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
    // The runs are read in either order.
    Bmp_SmearRunsRight(*joined.InEitherOrder(), i > 0 ? *wide : *widest, levels[i].length - 1);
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
