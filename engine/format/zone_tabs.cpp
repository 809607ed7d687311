#include "engine/format/zone_tabs.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/core/pool_containers.h"
#include "engine/format/format_memory.h"
#include "engine/format/relation.h"
#include "engine/format/tab_search.h"
#include "engine/format/tab_verification.h"

namespace lumorix {
namespace {

// Descriptors

// kUnset for none.
int TabPositionOf(const TabColumn& column) {
  if (column.kind == TabKind::kLeft || column.kind == TabKind::kCentred) return column.left;
  return column.kind == TabKind::kRight ? column.right : column.decimalX;
}

TabStop* NewStopFor(const TabColumn& column) {
  TabStop* stop = FA_AllocTabStop();
  if (!stop) return nullptr;
  FA_InitTabStop(*stop);
  stop->kind = column.kind;
  stop->left = column.left;
  stop->right = column.right;
  std::ranges::copy(column.leader, stop->leader);
  return stop;
}

void SetTabPosition(Tpd& tpd, int index, const TabColumn& column) {
  FA_TpdDropTabPosition(tpd, index);
  tpd.stops[index]->kind = column.kind;
  if (TabPositionOf(column) != kUnset) FA_NewTabPositionFz(TabPositionOf(column), tpd, index, column.kind);
}

void Tab_SampleLineSpacing(const TabBlock& block, Tpd& tpd) {
  const int height = LineHeight(tpd.primaryFont);
  for (const DocLine& line : LinesOf(block).AfterFirst()) {
    const int distance = BaselineDistance(*Res_PrevLine(&line), line);
    FA_TpdAddSpacingSample(distance >= height / 4 ? distance : height, tpd);
  }
}

// Null without memory.
Tpd* NewTpdFor(const TabBlock& block) {
  Tpd* tpd = FA_AllocTpd();
  if (!tpd) return nullptr;
  FA_InitTempTpd(*tpd);
  tpd->instances = 1;
  tpd->primaryFont = block.firstLine->font;
  for (const TabColumn& column : block.Columns()) {
    tpd->stops[tpd->stopCount] = NewStopFor(column);
    if (!tpd->stops[tpd->stopCount]) {
      FA_FreeTpd(tpd);
      return nullptr;
    }
    SetTabPosition(*tpd, tpd->stopCount++, column);
  }
  Tab_SampleLineSpacing(block, *tpd);
  return tpd;
}

// Stores the line as a block of its own with the table's columns. Null when that cannot be done.
TabBlock* AddRow(DocLine& line, TabBlock table, ZoneTabBlocks& blocks) {
  table.firstLine = table.lastLine = &line;
  table.tpd = NewTpdFor(table);
  TabBlock* row = table.tpd ? Tab_AddBlockToZone(table, blocks) : nullptr;
  if (!row) FA_FreeTpd(table.tpd);
  return row;
}

void AddRowByRow(const TabBlock& table, ZoneTabBlocks& blocks) {
  for (DocLine& line : LinesOf(table)) {
    TabBlock* row = AddRow(line, table, blocks);
    if (!row) return;
    row->tabStopsSet = true;
    FA_TpdAddSpacingSample(AverageOf(table.tpd->lineSpacing), *row->tpd);
  }
}

// Taking a kind of alignment from the neighbours

bool StopsAgree(const TabStop& a, const TabStop& b) { return a.kind == b.kind && FA_FzMatch(a.position, b.position); }

void AlignWithNeighbours(TabBlock& block, const Tpd& above, const Tpd& below) {
  constexpr int kDeviationAllowance = 30;
  Tpd& own = *block.tpd;
  int agreements = 0;
  for (int i = 0; i < block.columnCount; ++i) {
    agreements += StopsAgree(*own.stops[i], *above.stops[i]) + StopsAgree(*own.stops[i], *below.stops[i]);
  }
  if (agreements < block.columnCount) return;
  for (int i = 0; i < block.columnCount; ++i) {
    const TabKind kind = above.stops[i]->kind;
    if (kind == block.columns[i].kind || !StopsAgree(*above.stops[i], *below.stops[i])) continue;
    TabColumn realigned = block.columns[i];
    Res_ScoreAlignment(realigned, block.firstLine, kind, block.lastLine->number);
    if (realigned.deviation >= block.columns[i].deviation + kDeviationAllowance) continue;
    block.columns[i] = realigned;
    SetTabPosition(own, i, realigned);
  }
}

void Tab_AlignNeighbourBlocks(ZoneTabBlocks& blocks) {
  for (int i = 1; i + 1 < blocks.count; ++i) {
    TabBlock& block = *blocks.blocks[i];
    const TabBlock& above = *blocks.blocks[i - 1];
    const TabBlock& below = *blocks.blocks[i + 1];
    if (block.columnCount >= 3 && above.columnCount == block.columnCount && below.columnCount == block.columnCount) {
      AlignWithNeighbours(block, *above.tpd, *below.tpd);
    }
  }
}

// Absorbing

using StopArray = std::array<TabStop*, kMaxTabStops>;

// Puts each stop of `narrow` at the index of its twin in `wide`. False when one has none.
bool PairStops(const Tpd& wide, const Tpd& narrow, StopArray& paired) {
  size_t pairs = 0;
  for (int i = 0; i < wide.stopCount; ++i) {
    const TabStop& stop = *wide.stops[i];
    const auto overlaps = [&](const TabStop* other) { return Tab_StopsOverlap(stop, *other); };
    if (!stop.position || std::ranges::count_if(narrow.Stops(), overlaps) > 1) return false;
    TabStop* next = pairs < narrow.stopCount ? narrow.stops[pairs] : nullptr;
    if (!next || !overlaps(next) || !StopsAgree(stop, *next) || !std::ranges::equal(stop.leader, next->leader))
      continue;
    paired[i] = next;
    ++pairs;
  }
  return pairs > 0 && pairs == narrow.stopCount;
}

void AbsorbIfPartOf(const TabBlock& wide, TabBlock& narrow) {
  constexpr int kMostEmptyColumns = 7;
  Tpd& tpd = *narrow.tpd;
  const int missing = wide.columnCount - narrow.columnCount;
  StopArray paired = {};
  if (!tpd.IsTemporary() || missing < 1 || missing > kMostEmptyColumns ||
      !FA_SameFont(wide.tpd->primaryFont, tpd.primaryFont) || !FA_FzMatch(wide.tpd->lineSpacing, tpd.lineSpacing) ||
      !PairStops(*wide.tpd, tpd, paired)) {
    return;
  }
  StopArray added = {};
  for (int i = 0; i < wide.columnCount; ++i) {
    if (!paired[i]) paired[i] = added[i] = NewStopFor(wide.columns[i]);
    if (paired[i]) continue;
    for (TabStop* stop : added) FA_ReleaseTabStop(stop);
    return;
  }
  std::ranges::copy(paired, tpd.stops);
  std::ranges::copy(wide.Columns(), narrow.columns);
  tpd.stopCount = narrow.columnCount = wide.columnCount;
}

// One set of columns for the blocks of a relation

// False when there would be too many, or when neither side has a column that the other lacks.
bool MergeColumnsOf(const TabBlock& block, TabBlock& merged) {
  PoolVector<TabColumn> all(merged.Columns().begin(), merged.Columns().end());
  all.insert(all.end(), block.Columns().begin(), block.Columns().end());
  std::ranges::stable_sort(all, {}, &TabColumn::left);
  PoolVector<TabColumn> columns;
  for (const TabColumn& column : all) {
    if (columns.empty() || column.left >= columns.back().right) columns.push_back(column);
    columns.back().right = std::max(columns.back().right, column.right);
  }
  const auto [fewer, more] = std::minmax<size_t>({merged.columnCount, block.columnCount});
  if (columns.size() > kMaxTabStops || columns.size() < more || columns.size() == fewer) return false;
  std::ranges::copy(columns, merged.columns);
  merged.columnCount = static_cast<uint16_t>(columns.size());
  return true;
}

bool ColumnsFit(const TabBlock& merged, LineRange lines) {
  constexpr int kLargestDeviation = 25;
  return std::ranges::all_of(merged.Columns(), [=](TabColumn column) {
    if (lines.CountIf([&](const DocLine& line) { return WordsInColumn(line, column) > 0; }) == 0) return true;
    Res_ScoreAlignment(column, lines.first, column.kind, lines.last->number);
    const int position = TabPositionOf(column);
    return column.deviation <= kLargestDeviation && column.left <= position && position <= column.right;
  });
}

void Tab_CopyBlockColumns(TabBlock& destination, const TabBlock& source, Relation& relation) {
  TabBlock changed = destination;
  std::ranges::copy(source.Columns(), changed.columns);
  changed.columnCount = source.columnCount;
  changed.tpd = NewTpdFor(changed);
  if (!changed.tpd) return;
  FA_ReplaceTpdInRelation(relation, destination.tpd, changed.tpd);
  FA_FreeTpd(destination.tpd);
  destination = changed;
}

// A single line between two blocks of the relation is a row of theirs when it keeps to their columns.
void AddRowsBetween(Relation& relation, const TabBlock& merged) {
  ZoneTabBlocks& blocks = *relation.owner;
  const auto isMember = [&](int index) { return std::ranges::count(relation.Blocks(), blocks.blocks[index]) > 0; };
  for (int i = 1; i < blocks.count; ++i) {
    DocLine* line = Res_NextLine(blocks.blocks[i - 1]->lastLine);
    if (Res_NextLine(line) != blocks.blocks[i]->firstLine || !isMember(i - 1) || !isMember(i)) continue;
    if (!Tab_LineFitsColumns(*line, merged) || !ColumnsFit(merged, {line, line})) continue;
    TabBlock* row = AddRow(*line, merged, blocks);
    if (!row) return;
    relation.blocks[relation.blockCount++] = row;
    relation.tpds[relation.tpdCount++] = row->tpd;
  }
}

void GiveCommonColumns(Relation& relation) {
  TabBlock merged = *relation.blocks[0];
  merged.tabStopsSet = false;
  for (TabBlock* block : relation.Blocks()) {
    if (!Tab_BlockHoldsUp(*block) || (block != relation.blocks[0] && !MergeColumnsOf(*block, merged))) return;
  }
  if (!std::ranges::all_of(relation.Blocks(), [&](TabBlock* block) { return ColumnsFit(merged, LinesOf(*block)); }))
    return;
  for (TabBlock* block : relation.Blocks()) Tab_CopyBlockColumns(*block, merged, relation);
  AddRowsBetween(relation, merged);
  FA_RebuildRelation(relation, false);
}

void Tab_MergeRelationBlocks(Relation* relations) {
  for (Relation& relation : Chain<Relation>{relations}) {
    if (relation.blockCount > 1) GiveCommonColumns(relation);
  }
}

void CollectBlocks(DocZone& zone) {
  GapTracker tracker(SpacingTest::kOn);
  DocLine* start = Res_FirstLine(&zone);
  while (Tab_TrackGapColumns(start, tracker, TrackingMode::kFull)) {
    BlockList found;
    Tab_FindBlocks(tracker, found);
    // A single line at the end may be the first of the next table, so it is tracked again.
    if (found.count > 1 && LinesOf(*found.Blocks().back()).Count() == 1) Res_RemoveTableRefAt(&found, found.count - 1);
    start = Res_NextLine(found.count > 0 ? found.Blocks().back()->lastLine : tracker.lines.last);
    Tab_MakeBlockTpds(found);
    Tab_AddBlocksToZone(found, zone);
  }
}

}  // namespace

void Tab_FindZoneBlocks(DocZone& zone) {
  CollectBlocks(zone);
  if (!zone.tabBlocks) return;
  ZoneTabBlocks& blocks = *zone.tabBlocks;
  Tab_AlignNeighbourBlocks(blocks);
  Tab_AbsorbBlocks(blocks);
  FA_MergeZoneRelations(blocks);
  Tab_MergeRelationBlocks(blocks.relations);
  Tab_VerifyZoneBlocks(blocks);
  if (blocks.count == 0) return FA_FreeAndClear(zone.tabBlocks);
  Tab_MakePermanentTpds(blocks);
  Tab_CompactTabStops(blocks);
}

TabBlock* Tab_AddBlockToZone(const TabBlock& block, ZoneTabBlocks& blocks) {
  TabBlock* copy = blocks.count < kMaxZoneTabBlocks ? FA_NewMisc<TabBlock>() : nullptr;
  if (!copy) return nullptr;
  *copy = block;
  int place = blocks.count++;
  for (; place > 0 && blocks.blocks[place - 1]->firstLine->number > block.firstLine->number; --place) {
    blocks.blocks[place] = blocks.blocks[place - 1];
  }
  return blocks.blocks[place] = copy;
}

void Tab_MakeBlockTpds(ZoneTabBlocks& blocks) {
  for (TabBlock* block : blocks.Blocks()) {
    if (!block->tpd) block->tpd = NewTpdFor(*block);
  }
}

bool Tab_AddBlocksToZone(ZoneTabBlocks& found, DocZone& zone) {
  if (found.count > 0 && !zone.tabBlocks) zone.tabBlocks = FA_NewMisc<ZoneTabBlocks>();
  if (!zone.tabBlocks) return false;
  const int countBefore = zone.tabBlocks->count;
  for (TabBlock* block : found.Blocks()) {
    if (!block->tpd) continue;
    const FzRecord* spacing = block->tpd->lineSpacing;
    if (spacing && AverageOf(spacing) >= QuarterLines(10, block->tpd->primaryFont)) {
      AddRowByRow(*block, *zone.tabBlocks);
    } else if (Tab_AddBlockToZone(*block, *zone.tabBlocks)) {
      block->tpd = nullptr;
    }
  }
  return zone.tabBlocks->count > countBefore;
}

void Tab_RemoveBlock(ZoneTabBlocks& blocks, int index) {
  TabBlock& block = *blocks.blocks[index];
  for (DocLine& line : LinesOf(block)) line.flags.Clear(DocLineFlag::kInTabBlock);
  if (Relation* relation = FA_DetachBlockFromRelation(block)) FA_RebuildRelation(*relation, false);
  Tpd* committed = block.tpd->IsTemporary() ? nullptr : block.tpd;
  Res_RemoveTableRefAt(&blocks, index);
  if (committed && --committed->instances == 0) FA_DiscardCommittedTpd(committed);
}

void Tab_AbsorbBlocks(ZoneTabBlocks& blocks) {
  for (const TabBlock* wide : blocks.Blocks()) {
    for (TabBlock* narrow : blocks.Blocks()) AbsorbIfPartOf(*wide, *narrow);
  }
}

void Tab_MakePermanentTpds(ZoneTabBlocks& blocks) {
  for (TabBlock* block : blocks.Blocks()) {
    if (!block->tpd->IsTemporary()) continue;
    Tpd* match = FA_FindPermanentTpdMatch(blocks, *block->tpd);
    if (!match) {
      FA_CommitTpd(*block->tpd);
      continue;
    }
    Relation& relation = *FA_RelationOfTpd(blocks, block->tpd);
    FA_ReplaceTpdInRelation(relation, block->tpd, match);
    FA_RemoveDuplicateTpds(relation);
    FA_FoldTpdAndFree(std::exchange(block->tpd, match), *match);
  }
}

// Blocks may share a descriptor, so all of them lose their columns before any descriptor loses its stops.
void Tab_CompactTabStops(ZoneTabBlocks& blocks) {
  for (TabBlock* block : blocks.Blocks()) {
    const int count = std::exchange(block->columnCount, 0);
    for (int i = 0; i < count; ++i) {
      if (block->tpd->stops[i]->position) block->columns[block->columnCount++] = block->columns[i];
    }
  }
  for (TabBlock* block : blocks.Blocks()) {
    Tpd& tpd = *block->tpd;
    const int count = std::exchange(tpd.stopCount, 0);
    for (int i = 0; i < count; ++i) {
      TabStop* stop = std::exchange(tpd.stops[i], nullptr);
      if (stop->position) {
        tpd.stops[tpd.stopCount++] = stop;
      } else {
        FA_ReleaseTabStop(stop);
      }
    }
  }
}

void Tab_ClearTabPosition(TabStop& stop) {
  if (!stop.position) return;
  stop.position->min = stop.position->max = kUnset;
  stop.position->count = stop.position->sum = 0;
}

bool Tab_StopsOverlap(const TabStop& a, const TabStop& b) { return a.left <= b.right && b.left <= a.right; }

}  // namespace lumorix
