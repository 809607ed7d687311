/*
 * Shrinks one-bit images by powers of two, 32 pixels at a time. A rule type judges the blocks of
 * one source word, Gather packs the verdicts together, and ReduceRow joins the packed pieces into
 * destination words. Reduce picks a rule from the levels: equal "any" or "all" levels go through
 * ReduceInOnePass, while other mixtures are split into two smaller reductions with a temporary
 * image between them. Two reductions of one source can share their first halving when it would be
 * the same for both. Subsampling uses the same row routine but shrinks the width alone.
 */
#include "ipshared/src/i_frame.h"
#include "ipshared/src/i_internal.h"
#include "ipshared/src/i_scale.h"

namespace lumorix {
namespace {

using namespace ip;

constexpr int kStretchWords = 256;  // Source words at a time: a multiple of every factor.

// Packs the low `Held` bits of each group of `Period` bits into the low end of the word.
template <int Period, int Held = 1>
uint32_t Gather(uint32_t bits) {
  // The mask lets a rule leave anything it likes in the other bits of a group, and it also removes
  // the stale copies that the previous folding step left behind.
  constexpr uint32_t kHeldBits = LowBitsOfGroups(Held, Period);
  bits &= kHeldBits;
  // One product moves each group's bit to the top bits in order; no two of its terms meet, so nothing carries.
  if constexpr (Held == 1 && Period == 4) {
    // Bits 0 and 4 of a byte become its bits 0 and 1. The factor has bits 24, 18, 12 and 6, so the
    // pairs at bits 0, 8, 16 and 24 land at 24, 26, 28 and 30, and the shift brings the eight bits
    // down.
    const uint32_t pairs = (bits | bits >> 3) & LowBitsOfGroups(2, 8);
    return pairs * 0x01041040 >> 24;
  } else if constexpr (Held == 1 && (Period == 8 || Period == 16)) {
    // For period 8 the factor has bits 28, 21, 14 and 7, which move bits 0, 8, 16 and 24 to 28,
    // 29, 30 and 31. For period 16 it has bits 30 and 15, which move bits 0 and 16 to 30 and 31.
    constexpr uint32_t kSpread = Period == 8 ? 0x10204080 : 0x40008000;
    return bits * kSpread >> (kWordBits - kWordBits / Period);
  } else if constexpr (Period == kWordBits) {
    return bits;
  } else {
    // Folds neighbouring groups together and goes on with groups twice as wide. From period 2,
    // bits 0 and 2 become bits 0 and 1 of a group of four, then of eight, until one group of 32
    // holds 16 packed bits.
    return Gather<2 * Period, 2 * Held>(bits | bits >> (Period - Held));
  }
}

// A rule looks at one word of each of its source rows, and leaves the verdict on each block in the block's lowest bit.
template <int Factor, int Rows, bool NeedsAll>
struct AnyOrAll {
  static constexpr int kFactor = Factor;
  static constexpr int kRows = Rows;

  static uint32_t Join(uint32_t a, uint32_t b) { return NeedsAll ? a & b : a | b; }

  static uint32_t Judge(ConstImage rows, int word) {
    uint32_t bits = rows[0][word];
    for (int y = 1; y < Rows; ++y) bits = Join(bits, rows[y][word]);
    // Doubling distances cover the block: for factor 8, shifts of 1, 2 and 4 join bits 0 to 7 into
    // bit 0. Higher bits of a block also take in pixels of the block to its left, or zeros at the
    // top of the word, so only the lowest bit is a valid verdict.
    for (int distance = 1; distance < Factor; distance *= 2) bits = Join(bits, bits >> distance);
    return bits;
  }
};

template <int Factor>
using AnyInSquare = AnyOrAll<Factor, Factor, false>;
template <int Factor>
using AllInSquare = AnyOrAll<Factor, Factor, true>;
template <int Factor>
using AnyInRow = AnyOrAll<Factor, 1, false>;

// Black when at least Level of the four pixels are black, for levels 2 and 3. A column of the
// block is one bit position: `full` says both its pixels are black, `inked` that at least one is.
template <int Level>
struct SomeOfFour {
  static constexpr int kFactor = 2;
  static constexpr int kRows = 2;

  static uint32_t Judge(ConstImage rows, int word) {
    const uint32_t full = rows[0][word] & rows[1][word];
    const uint32_t inked = rows[0][word] | rows[1][word];
    // Two black pixels either fill one of the columns or lie one in each.
    if (Level == 2) return full | full >> 1 | (inked & inked >> 1);
    // Three black pixels mean one full column and at least one pixel in the other.
    return (full & inked >> 1) | (inked & full >> 1);
  }
};

// Source words from `sourceWords` on count as white. Two plain loops, so that the compiler vectorises both.
template <typename Rule>
void ReduceRow(Row destination, int words, ConstImage source, int sourceWords) {
  constexpr int kFactor = Rule::kFactor;
  constexpr int kPieceBits = kWordBits / kFactor;
  uint32_t pieces[kStretchWords];
  for (int done = 0; done < words; done += kStretchWords / kFactor) {
    const int count = std::min(kStretchWords / kFactor, words - done);
    // With factor 4, 70 destination words and 270 source words, the second stretch starts at
    // source word 256 and needs 24 pieces. Only 14 of them are read, and the other 10 are filled
    // with zeros.
    const int readable = std::clamp(sourceWords - done * kFactor, 0, count * kFactor);
    const ConstImage stretch = source.From(done * kFactor, 0);
    for (int word = 0; word < readable; ++word) pieces[word] = Gather<kFactor>(Rule::Judge(stretch, word));
    std::fill(pieces + readable, pieces + count * kFactor, 0);
    for (int word = 0; word < count; ++word) {
      uint32_t joined = 0;
      // The first piece is shifted furthest, so the leftmost source word ends in the top bits.
      // This relies on Gather leaving nothing above the low kPieceBits bits.
      for (int piece = 0; piece < kFactor; ++piece) joined = joined << kPieceBits | pieces[word * kFactor + piece];
      destination.Set(done + word, joined);
    }
  }
}

struct Target {
  void* data;
  int width;
  int height;
  int stride;
};

// There is no height here: a reduction reads kRows source rows for each target row, so the caller
// must have that many.
struct Source {
  const void* data;
  int width;
  int stride;
};

template <typename Rule>
IpStatus ReduceInOnePass(const IpContext* context, const Target& target, const Source& source) {
  if (target.width < 1) return kIpOk;
  const Image to = ImageAt(target.data, target.stride);
  const ConstImage from = ImageAt(source.data, source.stride);
  // An incomplete block at the right end does not bring in a word of its own: for a width of 65
  // and factor 2, 64 pixels count and the third word reads as white.
  const int sourceWords = WordsFor(source.width - source.width % Rule::kFactor);
  for (int y = 0; y < target.height; ++y) {
    ReduceRow<Rule>(to[y], WordsFor(target.width), from.From(0, y * Rule::kRows), sourceWords);
  }
  // Rows are written in whole words, so the last word can hold verdicts beyond the target's width.
  return i_ClearRowPadding(context, target.data, target.width, target.height, target.stride, 1);
}

// `levels` has one entry for each halving.
template <int Factor>
IpStatus Reduce(const IpContext* context, const Target& target, const Source& source, const int* levels) {
  constexpr int kHalvings = std::countr_zero(unsigned{Factor});
  const auto allLevelsAre = [levels](int level) { return std::count(levels, levels + kHalvings, level) == kHalvings; };
  // An "any" of "any" is an "any" over the whole square, and likewise for "all", so equal levels
  // of these kinds need no temporary.
  if (allLevelsAre(kIpLevelAny)) return ReduceInOnePass<AnyInSquare<Factor>>(context, target, source);
  if constexpr (Factor == 2) {
    if (levels[0] == 2) return ReduceInOnePass<SomeOfFour<2>>(context, target, source);
    if (levels[0] == 3) return ReduceInOnePass<SomeOfFour<3>>(context, target, source);
    // Any level not handled above ends up here and is treated as "all".
    return ReduceInOnePass<AllInSquare<2>>(context, target, source);
  } else {
    if (allLevelsAre(kIpLevelAll)) return ReduceInOnePass<AllInSquare<Factor>>(context, target, source);
    if (target.width < 1 || target.height < 1) return kIpOk;
    // Factor 4 splits into 2 and 2, 8 into 4 and 2, and 16 into 4 and 4. Other levels cannot be
    // merged into one count: with level 2 twice, four black pixels in a 4 by 4 square give black
    // when they fill two quarters by pairs, but white when each quarter has one.
    constexpr int kFirst = Factor == 4 ? 2 : 4;
    constexpr int kSecond = Factor / kFirst;
    const int width = target.width * kSecond;
    const int height = target.height * kSecond;
    const int stride = WordsFor(width) * kWordBytes;
    const WorkBuffer<uint8_t> between(context, static_cast<size_t>(stride) * height);
    if (!between) return kIpOutOfMemory;
    const IpStatus status = Reduce<kFirst>(context, {between.data(), width, height, stride}, source, levels);
    if (status != kIpOk) return status;
    // The first pass used up one level per halving, so the second starts after those: for factor 8
    // it gets the third level.
    return Reduce<kSecond>(context, target, {between.data(), width, stride},
                           levels + std::countr_zero(unsigned{kFirst}));
  }
}

IpStatus ReduceAlone(const IpContext* context, const IpReduction& reduction, const Source& source) {
  const Target target = {reduction.data, reduction.width, reduction.height, reduction.stride};
  if (reduction.factor == 4) return Reduce<4>(context, target, source, reduction.levels);
  if (reduction.factor == 8) return Reduce<8>(context, target, source, reduction.levels);
  return kIpBadArgument;
}

// What Reduce<4> or Reduce<8> does after the first halving, when that halving is made by itself: one halving for each
// level that is left, through the same temporaries.
IpStatus ReduceAfterFirstHalving(const IpContext* context, const IpReduction& reduction, const Source& halved) {
  const Target target = {reduction.data, reduction.width, reduction.height, reduction.stride};
  if (reduction.factor == 4) return Reduce<2>(context, target, halved, reduction.levels + 1);
  const int width = target.width * 2;
  const int height = target.height * 2;
  const int stride = WordsFor(width) * kWordBytes;
  const WorkBuffer<uint8_t> between(context, static_cast<size_t>(stride) * height);
  if (!between) return kIpOutOfMemory;
  const IpStatus status = Reduce<2>(context, {between.data(), width, height, stride}, halved, reduction.levels + 1);
  if (status != kIpOk) return status;
  return Reduce<2>(context, target, {between.data(), width, stride}, reduction.levels + 2);
}

// Halving writes half-words, so a last word's second half stays as it is when it holds no pixel.
template <int Factor>
void Subsample(Image destination, int width, int height, ConstImage source) {
  constexpr int kHalfWordBits = kWordBits / 2;
  const int last = WordOf(width - 1);
  const bool keepsSecondHalf = Factor == 2 && BitOf(width - 1) < kHalfWordBits;
  for (int y = 0; y < height; ++y) {
    const Row row = destination[y];
    // Must be read before ReduceRow, which overwrites the whole last word. With factor 2 and width
    // 40, the last pixel is bit 7 of its word, so the low 16 bits are kept. Otherwise the bits
    // after the last pixel become 0.
    const uint32_t kept = keepsSecondHalf ? row[last] & ~LeftBits(kHalfWordBits) : 0;
    ReduceRow<AnyInRow<Factor>>(row, last + 1, source.From(0, y), WordsFor(width * Factor));
    row.Set(last, (row[last] & BitsUpTo(width - 1)) | kept);
  }
}

}  // namespace

IpStatus i_Reduce2x(const IpContext* context, void* destination, int width, int height, int stride, const void* source,
                    int sourceWidth, int sourceStride, int level) {
  return Reduce<2>(context, {destination, width, height, stride}, {source, sourceWidth, sourceStride}, &level);
}

IpStatus i_Reduce4x(const IpContext* context, void* destination, int width, int height, int stride, const void* source,
                    int sourceWidth, int, int sourceStride, int level1, int level2) {
  const int levels[] = {level1, level2};
  return Reduce<4>(context, {destination, width, height, stride}, {source, sourceWidth, sourceStride}, levels);
}

IpStatus i_Reduce8x(const IpContext* context, void* destination, int width, int height, int stride, const void* source,
                    int sourceWidth, int, int sourceStride, int level1, int level2, int level3) {
  const int levels[] = {level1, level2, level3};
  return Reduce<8>(context, {destination, width, height, stride}, {source, sourceWidth, sourceStride}, levels);
}

IpStatus i_Reduce16x(const IpContext* context, void* destination, int width, int height, int stride, const void* source,
                     int sourceWidth, int, int sourceStride, int level1, int level2, int level3, int level4) {
  const int levels[] = {level1, level2, level3, level4};
  return Reduce<16>(context, {destination, width, height, stride}, {source, sourceWidth, sourceStride}, levels);
}

IpStatus i_ReduceSharingFirstHalving(const IpContext* context, const IpReduction& first, const IpReduction& second,
                                     const void* source, int sourceWidth, int sourceStride) {
  const Source from = {source, sourceWidth, sourceStride};
  const auto shares = [&](const IpReduction& reduction) {
    const bool known = reduction.factor == 4 || reduction.factor == 8;
    // With "any" or "all" first, Reduce may take several halvings in one pass and have no separate
    // first halving to share. The size checks keep the shared buffer's dimensions positive.
    return known && reduction.width >= 1 && reduction.height >= 1 && reduction.levels[0] == first.levels[0] &&
           reduction.levels[0] != kIpLevelAny && reduction.levels[0] != kIpLevelAll;
  };
  if (!shares(first) || !shares(second)) {
    const IpStatus status = ReduceAlone(context, first, from);
    return status != kIpOk ? status : ReduceAlone(context, second, from);
  }
  // The halving is as wide and as tall as the larger of the two would be. Each goes on from its own part of it: its
  // pixels are those that its own halving would have made, and what lies beyond them it does not read.
  const auto halvedSize = [](const IpReduction& reduction, int size) { return size * reduction.factor / 2; };
  // A factor 4 target 10 wide needs 20 halved pixels and a factor 8 target 6 wide needs 24, so the
  // shared halving is 24 wide.
  const int width = std::max(halvedSize(first, first.width), halvedSize(second, second.width));
  const int height = std::max(halvedSize(first, first.height), halvedSize(second, second.height));
  const int stride = WordsFor(width) * kWordBytes;
  const WorkBuffer<uint8_t> halved(context, static_cast<size_t>(stride) * height);
  if (!halved) return kIpOutOfMemory;
  IpStatus status = Reduce<2>(context, {halved.data(), width, height, stride}, from, first.levels);
  if (status == kIpOk) {
    // The width passed is this reduction's own part, while the stride is that of the shared
    // buffer.
    status = ReduceAfterFirstHalving(context, first, {halved.data(), halvedSize(first, first.width), stride});
  }
  if (status == kIpOk) {
    status = ReduceAfterFirstHalving(context, second, {halved.data(), halvedSize(second, second.width), stride});
  }
  return status;
}

// Makes one destination row from one source row, with a pixel black when any of its `factor`
// source pixels is. An unlisted factor leaves the destination untouched and still gives kIpOk.
IpStatus i_Subsample(const IpContext*, void* destination, int width, int height, int stride, const void* source,
                     int sourceStride, int factor) {
  // Subsample finds the last word from width - 1, so it needs at least one column.
  if (width < 1) return kIpOk;
  const Image to = ImageAt(destination, stride);
  const ConstImage from = ImageAt(source, sourceStride);
  switch (factor) {
    case 2: Subsample<2>(to, width, height, from); break;
    case 4: Subsample<4>(to, width, height, from); break;
    case 8: Subsample<8>(to, width, height, from); break;
    case 16: Subsample<16>(to, width, height, from); break;
    case 32: Subsample<32>(to, width, height, from); break;
    default: break;
  }
  return kIpOk;
}

}  // namespace lumorix
