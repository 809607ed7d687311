#include "engine/page/white_space.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/bitmap/run_filters.h"
#include "engine/core/image_library.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/resolution.h"
#include "engine/page/page_rows.h"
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

// The columns at which `length` white pixels begin, in a row `padding` wider than the reduced page row on either side
// and in words of 64 pixels, the first in the top bit. White that reaches an edge of the page row goes on beyond it,
// so that a run at the left edge begins at column 0 and one at the right edge at each of its columns to the end.
class WhiteStarts {
 public:
  static constexpr int kWordBits = 64;

  WhiteStarts(int width, int padding, int length)
      : width_(width),
        padding_(padding),
        length_(std::max(length, 1)),
        startWords_((width + 2 * padding + kWordBits - 1) / kWordBits),
        // Beyond the result the erosion reads as far as the length reaches; past that, words that hold what lies
        // beyond the row's right edge.
        live_(static_cast<size_t>((width + 2 * padding + length_ + kWordBits - 1) / kWordBits + 1)),
        extended_(live_ + static_cast<size_t>(length_ / kWordBits + 2)),
        leftEdge_(extended_.size()),
        rightEdge_(extended_.size()) {
    for (size_t word = 0; word < extended_.size(); ++word) {
      const int first = static_cast<int>(word) * kWordBits;
      leftEdge_[word] = Kept(~uint64_t{0}, first, 0, padding_);
      rightEdge_[word] = Kept(~uint64_t{0}, first, padding_ + width_, INT32_MAX);
    }
    lastStarts_ = Kept(~uint64_t{0}, (startWords_ - 1) * kWordBits, 0, width + 2 * padding);
  }

  // `white` holds the row in library-order words, with anything past `width`.
  void Find(std::span<const uint32_t> white) {
    const bool leftWhite = PixelOf(white, 0);
    const bool rightWhite = PixelOf(white, width_ - 1);
    const uint64_t left = leftWhite ? ~uint64_t{0} : 0;
    const uint64_t right = rightWhite ? ~uint64_t{0} : 0;
    for (size_t word = 0; word < extended_.size(); ++word) {
      extended_[word] = (leftEdge_[word] & left) | (rightEdge_[word] & right);
    }
    const int rowWords = (width_ + 31) / 32;
    for (int index = 0; index < rowWords; ++index) {
      uint32_t pixels = white[static_cast<size_t>(index)];
      if (const int used = width_ - 32 * index; used < 32) pixels &= ~(~uint32_t{0} >> used);
      const int at = padding_ + 32 * index;
      const size_t word = static_cast<size_t>(at / kWordBits);
      const int offset = at % kWordBits;
      extended_[word] |= (uint64_t{pixels} << 32) >> offset;
      if (offset > 32) extended_[word + 1] |= uint64_t{pixels} << (96 - offset);
    }
    // After each step a column holds whether `covered` white pixels begin there.
    int covered = 1;
    for (; 2 * covered <= length_; covered *= 2) AndShifted(covered);
    if (covered < length_) AndShifted(length_ - covered);
  }

  // Sets the starts in a row of the result, which is in engine order.
  void AddTo(uint8_t* row) const {
    for (int word = 0; word < startWords_; ++word) {
      const uint64_t starts =
          extended_[static_cast<size_t>(word)] & (word + 1 < startWords_ ? ~uint64_t{0} : lastStarts_);
      if (starts == 0) continue;
      uint8_t* const bytes = row + static_cast<ptrdiff_t>(word) * 8;
      uint64_t held;
      std::memcpy(&held, bytes, sizeof held);
      held |= InEngineOrder(starts);
      std::memcpy(bytes, &held, sizeof held);
    }
  }

 private:
  // The word's pixels as the bytes of an engine-order row lie, the first byte in the lowest.
  static uint64_t InEngineOrder(uint64_t pixels) {
    pixels = (pixels & 0x00FF00FF00FF00FF) << 8 | (pixels >> 8 & 0x00FF00FF00FF00FF);
    pixels = (pixels & 0x0000FFFF0000FFFF) << 16 | (pixels >> 16 & 0x0000FFFF0000FFFF);
    return pixels << 32 | pixels >> 32;
  }

  static bool PixelOf(std::span<const uint32_t> white, int x) { return (white[x / 32] >> (31 - x % 32) & 1) != 0; }

  // The bits of a word of columns from `first` on that lie in from..to - 1.
  static uint64_t Kept(uint64_t bits, int first, int from, int to) {
    const int begin = std::clamp(from - first, 0, kWordBits);
    const int end = std::clamp(to - first, 0, kWordBits);
    if (begin >= end) return 0;
    const uint64_t upToEnd = end == kWordBits ? ~uint64_t{0} : ~(~uint64_t{0} >> end);
    return bits & (~uint64_t{0} >> begin) & upToEnd;
  }

  // Each column keeps its bit only where the column `shift` to its right holds one too. Words are read ahead of those
  // written, so it runs in place.
  void AndShifted(int shift) {
    const size_t words = static_cast<size_t>(shift / kWordBits);
    const int bits = shift % kWordBits;
    uint64_t* const extended = extended_.data();
    for (size_t word = 0; word < live_; ++word) {
      // A shift of 0 takes nothing of the next word.
      extended[word] &= extended[word + words] << bits | extended[word + words + 1] >> 1 >> (kWordBits - 1 - bits);
    }
  }

  int width_;
  int padding_;
  int length_;
  int startWords_;
  size_t live_;  // The words that the erosion changes.
  PoolVector<uint64_t> extended_;
  PoolVector<uint64_t> leftEdge_;  // The columns left of the page row, and those right of it.
  PoolVector<uint64_t> rightEdge_;
  uint64_t lastStarts_ = 0;  // The columns of the result in its last word.
};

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
  // Rows between lines and in the margins repeat the row before: their starts are those found already, and in the
  // same row of the result they would set the bits set already.
  PoolVector<uint32_t> previousWhite(white.size());
  int previousTarget = -1;
  WhiteStarts finder(width, padding, length);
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
      finder.Find(white);
      white.swap(previousWhite);
    }
    previousTarget = target;
    finder.AddTo(starts->ImageRow(target));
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
