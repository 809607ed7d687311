#include "engine/format/tab_verification.h"

#include <algorithm>

#include "engine/format/centring.h"
#include "engine/format/list_markers.h"
#include "engine/format/relation.h"
#include "engine/format/tab_columns.h"
#include "engine/format/word_gaps.h"
#include "engine/format/zone_tabs.h"

namespace lumorix {
namespace {

int QuartersIn(const TabBlock& block, int distance) { return InQuarterChars(distance, block.firstLine->font); }
int FirstChannelQuarters(const TabBlock& block) {
  return QuartersIn(block, block.columns[1].left - block.columns[0].right);
}

// Its columns line up with those of another block.
bool IsTableCandidate(TabBlock& block) { return FA_BestRelationForBlock(block) != nullptr; }

// The lines around a block

bool Tab_LineInRegularRun(const DocLine& line) {
  const auto isText = [](const DocLine* other) { return other && IsTextLine(*other); };
  const auto isEvenText = [&](const DocLine* other) { return isText(other) && Res_HasEvenLineSpacing(*other); };
  const DocLine* previous = Res_PrevLine(&line);
  const DocLine* next = Res_NextLine(&line);
  if (isText(previous) && previous->flags.Has(DocLineFlag::kInListRun)) return true;
  if (isEvenText(previous) && isEvenText(Res_PrevLine(previous))) return true;
  if (isEvenText(previous) && isEvenText(next) && Res_HasEvenLineSpacing(line)) return true;
  if (isText(next) && line.flags.Has(DocLineFlag::kInListRun)) return true;
  return isEvenText(next) && isEvenText(Res_NextLine(next));
}

bool Tab_CentredWithoutWideGaps(const DocLine& line) {
  for (const WhiteMarkup& space : line.spaces) {
    if (InQuarterChars(WidthOf(space), line.font) >= 24) return false;
  }
  return FA_IsLineCentredInZone(line);
}

// The white of a block. It weighs the more, the further left it lies.

int64_t WeightOfIndent(const TabBlock& block, const DocLine& line) {
  return int64_t{block.right - block.left} * std::max(line.left - block.left, 0) / 16;
}

int64_t WeightOfGap(const TabBlock& block, const WhiteMarkup& gap, int divisor = 16) {
  return int64_t{WidthOf(gap)} * (block.right - gap.gapStart) / divisor;
}

struct ChannelWhite {
  int64_t weight = 0;
  int wideGaps = 0;
};

ChannelWhite WhiteIn(const GapColumn& channel, const TabBlock& block) {
  ChannelWhite white;
  for (const DocLine& line : channel.lines) {
    const WhiteMarkup* gap = line.significantGaps;
    while (gap && (gap->gapStart > channel.left || gap->gapEnd < channel.right)) gap = gap->nextSignificant;
    if (gap) {
      white.weight += WeightOfGap(block, *gap, IsBetweenValues(gap->flags) && Res_HasEvenLineSpacing(line) ? 4 : 16);
      white.wideGaps += QuartersIn(block, WidthOf(*gap)) >= 12;
    } else if (channel.LiesBefore(line)) {
      white.weight += WeightOfIndent(block, line);
      ++white.wideGaps;
    }
  }
  return white;
}

// The per cent of the white that lies in channels; gaps between values count fourfold, so it may pass 100.
int Tab_WhiteScore(const TabBlock& block, int& mostWideGaps) {
  constexpr int kHighestScore = 10000;
  mostWideGaps = 0;
  int64_t total = 0;
  for (const DocLine& line : LinesOf(block)) {
    total += WeightOfIndent(block, line);
    for (const WhiteMarkup& space : line.spaces) total += WeightOfGap(block, space);
  }
  if (total < 1) return 0;

  int64_t inChannels = 0;
  bool anySeparates = false;
  for (int i = 1; i < block.columnCount; ++i) {
    const TabColumn& column = block.columns[i];
    const GapColumn channel{
        .lines = LinesOf(block), .left = block.columns[i - 1].right, .right = column.left, .flags = column.gapFlags};
    if (channel.Width() <= 0) continue;
    const ChannelWhite white = QuartersIn(block, channel.Width()) >= 4 ? WhiteIn(channel, block) : ChannelWhite();
    inChannels += white.weight;
    mostWideGaps = std::max(mostWideGaps, white.wideGaps);
    anySeparates = anySeparates || Tab_ValidateColumn(channel, channel.lines).separates;
  }
  // Divided exactly in 64 bits however long the block, where halving both sums as they grow would lose a point here and
  // there; the cap keeps the score in range.
  const int score = static_cast<int>(std::clamp<int64_t>(inChannels * 100 / total, 0, kHighestScore));
  return anySeparates ? score : score / 2;
}

int BoundaryHitsOf(const DocLine& line, const TabBlock& block) {
  const std::span<const TabColumn> columns = block.Columns();
  int hits = (columns.back().left > line.right) + (columns.front().right < line.left);
  for (const WhiteMarkup& gap : SignificantGapsOf(line)) {
    const auto home =
        std::ranges::find_if(columns, [&](const TabColumn& column) { return column.right >= gap.gapStart; });
    hits += home != columns.end() && gap.gapEnd > home->right;
  }
  return hits;
}

int Tab_CountBoundaryHits(const TabBlock& block) {
  int hits = 0;
  for (const DocLine& line : LinesOf(block)) hits += BoundaryHitsOf(line, block);
  return hits;
}

// Blocks of two columns

enum class TwoColumnVerdict { kReject, kKeep, kHangingList };

// The first gap right of x is no wider than the word spaces after it.
bool Tab_FirstGapIsNarrow(const DocLine& line, int x) {
  const WhiteMarkup* first = Res_FindSpaceAfter(line, x);
  if (!first || WidthOf(*first) == 0) return false;
  int count = 0;
  int sum = 0;
  for (const WhiteMarkup* gap = first->next; gap; gap = gap->next) {
    if (gap->gapEnd <= x || Res_IsCellOutsideLine(line, gap->wordCell)) continue;
    ++count;
    sum += WidthOf(*gap);
  }
  return count >= 4 && WidthOf(*first) <= 6 * (sum / count) * 2 / 5 / 2;
}

// Running text is set from the left; justified, it may pass for right-aligned.
bool MayBeRunningText(TabColumn column, LineRange lines) {
  if (column.kind != TabKind::kRight) return column.kind == TabKind::kLeft;
  const LineRange body = lines.AfterFirst();
  for (DocLine& line : body) Res_SliceLine(column, line, line.slice);
  return body.IsEmpty() || Res_AlignmentDeviation(body.first, body.last->number) < column.deviation + 3;
}

std::span<const DocCell> CellsInColumn(DocLine& line, const TabColumn& column) {
  const LineSlice slice = SliceOf(line, column);
  return Res_Cells(*line.zone, slice.firstCell, slice.lastCell);
}

bool HasShapeOfList(const TabBlock& block, int zoneWidth) {
  const TabColumn& text = block.columns[1];
  if (!MayBeRunningText(text, LinesOf(block)) || block.columns[0].right > zoneWidth / 2) return false;
  if (text.right >= zoneWidth * 3 / 5 && text.right - text.left >= zoneWidth - zoneWidth / 2) return true;
  return FA_ClassifyListMarker(CellsInColumn(*block.firstLine, block.columns[0])) != ListMarker::kNone &&
         FirstChannelQuarters(block) < 24;
}

TwoColumnVerdict Tab_TwoColumnTest(const TabBlock& block) {
  const int zoneWidth = block.firstLine->zone->TextWidth();
  if (block.columnCount != 2 || !HasShapeOfList(block, zoneWidth)) return TwoColumnVerdict::kKeep;
  const TabColumn& labels = block.columns[0];
  const TabColumn& text = block.columns[1];
  bool longLabels = false;
  int subItems = 0;
  for (const DocLine& line : LinesOf(block)) {
    const int labelWords = WordsInColumn(line, labels);
    if (labelWords == 0) {
      subItems += FA_LineStartsWithListMarker(line);
      continue;
    }
    if (WordsInColumn(line, text) == 0) return TwoColumnVerdict::kKeep;
    longLabels = longLabels || labelWords >= 4 || Tab_FirstGapIsNarrow(line, labels.right);
  }
  if (!longLabels && PercentOf(subItems, LinesOf(block).Count()) < 21) return TwoColumnVerdict::kHangingList;
  return text.left >= zoneWidth / 2 && FirstChannelQuarters(block) >= 32 ? TwoColumnVerdict::kKeep
                                                                         : TwoColumnVerdict::kReject;
}

int HangingListBonus(const TabBlock& block) {
  const TabColumn& text = block.columns[1];
  const bool standsApart = !Tab_LineInRegularRun(*block.firstLine) && !Tab_LineInRegularRun(*block.lastLine);
  const bool clearlyTabbed =
      text.left - block.left <= (block.right - block.left) / 4 && text.gapFlags.Has(GapFlag::kVeryWide);
  return 10 * (LinesOf(block).Count() - 1) + (standsApart || clearlyTabbed ? 40 : -40);
}

// The passes

bool SingleLineHoldsUp(TabBlock& block) {
  if (block.firstLine != block.lastLine) return true;
  int wideGaps = 0;
  int score = Tab_WhiteScore(block, wideGaps);
  if (score > 80) return true;
  if (block.columnCount != 2 && IsTableCandidate(block)) score += block.columnCount > 3 ? 20 : 10;
  if (Tab_LineInRegularRun(*block.firstLine)) score -= 40;
  if (Tab_CentredWithoutWideGaps(*block.firstLine)) score -= 40;
  return score >= 50;
}

// A removal changes the surroundings of the other blocks, so all are judged anew after it.
void RemoveBlocksUnless(bool (*holdsUp)(TabBlock&), ZoneTabBlocks& blocks) {
  for (int index = 0; index < blocks.count;) {
    TabBlock& block = *blocks.blocks[index];
    if (block.tabStopsSet || holdsUp(block)) {
      ++index;
    } else {
      Tab_RemoveBlock(blocks, index);
      index = 0;
    }
  }
}

void Tab_RejectWeakBlocks(ZoneTabBlocks& blocks) { RemoveBlocksUnless(Tab_BlockHoldsUp, blocks); }

void Tab_RejectOneLineBlocks(ZoneTabBlocks& blocks) { RemoveBlocksUnless(SingleLineHoldsUp, blocks); }

void ApplyTwoColumnTest(ZoneTabBlocks& blocks) {
  for (int index = 0; index < blocks.count;) {
    switch (Tab_TwoColumnTest(*blocks.blocks[index])) {
      case TwoColumnVerdict::kReject: Tab_RemoveBlock(blocks, index); break;
      case TwoColumnVerdict::kHangingList: Tab_BlockToHangingIndent(blocks, index, nullptr); break;
      case TwoColumnVerdict::kKeep: ++index;
    }
  }
}

void FlagBlockLines(const ZoneTabBlocks& blocks) {
  for (const TabBlock* block : blocks.Blocks()) {
    for (DocLine& line : LinesOf(*block)) line.flags.Set(DocLineFlag::kInTabBlock);
  }
}

}  // namespace

void Tab_VerifyZoneBlocks(ZoneTabBlocks& blocks) {
  if (blocks.count == 0) return;
  DocZone& zone = *blocks.blocks[0]->firstLine->zone;
  FlagBlockLines(blocks);
  Tab_RejectWeakBlocks(blocks);
  ApplyTwoColumnTest(blocks);
  // A removed block may have shared lines with one that stays.
  for (DocLine& line : LinesOf(zone)) line.flags.Clear(DocLineFlag::kInTabBlock);
  FlagBlockLines(blocks);
  Tab_RejectWeakBlocks(blocks);
  Tab_RejectOneLineBlocks(blocks);
}

bool Tab_BlockHoldsUp(TabBlock& block) {
  const int lineCount = LinesOf(block).Count();
  const bool inTable = IsTableCandidate(block);
  if (lineCount == 1 && block.columnCount > 8 && !inTable) return false;
  if (lineCount == 1 && block.columnCount == 2 && Tab_LineInRegularRun(*block.firstLine) &&
      FirstChannelQuarters(block) < 24) {
    return false;
  }
  int wideGaps = 0;
  int score = Tab_WhiteScore(block, wideGaps);
  if (inTable) score += block.columnCount > 2 ? 20 : 10;
  if (Tab_CountBoundaryHits(block) < lineCount / 2) score -= 5;
  if (wideGaps < std::min(5, lineCount)) score -= 5;
  if (Tab_TwoColumnTest(block) == TwoColumnVerdict::kHangingList) score += HangingListBonus(block);
  return score > 50;
}

void Tab_BlockToHangingIndent(ZoneTabBlocks& blocks, int index, FzRecord* margin) {
  const TabBlock& block = *blocks.blocks[index];
  if (margin) {
    FA_FzAddSample(block.columns[1].left, *margin);
  } else {
    FA_AddFzSample(block.columns[1].left, FzType::kLeftMargin, block.firstLine->font);
  }
  bool labelSeen = false;
  for (DocLine& line : LinesOf(block)) {
    const LineSlice label = SliceOf(line, block.columns[0]);
    if (label.IsEmpty() && labelSeen) break;
    if (label.IsEmpty()) continue;
    labelSeen = true;
    line.flags.Set(DocLineFlag::kExcludedFromTables);
    line.flags.Clear(DocLineFlag::kInListRun);
    WhiteMarkup* gap = line.significantGaps ? Res_FindSpaceAfter(line, label.right) : nullptr;
    if (gap) gap->flags.Set(GapFlag::kVeryWide);
  }
  Tab_RemoveBlock(blocks, index);
}

}  // namespace lumorix
