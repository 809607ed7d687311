/*
 * Cuts a region into horizontal strips while its rows are scanned, then deletes the fragments that
 * are too small or too busy to be text. Line_CheckStripSplit follows the total of pending pixels
 * and ends the last strip where that total dips between two rises. Line_AnalyseStrips counts the
 * fragments of finished strips by size class in bands of columns, then turns the counts into a
 * verdict for each band. Line_CleanStrip applies the verdicts, so it must come after the analysis.
 * Strip::state records how far a strip has come, and Line_Builder() holds the shared strip list,
 * band count and split watch.
 */
#include "engine/fragments/strips.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <span>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/prototype_classifier.h"
#include "engine/core/parameters.h"
#include "engine/core/pull_codes.h"
#include "engine/core/region.h"
#include "engine/fragments/fragment_scanner.h"
#include "engine/fragments/line_segments_internal.h"
#include "engine/fragments/thresholds.h"

namespace lumorix {
namespace {

constexpr int kLargestClass = StripBand::kSizeClassCount - 1;

std::span<StripBand> BandsOf(const Strip& strip) {
  return {strip.bands, static_cast<size_t>(Line_Builder().lastBand + 1)};
}

// --- Where strips end ---

// True once the pending total has risen again on the far side of a deep valley.
bool PassesValley(StripSplitWatch& watch, int row, int pendingPixels) {
  // With a maximum of 400, the watch is armed once the total and the remembered valley are both
  // below 200. If the total then sinks to 60, the first one above 120 reports the valley. A
  // maximum of 0 cannot arm the watch.
  if (watch.armedMaximum == StripSplitWatch::kNotWatching) {
    if (pendingPixels > watch.maximum && pendingPixels > watch.halfRegionWidth) watch.maximum = pendingPixels;
    if (std::max(pendingPixels, watch.valleyTotal) >= watch.maximum / 2) return false;
    watch.armedMaximum = watch.maximum;
  } else if (pendingPixels >= watch.valleyTotal) {
    return pendingPixels > 2 * watch.valleyTotal && 2 * watch.valleyTotal < watch.armedMaximum;
  }
  // Reached on arming and at each new low, so the cut goes to the thinnest row and not to the row
  // where the rise is noticed. Of equally thin rows the first is kept.
  watch.valleyTotal = pendingPixels;
  watch.valleyRow = row;
  return false;
}

// --- The sizes found in each band ---

int SizeClass(int pixels) {
  // Class n holds 2^n to 2^(n+1) - 1 pixels, so 180 falls in class 7. Zero is counted as 1, since
  // it would otherwise give the index -1.
  return std::min(static_cast<int>(std::bit_width(static_cast<unsigned>(std::max(pixels, 1)))) - 1, kLargestClass);
}

// Covers the size classes up to the given one; none for -1.
int MaskUpTo(int sizeClass) { return (1 << (sizeClass + 1)) - 1; }

bool StartsIn(const Strip& strip, const SpanFragment& fragment) {
  return fragment.box.top >= strip.top && fragment.box.top <= strip.bottom;
}

// Fragments no taller than fourPointHeight are left out, because specks would pull the mean down.
// The result is 0 when none is left.
int MeanLetterHeight(const Strip& strip) {
  int sum = 0;
  int count = 0;
  for (const SpanFragment* fragment = strip.fragments; fragment; fragment = fragment->next) {
    if (fragment->box.Height() <= Frag_Thresholds().fourPointHeight || !StartsIn(strip, *fragment)) continue;
    sum += fragment->box.Height();
    ++count;
  }
  return count > 0 ? sum / count : 0;
}

// The counts are added to what the bands already hold, so a strip may pass through here only once.
// Leaving kCollecting ensures that, as Line_AnalyseStrips builds only strips in that state.
void Line_BuildStripBands(Strip& strip) {
  strip.state = StripState::kBandsBuilt;
  const int letterHeight = MeanLetterHeight(strip);
  for (const SpanFragment* fragment = strip.fragments; fragment; fragment = fragment->next) {
    const Box& box = fragment->box;
    // DeleteNoise passes over fragments on the bottom row by the same test, so the two must stay
    // alike.
    if (box.top == strip.bottom) continue;
    // A word of touching letters counts as so many square letters.
    const bool isWord = box.Height() >= letterHeight && box.Height() <= 3 * letterHeight &&
                        StartsIn(strip, *fragment) && box.Width() > 2 * letterHeight;
    // With letters 20 high, a word 100 wide with 900 pixels counts as 5 pieces of 900 * 20 / 100 =
    // 180 pixels, class 7. Counted whole it would land in class 9 and make the text seem larger
    // than it is.
    const auto pieces = static_cast<uint16_t>(isWord ? box.Width() / letterHeight : 1);
    const int sizeClass =
        SizeClass(isWord ? static_cast<int>(int64_t{fragment->pixels} * letterHeight / box.Width()) : fragment->pixels);
    // A fragment that spans several bands enters each of them with its full count.
    for (int band = Line_BandOfColumn(box.left); band <= Line_BandOfColumn(box.right); ++band) {
      strip.bands[band].pieces[sizeClass] += pieces;
      strip.bands[band].pixels[sizeClass] += fragment->pixels;
    }
  }
}

// The band together with the same band of the neighbouring strips of about the same height.
StripBand Line_SumBandNeighbours(const Strip& strip, int band) {
  // A copy, so that the strip's own counts stay unmixed when a neighbour sums them later.
  StripBand sum = strip.bands[band];
  const int height = strip.bottom - strip.top;
  for (const Strip* other : {strip.previous, strip.next}) {
    if (!other || other->state == StripState::kCollecting) continue;
    // At a height of 100, neighbours of 71 to 129 rows join in.
    if (10 * std::abs(other->bottom - other->top - height) >= 3 * height) continue;
    for (int sizeClass = 0; sizeClass <= kLargestClass; ++sizeClass) {
      sum.pieces[sizeClass] += other->bands[band].pieces[sizeClass];
      sum.pixels[sizeClass] += other->bands[band].pixels[sizeClass];
    }
  }
  return sum;
}

int64_t PixelsIn(const StripBand& sizes, int firstClass, int lastClass) {
  return std::accumulate(sizes.pixels.begin() + firstClass, sizes.pixels.begin() + lastClass + 1, int64_t{0});
}

// Noise lies about five size classes below the text; nearer when there is much of it, farther when there is little.
int NoiseMaskBelow(int textClass, const StripBand& sizes, int64_t total) {
  constexpr int kSpeckMask = 15;
  if (textClass < 5) return PixelsIn(sizes, 0, 2) >= 3 * total / 10 ? kSpeckMask : 0;
  // For text in class 8 the noise class is 3. The mask is 31 when classes 3 and 4 are both well
  // filled, 7 when class 3 is rare, and 15 otherwise.
  const int noiseClass = textClass - 5;
  if (std::min(sizes.pixels[noiseClass], sizes.pixels[noiseClass + 1]) > total / 16) return MaskUpTo(noiseClass + 1);
  const int leastPerMille = Eng_IsLowResolutionMode() ? 9 : 12;
  // The total is not 0 here, because ClassifyBand returns early when the lowest classes are empty.
  // For text in class 5, a rare noise class leaves a mask of 0.
  const bool isRare = sizes.pieces[noiseClass] < 5 ||
                      (textClass < kLargestClass && 1000 * PixelsIn(sizes, 0, noiseClass) / total < leastPerMille);
  return MaskUpTo(isRare ? noiseClass - 1 : noiseClass);
}

// The counts may include the neighbours', but only the verdict is written to the band. The mask is
// the highest pixel count that still passes for noise, and allNoise overrides it.
void ClassifyBand(StripBand& band, const StripBand& sizes) {
  constexpr int kLeastInk = 16;
  constexpr int kSmallestTextClass = 3;
  constexpr int kAllButHugeMask = 1024;
  band.noiseMask = 0;
  band.allNoise = PixelsIn(sizes, 0, kLargestClass) < kLeastInk;
  if (band.allNoise || PixelsIn(sizes, 0, kSmallestTextClass) == 0) return;

  // A single huge piece would outweigh the text and pull the text class up to its own size, so its
  // class is left out of the total.
  const bool hasLoneGiant =
      sizes.pieces[kLargestClass] == 1 && sizes.pieces[kLargestClass - 1] == 0 && Line_Builder().lastBand > 0;
  const int topClass = hasLoneGiant ? kLargestClass - 1 : kLargestClass;
  const int64_t total = PixelsIn(sizes, 0, topClass);
  // Descends until the classes from here up hold more than a third of the pixels. Of 900 pixels
  // with 200 in the top class and 250 in the next, 200 is too few and 450 is enough, so the second
  // class is the text.
  int textClass = topClass;
  while (textClass > 0 && PixelsIn(sizes, textClass, topClass) <= total / 3) --textClass;
  if (textClass < kSmallestTextClass) {
    band.noiseMask = hasLoneGiant ? kAllButHugeMask : 0;
    band.allNoise = !hasLoneGiant;
    return;
  }
  const int own = sizes.pieces[textClass];
  const int smaller = sizes.pieces[textClass - 1];
  const bool isOutnumbered = textClass >= 7 && smaller > own && PixelsIn(sizes, textClass, topClass) < total / 2;
  // A text class that rests on one piece, or on fewer pieces than the class below and under half
  // of the pixels, gives way to that class.
  if (isOutnumbered || (own == 1 && smaller > 0)) --textClass;
  band.noiseMask = NoiseMaskBelow(textClass, sizes, total);
}

void Line_ClassifyStripBands(Strip& strip) {
  strip.state = StripState::kBandsClassified;
  for (int band = 0; band <= Line_Builder().lastBand; ++band) {
    ClassifyBand(strip.bands[band], Line_SumBandNeighbours(strip, band));
  }
}

// --- Cleaning ---

struct ChainRunStats {
  int runs = 0;
  int runSum = 0;  // Of last - first.
  int gaps = 0;
  int gapSum = 0;        // Of the next run's first - the previous one's last.
  int widestGapSum = 0;  // The two widest of each row; of the last row only one.
  int changes = 0;       // Rows that have another number of gaps than the row above.
};

ChainRunStats Frag_ChainRunStats(const SpanFragment& fragment) {
  ChainRunStats stats;
  std::optional<int> gapsAbove;
  for (auto span = fragment.Spans().begin(), end = fragment.Spans().end(); span != end;) {
    int gaps = 0;
    int widest = 0;
    int secondWidest = 0;
    // The pointer starts as null in each row, so the first run of a row has no gap before it.
    // Spans must come sorted by row.
    for (const Span* left = nullptr; span != end && (!left || span->row == left->row); left = &*span, ++span) {
      ++stats.runs;
      stats.runSum += span->last - span->first;
      if (!left) continue;
      const int gap = span->first - left->last;
      ++gaps;
      stats.gapSum += gap;
      // Must precede the update of the widest gap, whose old value moves down to second place.
      // Gaps of 4, 9 and 6 end as 9 and 6.
      secondWidest = std::clamp(gap, secondWidest, widest);
      widest = std::max(widest, gap);
    }
    stats.gaps += gaps;
    stats.widestGapSum += widest + (span != end ? secondWidest : 0);
    if (gaps != gapsAbove.value_or(gaps)) ++stats.changes;
    gapsAbove = gaps;
  }
  return stats;
}

int Line_ClassifyConfidence(SpanFragment& fragment) {
  Comb comb{.fragment = &fragment};
  Chunk chunk;
  Chunk_Init(chunk);
  chunk.box = fragment.box;
  chunk.combs = &comb;
  chunk.fragmentCount = 1;
  CandidateList candidates;
  Cls_ClassifyChunk(candidates, chunk, nullptr, WordMode::kRetry);
  Chunk_FreeGlyph(chunk);
  return candidates.BestConfidence();
}

double Ratio(int part, int whole) { return static_cast<double>(part) / whole; }

// Many short runs close together, in a number that changes from row to row, that make no character.
bool IsTexture(SpanFragment& fragment) {
  constexpr int kReadable = 200;
  const FragmentThresholds& sizes = Frag_Thresholds();
  const int height = fragment.box.Height();
  const int width = fragment.box.Width();
  if (Ratio(fragment.pixels, width * height) >= 0.5) return false;
  const ChainRunStats stats = Frag_ChainRunStats(fragment);
  const double meanGap = stats.gaps > 0 ? Ratio(stats.gapSum, stats.gaps) - 1 : 0;
  // A fragment 20 high and 40 wide needs at least 50 runs and 6 rows where the number of gaps
  // changes. One without runs fails the first test, which keeps the third from dividing by 0.
  const bool looksLikeTexture = Ratio(stats.runs, std::max(height, width)) >= 1.25 &&
                                Ratio(stats.changes, height) > 0.275 &&
                                Ratio(stats.runSum, stats.runs) + 1 < sizes.textureRunLimit && meanGap / width < 0.3;
  // Low fragments are judged by these figures alone. Taller ones must also have no wide openings
  // and be unreadable to the classifier, which is asked last because it costs the most.
  if (!looksLikeTexture || height <= sizes.minHeight) return looksLikeTexture;
  return Ratio(stats.widestGapSum, width * height) <= 0.35 && Line_ClassifyConfidence(fragment) < kReadable;
}

// True when any was deleted. `isNoise` also gets the band of the fragment's middle column.
template <typename Predicate>
bool DeleteFragmentsIf(Strip& strip, Predicate isNoise) {
  bool deleted = false;
  // The tail is found anew during the walk and stays null when everything is deleted.
  strip.lastFragment = nullptr;
  for (SpanFragment** link = &strip.fragments; *link;) {
    SpanFragment& fragment = **link;
    if (isNoise(fragment, strip.bands[Line_BandOfColumn((fragment.box.left + fragment.box.right) / 2)])) {
      Frag_FreeSpanFragment(std::exchange(*link, fragment.next));
      deleted = true;
    } else {
      strip.lastFragment = &fragment;
      link = &fragment.next;
    }
  }
  return deleted;
}

// Needs a previous strip. Marking this one as classified lets Line_CleanStrip delete in it.
void InheritVerdicts(Strip& strip) {
  const StripBand* above = strip.previous->bands;
  for (StripBand& band : BandsOf(strip)) {
    band.allNoise = above->allNoise;
    band.noiseMask = above->noiseMask;
    ++above;
  }
  strip.state = StripState::kBandsClassified;
}

void DeleteNoise(Strip& strip) {
  constexpr int kLeastNoisyMask = 3;
  const int regionId = Line_Builder().region;
  const bool wasNoisy = DeleteFragmentsIf(strip, [&](const SpanFragment& fragment, const StripBand& band) {
    return fragment.region == regionId && fragment.box.top != strip.bottom &&
           (band.allNoise || fragment.pixels <= band.noiseMask);
  });
  const Region* region = Rgn_Find(regionId);
  // Texture is looked for only where the first pass has proved the strip noisy.
  if (!wasNoisy || (region && region->contentMask == ContentMask::kBuilt)) return;
  DeleteFragmentsIf(strip, [](SpanFragment& fragment, const StripBand& band) {
    return band.noiseMask >= kLeastNoisyMask && IsTexture(fragment);
  });
}

}  // namespace

bool Line_CheckStripSplit(const SpanFragment& fragment, int pendingPixels) {
  StripSplitWatch& watch = Line_Builder().splitWatch;
  if (!PassesValley(watch, fragment.box.bottom, pendingPixels)) return false;
  watch.lowestPendingRow = Frag_LowestPendingRow(Frag_PageScanner());
  // The watch starts afresh even when the cut is refused below.
  watch.armedMaximum = StripSplitWatch::kNotWatching;
  watch.maximum = 0;

  const FragmentThresholds& sizes = Frag_Thresholds();
  Strip& last = *Line_Builder().lastStrip;
  const int row = watch.valleyRow;
  // Both parts must keep a useful height. At 300 dpi, more than 75 rows must remain below the cut.
  if (row - last.top <= sizes.tenPointHeight || last.bottom - row <= sizes.yDpi / 4) return false;
  last.bottom = row;
  Line_AppendStrip(&last);
  // The cut has already been made here. False only puts off the analysis until the cuts have moved
  // on by an inch, so it does not mean that the strips are unchanged.
  if (row - watch.lastReportedRow < sizes.yDpi) return false;
  watch.lastReportedRow = row;
  return true;
}

bool Line_AnalyseStrips(int rowLimit, int code) {
  Strip* const first = Line_Builder().firstStrip;
  // All bands are built before any is classified, because the classification also reads the counts
  // of the next strip.
  for (Strip* strip = first; strip; strip = strip->next) {
    if (strip->state == StripState::kCollecting && strip->bottom <= rowLimit) Line_BuildStripBands(*strip);
  }
  bool classified = false;
  for (Strip* strip = first; strip; strip = strip->next) {
    strip->code = strip->next ? kStripComplete : code;
    if (strip->state != StripState::kBandsBuilt) continue;
    Line_ClassifyStripBands(*strip);
    classified = true;
  }
  return classified;
}

void Line_CleanStrip(Strip& first) {
  for (Strip* strip = &first; strip; strip = strip->next) {
    // A strip that ran out of memory before its verdicts were made borrows those of the strip
    // above. Going downwards lets borrowed verdicts pass on.
    const bool wasCutShort = strip->code == kPullMemoryLow && strip->state != StripState::kBandsClassified;
    if (wasCutShort && strip->previous) InheritVerdicts(*strip);
    if (strip->state != StripState::kCollecting) DeleteNoise(*strip);
  }
}

}  // namespace lumorix
