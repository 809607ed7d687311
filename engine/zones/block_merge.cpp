/*
 * Builds the combined text of two zones in a separate, unlinked zone and swaps it into the
 * survivor only after every copying step has succeeded. The lines of both are first arranged as
 * rows from top to bottom; then the cells of all rows are copied, and after them the lines are
 * cloned onto those cells. The rows point into the two source zones, so neither zone's lines may
 * change until the new text is complete.
 */
#include "engine/zones/block_merge.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/parameters.h"
#include "engine/core/pool_containers.h"
#include "engine/format/format_memory.h"
#include "engine/result/accessors.h"
#include "engine/zones/block_text.h"
#include "engine/zones/document_zones.h"

namespace lumorix {
namespace {

// The limit itself is excluded when lines are paired: baselines 14 apart can share a row, 15 apart
// cannot.
constexpr int kSameBaseline = 15;

// A line of the merged block: one line of either block, or one of each side by side.
struct MergedRow {
  const DocLine* line = nullptr;
  const DocLine* continuation = nullptr;
};
using MergedRows = PoolVector<MergedRow>;

// A headline that is merged with other text becomes such text, whether or not the merge then takes place.
bool ReconcileKinds(DocZone& survivor, DocZone& absorbed) {
  const bool survivorIsHeadline = survivor.kind == ZoneLayoutType::kHeadline;
  if (survivorIsHeadline == (absorbed.kind == ZoneLayoutType::kHeadline)) return true;
  if (Prop_GetEngineParam(EngineParam::kKeepSpecialZonesApart) == 1) return false;
  // Exactly one of the two is a headline here, so both take the kind of the other one.
  survivor.kind = absorbed.kind = survivorIsHeadline ? absorbed.kind : survivor.kind;
  return true;
}

bool Blk_CanMerge(DocZone& survivor, DocZone& absorbed) {
  if (survivor.lines.IsEmpty() || absorbed.lines.IsEmpty() || survivor.inverted || absorbed.inverted) return false;
  if (!ReconcileKinds(survivor, absorbed)) return false;

  const DocLine& opening = *absorbed.lines.first;
  const bool startsBelow = opening.baseline > survivor.lines.last->baseline;
  const bool liesToTheRight = absorbed.extents.left > survivor.extents.right;
  // Catches a block whose box reaches into the survivor's but whose first word begins beyond its
  // right edge, no more than 15 above the survivor's first baseline.
  const bool startsToTheRight = opening.baseline >= survivor.lines.first->baseline - kSameBaseline &&
                                opening.firstWord.box.left > survivor.extents.right;
  return startsBelow || liesToTheRight || startsToTheRight;
}

bool Blk_LinesPair(const DocLine& left, const DocLine& right) {
  return right.left > left.left && std::abs(left.baseline - right.baseline) < kSameBaseline;
}

// Text joined to a deleted line would be deleted with it.
MergedRow RowOfPair(const DocLine& left, const DocLine& right) {
  if (right.IsDeleted()) return {&left};
  return left.IsDeleted() ? MergedRow{&right} : MergedRow{&left, &right};
}

// Empty when two lines share a baseline in the wrong order.
MergedRows Blk_PairLines(const DocZone& survivor, const DocZone& absorbed) {
  // Walks both lists at once, so each must run from top to bottom. Survivor baselines 100 and 200
  // with absorbed ones 105 and 300 give three rows: 100 with 105, then 200, then 300, provided the
  // line at 105 starts further right than the one at 100.
  MergedRows rows;
  const DocLine* own = survivor.lines.first;
  const DocLine* other = absorbed.lines.first;
  while (own || other) {
    if (own && other && Blk_LinesPair(*own, *other)) {
      rows.push_back(RowOfPair(*own, *other));
      own = own->next;
      other = other->next;
      continue;
    }
    if (own && other && own->baseline == other->baseline) return {};
    // A reference to the chosen list pointer, so the step to `next` below advances that list and
    // leaves the other where it is.
    const DocLine*& higher = !other || (own && own->baseline < other->baseline) ? own : other;
    rows.push_back({higher});
    higher = higher->next;
  }
  return rows;
}

// A continuation's cells go in directly after its line's, the layout JoinLine counts on.
bool Blk_CopyCells(const MergedRows& rows, DocZone& merged) {
  return std::ranges::all_of(rows, [&](const MergedRow& row) {
    return Blk_AppendCells(merged, {*row.line}) && (!row.continuation || Blk_AppendCells(merged, {*row.continuation}));
  });
}

// Extends `line` over the cells that follow it: with lastCell 9 and a run of 5 cells, the
// continuation starts at cell 10 and lastCell becomes 14. The gap has to be recorded before
// line.right moves to the continuation's end.
bool JoinLine(DocLine& line, const DocLine& continuation) {
  const WordRun run{continuation};
  const int firstCell = line.lastCell + 1;
  WhiteMarkup* space = FA_AllocWhiteMarkup();
  if (!space) return false;
  space->line = &line;
  space->gapStart = line.right;
  space->gapEnd = continuation.left;
  space->wordCell = firstCell;
  space->word = continuation.firstWord;
  line.spaces.Append(space);

  line.lastCell = line.lastCellCopy = line.lastCell + run.CellCount();
  line.right = continuation.right;
  line.endX = continuation.endX;
  line.singleFont = line.singleFont && continuation.singleFont && line.startFont == continuation.startFont;
  return Blk_CopyRunMarkup(run, line, firstCell) && Blk_CopyRunFonts(run, line, firstCell);
}

bool Blk_BuildMergedLines(const MergedRows& rows, DocZone& merged) {
  int nextCell = 0;
  for (const MergedRow& row : rows) {
    DocLine* line = Blk_CloneLine(merged, {*row.line}, nextCell);
    if (!line || (row.continuation && !JoinLine(*line, *row.continuation))) return false;
    // A deleted line takes up no cell numbers, so the next line starts where it would have.
    if (!line->IsDeleted()) nextCell = line->lastCell + 1;
  }
  Blk_RenumberLines(merged);
  return true;
}

void Enclose(DocRect& rect, const DocRect& other) {
  rect = {std::min(rect.left, other.left), std::max(rect.right, other.right), std::min(rect.top, other.top),
          std::max(rect.bottom, other.bottom)};
}

void Blk_FreeMergedZone(DocZone& absorbed) {
  Doc_CurrentPage().zones.Unlink(&absorbed);
  Doc_FreeZone(&absorbed);
}

// Everything needed from `absorbed` is read before the last call, which frees it; the caller's
// reference is dead afterwards.
void Blk_InstallMerge(DocZone& survivor, DocZone& absorbed, UnlinkedZone merged) {
  Blk_ReplaceText(survivor, std::move(merged));
  Enclose(survivor.extents, absorbed.extents);
  Enclose(survivor.rect, absorbed.rect);
  survivor.lineLeft = std::min(survivor.lineLeft, absorbed.lineLeft);
  survivor.lineRight = std::max(survivor.lineRight, absorbed.lineRight);
  if (const DocLine* first = Res_FirstLine(&survivor)) survivor.defaultFont = first->startFont;
  survivor.flags.Set(absorbed.flags & FlagSet<ZoneLayoutFlag>{ZoneLayoutFlag::kMarkA, ZoneLayoutFlag::kMarkB});
  survivor.state.Set({DocZoneState::kMerged, DocZoneState::kReblocked});
  Blk_FreeMergedZone(absorbed);
}

}  // namespace

int Blk_MergeBlocks(int survivor, int absorbed) {
  DocZone* keeper = Zat_FindZone(survivor);
  DocZone* giver = Zat_FindZone(absorbed);
  if (!keeper || !giver || keeper == giver || !Blk_CanMerge(*keeper, *giver)) return kZatFailed;

  const MergedRows rows = Blk_PairLines(*keeper, *giver);
  UnlinkedZone merged(Zat_NewDocZone());
  // Both zones have lines at this point, so an empty list can only mean that pairing was refused.
  if (rows.empty() || !merged) return kZatFailed;
  merged->defaultFont = keeper->defaultFont;
  const bool built = Blk_CopyCells(rows, *merged) && Blk_BuildMergedLines(rows, *merged) &&
                     Blk_CopyLinkedLines(*merged, *keeper) && Blk_CopyLinkedLines(*merged, *giver);
  if (!built) return kZatFailed;

  Blk_InstallMerge(*keeper, *giver, std::move(merged));
  return 0;
}

}  // namespace lumorix
