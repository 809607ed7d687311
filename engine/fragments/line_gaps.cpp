// Widths and heights are edge differences here.
#include "engine/fragments/line_gaps.h"

#include <algorithm>

#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/fragments/span.h"
#include "engine/fragments/thresholds.h"
#include "engine/fragments/word_threshold.h"

namespace lumorix {
namespace {

// Shared by all callers and overwritten by each measured line. A line without usable words leaves
// the earlier value standing.
int lastWordThreshold = 0;

// Marks take part in the gaps, but blobs as low as a mark add no widths or heights. The histograms
// are released through FreeSamples.
struct LineSamples {
  GapHistogram gaps;
  GapHistogram gapsBesideMarks;  // The narrow gaps next to something lower than a character.
  GapHistogram pitches;          // Between the centres of neighbouring blobs.
  GapHistogram widths;
  GapHistogram heights;
  int markCount = 0;
  int markHeightSum = 0;
};

void FreeSamples(LineSamples& samples) {
  for (GapHistogram* histogram :
       {&samples.gaps, &samples.gapsBesideMarks, &samples.pitches, &samples.widths, &samples.heights}) {
    GapHist_Free(*histogram);
  }
}

// Joins strongly overlapping fragments into blobs and measures those.
class BlobWalk {
 public:
  // CollectSamples passes the first box again to Add. It then overlaps itself completely and is
  // merged without a gap, while a first mark is still counted once.
  BlobWalk(const Box& first, LineSamples& samples) : samples_(samples) { StartBlob(first); }

  void Add(const Box& box) {
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    const int gap = box.left - blob_.right;
    const bool isMark = height < minHeight_;
    const bool followsMark = blobHeight_ < minHeight_;
    // Only the height is updated, so the blob stays at the first dot and the next gap is counted
    // from there. A mark at least four times as wide as high is taken as a dash and goes on to be
    // counted.
    if (gap > 0 && isMark && followsMark && 4 * height > width) {  // A row of dots counts once.
      blobHeight_ = height;
      return;
    }
    if (isMark) {
      ++samples_.markCount;
      samples_.markHeightSum += height;
    }
    if ((isMark || followsMark) && gap >= 0 && gap <= 3) GapHist_Add(gap, samples_.gapsBesideMarks);

    const int narrower = std::min(blob_.right - blob_.left, width);
    // Overlap shows as a negative gap, and about three eighths of the narrower width is enough to
    // join. For a width of 20 the limit is 5 + 2 = 7: a gap of -7 merges, while -6 is recorded as
    // a gap.
    if (-gap >= narrower / 4 + narrower / 8) {
      StartBlob({std::min(blob_.top, box.top), std::max(blob_.bottom, box.bottom), blob_.left,
                 std::max(blob_.right, box.right)});
      return;
    }
    GapHist_Add(gap, samples_.gaps);
    if (!followsMark) {
      // Half the difference of the edge sums is the distance between centres. A blob from 10 to 20
      // followed by a box from 24 to 36 gives (60 - 30) / 2 = 15.
      GapHist_Add((box.left + box.right - blob_.left - blob_.right) >> 1, samples_.pitches);
      MeasureBlob();
    }
    StartBlob(box);
  }

  void Finish() {
    // Add measures a blob only when the next one begins, so the last is still due here.
    if (blob_.bottom - blob_.top >= minHeight_) MeasureBlob();
  }

 private:
  void StartBlob(const Box& box) {
    blob_ = box;
    blobHeight_ = box.bottom - box.top;
  }

  void MeasureBlob() {
    GapHist_Add(blob_.right - blob_.left, samples_.widths);
    GapHist_Add(blob_.bottom - blob_.top, samples_.heights);
  }

  const int minHeight_ = Frag_Thresholds().minHeight;
  LineSamples& samples_;
  Box blob_;
  int blobHeight_ = 0;  // That of the last dot passed over, if any.
};

// The first word must have fragments, since its first box starts the walk. The end word is not
// included, and a null end means the rest of the chain.
LineSamples CollectSamples(const WordChunk& start, const WordChunk* end) {
  LineSamples samples;
  BlobWalk walk(start.fragments->box, samples);
  for (const WordChunk* word = &start; word && word != end; word = word->next) {
    for (const SpanFragment* fragment = word->fragments; fragment; fragment = fragment->next) walk.Add(fragment->box);
  }
  walk.Finish();
  return samples;
}

// Returns the typical height, or 0 without heights.
int Gap_TypicalHeight(const GapHistogram& heights, LineGapStats& stats) {
  if (heights.total < 1) return 0;
  // The cap keeps the value within the 16 bits of the field.
  stats.typicalHeight = static_cast<int16_t>(GapHist_UpperMedianBin(heights, INT16_MAX)->value);
  return stats.typicalHeight;
}

// Among the blobs that are no wider than high, but stepping past a median of narrow letters.
void Gap_TypicalWidth(const GapHistogram& widths, LineGapStats& stats) {
  if (widths.IsEmpty()) return;
  const int height = Gap_HeightInColumns(stats.typicalHeight);
  auto bin = GapHist_UpperMedianBin(widths, height);
  // With a height of 30 columns, a median width of 14 is at most half of it, so the next wider bin
  // is taken. The check for the last bin keeps the step inside the histogram.
  if (bin->value <= height / 2 && bin != widths.Last()) ++bin;
  stats.typicalWidth = static_cast<int16_t>(bin->value);
}

// Compares how strongly the pitches peak against the gaps. A lead of 4 means fixed pitch, but when
// over a quarter of the gaps are negative it must exceed 6, so 4 is then undecided. A lead below
// -2 means proportional, and an empty histogram counts as a lead of 0.
void Gap_ClassifyPitch(const GapHistogram& gaps, const GapHistogram& pitches, LineGapStats& stats) {
  const int pitchLead =
      gaps.IsEmpty() || pitches.IsEmpty() ? 0 : GapHist_SmoothedPeak(pitches) - GapHist_SmoothedPeak(gaps);
  const bool isKerned = GapHist_CountNegative(gaps) > gaps.total / 4;
  if (pitchLead > (isKerned ? 6 : 1)) {
    stats.pitchClass = PitchClass::kFixed;
  } else {
    stats.pitchClass = pitchLead >= -2 ? PitchClass::kUndecided : PitchClass::kProportional;
  }
}

// When many blobs are touching characters, each boundary hidden in them counts as a gap of 0. Returns how many.
int Gap_AddTouchingGaps(const GapHistogram& widths, GapHistogram& gaps, int typicalHeight) {
  const int wide = Gap_HeightInColumns(typicalHeight + typicalHeight / 2);
  int count = 0;
  int widthSum = 0;
  for (const GapBin& bin : widths.bins) {
    if (bin.value < wide) continue;
    count += bin.count;
    widthSum += bin.value * bin.count;
  }
  // A zero width must leave before the division below. Otherwise wide blobs have to make up about
  // a quarter of all.
  if (wide == 0 || count < widths.total / 4) return 0;
  // With a wide limit of 45, blobs of 100 and 80 columns give 180 / 45 = 4 added gaps of 0.
  const int hiddenBoundaries = widthSum / wide;
  for (int i = 0; i < hiddenBoundaries; ++i) GapHist_Add(0, gaps);
  return hiddenBoundaries;
}

bool HasThickStrokes(const TextLine* line, const LineGapStats& stats) {
  const int stroke = line ? line->stats.strokeWidth : 0;
  // The added 1 turns the edge difference into a pixel width and avoids dividing by zero. A stroke
  // of 10 in a width of 31 gives 1000 / 32 = 31 and counts as thick; a width of 32 gives 30 and
  // does not.
  return stroke > 8 && 100 * stroke / (stats.typicalWidth + 1) > 30;
}

bool HasManySmallMarks(const LineSamples& samples, const LineGapStats& stats) {
  // The count is tested first, so the division cannot meet zero. For 21 marks with heights summing
  // to 126, the test is 4 * 126 / 21 = 24, and the typical height must be greater.
  return samples.markCount > 20 && 4 * samples.markHeightSum / samples.markCount < stats.typicalHeight &&
         stats.typicalHeight > 10;
}

}  // namespace

void Line_MeasureGaps(const WordChunk* first, const WordChunk* last, LineGapStats& stats) {
  const WordChunk* end = last ? last->next : nullptr;
  const WordChunk* start = first;
  while (start && start != end && (!start->fragments || start->flags.Has(WordFlag::kDropCap))) start = start->next;
  // With no usable word, the caller's statistics stay as they were.
  if (!start || start == end) return;

  LineSamples samples = CollectSamples(*start, end);
  // Resets every statistic. The first fragment's width stands in as the typical width in case no
  // blob is high enough to be measured.
  stats = {.typicalWidth = static_cast<int16_t>(start->fragments->box.Width() - 1)};
  Gap_TypicalHeight(samples.heights, stats);
  Gap_TypicalWidth(samples.widths, stats);
  // The pitch is classified before the zero gaps are added, as these would change the peak and
  // total it reads from the gaps.
  Gap_ClassifyPitch(samples.gaps, samples.pitches, stats);
  Gap_AddTouchingGaps(samples.widths, samples.gaps, stats.typicalHeight);

  const bool manyMarks = HasManySmallMarks(samples, stats);
  // Takes the narrow gaps beside marks back out, so that many dots or specks do not weigh on the
  // word threshold.
  if (manyMarks) GapHist_Subtract(samples.gaps, samples.gapsBesideMarks);
  Gap_WordThreshold(samples.gaps, manyMarks || HasThickStrokes(start->line, stats), stats);
  // With many marks, the remembered value lies halfway between the two thresholds: 8 and 13 give
  // 10. The line's own statistics keep both.
  lastWordThreshold = manyMarks ? (stats.wordThreshold + stats.highWordThreshold) >> 1 : stats.wordThreshold;
  FreeSamples(samples);
}

int Gap_LastWordThreshold() { return lastWordThreshold; }

}  // namespace lumorix
