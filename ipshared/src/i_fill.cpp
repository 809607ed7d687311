#include <algorithm>
#include <cstdint>

#include "ipshared/src/i_internal.h"
#include "ipshared/src/i_morph.h"
#include "ipshared/src/i_rastop.h"

namespace lumorix {
namespace {

using namespace ip;

// The seeds lie inside the mask. Adding them makes a carry run up each seeded stretch of the mask.
uint32_t SpreadLeft(uint32_t seeds, uint32_t mask) { return seeds | (mask & ~(mask + seeds)); }

uint32_t SpreadRight(uint32_t seeds, uint32_t mask) {
  for (int distance = 1; distance < kWordBits; distance *= 2) {
    seeds |= mask & seeds >> distance;
    mask &= mask >> distance;
  }
  return seeds;
}

struct Fill {
  Image result;
  ConstImage mask;
  int words;
  int height;
};

// Puts the seed into the result, and cuts it to the mask if asked to.
Fill Prepare(const IpContext* context, void* result, const void* seed, const void* mask, int resultStride,
             int seedStride, int maskStride, int framedWidth, int framedHeight, bool cutToMask) {
  const int width = std::max(framedWidth - kIpFrame, 0);
  const int height = std::max(framedHeight - kIpFrame, 0);
  const IpRasterTarget inner{result, resultStride, kIpMargin, kIpMargin};
  if (seed != result) {
    i_RasterOp(context, inner, width, height, kIpCopy | kIpNoClip, {seed, seedStride, kIpMargin, kIpMargin});
  }
  if (cutToMask)
    i_RasterOp(context, inner, width, height, kIpAnd | kIpNoClip, {mask, maskStride, kIpMargin, kIpMargin});
  return {ImageAt(result, resultStride).Inner(), ImageAt(mask, maskStride).Inner(), WordsFor(width), height};
}

// Carries a filled run on into the words from `word` on, which are otherwise done. Returns the number of words written.
int ExtendRight(Row row, ConstRow mask, int word, int words) {
  int written = 0;
  for (; word < words; ++word) {
    const uint32_t run = LeftBits(std::countl_one(mask[word]));
    if ((row[word] & run) == run) break;
    row.Set(word, row[word] | run);
    ++written;
    if (run != kAllOnes) break;
  }
  return written;
}

template <bool Diagonal>
uint32_t SeedsFrom(ConstRow neighbour, int word) {
  const uint32_t bits = neighbour[word];
  if (!Diagonal) return bits;
  return bits | bits << 1 | bits >> 1 | neighbour[word - 1] << (kWordBits - 1) | neighbour[word + 1] >> (kWordBits - 1);
}

// Most rows of a later sweep are stable, and finding that out takes no branch.
template <bool Diagonal>
bool CanChange(ConstRow row, ConstRow neighbour, ConstRow mask, int words) {
  uint32_t changing = 0;
  for (int word = 0; word < words; ++word) {
    changing |= ((SeedsFrom<true>(row, word) | SeedsFrom<Diagonal>(neighbour, word)) & mask[word]) ^ row[word];
  }
  return changing != 0;
}

// Fills every run of the mask's row that holds a pixel of the row or touches one of its neighbour.
template <bool Diagonal>
int FillRow(Row row, ConstRow neighbour, ConstRow mask, int words) {
  if (!CanChange<Diagonal>(row, neighbour, mask, words)) return 0;
  int written = 0;
  uint32_t fromRight = 0;
  for (int word = words - 1; word >= 0; --word) {
    const uint32_t allowed = mask[word];
    const uint32_t old = row[word];
    uint32_t filled = (old | SeedsFrom<Diagonal>(neighbour, word) | fromRight) & allowed;
    if (filled != 0 && filled != allowed) filled = SpreadLeft(filled, allowed) | SpreadRight(filled, allowed);
    row.Set(word, filled);
    // Only words that really changed count, so that the caller stops as soon as a pass leaves the image as it was.
    written += filled != old;
    if ((filled & 1) != 0) written += ExtendRight(row, mask, word + 1, words);
    fromRight = filled >> (kWordBits - 1);
  }
  return written;
}

template <bool Diagonal>
int SweepDownAndUp(const Fill& fill) {
  int changes = 0;
  for (int y = 0; y < fill.height; ++y) {
    changes += FillRow<Diagonal>(fill.result[y], fill.result[y - 1], fill.mask[y], fill.words);
  }
  for (int y = fill.height - 1; y >= 0; --y) {
    changes += FillRow<Diagonal>(fill.result[y], fill.result[y + 1], fill.mask[y], fill.words);
  }
  return changes;
}

// When each row last changed and last took its neighbours' seeds, on a clock that ticks at every row filled. A filled
// row holds every pixel that its own runs and its neighbour's seeds can give it, and it only grows; so while that
// neighbour stays as it was, filling the row from it again would change nothing, and it is not looked at.
class RowClock {
 public:
  RowClock(const IpContext* context, int height)
      : times_(context, 3 * static_cast<size_t>(height)), height_(static_cast<size_t>(height)) {
    if (times_) Forget();
  }

  explicit operator bool() const { return static_cast<bool>(times_); }

  template <bool Diagonal>
  int FillRowFrom(const Fill& fill, int y, int neighbour) {
    int32_t& filled = times_[(neighbour < y ? kFilledFromAbove : kFilledFromBelow) * height_ + y];
    if (filled != kNever && Changed(neighbour) < filled) return 0;
    const int written = FillRow<Diagonal>(fill.result[y], fill.result[neighbour], fill.mask[y], fill.words);
    // Forgetting costs only rows looked at again, and keeps the clock from running over.
    if (now_ == INT32_MAX) Forget();
    filled = ++now_;
    if (written != 0) times_[kChanged * height_ + y] = now_;
    return written;
  }

 private:
  static constexpr int32_t kNever = -1;
  enum Times : size_t { kChanged, kFilledFromAbove, kFilledFromBelow };

  void Forget() {
    std::fill_n(times_.data(), 3 * height_, kNever);
    now_ = 0;
  }

  // The rows beyond the image are margins, which no pass writes.
  int32_t Changed(int y) const {
    return y < 0 || static_cast<size_t>(y) >= height_ ? kNever : times_[kChanged * height_ + y];
  }

  WorkBuffer<int32_t> times_;
  size_t height_;
  int32_t now_ = 0;
};

template <bool Diagonal>
int SweepDownAndUp(const Fill& fill, RowClock& clock) {
  int changes = 0;
  for (int y = 0; y < fill.height; ++y) changes += clock.FillRowFrom<Diagonal>(fill, y, y - 1);
  for (int y = fill.height - 1; y >= 0; --y) changes += clock.FillRowFrom<Diagonal>(fill, y, y + 1);
  return changes;
}

void FillRightwards(Row row, ConstRow mask, int words) {
  uint32_t carried = 0;
  for (int word = 0; word < words; ++word) {
    carried = SpreadRight((row[word] | carried << (kWordBits - 1)) & mask[word], mask[word]);
    row.Set(word, carried);
  }
}

void FillLeftwards(Row row, ConstRow mask, int words) {
  uint32_t carried = 0;
  for (int word = words - 1; word >= 0; --word) {
    carried = SpreadLeft((row[word] | carried >> (kWordBits - 1)) & mask[word], mask[word]);
    row.Set(word, carried);
  }
}

void FillColumnsDownwards(Image result, ConstImage mask, int words, int height) {
  for (int y = 0; y < height; ++y) {
    for (int word = 0; word < words; ++word) {
      result[y].Set(word, (result[y][word] | result[y - 1][word]) & mask[y][word]);
    }
  }
}

bool Includes(IpFillDirection direction, IpFillDirection part) {
  return direction == part || direction == IpFillDirection::kBoth;
}

}  // namespace

IpStatus i_FillFromSeedA(const IpContext* context, void* result, const void* seed, const void* mask, int resultStride,
                         int seedStride, int maskStride, int framedWidth, int framedHeight, bool firstPass,
                         int& changes) {
  changes = SweepDownAndUp<false>(
      Prepare(context, result, seed, mask, resultStride, seedStride, maskStride, framedWidth, framedHeight, firstPass));
  return kIpOk;
}

IpStatus i_FillFromSeedB(const IpContext* context, void* result, const void* seed, const void* mask, int resultStride,
                         int seedStride, int maskStride, int framedWidth, int framedHeight, bool firstPass,
                         int& changes) {
  changes = SweepDownAndUp<true>(
      Prepare(context, result, seed, mask, resultStride, seedStride, maskStride, framedWidth, framedHeight, firstPass));
  return kIpOk;
}

IpStatus i_ReconstructFromSeed(const IpContext* context, void* result, const void* seed, const void* mask,
                               int resultStride, int seedStride, int maskStride, int framedWidth, int framedHeight,
                               bool diagonal, int passLimit) {
  RowClock clock(context, std::max(framedHeight - kIpFrame, 1));
  const Fill fill =
      Prepare(context, result, seed, mask, resultStride, seedStride, maskStride, framedWidth, framedHeight, true);
  // Without memory for the clock every row is looked at in every pass, as the passes one by one need none: the
  // callers rely on the fill, which could not fail before.
  for (int pass = 0; pass < passLimit; ++pass) {
    int changes = 0;
    if (clock) {
      changes = diagonal ? SweepDownAndUp<true>(fill, clock) : SweepDownAndUp<false>(fill, clock);
    } else {
      changes = diagonal ? SweepDownAndUp<true>(fill) : SweepDownAndUp<false>(fill);
    }
    if (changes == 0) break;
  }
  return kIpOk;
}

IpStatus i_FillFromSeedC(const IpContext* context, void* result, const void* seed, const void* mask, int resultStride,
                         int seedStride, int maskStride, int framedWidth, int framedHeight, IpFillDirection direction) {
  const Fill fill =
      Prepare(context, result, seed, mask, resultStride, seedStride, maskStride, framedWidth, framedHeight, true);
  for (int y = 0; y < fill.height; ++y) {
    if (Includes(direction, IpFillDirection::kForward)) FillRightwards(fill.result[y], fill.mask[y], fill.words);
    if (Includes(direction, IpFillDirection::kBackward)) FillLeftwards(fill.result[y], fill.mask[y], fill.words);
  }
  return kIpOk;
}

IpStatus i_FillFromSeedD(const IpContext* context, void* result, const void* seed, const void* mask, int resultStride,
                         int seedStride, int maskStride, int framedWidth, int framedHeight, IpFillDirection direction) {
  const Fill fill =
      Prepare(context, result, seed, mask, resultStride, seedStride, maskStride, framedWidth, framedHeight, true);
  if (Includes(direction, IpFillDirection::kForward)) {
    FillColumnsDownwards(fill.result, fill.mask, fill.words, fill.height);
  }
  if (Includes(direction, IpFillDirection::kBackward)) {
    FillColumnsDownwards(fill.result.UpsideDown(fill.height), fill.mask.UpsideDown(fill.height), fill.words,
                         fill.height);
  }
  return kIpOk;
}

}  // namespace lumorix
