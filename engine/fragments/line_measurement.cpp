// Measuring the lines of the profile cut: their extent, their body rows and the pen of their characters.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <span>

#include "engine/core/pool_containers.h"
#include "engine/fragments/hills.h"
#include "engine/fragments/line_profiler.h"
#include "engine/fragments/run_profiles.h"

namespace lumorix {
namespace {

// Line_MeasureLines skips empty lines before calling this, because the right edge is read from the
// last fragment in the list. If no fragment reaches half the minimum line height, leftX keeps the
// value it had.
void MeasureExtent(const LineProfiler& profiler, ZoneLine& line) {
  const auto firstCharacter = std::find_if(line.main.begin(), line.main.end(), [&](const auto& fragment) {
    return fragment->Height() >= profiler.MinLineHeight() / 2;
  });
  if (firstCharacter != line.main.end()) line.leftX = (*firstCharacter)->Left();
  line.rightX = line.main.items.back()->Right();

  line.extentTop = INT_MAX;
  line.extentBottom = 0;
  for (const auto& fragment : line.main) {
    line.extentTop = std::min(line.extentTop, fragment->ShiftedTop());
    line.extentBottom = std::max(line.extentBottom, fragment->ShiftedBottom());
  }
}

// The line's own rows are counted from its extent top.
void Line_FindBodyRows(LineProfiler& profiler, ZoneLine& line) {
  constexpr double kMajorShare = 0.125;
  const std::span<int> tops = profiler.rowWeights.Rows(line.extentTop, line.extentBottom);
  const std::span<int> bottoms = profiler.bottomCounts.Rows(line.extentTop, line.extentBottom);
  auto& heights = profiler.heightCounts;
  const int extentHeight = line.extentBottom - line.extentTop + 1;
  // The histogram of tops borrows the line's rows of the profile table, so the weights there are
  // lost.
  std::ranges::fill(tops, 0);
  std::ranges::fill(bottoms, 0);
  // The heights are indexed by the height itself, not by height minus one, so they need one bin
  // more than the extent has rows.
  std::fill_n(heights.begin(), extentHeight + 1, 0);
  // FootOfSlope takes each row above the lowest written one for 0, so the rows just reused have to
  // be reported.
  profiler.NoteWrittenFrom(line.extentTop);
  for (const auto& fragment : line.main) {
    if (!profiler.IsTall(*fragment)) continue;
    ++tops[fragment->ShiftedTop() - line.extentTop];
    ++bottoms[fragment->ShiftedBottom() - line.extentTop];
    ++heights[fragment->Height()];
  }

  // The innermost hills, so that neither descenders nor ascenders are taken for the body.
  const auto baseline = Hill_FirstMajor(Hill_Collect(bottoms, 0, extentHeight - 1), kMajorShare);
  const auto topLine = Hill_LastMajor(Hill_Collect(tops, 0, extentHeight - 1), kMajorShare);
  const auto height = Hill_FirstMajor(Hill_Collect(heights, 0, extentHeight), kMajorShare);
  line.regular = false;
  if (!baseline || !topLine || !height) return;
  const int typicalHeight = (height->start + height->end) / 2;
  // The typical height must fit between the smallest and the largest distance that the two hills
  // allow. With a top line hill on rows 8 to 10 and a baseline hill on 28 to 30, heights from 19
  // to 23 pass; any other leaves the line irregular.
  if (typicalHeight < baseline->start - topLine->end + 1 || typicalHeight > baseline->end - topLine->start + 1) return;

  line.regular = true;
  line.baselineRow = line.extentTop + Hist_ArgMaxFirst(bottoms, baseline->start, baseline->end);
  line.topLineRow = line.extentTop + Hist_ArgMaxLast(tops, topLine->start, topLine->end);
  line.bodyHeight = line.baselineRow - line.topLineRow + 1;
}

// Zeros and negatives are left out of the count too, so they do not pull the mean down: 3, 0 and 4
// give 7 / 2 = 3. A result of 0 means that nothing was measured.
class MeanOfPositives {
 public:
  void Add(int value) {
    if (value <= 0) return;
    sum_ += value;
    ++count_;
  }
  int Value() const { return count_ == 0 ? 0 : sum_ / count_; }

 private:
  int sum_ = 0;
  int count_ = 0;
};

void Line_MeasureStrokes(ZoneLine& line) {
  MeanOfPositives stroke;
  MeanOfPositives gap;
  for (const auto& fragment : line.main) {
    const int halfHeight = fragment->Height() / 2;
    // Keeps dots and accents out of the means: with a body height of 21, half the fragment's
    // height must exceed 7. An irregular line skips every fragment and ends with 0 for both
    // measures.
    if (!line.regular || halfHeight <= line.bodyHeight / 3) continue;
    const RunAverages averages = Run_FragmentRunAverages(*fragment, halfHeight);
    stroke.Add(averages.run);
    gap.Add(averages.gap);
  }
  line.stroke = stroke.Value();
  line.gap = gap.Value();
}

// The tolerance is a strict quarter of the larger body: 20 and 24 match (4 < 6), 18 and 24 do not.
bool AreOfTheSamePrint(const ZoneLine& a, const ZoneLine& b) {
  return a.regular && b.regular && std::abs(a.bodyHeight - b.bodyHeight) < std::max(a.bodyHeight, b.bodyHeight) / 4;
}

}  // namespace

// The order matters: the body rows are counted from the extent, and the strokes need the body
// height and the regular flag.
void Line_MeasureLines(LineProfiler& profiler) {
  for (ZoneLine& line : profiler.set.lines) {
    if (line.main.IsEmpty()) continue;
    MeasureExtent(profiler, line);
    Line_FindBodyRows(profiler, line);
    Line_MeasureStrokes(line);
  }
}

void Line_SettleBoundaries(LineProfiler& profiler) {
  ZoneLine* above = nullptr;
  for (ZoneLine& below : profiler.set.lines) {
    if (above && AreOfTheSamePrint(*above, below)) {
      // With a baseline at 100, the next top line at 160 and bodies of 20, the midline is 130, but
      // the bands stop at 120 and 140. With that top line at 130 both meet at the midline, 115.
      const int midline = (above->baselineRow + below.topLineRow) / 2;
      above->bandBottom = std::min(midline, above->baselineRow + above->bodyHeight);
      below.bandTop = std::max(midline, below.topLineRow - below.bodyHeight);
    }
    above = &below;
  }
}

// A line measure of 0 is unknown and switches its test off. A line gap of 5 gives a limit of 10 +
// 2 = 12, so 13 is the first average that counts as an outlier.
bool Line_IsStrokeOutlier(OCR::Fragment& fragment, const ZoneLine& line) {
  if (!line.regular) return false;
  const RunAverages averages = Run_FragmentRunAverages(fragment, fragment.Height() / 2);
  if (line.stroke != 0 && averages.run > 2 * line.stroke) return true;
  return line.gap != 0 && averages.gap > 2 * line.gap + line.gap / 2;
}

}  // namespace lumorix
