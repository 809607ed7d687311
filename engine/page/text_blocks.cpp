/*
 * Judges each component of the graphics mask by the page pixels beneath it and paints those that
 * pass as text into one of two new masks. The black runs under a component yield a row profile and
 * a histogram of run lengths. The lengths must first look like pen strokes, then the profile must
 * peak as lines of text do. When it does not, the profile is rebuilt without the shortest runs, in
 * case a tint hides the lines. The page comes from Img_State(), and PageScale's shifts lead from
 * mask to page coordinates.
 */
#include "engine/page/text_blocks.h"

#include <algorithm>
#include <numeric>

#include "engine/bitmap/components.h"
#include "engine/bitmap/histogram.h"
#include "engine/bitmap/paint.h"
#include "engine/bitmap/run_list.h"
#include "engine/core/pool_allocator.h"
#include "engine/fragments/fragment_container.h"
#include "engine/fragments/row_passes.h"
#include "engine/fragments/run_source.h"
#include "engine/page/page_scale.h"
#include "engine/page/run_statistics.h"

namespace lumorix {
namespace {

// What the page holds under one component of the mask.
struct BlockProfile {
  PoolVector<uint32_t> rows;        // The pixels of each page row in runs of the wanted lengths.
  PoolVector<uint32_t> runLengths;  // Of all runs.
  // Sum of `rows`, so runs that the profile ignores are missing here too.
  int64_t total = 0;
  ProfilePeaks peaks;

  // Callers ask for lengths up to xDpi although the histogram ends at half of that, hence the
  // clamp to its last bin.
  int64_t InkInRuns(int shortest, int longest) const {
    return Run_HistogramMass(runLengths, shortest, std::min<int>(longest, static_cast<int>(runLengths.size()) - 1));
  }
};

// Frees the histogram after copying it, so the caller must neither read nor free it again.
PoolVector<uint32_t> TakeCounts(Histogram& histogram, int binCount) {
  PoolVector<uint32_t> counts(binCount);
  for (int bin = 0; bin < binCount; ++bin) counts[bin] = histogram.At(bin);
  Hist_Free(histogram);
  return counts;
}

// Runs of up to `ignoredLength` pixels, the dots of a tint, stay out of the row profile, as do those no stroke makes.
BlockProfile Seg_FragmentRowProfile(const RunList& block, int ignoredLength, const PageScale& scale) {
  // 10 mask rows at yShift 1 give 21 bins for the 20 page rows read below.
  const int rowBins = ((block.rowCount + 1) << scale.yShift) - 1;
  const int lengthBins = std::max(scale.xDpi / 2, 1);
  Histogram rows;
  Histogram runLengths;
  Histogram gaps;
  Hist_Init(rows, rowBins);
  Hist_Init(runLengths, lengthBins);
  Hist_Init(gaps, 1);
  RowCursor cursor;
  const ImageBlock& page = Img_State().page;
  Frag_InitRowCursor(page.data, page.bytesPerRow, block, {.xShift = scale.xShift, .yShift = scale.yShift}, cursor,
                     false);
  for (int row = 0; row < block.rowCount << scale.yShift; ++row) {
    Frag_ExtractRowRuns(cursor, row, rows, runLengths, gaps, ignoredLength + 1, scale.xDpi / 8);
  }
  Hist_Free(gaps);

  BlockProfile profile;
  profile.rows = TakeCounts(rows, rowBins);
  profile.runLengths = TakeCounts(runLengths, lengthBins);
  profile.total = std::accumulate(profile.rows.begin(), profile.rows.end(), int64_t{0});
  const auto mean = static_cast<uint32_t>(profile.total / rowBins);
  // A line starts above the mean and ends only below half of it, so that a shallow dip within a
  // line does not split it in two.
  profile.peaks = Seg_ProfilePeaks(profile.rows, mean, mean / 2, scale.yDpi / 2);
  return profile;
}

bool ShowsTextLines(const BlockProfile& profile, int yDpi) {
  return Seg_PassesRatioTest(profile.peaks, static_cast<int>(profile.rows.size()), yDpi, profile.total);
}

// The first hump of very short runs, in ascending order: the likely sizes of a tint's dots.
PoolVector<int> TintDotLengths(const PoolVector<uint32_t>& runLengths, int xDpi) {
  const int shortRun = xDpi / 70;
  const int64_t negligible = std::accumulate(runLengths.begin(), runLengths.begin() + shortRun + 1, int64_t{0}) / 20;
  PoolVector<int> lengths;
  int64_t seen = 0;
  uint32_t commonest = 0;
  for (int length = 1; length < shortRun; ++length) {
    const uint32_t count = runLengths[length];
    seen += count;
    if (seen <= negligible) continue;
    commonest = std::max(commonest, count);
    // A new maximum still belongs to the climb; only a rise that stays below an earlier maximum
    // starts another hump.
    const bool risesAgain = length >= 2 && count != commonest && count > runLengths[length - 1];
    if (int64_t{5} * count < commonest || risesAgain) break;
    lengths.push_back(length);
  }
  return lengths;
}

bool Seg_IsTextBlock(const RunList& block, const PageScale& scale) {
  BlockProfile profile = Seg_FragmentRowProfile(block, 0, scale);
  // At 300 dpi strokes are runs of 2 to 37 pixels. They must hold at least a fifth of the ink, and
  // longer runs at most a fifth as much as they do.
  const int64_t strokeInk = profile.InkInRuns(scale.xDpi / 140, scale.xDpi / 8);
  if (5 * strokeInk < profile.InkInRuns(0, scale.xDpi) ||
      5 * profile.InkInRuns(scale.xDpi / 8, scale.xDpi) > strokeInk) {
    return false;
  }
  if (ShowsTextLines(profile, scale.yDpi)) return true;

  for (const int dotLength : TintDotLengths(profile.runLengths, scale.xDpi)) {
    BlockProfile cleaner = Seg_FragmentRowProfile(block, dotLength, scale);
    // Compares peaks.sum / total of both profiles, cross-multiplied to stay in integers. If the
    // peaks lose share without the short runs, those were no tint over text.
    const bool lessPeaked = cleaner.total * profile.peaks.sum > profile.total * cleaner.peaks.sum;
    if (lessPeaked) return false;
    if (ShowsTextLines(cleaner, scale.yDpi)) return true;
    profile = std::move(cleaner);
  }
  return false;
}

}  // namespace

TextBlockMasks Seg_FindTextBlocksInGraphics(const Bitmap& graphicsMask) {
  const PageScale scale;
  TextBlockMasks blocks;
  OCR::FragmentVector components;
  Bmp_ExtractFragments(graphicsMask, components, true, LabellingMode::kWithRuns);
  for (const OCR::SmartFragmentPointer& component : components) {
    const RunList* const runs = Frag_GetRunData(*component);
    if (runs == nullptr || !Seg_IsTextBlock(*runs, scale)) continue;
    const bool solid = int64_t{100} * component->pixelCount > int64_t{90} * component->Width() * component->Height();
    BitmapPtr& mask = solid ? blocks.solid : blocks.sparse;
    if (!mask) mask.reset(Bmp_CreateLike(graphicsMask));
    if (mask) Bmp_PaintFragment(*component, *mask, FragmentPlacement::kByOffsets, 0, 0, 0, 0);
  }
  return blocks;
}

// A peak counts when it closes, so one still open at the last bin adds nothing. With high 4, low 2
// and maxGap 5, the profile 0 10 10 1 0 8 1 gives two peaks, sum 18 and meanRatio 8 / (0 + 1) = 8.
ProfilePeaks Seg_ProfilePeaks(std::span<const uint32_t> profile, uint32_t high, uint32_t low, int maxGap) {
  ProfilePeaks peaks;
  if (profile.size() < 2) return peaks;
  bool inPeak = profile[0] > high;
  uint32_t peak = profile[0];
  uint32_t valley = profile[0];
  int valleyBin = 0;
  double ratioSum = 0;
  for (int bin = 0; bin < std::ssize(profile); ++bin) {
    const uint32_t value = profile[bin];
    if (inPeak ? value >= low : value > high) {
      peak = inPeak ? std::max(peak, value) : value;
      inPeak = true;
    } else if (inPeak) {
      if (bin - valleyBin > maxGap) {
        peaks.gapMass += std::accumulate(profile.begin() + valleyBin, profile.begin() + bin + 1, int64_t{0});
      } else {
        // The first peak has no line before it to set off its valley, so it gives no ratio. Adding
        // 1 keeps a blank valley from dividing by zero.
        if (peaks.count++ > 0) ratioSum += peak / (valley + 1.0);
        peaks.sum += peak;
      }
      inPeak = false;
      valley = value;
    } else if (value < valley) {
      valley = value;
      valleyBin = bin;
    }
  }
  peaks.meanRatio = ratioSum / std::max(peaks.count - 1, 1);
  return peaks;
}

bool Seg_PassesRatioTest(const ProfilePeaks& peaks, int rows, int yDpi, int64_t total) {
  // More than two peaks an inch: 900 rows at 300 dpi need at least 7.
  const bool enoughLines = peaks.count >= 5 && int64_t{peaks.count} * yDpi > 2 * rows;
  return enoughLines && yDpi * peaks.sum > 2 * total && peaks.meanRatio > 4.0 && total > 2 * peaks.gapMass;
}

}  // namespace lumorix
