/*
 * Reduces a zone's text lines to a hull, baselines and edge votes in pixels, then stores them in
 * the region in tenths of a millimetre. LA_MeasureLines does this and leaves its outcome in the
 * region's measured flags and line fields, from which LA_LinePitch later picks the best spacing it
 * can get. The deviation, similarity and median functions all build on LA_LinePitch. Measuring
 * replaces the region's box, so the column variants measure through the column, which then
 * refreshes its own box and tells the page.
 */
#include "engine/layout/line_pitch.h"

#include <cmath>
#include <cstdlib>
#include <numeric>

#include "engine/core/page_image.h"
#include "engine/core/pool_allocator.h"
#include "engine/fragments/zone_line.h"
#include "engine/layout/heap_sort.h"
#include "engine/layout/region_relations.h"
#include "engine/layout/text_cover.h"
#include "engine/zones/zone_fragments.h"

namespace lumorix {
namespace {

constexpr size_t kMostGaps = 2000;
// Not negative, so LA_LinePitch returns it as a real pitch of one tenth instead of falling back to
// the baselines.
constexpr int kIrregularPitch = 1;
constexpr int kNoMedianIndex = -2;
// The start value for growing a hull: the first counted word replaces every side. A survey box
// still equal to it means that no word was counted.
constexpr LABox kNoWords = {kLayoutUnset, kLayoutUnset, 0, 0};

// The conversion divides by the resolution, so a resolution of 0 is raised to 1.
int TenthsAcross(int pixels) { return LA_PixelsToTenthMm(pixels, std::max(Img_State().xDpi, 1)); }
int TenthsDown(int pixels) { return LA_PixelsToTenthMm(pixels, std::max(Img_State().yDpi, 1)); }

// Follows the left or the right ends of the lines down the zone.
class EdgeAlignment {
 public:
  // An end counts as aligned if it is near the line before or the last aligned end, so one
  // indented line does not break the edge. At 300 dpi the tolerance is 5 pixels: ends at 100, 102,
  // 140 and 103 give two aligned ends and a longest stray run of 1, because 103 is compared with
  // 102 as well as with 140.
  void AddLine(int edge) {
    if (previous_ > 0) {
      if (IsNear(edge, previous_) || (reference_ > 0 && IsNear(edge, reference_))) {
        ++alignedCount_;
        reference_ = edge;
        strayRun_ = 0;
      } else {
        longestStrayRun_ = std::max(longestStrayRun_, ++strayRun_);
      }
    }
    previous_ = edge;
  }

  // Up to three lines are too few for a no. A single line is compared with nothing and stays
  // undecided.
  LAVote Verdict(int lineCount) const {
    if (alignedCount_ > 0 && alignedCount_ >= longestStrayRun_) return LAVote::kYes;
    return lineCount <= 3 ? LAVote::kUndecided : LAVote::kNo;
  }

 private:
  bool IsNear(int a, int b) const { return std::abs(a - b) < tolerance_; }

  int tolerance_ = (9 * Img_State().xDpi + 254) / 508;  // 0.45 mm in pixels.
  int previous_ = -1;
  int reference_ = -1;  // The last aligned end.
  int alignedCount_ = 0;
  int strayRun_ = 0;
  int longestStrayRun_ = 0;
};

// In pixels. A line's baseline is the highest bottom among its words, which leaves descenders out.
struct LineSurvey {
  LABox box = kNoWords;
  int lineCount = 0;
  int firstBaseline = 0;
  int lastBaseline = 0;
  PoolVector<int> gaps;
  EdgeAlignment lefts;
  EdgeAlignment rights;
};

void SurveyLine(const ZoneLine& line, PreWord& word, LineSurvey& survey) {
  LABox box = kNoWords;
  int baseline = kLayoutUnset;
  for (size_t index = 0; index < line.wordStarts.size(); ++index) {
    Frag_FillPreWord(line, index, word);
    if (word.box.right <= word.box.left || word.box.bottom <= word.box.top) continue;
    box.ExtendBox({word.box.top, word.box.left, word.box.bottom, word.box.right});
    baseline = std::min<int>(baseline, word.box.bottom);
  }
  survey.box.ExtendBox(box);
  // A line without a counted word takes the lowest bottom so far, before the first line is recorded: the unset marker
  // taken as a position would overflow 32 bits when it is converted.
  if (baseline == kLayoutUnset) baseline = survey.box.bottom;

  // Only a baseline further down adds a gap, but the last baseline moves either way: 100, 100, 140
  // gives the single gap 40. Beyond kMostGaps the lines are still counted, and the median rests on
  // the earlier gaps.
  if (survey.lineCount++ == 0) {
    survey.firstBaseline = baseline;
  } else if (baseline > survey.lastBaseline && survey.gaps.size() < kMostGaps) {
    survey.gaps.push_back(baseline - survey.lastBaseline);
  }
  survey.lastBaseline = baseline;
  survey.lefts.AddLine(box.left);
  survey.rights.AddLine(box.right);
}

LineSurvey SurveyZone(int zone) {
  LineSurvey survey;
  if (const ZoneLineSet* set = Zone_GetTextLines(zone)) {
    PreWord word;
    for (const ZoneLine& line : set->lines) SurveyLine(line, word, survey);
  }
  return survey;
}

// Of two gaps or more.
int PitchOf(PoolVector<int>& gaps) {
  // Two gaps have no middle one, so the upper gap in the zone is taken, before sorting would lose
  // that order.
  if (gaps.size() == 2) return TenthsDown(gaps.front());
  std::sort(gaps.begin(), gaps.end());
  const int median = gaps[gaps.size() / 2];
  const int nextSmaller = gaps[gaps.size() / 2 - 1];
  // The spacing is irregular when the next smaller gap is more than a fifth below the median. For
  // gaps 40, 50, 52 the test is 50 > 50, and 50 pixels are converted; with 39 in place of 40 it is
  // 55 > 50, and the pitch is irregular.
  return 5 * (median - nextSmaller) > median ? kIrregularPitch : TenthsDown(median);
}

int FirstWordBottom(const ZoneLine& line) {
  if (line.wordStarts.empty()) return 0;
  PreWord word;
  Frag_FillPreWord(line, 0, word);
  return word.box.bottom < word.box.top ? 0 : word.box.bottom;
}

float ValueOf(LATextRgn& region, LAMedianOf value) {
  // Read without measuring, so that taking a median never changes a box.
  if (value == LAMedianOf::kLinePitch) return LA_LinePitch(region, false);
  if (value == LAMedianOf::kSectionIndex) return static_cast<float>(region.sectionIndex);
  return static_cast<float>(value == LAMedianOf::kLeft ? region.left : region.right);
}

// Sorts, from three values on. The result is not a place in `values` when there is no median.
int MedianIndex(std::span<float> values, std::span<float> weights) {
  if (values.empty()) return kNoMedianIndex;
  // Two values stay in the caller's order: the heavier one wins, the second on equal weights, the
  // first without weights.
  if (values.size() <= 2) return weights.size() == 2 && weights[0] <= weights[1] ? 1 : 0;
  LA_HeapSortPaired(values, weights);
  if (weights.empty()) return static_cast<int>(values.size() / 2);
  // The median is the first place where the running weight reaches half the total. Weights 2, 3,
  // 10 in sorted order have the half 7.5 and the sums 2, 5, 15, so the third value is chosen.
  const float half = std::accumulate(weights.begin(), weights.end(), 0.0f) * 0.5f;
  float sum = 0;
  for (size_t index = 0; index < weights.size(); ++index) {
    sum += weights[index];
    if (sum >= half) return static_cast<int>(index);
  }
  return kNoMedianIndex;
}

}  // namespace

bool LA_MeasureLines(LATextRgn& region, bool force) {
  // A region that has been measured needs `force`; one whose measuring failed is refused even with
  // it.
  if (region.deleted || (region.measured ? !force : region.measuredOnce)) return false;
  LineSurvey survey = SurveyZone(region.id);
  region.measuredOnce = true;
  region.measured = survey.box != kNoWords;
  if (!region.measured) return false;

  const LABox& box = survey.box;
  region.SetBox({TenthsDown(box.top), TenthsAcross(box.left), TenthsDown(box.bottom), TenthsAcross(box.right)});
  region.SetLineCount(survey.lineCount);
  region.firstLine = TenthsDown(survey.firstBaseline);
  region.lastLine = TenthsDown(survey.lastBaseline);
  region.leftAlignCode = survey.lefts.Verdict(survey.lineCount);
  region.rightAlignCode = survey.rights.Verdict(survey.lineCount);
  // With fewer than two gaps linePitch is left alone; while it is -1, LA_LinePitch works from the
  // first and last baselines.
  if (survey.gaps.size() >= 2) region.linePitch = PitchOf(survey.gaps);
  return true;
}

// Does not check that the region belongs to the column; the callers here do so first.
bool LAColumn_MeasureMember(LAColumn& column, LATextRgn& region, bool force) {
  const bool changed = LA_MeasureLines(region, force);
  if (changed) {
    LAColumn_RecomputeBox(column);
    if (column.owner != nullptr) LA_TextBoxChanged(*column.owner->page, region);
  }
  return changed;
}

float LA_LinePitch(LATextRgn& region, bool remeasure, bool* changed) {
  // Measuring comes before the height and line count are read, since it replaces both.
  const bool measuredNow = remeasure && LA_MeasureLines(region, false);
  if (changed != nullptr) *changed = measuredNow;

  const float lines = static_cast<float>(region.lineCount);
  const float heightPerLine = static_cast<float>(region.Height()) / lines;
  if (!region.measured) return heightPerLine;
  if (region.lineCount == 1) return heightPerLine * 1.3f;  // A measured box has no leading.
  if (region.linePitch >= 0) return static_cast<float>(region.linePitch);
  if (region.lastLine == region.firstLine) return heightPerLine;
  // Reached with at least two lines, so the divisor is not 0. Two lines with baselines at 100 and
  // 150 give 50.
  return static_cast<float>(region.lastLine - region.firstLine) / (lines - 1);
}

float LAColumn_MemberPitch(LAColumn& column, LATextRgn& region, bool remeasure) {
  if (!LAColumn_Contains(column, region)) return kPitchOfNonMember;
  if (remeasure) LAColumn_MeasureMember(column, region, false);
  return LA_LinePitch(region, false);
}

float LA_PitchDeviation(LATextRgn& region, float reference, bool remeasure, bool* changed) {
  return LA_Ratio(std::abs(LA_LinePitch(region, remeasure, changed) - reference), reference);
}

float LAColumn_PitchDeviation(LAColumn& column, LATextRgn& region, float reference, bool remeasure) {
  if (!LAColumn_Contains(column, region)) return kPitchOfNonMember;
  if (remeasure) LAColumn_MeasureMember(column, region, false);
  // The measuring was done through the column above; asking for it here would change the region's
  // box without the column's following.
  return LA_PitchDeviation(region, reference, false);
}

// Not symmetric, as `b` is the reference: at tolerance 0.2 a pitch of 61 is not similar to 50
// (0.22), but 50 is similar to 61 (0.18). If the pitch of `b` is not positive, `a` is not even
// measured.
bool LA_SimilarPitch(LATextRgn* a, LATextRgn* b, float tolerance, bool remeasure, bool* changed) {
  bool aChanged = false;
  bool bChanged = false;
  bool similar = false;
  if (a != nullptr && b != nullptr) {
    const float reference = LA_LinePitch(*b, remeasure, &bChanged);
    similar = reference > 0 && LA_PitchDeviation(*a, reference, remeasure, &aChanged) < tolerance;
  }
  if (changed != nullptr) *changed = aChanged || bChanged;
  return similar;
}

bool LAColumn_SimilarPitch(LAColumn& column, LATextRgn* a, LATextRgn* b, float tolerance, bool remeasure) {
  if (a == nullptr || b == nullptr || !LAColumn_Contains(column, *a) || !LAColumn_Contains(column, *b)) return false;
  bool changed = false;
  const bool similar = LA_SimilarPitch(a, b, tolerance, remeasure, &changed);
  // Either region may have been the one measured, so both are reported after a single
  // recomputation of the column's box.
  if (changed) {
    LAColumn_RecomputeBox(column);
    if (column.owner != nullptr) {
      LA_TextBoxChanged(*column.owner->page, *a);
      LA_TextBoxChanged(*column.owner->page, *b);
    }
  }
  return similar;
}

float LA_WeightedMedian(std::span<float> values, std::span<float> weights, int* index) {
  const int median = MedianIndex(values, weights);
  if (index != nullptr) *index = median;
  if (median != kNoMedianIndex) return values[median];
  return values.empty() ? 0.0f : -1.0f;
}

float LA_MedianOverColumns(const LAColumns& columns, int minLines, LAMedianOf value) {
  PoolVector<float> values;
  PoolVector<float> weights;
  for (const auto& column : columns) {
    if (column == nullptr) continue;
    for (LATextRgn* member : column->regions) {
      if (member->lineCount < minLines) continue;
      values.push_back(ValueOf(*member, value));
      weights.push_back(static_cast<float>(member->lineCount));
    }
  }
  // Tested here because LA_WeightedMedian answers 0 for no values, which could pass for a real
  // section index or edge.
  return values.empty() ? -1.0f : LA_WeightedMedian(values, weights);
}

LASectionMedians LASection_Medians(const LASection& section, int minLines) {
  // Without a member of enough lines both medians are -1, which for the section index equals
  // kNoSection.
  return {LA_MedianOverColumns(section.columns, minLines, LAMedianOf::kLinePitch),
          static_cast<int>(LA_MedianOverColumns(section.columns, minLines, LAMedianOf::kSectionIndex))};
}

bool LA_ZoneLineCount(int zone, int& count) {
  const ZoneLineSet* set = Zone_GetTextLines(zone);
  if (set == nullptr) return false;
  count = set->lines.empty() ? 1 : static_cast<int>(set->lines.size());
  return !set->lines.empty();
}

std::optional<int> LA_ZoneMeanLinePitch(int zone) {
  const ZoneLineSet* set = Zone_GetTextLines(zone);
  if (set == nullptr || set->lines.size() < 2) return std::nullopt;
  // Takes the first word of the outer lines only and stores nothing in a region. Bottoms at 100
  // and 301 over five lines give 50.25, rounded to 50 pixels, which is 42 tenths at 300 dpi.
  const int extent = FirstWordBottom(set->lines.back()) - FirstWordBottom(set->lines.front());
  const float pitch = static_cast<float>(extent) / static_cast<float>(set->lines.size() - 1);
  return TenthsDown(static_cast<int>(std::floor(pitch + 0.5f)));
}

}  // namespace lumorix
