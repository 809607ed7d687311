/*
 * Measures how strongly components line up in level rows, and offers basic arithmetic on profiles.
 * Ccr_ProfileContrast counts the vertical extents of the components in bins, strip by strip, both
 * down the page and along a diagonal, and compares how much the two profiles vary. Level text
 * lines give sharp steps in the first and blur in the second. The strips are then merged in pairs,
 * and the width with the clearest difference wins. The CcrProfile functions work on separate,
 * pool-allocated profiles.
 */
#include "engine/page/component_profiles.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/page/component_set.h"

namespace lumorix {
namespace {

// Bins an inch, in units of 1/32768: 100 down the page, and 100 / sqrt(2) for each axis' share of the diagonal.
constexpr int kBinFractionBits = 15;
constexpr int kBinsPerInchDown = 3276800;
constexpr int kBinsPerInchDiagonally = 2316697;

// At 300 dpi a pixel is 3276800 / 300 = 10922 units, so 91 pixels reach bin 30. The product needs
// 64 bits. The shift rounds down, so a place before the area gets a negative bin, which
// CountExtent clips.
int ToBins(int pixels, int binsPerPixel) {
  return static_cast<int>(int64_t{pixels} * binsPerPixel >> kBinFractionBits);
}

// The strips of one area have profiles of equal length, which Add relies on.
struct Strip {
  PoolVector<uint16_t> down;
  PoolVector<uint16_t> diagonal;

  void Add(const Strip& other) {
    Ccr_AddProfiles(down, other.down);
    Ccr_AddProfiles(diagonal, other.diagonal);
  }
};

// The upper fifth is left out, where ascenders blur the edge of a line.
void CountExtent(PoolVector<uint16_t>& profile, int firstBin, int lastBin) {
  // The clipping comes before the fifth is taken off: bins 10 to 30 count from 14. Extents under
  // six bins lose nothing, and one wholly outside the profile adds nothing.
  const int first = std::max(firstBin, 0);
  const int last = std::min(lastBin, static_cast<int>(profile.size()) - 1);
  for (int bin = first + (last - first) / 5; bin <= last; ++bin) ++profile[bin];
}

PoolVector<Strip> ProjectIntoStrips(CcrRecords records, const ProfileArea& area, int stripWidth, int xDpi, int yDpi) {
  const auto downBin = [&](int y) { return ToBins(y - area.top, kBinsPerInchDown / yDpi); };
  // Moving right or down both raise the diagonal bin, so the lower right corner of the area has
  // the highest one and sets the profile's length.
  const auto diagonalBin = [&](int x, int y) {
    return ToBins(y - area.top, kBinsPerInchDiagonally / yDpi) + ToBins(x - area.left, kBinsPerInchDiagonally / xDpi);
  };
  const Strip empty = {PoolVector<uint16_t>(downBin(area.bottom) + 1),
                       PoolVector<uint16_t>(diagonalBin(area.right, area.bottom) + 1)};
  const int lastStrip = (area.right - area.left) / stripWidth;
  PoolVector<Strip> strips(lastStrip + 1, empty);
  for (const CcrRecord* record : records) {
    const int centre = (record->x + record->Right() - 2 * area.left) / 2;
    // Components centred outside the area go to the strip at its edge.
    Strip& strip = strips[std::clamp(centre / stripWidth, 0, lastStrip)];
    CountExtent(strip.down, downBin(record->y), downBin(record->Bottom()));
    CountExtent(strip.diagonal, diagonalBin(record->Right(), record->y), diagonalBin(record->x, record->Bottom()));
  }
  return strips;
}

// Joins the strips in pairs; one left over goes with the last pair.
PoolVector<Strip> MergeStrips(PoolVector<Strip> strips) {
  PoolVector<Strip> merged;
  for (size_t i = 0; i < strips.size(); ++i) {
    // Five strips become two: 0 with 1, and 2 with 3 and 4. There must be at least two to begin
    // with, or there would be no pair for the odd one to join.
    const bool opensPair = i % 2 == 0 && i + 1 < strips.size();
    opensPair ? merged.push_back(std::move(strips[i])) : merged.back().Add(strips[i]);
  }
  return merged;
}

struct Variation {
  int64_t down = 0;
  int64_t diagonal = 0;

  int64_t Excess() const { return down - diagonal; }
};

Variation TotalVariation(const PoolVector<Strip>& strips) {
  Variation total;
  for (const Strip& strip : strips) {
    total.down += Ccr_SumVariation(strip.down);
    total.diagonal += Ccr_SumVariation(strip.diagonal);
  }
  return total;
}

// The lowest value met on the way from `start`, which passes over bumps of up to a quarter.
uint32_t ValleyFloor(std::span<const uint32_t> values, int start, int step) {
  uint32_t lowest = values[start];
  for (int next = start + step; next >= 0 && next < std::ssize(values); next += step) {
    // Each value is compared with the one just before it, not with the lowest. From 100, the
    // values 80, 90, 50, 70 pass the 90 and stop at the 70, giving 50. After a zero, any other
    // value stops the walk.
    if (8 * uint64_t{values[next]} > 10 * uint64_t{values[next - step]}) break;
    lowest = std::min(lowest, values[next]);
  }
  return lowest;
}

}  // namespace

std::optional<ProfileContrast> Ccr_ProfileContrast(CcrRecords records, const ProfileArea& area, int xDpi, int yDpi) {
  const int stripWidth = std::min(xDpi, area.right - area.left + 1);
  // These tests must precede the projection, which divides by the strip width and both
  // resolutions.
  if (records.empty() || stripWidth < 1 || yDpi < 1 || area.bottom < area.top) return std::nullopt;
  PoolVector<Strip> strips = ProjectIntoStrips(records, area, stripWidth, xDpi, yDpi);
  Variation best = TotalVariation(strips);
  // Each round about doubles the strip width. A sloping line shifts less within a narrow strip,
  // while a wide one gathers more components, so the best width is found by trying. On a tie the
  // narrower strips stay.
  while (strips.size() > 1) {
    strips = MergeStrips(std::move(strips));
    const Variation merged = TotalVariation(strips);
    if (merged.Excess() > best.Excess()) best = merged;
  }
  // Both figures are per component, times 50: an excess of 600 over 200 components gives 150. The
  // contrast can be negative, which the signed size preserves.
  return ProfileContrast{.variation = static_cast<int>(best.down * 50 / std::ssize(records)),
                         .contrast = static_cast<int>(best.Excess() * 50 / std::ssize(records))};
}

int64_t Ccr_SumVariation(std::span<const uint16_t> profile) {
  int64_t sum = 0;
  // Only steps between bins count, not the rise at either end: 0, 3, 3, 1 gives 3 + 0 + 2 = 5. An
  // empty profile gives 0.
  for (size_t bin = 1; bin < profile.size(); ++bin) sum += std::abs(profile[bin] - profile[bin - 1]);
  return sum;
}

// `added` must be at least as long as `sum`. A bin that passes 65535 wraps round.
void Ccr_AddProfiles(std::span<uint16_t> sum, std::span<const uint16_t> added) {
  for (size_t bin = 0; bin < sum.size(); ++bin) sum[bin] = static_cast<uint16_t>(sum[bin] + added[bin]);
}

PoolVector<uint32_t> Ccr_PeakProminence(std::span<const uint32_t> values) {
  PoolVector<uint32_t> prominence(values.size());
  for (int i = 0; i < std::ssize(values); ++i) {
    // The height above the lower of the two valleys: in 2, 10, 6 the middle value gets 10 - 2 = 8.
    // ValleyFloor starts from the value itself, so the difference cannot fall below zero.
    prominence[i] = values[i] - std::min(ValleyFloor(values, i, -1), ValleyFloor(values, i, 1));
  }
  return prominence;
}

// Returns a complete profile or null: if the bins cannot be had, the profile itself is given back.
// Release it with Ccr_FreeProfile.
CcrProfile* Ccr_NewProfile(int binCount) {
  auto* const profile = Pool_NewCurrent<CcrProfile>();
  auto* const bins = profile != nullptr ? Pool_NewCurrent<uint32_t>(binCount) : nullptr;
  if (bins == nullptr) {
    Pool_FreeCurrent(profile);
    return nullptr;
  }
  profile->bins = {bins, static_cast<size_t>(binCount)};
  return profile;
}

void Ccr_FreeProfile(CcrProfile* profile) {
  if (profile == nullptr) return;
  // The bins go first, because their address is kept in the profile.
  Pool_FreeCurrent(profile->bins.data());
  Pool_FreeCurrent(profile);
}

void Ccr_ClearProfile(CcrProfile& profile) { std::fill(profile.bins.begin(), profile.bins.end(), 0); }

uint32_t Ccr_ProfileBin(const CcrProfile& profile, int index) { return profile.bins[index]; }

uint32_t Ccr_ProfileSum(const CcrProfile& profile) {
  return std::accumulate(profile.bins.begin(), profile.bins.end(), uint32_t{0});
}

void Ccr_ProfileDifferences(const CcrProfile& profile, CcrProfile& differences) {
  // There is one difference fewer than there are bins, so the last bin of an equally long
  // `differences` keeps its old value.
  for (size_t bin = 0; bin + 1 < profile.bins.size(); ++bin) {
    const auto [lower, higher] = std::minmax(profile.bins[bin], profile.bins[bin + 1]);
    differences.bins[bin] = higher - lower;
  }
}

// Both ends of the range are included and must lie within the bins, with `from` not above `to`.
// The result is a position in the whole profile, and the first of equal values wins: in 4, 9, 9,
// 1, the maximum from 1 to 3 is at 1.
int Ccr_ProfileExtremum(const CcrProfile& profile, int from, int to, bool findMax, uint32_t& value) {
  const auto first = profile.bins.begin() + from;
  const auto end = profile.bins.begin() + to + 1;
  const auto extremum = findMax ? std::max_element(first, end) : std::min_element(first, end);
  value = *extremum;
  return static_cast<int>(extremum - profile.bins.begin());
}

}  // namespace lumorix
