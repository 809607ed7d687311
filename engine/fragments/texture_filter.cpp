#include "engine/fragments/texture_filter.h"

#include <algorithm>

#include "engine/core/pool_containers.h"
#include "engine/core/region.h"
#include "engine/fragments/row_passes.h"
#include "engine/fragments/run_profiles.h"
#include "engine/fragments/texture_filter_internal.h"

namespace lumorix {
namespace {

// The histograms of one kind of fragment. Bin n of the first two stands for runs of n + 1 pixels.
struct GroupStats {
  Histogram runs;
  Histogram typicalRuns;  // One count for each fragment.
  Histogram heights;
};

class ZoneClassStats {
 public:
  ZoneClassStats(int xDpi, int yDpi) : runBins(std::max(xDpi / 2, 2)), heightUnit(std::max(yDpi / 36, 1)) { Reset(); }
  ZoneClassStats(const ZoneClassStats&) = delete;
  ZoneClassStats& operator=(const ZoneClassStats&) = delete;
  ~ZoneClassStats() {
    for (Histogram* histogram : All()) Hist_Free(*histogram);
  }

  void Reset() {
    constexpr int kHeightBins = 50;
    for (Histogram* histogram : All()) {
      Hist_Reset(*histogram, histogram == &smooth.heights || histogram == &rough.heights ? kHeightBins : runBins);
    }
  }

  void UpdateTotals() {
    for (Histogram* histogram : All()) Hist_UpdateTotals(*histogram);
  }

  const int runBins;
  const int heightUnit;
  GroupStats smooth;  // Only of fragments large enough to be characters.
  GroupStats rough;
  Histogram smoothRunsInMask;

 private:
  std::array<Histogram*, 7> All() {
    return {&smooth.runs,       &smooth.typicalRuns, &smooth.heights,  &rough.runs,
            &rough.typicalRuns, &rough.heights,      &smoothRunsInMask};
  }
};

// The counts of bins 0 to `bin`.
int64_t CountUpTo(const Histogram& histogram, int bin) { return bin < 0 ? 0 : Hist_SumRange(histogram, 0, bin); }

// The bin in which the running count reaches `percent`, but no more than `limit` and no less than 0.
int BinReaching(const Histogram& histogram, int percent, int limit) {
  return std::max(std::min(Hist_PercentileBin(histogram, percent), limit), 0);
}

bool Frag_HasTooManyRuns(const OCR::SmartFragmentPointer& fragment) { return fragment->runCount > kMaxRunsPerFragment; }

// Measures one fragment after the other, with buffers that serve them all.
class RoughnessGauge {
 public:
  RoughnessGauge(int xDpi, int runBins) : xDpi_(xDpi), runCounts_(runBins), offsets_(xDpi / 140 + 3) {}

  FragmentFeatures Measure(OCR::Fragment& fragment) {
    const int longestCounted = static_cast<int>(runCounts_.size()) - 1;
    FragmentFeatures features{.pixelCount = fragment.pixelCount, .typicalRun = fragment.MeanRunLength()};
    countedRuns_ = std::span(runCounts_).first(fragment.Width() < longestCounted ? fragment.Width() : 0);
    if (!countedRuns_.empty()) {
      std::fill(countedRuns_.begin(), countedRuns_.end(), 0);
      const RunLengthSummary summary = Run_FragmentRunHistogram(fragment, countedRuns_);
      features.typicalRun = summary.median;
      features.shortRunLimit = summary.shortLimit;
    }
    features.typicalRun = std::clamp(features.typicalRun, 1, longestCounted);
    Run_EdgeOffsetProfile(fragment, xDpi_ / 50, offsets_, features.shortRunLimit);
    features.roughness = WeighOffsets();
    return features;
  }

  // The runs of the fragment measured last; those of a very wide one all count as typical.
  void AddRunsTo(Histogram& histogram, const OCR::Fragment& fragment, const FragmentFeatures& features) const {
    if (countedRuns_.empty()) histogram.Add(features.typicalRun - 1, fragment.runCount);
    for (int bin = 0; bin < std::ssize(countedRuns_); ++bin) histogram.Add(bin, countedRuns_[bin]);
  }

 private:
  int64_t WeighOffsets() const {
    const int onLongRunBin = static_cast<int>(offsets_.size()) - 2;
    int64_t score = int64_t{offsets_[onLongRunBin]} * (xDpi_ / 70) + int64_t{offsets_.back()} * (xDpi_ / 28);
    for (int offset = 0; offset < onLongRunBin; ++offset) score += int64_t{offsets_[offset]} * (offset / 2);
    return score;
  }

  int xDpi_;
  PoolVector<uint32_t> runCounts_;
  std::span<uint32_t> countedRuns_;
  PoolVector<uint32_t> offsets_;
};

PoolVector<FragmentFeatures> Frag_MeasureZoneFragments(const OCR::FragmentVector& fragments, ZoneClassStats& stats,
                                                       int xDpi, int yDpi, const ZoneMask& mask) {
  RoughnessGauge gauge(xDpi, stats.runBins);
  PoolVector<FragmentFeatures> measured;
  measured.reserve(fragments.items.size());
  for (const auto& fragment : fragments) {
    const FragmentFeatures& features = measured.emplace_back(gauge.Measure(*fragment));
    const bool isSmoothCharacter = features.IsSmooth() && fragment->Width() > std::min(xDpi / 30, 10) &&
                                   fragment->Height() > std::min(yDpi / 30, 10);
    if (!isSmoothCharacter && !features.IsRough()) continue;

    GroupStats& group = isSmoothCharacter ? stats.smooth : stats.rough;
    gauge.AddRunsTo(group.runs, *fragment, features);
    group.typicalRuns.Add(features.typicalRun - 1);
    group.heights.AddClamped(fragment->Height() / stats.heightUnit);
    if (isSmoothCharacter && mask.CoversCentreOf(*fragment))
      gauge.AddRunsTo(stats.smoothRunsInMask, *fragment, features);
  }
  stats.UpdateTotals();
  return measured;
}

// Run lengths up to which strokes are removed; 0 for none. At most one of the two is used.
struct ThinStrokeCuts {
  int beforeSorting = 0;
  int afterSorting = 0;
};

// Thin strokes may go only where the text's own are clearly thicker. They go before the sorting when they cling to the
// characters, which shows as many thin runs in smooth fragments.
ThinStrokeCuts Frag_ZoneClassDecision(const ZoneClassStats& stats) {
  constexpr int kThickestCut = 5;
  const Histogram& text = stats.smooth.typicalRuns;
  const Histogram& texture = stats.rough.typicalRuns;
  const int thinText = BinReaching(text, 10, kThickestCut);
  if (thinText <= 1) return {};

  const int safeForText = std::min(BinReaching(text, 30, 7) - 2, BinReaching(text, 3, kThickestCut));
  const int mostTexture = BinReaching(texture, 75, safeForText - 1);
  const int textureBin = mostTexture == safeForText || thinText == 2 ? -1 : mostTexture;
  const int nearlyAllTexture = BinReaching(texture, 90, thinText - 3);
  const int cutBin = std::max(nearlyAllTexture, textureBin);

  const bool clingsToText = CountUpTo(stats.smoothRunsInMask, cutBin) * 10 > stats.smoothRunsInMask.total;
  return {clingsToText ? cutBin + 1 : 0, textureBin + 1};
}

bool IsTexture(const FragmentFeatures& features, const ZoneClassStats& stats) {
  if (features.IsSmooth()) return false;
  if (!features.IsBelowRough()) return true;
  // In between, the pen decides: it must be one that hardly any character has, and much of the texture.
  const int bin = features.typicalRun - 1;
  const int64_t charactersAsThin = CountUpTo(stats.smooth.typicalRuns, bin);
  const int64_t textureAsThick = stats.rough.typicalRuns.total - CountUpTo(stats.rough.typicalRuns, bin - 1);
  return charactersAsThin * 4 < textureAsThick && charactersAsThin * 20 < stats.smooth.typicalRuns.total;
}

// With a mask, everything outside it is text.
void Frag_DistributeFragments(const OCR::FragmentVector& fragments, std::span<const FragmentFeatures> features,
                              const ZoneClassStats& stats, const ZoneMask* mask, OCR::FragmentVector& text,
                              OCR::FragmentVector& texture) {
  for (int i = 0; i < fragments.Count(); ++i) {
    const OCR::SmartFragmentPointer& fragment = fragments.items[i];
    const bool isSuspect = !mask || mask->CoversCentreOf(*fragment);
    (isSuspect && IsTexture(features[i], stats) ? texture : text).Add(fragment);
  }
}

bool CoversEnoughOfZone(const ZoneMask& mask, int zoneId) {
  return Frag_IsEnoughOfZone(Bmp_CountBlack(*mask.bitmap), mask.scale, zoneId);
}

}  // namespace

bool Frag_ClassifyZoneFragments(const RunSource& source, int zoneId, OCR::FragmentVector& all,
                                OCR::FragmentVector& text, OCR::FragmentVector& texture, int xDpi, int yDpi) {
  std::erase_if(all.items, Frag_HasTooManyRuns);
  ZoneMask mask = Frag_BuildZoneMask(all, zoneId, xDpi, yDpi);
  if (!mask.bitmap || !CoversEnoughOfZone(mask, zoneId)) return false;

  ZoneClassStats stats(xDpi, yDpi);
  PoolVector<FragmentFeatures> features = Frag_MeasureZoneFragments(all, stats, xDpi, yDpi, mask);
  const int64_t smoothArea = Frag_BuildRoughMasks(all, features, mask);
  if (!mask.bitmap) return false;
  const int64_t roughArea = Bmp_CountBlack(*mask.bitmap);

  // Hairline text looks rough itself, so it is judged only inside the mask, however large that is.
  const bool hasHairlineText = CountUpTo(stats.smooth.typicalRuns, 0) * 10 > stats.smooth.typicalRuns.total;
  const bool textureIsLocal = roughArea * 4 <= smoothArea * 3 || hasHairlineText;
  if (textureIsLocal && roughArea * 25 <= smoothArea) return false;
  const ZoneMask* suspectArea = textureIsLocal ? &mask : nullptr;

  const ThinStrokeCuts cuts = Frag_ZoneClassDecision(stats);
  OCR::FragmentVector interim;
  if (cuts.beforeSorting > 0) {
    Frag_RemoveThinStrokes(source, all, interim, cuts.beforeSorting, xDpi, yDpi, suspectArea);
    stats.Reset();
    features = Frag_MeasureZoneFragments(interim, stats, xDpi, yDpi, mask);
    Frag_DistributeFragments(interim, features, stats, suspectArea, text, texture);
  } else if (cuts.afterSorting > 0) {
    Frag_DistributeFragments(all, features, stats, suspectArea, interim, texture);
    Frag_RemoveThinStrokes(source, interim, text, cuts.afterSorting, xDpi, yDpi, suspectArea);
  } else {
    Frag_DistributeFragments(all, features, stats, suspectArea, text, texture);
  }

  if (roughArea * 5 > smoothArea) Rgn_SetFlags(zoneId, RegionFlag::kRoughText);
  return true;
}

}  // namespace lumorix
