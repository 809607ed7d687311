// Once a zone's paragraphs are settled: single lines that turn out to be table rows, and hanging indents that were
// none.

#include <algorithm>
#include <utility>

#include "engine/core/status.h"
#include "engine/format/relation.h"
#include "engine/format/tab_search.h"
#include "engine/format/zone_tabs.h"
#include "engine/result/line_walkers.h"

namespace lumorix {
namespace {

bool FA_IsCentredSingleLine(const ParaNode& node) {
  const DocRect& box = node.firstLine->zone->extents;
  const int width = box.right - box.left;
  return node.candidates->ppd->type == ParagraphType::kCentred &&
         std::abs(CentreOf(*node.firstLine) - width / 2) <= width / 4;
}

// A few words that stand in a later column of one of the zone's tables.
bool FindLoneCell(const ParaNode& node, BlockList& found) {
  DocLine* line = node.firstLine;
  if (WordCount(*line) >= 4 || FA_IsCentredSingleLine(node)) return false;
  TabBlock block = Tab_BlockOfLines({line, line});
  block.columns[block.columnCount++] = {
      .left = block.left, .right = block.right, .gapFlags = GapFlag::kWide, .kind = TabKind::kLeft};
  const Relation* table = FA_BestRelationForBlock(block);
  return table && table->rightEdges[0] < block.left && Tab_AddBlockToZone(block, found);
}

// Mostly numbers, in the columns of one of the zone's tables.
bool FindNumericRow(DocLine& line, BlockList& found) {
  TabBlock block = Tab_BlockOfLines({&line, &line});
  TabColumn& first = block.columns[block.columnCount++];
  first.left = block.left;
  first.gapFlags.Assign(GapFlag::kNumberAfter, line.flags.Has(DocLineFlag::kStartsWithNumber));
  first.gapFlags.Assign(GapFlag::kEmptyValueAfter, line.flags.Has(DocLineFlag::kStartsWithEmptyValue));
  for (const WhiteMarkup& gap : SignificantGapsOf(line)) {
    if (gap.wordCell <= line.firstCell || gap.wordCell >= line.lastCell) continue;
    if (block.columnCount == kMaxTabStops) return false;
    block.Columns().back().right = gap.gapStart;
    block.columns[block.columnCount++] = {
        .left = gap.gapEnd, .gapFlags = gap.flags, .leader = {gap.leader[0], gap.leader[1]}};
  }
  block.Columns().back().right = block.right;

  const auto isNumber = [](const TabColumn& column) { return column.gapFlags.Has(GapFlag::kNumberAfter); };
  if (block.columnCount < 2 || 2 * std::ranges::count_if(block.Columns(), isNumber) <= block.columnCount) return false;
  for (TabColumn& column : block.Columns()) Res_ChooseAlignment(column, &line, line.number);
  return FA_BestRelationForBlock(block) && Tab_AddBlockToZone(block, found);
}

bool FA_FindSingleLineTable(const ParaNode& node, BlockList& found) {
  return FindLoneCell(node, found) || FindNumericRow(*node.firstLine, found);
}

bool HasTabbedLook(const DocLine& line) {
  const int width = std::max(WidthOf(line), 1);
  int white = 0;
  for (const WhiteMarkup& gap : SignificantGapsOf(line)) {
    if (WidthOf(gap) <= QuarterChars(10, line.font)) continue;
    if (&gap != line.hangingIndent && PercentOf(WidthOf(gap), width) > 5) return true;
    white += WidthOf(gap);
  }
  return PercentOf(white, width) > 15;
}

bool FindTabbedRow(const ParaNode& node, BlockList& found) {
  DocLine* line = node.firstLine;
  GapTracker tracker(SpacingTest::kOn);
  if (!Tab_TrackGapColumns(line, tracker, TrackingMode::kFull) || tracker.lines.first != line) return false;
  // The lines below belong to other paragraphs or blocks, and would be written twice.
  tracker.lines.last = line;
  Tab_FindBlocks(tracker, found);
  const ZoneTabBlocks* stored = line->zone->tabBlocks;
  if (found.count != 1 || (stored && stored->count >= kMaxZoneTabBlocks - 1)) return false;
  return found.blocks[0]->columnCount > (node.candidates->ppd->Slot(FzType::kHangingIndent) ? 2 : 1);
}

// The line is written through its block from then on, so it stays a paragraph when the zone has no room for that.
void ConvertIfTableRow(ParaNode* node) {
  DocLine& line = *node->firstLine;
  BlockList found;
  if (!(HasTabbedLook(line) ? FindTabbedRow(*node, found) : FA_FindSingleLineTable(*node, found))) return;
  Tab_MakeBlockTpds(found);
  if (!Tab_AddBlocksToZone(found, *line.zone)) return;
  line.flags.Set(DocLineFlag::kInTabBlock);
  Ppd* style = node->candidates->ppd;
  FA_RemoveParagraphNode(node);
  FA_DropPpdInstance(style);
}

Ppd* CommonerStyleWithoutIndent(Ppd plain) {
  plain.Slot(FzType::kHangingIndent) = nullptr;
  for (Ppd& style : FA_CommittedPpds()) {
    if (style.type == ParagraphType::kNormal && style.Slot(FzType::kLeftMargin) && style.instances > plain.instances &&
        FA_PpdsEquivalent(plain, style)) {
      return &style;
    }
  }
  return nullptr;
}

void DropNeedlessIndent(ParaNode& node) {
  Ppd*& ppd = node.candidates->ppd;
  const FzRecord* indent = ppd->Slot(FzType::kHangingIndent);
  if (Ppd* commoner = CommonerStyleWithoutIndent(*ppd)) {
    ++commoner->instances;
    FA_DropPpdInstance(std::exchange(ppd, commoner));
  } else if (!indent || (indent == ppd->Slot(FzType::kLeftMargin) && indent == ppd->Slot(FzType::kFirstLineLeft))) {
    FA_PpdDropSlot(*ppd, FzType::kHangingIndent);
  } else {
    return;
  }
  node.firstLine->hangingIndent = nullptr;
}

}  // namespace

void FA_FindTablesInZone(DocZone& zone) {
  if (Eng_IsOutputStopped()) return;
  for (ParaNode *node = zone.paragraphs, *next = nullptr; node; node = next) {
    next = node->next;
    const DocLine& first = *node->firstLine;
    const ParaCandidate& paragraph = *node->candidates;
    if (paragraph.lastLine == &first && !paragraph.ppd->Slot(FzType::kLeftMargin) &&
        !first.flags.Has(DocLineFlag::kExcludedFromTables)) {
      ConvertIfTableRow(node);
    } else if (first.hangingIndent && !first.hangingIndent->flags.Has(GapFlag::kVeryWide)) {
      DropNeedlessIndent(*node);
    }
  }
  if (!zone.tabBlocks) return;
  Tab_AbsorbBlocks(*zone.tabBlocks);
  FA_MergeZoneRelations(*zone.tabBlocks);
  Tab_MakePermanentTpds(*zone.tabBlocks);
  Tab_CompactTabStops(*zone.tabBlocks);
}

}  // namespace lumorix
