/*
 * Finds the columns of body text in each section of a page and stores them in page.columnRecords
 * with their tops, line counts and dividing rulings. ColumnScan walks the reading order twice,
 * before and after that order is rebuilt. Each walk also writes columnIndex, columnStart and the
 * marks onto the regions, so the steps after it depend on its having run. Only the columns of the
 * second walk are squeezed between the margins, and only its records get the values drawn from the
 * previous section, the rulings and the pictures.
 */
#include "engine/layout/column_records.h"

#include <algorithm>

#include "engine/core/pool_allocator.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/non_body_text.h"
#include "engine/layout/reading_order.h"
#include "engine/layout/region_geometry.h"
#include "engine/layout/stacking.h"

namespace lumorix {
namespace {

constexpr int kGutter = 20;           // The least room between two columns.
constexpr int kSamePlace = 64;        // Edges and rulings closer than this are the same.
constexpr int kSameAreaPercent = 53;  // Regions that overlap this much never lie in different columns.

// The provisional columns only serve to find the text that is not body text.
enum class Pass { kProvisional, kFinal };

struct Column {
  int left = 0;
  int width = 0;
};
using Columns = PoolVector<Column>;

PoolVector<LATextRgn*> CountedText(const LAPage& page, const LAColumnRecord& record) {
  PoolVector<LATextRgn*> texts = page.regions.OrderedInSection(record.sectionIndex);
  std::erase_if(texts, [](const LATextRgn* text) { return !text->IsPlainText(); });
  return texts;
}

// Also clears prevBottom and prevWideBottom to -1, so whoever needs them must set them after this
// call. The extents are gathered here because the scan reads sectionTop, sectionBottom and
// sectionHeight.
void LA_ResetColumnRecord(const LAPage& page, LAColumnRecord& record, int section) {
  record = {};
  record.sectionIndex = section;
  for (const LATextRgn* text : CountedText(page, record)) {
    record.sectionTop = std::min(record.sectionTop, text->top);
    record.sectionBottom = std::max(record.sectionBottom, text->bottom);
    if (!text->wide) continue;
    record.wideTop = std::min(record.wideTop, text->top);
    record.wideBottom = std::max(record.wideBottom, text->bottom);
  }
  // Without wide text the two limits cross over: wideBottom becomes sectionTop and wideTop becomes
  // sectionBottom. Code that looks for things above the wide text then has the whole section to
  // search.
  record.wideBottom = std::max(record.wideBottom, record.sectionTop);
  record.wideTop = std::min(record.wideTop, record.sectionBottom);
  record.sectionHeight = record.sectionBottom - record.sectionTop + 1;
}

// --- Finding the columns ---

// The mean left edge of regions, each weighted by its height.
struct MeanLeft {
  int64_t sum = 0;
  int64_t weight = 0;

  void Add(const LABox& box) {
    sum += int64_t{box.Height()} * box.left;
    weight += box.Height();
  }
  bool IsKnown() const { return weight >= 1; }
  // Heights 10 and 30 at left edges 100 and 101 give 4030 / 40, which is 100 here and 101 in
  // Rounded. Unlike Rounded, this divides without a check, so ask IsKnown first.
  int Truncated() const { return static_cast<int>(sum / weight); }
  int Rounded() const { return IsKnown() ? static_cast<int>((weight / 2 + sum) / weight) : 0; }
};

// The extent of the body-sized text that a region stands for; 0 when there is none.
struct ChainExtent {
  int width = 0;
  int right = 0;
};

// Walks the reading order of one section: where it jumps up and to the right, a column begins.
class ColumnScan {
 public:
  ColumnScan(LAPage& page, const LAColumnRecord& record, Pass pass) : page_(page), record_(record), pass_(pass) {}

  // Goes over the order of the whole page and skips other sections. It must run before
  // HasShortColumn is asked, since the flag is set on the way.
  Columns LA_ScanColumns() {
    const auto& order = page_.regions.ReadingOrder();
    bool first = true;
    for (int place = 0; place < order.Count(); ++place) {
      LATextRgn& text = *order[place];
      if (text.sectionIndex != record_.sectionIndex) continue;
      if (std::exchange(first, false)) text.columnStart = true;
      if (LA_ShapesColumns(text, place + 1 < order.Count() ? order[place + 1] : nullptr)) Take(text);
      // Set after Take, so a region that opens a column already carries the new index. Regions
      // ahead of the first column get 0, as does everything in a section where no column is found.
      text.columnIndex = std::max(static_cast<int>(sums_.size()) - 1, 0);
    }
    return LA_FinishColumns();
  }

  bool HasShortColumn() const { return hasShortColumn_; }

 private:
  struct ColumnSums {
    int headTop = 0;
    int minLeft = kLayoutUnset;
    MeanLeft allLeft = {};
    MeanLeft plainLeft = {};  // Without the headings.
    int maxOwnWidth = 0;
    int maxChainWidth = 0;
  };

  bool IsHeading(const LATextRgn& text) const { return text.IsHeadingLike(page_.MeanSizeX5()); }

  // A heading over several columns shapes none, and narrow text only when the section would otherwise have no column.
  bool LA_ShapesColumns(const LATextRgn& text, const LATextRgn* next) const {
    if (!text.IsPlainText()) return false;
    const bool headsSeveral = text.neighbours && text.neighbours->CountWideBelow() > 1;
    if (headsSeveral && (IsHeading(text) || text.textType == LATextType::kHeadline)) return false;
    if (text.wide || text.textType == LATextType::kTable) return true;
    // Narrow text gets its chance only as the last of its run: the next region is missing, belongs
    // to another section or is not plain text.
    return sums_.empty() && (next == nullptr || next->sectionIndex != text.sectionIndex || !next->IsPlainText());
  }

  void Take(LATextRgn& text) {
    const ChainExtent chain = LA_ChainMeasure(text);
    // Decided before previous_ and maxRight_ take in this region, as both describe what came
    // earlier. The first region to arrive here opens a column without further tests, so sums_ is
    // not empty below.
    const bool opensColumn = LA_StartsNewColumn(text);
    if (opensColumn) LA_OpenColumn(text);
    const bool stepsBack = !opensColumn && pass_ == Pass::kProvisional && LA_BelongsToPreviousColumn(text);
    // Stepping back moves only the measurements to the column before; the region's columnIndex
    // still names the current one.
    LA_AddToColumn(sums_[sums_.size() - (stepsBack ? 2 : 1)], text, chain);
    maxRight_ = std::max(maxRight_, chain.right);
    previous_ = &text;
  }

  ChainExtent LA_ChainMeasure(const LATextRgn& text) const {
    const int meanSize = page_.MeanSizeX5();
    // The provisional pass does not trust a heading's own width even when its size is that of body
    // text, and measures the regions chained after it instead. The final pass takes the heading as
    // it is.
    if (text.IsBodySized(meanSize) && (pass_ == Pass::kFinal || !IsHeading(text))) return {text.Width(), text.right};
    ChainExtent extent;
    for (const LATextRgn* link : page_.regions.ChainAfter(text)) {
      if (!link->IsBodySized(meanSize)) continue;
      extent = {std::max(extent.width, link->Width()), std::max(extent.right, link->right)};
    }
    return extent;
  }

  bool LA_StartsNewColumn(const LATextRgn& text) const {
    if (previous_ == nullptr) return true;
    // The region must start above the end of the previous one and reach past everything seen so
    // far. With a previous bottom of 900 and a farthest right edge of 520, a region with top 200
    // and right 585 passes, but right 584 does not. previous_->right is tested as well because
    // maxRight_ gets 0 from a region without body-sized text.
    return text.top < previous_->bottom && text.right > std::max(maxRight_, previous_->right) + kSamePlace &&
           !LA_IsStackedSimple(*previous_, text, false) && LA_OverlapPercent(text, *previous_) < kSameAreaPercent;
  }

  void LA_OpenColumn(const LATextRgn& head) {
    if (previous_ != nullptr) {
      previous_->markB = true;
      // Judges the column that ends here, so it must come before the push below:
      // LA_ColumnEndsShort reads that column's sums from sums_.back(). The last column of a
      // section is not judged, as nothing opens after it.
      if (!LA_HasSomethingBelow(page_, *previous_) && LA_ColumnEndsShort(*previous_)) {
        previous_->SetMarkA();
        hasShortColumn_ = true;
      }
    }
    sums_.push_back({.headTop = head.top});
  }

  // In 64 bits: a section without counted text has the unset height, whose product with a percentage overflows 32.
  int64_t RowAtPercent(int percent) const {
    return record_.sectionTop + (int64_t{record_.sectionHeight} * percent + 50) / 100;
  }

  bool LA_ColumnEndsShort(const LATextRgn& last) const {
    // The stricter limit depends on the height. A section from 100 to 1099 gives min(1011, 1040),
    // so a column ending at 1010 is short; one from 100 to 2099 gives min(2011, 1980).
    const int64_t fullBottom = std::min<int64_t>(record_.sectionBottom - 88, RowAtPercent(94));
    if (last.bottom < fullBottom || last.bottom - record_.sectionTop < 310) return true;
    // A column that reaches far enough down is still short if it begins below 60 percent of the
    // section and nothing stands above its last region.
    return sums_.back().headTop > RowAtPercent(60) && !LA_HasSomethingAbove(page_, last);
  }

  bool LA_BelongsToPreviousColumn(const LATextRgn& text) const {
    if (sums_.size() < 2 || LA_IsStackedSimple(text, *previous_, true)) return false;
    if (LA_OverlapPercent(text, *previous_) >= kSameAreaPercent) return false;
    const ColumnSums& current = sums_.back();
    const ColumnSums& before = sums_[sums_.size() - 2];
    const int centre = text.TwiceCentreX() / 2;
    // The centre must lie left of the current column and within reach of the one before. With mean
    // left edges 600 and 100 and a chain width of 450, a centre of 540 steps back and one of 560
    // stays. If either column holds only headings, its plain mean is unknown and the region stays.
    return current.plainLeft.IsKnown() && centre < current.plainLeft.Truncated() && before.plainLeft.IsKnown() &&
           centre < before.plainLeft.Truncated() + before.maxChainWidth;
  }

  void LA_AddToColumn(ColumnSums& sums, const LATextRgn& text, ChainExtent chain) const {
    sums.minLeft = std::min(sums.minLeft, text.left);
    sums.allLeft.Add(text);
    if (!IsHeading(text)) sums.plainLeft.Add(text);
    sums.maxOwnWidth = std::max(sums.maxOwnWidth, text.Width());
    sums.maxChainWidth = std::max(sums.maxChainWidth, chain.width);
  }

  Columns LA_FinishColumns() const {
    Columns columns;
    for (const ColumnSums& sums : sums_) {
      const MeanLeft& mean = sums.plainLeft.IsKnown() ? sums.plainLeft : sums.allLeft;
      // The final left edge is the outermost one, so no region that counted towards the column
      // starts left of it. The provisional edge is a mean, on which one indented or protruding
      // region has little effect.
      columns.push_back({.left = pass_ == Pass::kFinal ? sums.minLeft : mean.Rounded(),
                         .width = sums.maxChainWidth > 0 ? sums.maxChainWidth : sums.maxOwnWidth});
    }
    return columns;
  }

  LAPage& page_;
  const LAColumnRecord& record_;
  const Pass pass_;
  PoolVector<ColumnSums> sums_;
  LATextRgn* previous_ = nullptr;  // The last region that shaped a column.
  int maxRight_ = 0;
  bool hasShortColumn_ = false;
};

// --- Making the columns fit between the margins ---

// By how much of their total width the columns, packed side by side, pass the right edge.
int OverrunPercent(const Columns& columns, int contentRight) {
  int64_t total = 0;
  for (const Column& column : columns) total += column.width;
  const int64_t overrun = columns[0].left + (std::ssize(columns) - 1) * kGutter + total - contentRight;
  if (overrun <= 0 || total <= 0) return 0;
  return static_cast<int>(std::min<int64_t>((total / 2 + overrun * 100) / total, 75));
}

void RemoveNarrowestColumn(const LAPage& page, int section, Columns& columns) {
  const auto narrowest =
      std::min_element(columns.begin(), columns.end(), [](Column a, Column b) { return a.width < b.width; });
  const auto index = narrowest - columns.begin();
  for (LATextRgn* text : page.regions.OrderedInSection(section)) {
    // Regions of the removed column fall to the one before it, and later ones move up: without
    // column 1, the indices 0, 1, 2 become 0, 0, 1. If column 0 goes, its regions join the new
    // first column, hence the limit at 0.
    if (text->columnIndex >= index) text->columnIndex = std::max(text->columnIndex - 1, 0);
  }
  const int firstLeft = columns[0].left;
  columns.erase(narrowest);
  // When the first column was the narrowest, its successor takes over its left edge, so the set
  // still starts at the same place.
  columns[0].left = firstLeft;
}

int LeftAfter(const Column& column) { return column.left + column.width + kGutter; }

void ShrinkColumns(Columns& columns, int percent) {
  // Later columns are placed again from the first, which drops any wider gaps between them. This
  // fits the count in OverrunPercent, which also packs them: widths of 500 cut by 12 percent
  // become 440, and from left 100 the second column ends at 1000.
  for (size_t index = 0; index < columns.size(); ++index) {
    columns[index].width = columns[index].width * (100 - percent) / 100;
    if (index > 0) columns[index].left = LeftAfter(columns[index - 1]);
  }
}

void PushColumnsApart(Columns& columns) {
  for (size_t index = 1; index < columns.size(); ++index) {
    columns[index].left = std::max(columns[index].left, LeftAfter(columns[index - 1]));
  }
}

// First at the cost of the gutters, then of the left margin.
void PullColumnsInside(Columns& columns, int contentRight) {
  const auto excess = [&] { return columns.back().left + columns.back().width - contentRight - 1; };
  const int wanted = excess();
  if (wanted < 1) return;
  for (size_t index = 1; index < columns.size(); ++index) {
    // Each column gives up at most what its gap has beyond kGutter, and going left to right lets a
    // moved column make room for the next. Lefts 100 and 560 with widths of 400 and content ending
    // at 929 want 30; the gap can spare 40, so the second column moves to 530. The columns must
    // already be apart, or the spare room would be negative.
    columns[index].left -= std::min(wanted, columns[index].left - LeftAfter(columns[index - 1]));
  }
  if (excess() < 1) return;
  columns[0].left = std::max(columns[0].left - excess(), 0);
  PushColumnsApart(columns);
}

void LA_CompressColumns(const LAPage& page, int section, Columns& columns) {
  const int contentRight = page.stats.ContentRight();
  // An overrun above 20 percent is taken as a sign of one column too many rather than of columns
  // measured too wide. What remains is shrunk, and a single column is shrunk however large its
  // overrun is.
  while (columns.size() >= 2 && OverrunPercent(columns, contentRight) > 20) {
    RemoveNarrowestColumn(page, section, columns);
  }
  if (const int percent = OverrunPercent(columns, contentRight); percent > 0) ShrinkColumns(columns, percent);
  PushColumnsApart(columns);
  PullColumnsInside(columns, contentRight);
}

// --- Filling the record ---

void LA_FillColumnArrays(const LAPage& page, LAColumnRecord& record, const Columns& columns) {
  if (columns.empty()) return;
  record.columnCount = static_cast<int>(columns.size());
  for (const Column& column : columns) record.columnPairs.push_back({column.left, column.left + column.width});
  // The arrays start from neutral values, which a column without counted text keeps: unset tops,
  // no lines, and styled as true.
  record.columnTop2.assign(columns.size(), kLayoutUnset);
  record.columnTop.assign(columns.size(), kLayoutUnset);
  record.columnLines.assign(columns.size(), 0);
  record.columnStyled.assign(columns.size(), true);
  for (const LATextRgn* text : CountedText(page, record)) {
    const int index = std::clamp(text->columnIndex, 0, record.columnCount - 1);
    if (text->boldVote == LAVote::kNo && text->italicVote == LAVote::kNo && !text->maskedZone) {
      record.columnStyled[index] = false;
    }
    record.columnTop[index] = std::min(record.columnTop[index], text->top);
    record.columnTop2[index] = std::min(record.columnTop2[index], text->wide ? text->top2 : text->top);
    record.columnLines[index] += text->lineCount;
  }
}

void LA_FinalColumns(LAPage& page, LAColumnRecord& record) {
  // The scan is kept in a variable because its short-column flag is needed after the columns are
  // done.
  ColumnScan scan(page, record, Pass::kFinal);
  Columns columns = scan.LA_ScanColumns();
  if (!columns.empty()) LA_CompressColumns(page, record.sectionIndex, columns);
  LA_FillColumnArrays(page, record, columns);
  // columnCount is the number left after compression, while the flag comes from the scan before
  // it. With a short column, two columns are neither regular nor full, and three are regular but
  // not full.
  record.regularColumns = record.columnCount != 2 || !scan.HasShortColumn();
  record.fullColumns = record.columnCount < 2 || !scan.HasShortColumn();
}

LARange CentreRange(const LAPage& page, int section) {
  // If the section has no text-like region, the range stays upside down and no ruling can lie
  // inside it.
  LARange centres = {kLayoutUnset, 0};
  for (const LATextRgn* text : page.regions.Texts()) {
    if (text->sectionIndex != section || !text->IsTextLike()) continue;
    const int centre = text->TwiceCentreX() / 2;
    centres = {std::min(centres.low, centre), std::max(centres.high, centre)};
  }
  return centres;
}

bool MaySeparateColumns(const LAVRulingRgn& ruling, const LAColumnRecord& record, LARange centres) {
  const int inSection = std::min(ruling.bottom, record.sectionBottom) - std::max(ruling.top, record.sectionTop) + 1;
  // A ruling that belongs to a frame must cover at least half of the section's height, since the
  // side of a small box divides no columns.
  if (ruling.nearPicture || (ruling.InFrame() && inSection < record.sectionHeight / 2)) return false;
  return ruling.bottom > record.sectionTop && ruling.top < record.sectionBottom && ruling.Height() >= 64 &&
         ruling.left > centres.low && ruling.right < centres.high;
}

void LA_FindRuledColumns(const LAPage& page, LAColumnRecord& record) {
  if (record.columnCount < 2) return;
  struct Separator {
    int x;
    int64_t length;
  };
  PoolVector<Separator> separators;
  const LARange centres = CentreRange(page, record.sectionIndex);
  for (const LAVRulingRgn* ruling : page.regions.VRulings()) {
    if (!MaySeparateColumns(*ruling, record, centres)) continue;
    const auto same = std::find_if(separators.begin(), separators.end(), [&](const Separator& separator) {
      // Pieces of a broken ruling add up if they lie within kSamePlace of the first piece's
      // centre, which remains the reference for later ones.
      return ruling->left + kSamePlace >= separator.x && ruling->right - kSamePlace <= separator.x;
    });
    if (same != separators.end()) {
      same->length += ruling->Height();
    } else {
      separators.push_back({ruling->TwiceCentreX() / 2, ruling->Height()});
    }
  }
  // A tenth of the section's height is enough. In a section 1000 high, one piece of 64 is too
  // short, but two at the same place make 128 and count as long. Three columns need two such
  // separators.
  const auto isLong = [&](const Separator& separator) { return separator.length * 10 >= record.sectionHeight; };
  record.ruledColumns = std::count_if(separators.begin(), separators.end(), isLong) >= record.columnCount - 1;
}

int JointWidth(const LABox& a, const LABox& b) {
  // The sum of the widths keeps a gap between the two from counting: with widths of 300 and a gap
  // of 100, the span is 700 but the result 600. If they overlap by 100, the span of 500 is the
  // smaller.
  return std::min(std::max(a.right, b.right) - std::min(a.left, b.left) + 1, a.Width() + b.Width());
}

// The lowest picture above the text that spans the page, or the wider of two that do so together.
void LA_FindTopPicture(const LAPage& page, LAColumnRecord& record) {
  const int fullWidth = page.stats.ContentWidthLess150();
  const LAPicRgn* chosen = nullptr;
  const LAPicRgn* narrow = nullptr;
  for (const LAPicRgn* picture : page.regions.Pictures()) {
    // Uses prevBottom, so the previous section's values must be in the record by now. The picture
    // may reach 240 into the wide text, provided its centre stays above the top of that text.
    if (picture->top < record.prevBottom - 40 || picture->bottom > record.wideTop + 240 ||
        picture->TwiceCentreY() / 2 >= record.wideTop) {
      continue;
    }
    if (picture->Width() >= fullWidth) {
      if (chosen == nullptr || chosen->bottom < picture->bottom) chosen = picture;
    } else if (chosen == nullptr) {
      // Compared before narrow is replaced, or the picture would be measured against itself. Once
      // something is chosen, only a full-width picture that reaches lower can take its place.
      const bool spanTogether = narrow != nullptr && JointWidth(*narrow, *picture) >= fullWidth;
      if (narrow == nullptr || picture->Width() > narrow->Width()) narrow = picture;
      if (spanTogether) chosen = narrow;
    }
  }
  record.topPictureId = chosen != nullptr ? chosen->id : 0;
}

void BuildProvisionalRecords(LAPage& page) {
  for (int section = 0; section < page.sectionCount; ++section) {
    LAColumnRecord& record = page.columnRecords[section];
    LA_ResetColumnRecord(page, record, section);
    LA_FillColumnArrays(page, record, ColumnScan(page, record, Pass::kProvisional).LA_ScanColumns());
  }
}

// The final scan reads both the reading order and the neighbour links, so both must be renewed
// before it. LA_LinkNeighbours runs again after the merge because links made before it may no
// longer fit the regions.
void ReorderBody(LAPage& page) {
  page.regions.TruncateOrder();
  LA_LinkNeighbours(page);
  LA_MergeChains(page);
  LA_LinkNeighbours(page);
  LA_ComputeSecondBoxes(page);
  LA_OrderSections(page);
}

void BuildFinalRecords(LAPage& page) {
  for (int section = 0; section < page.sectionCount; ++section) {
    LAColumnRecord& record = page.columnRecords[section];
    LA_ResetColumnRecord(page, record, section);
    LA_FinalColumns(page, record);
    // Sections must be handled in ascending order, since this reads the finished record of the one
    // before. It also has to follow the reset, which clears both fields, and precede
    // LA_FindTopPicture.
    record.prevBottom = section > 0 ? page.columnRecords[section - 1].sectionBottom : 0;
    record.prevWideBottom = section > 0 ? page.columnRecords[section - 1].wideBottom : 0;
    LA_FindRuledColumns(page, record);
    LA_FindTopPicture(page, record);
  }
}

}  // namespace

// The order matters: LA_FindNonBodyText runs while the provisional records stand, and the final
// ones are built from the regions and the order that ReorderBody leaves. The records are sized
// once here, as the steps below index them by section and hold references into them.
void LA_BuildColumnRecords(LAPage& page) {
  page.columnRecords.resize(page.sectionCount);
  BuildProvisionalRecords(page);
  if (page.findNonBodyText) LA_FindNonBodyText(page);
  ReorderBody(page);
  BuildFinalRecords(page);
}

}  // namespace lumorix
