/*
 * Divides a text block in two, at a height or at a horizontal position. Both ways first copy the
 * text into two unlinked zones and change the block only once all copies have succeeded; then the
 * kept half replaces the block's text, the other half is linked in as a new block right behind it,
 * and the boxes are fitted to the lines. Blk_SplitBlock relies on that place in the list to return
 * the new block's number.
 */
#include "engine/zones/block_split.h"

#include <algorithm>

#include "engine/result/accessors.h"
#include "engine/result/units.h"
#include "engine/zones/block_text.h"
#include "engine/zones/document_zones.h"

namespace lumorix {
namespace {

// The text that stays in the block, and the new block.
struct Halves {
  UnlinkedZone kept{Zat_NewDocZone()};
  UnlinkedZone moved{Zat_NewDocZone()};

  bool Start(const DocZone& source) {
    if (!kept || !moved) return false;
    kept->defaultFont = moved->defaultFont = source.defaultFont;
    moved->number = ToDocValue(Zat_FirstFreeZoneId(ZoneAccessMode::kDocument));
    moved->ownNumber = source.ownNumber;
    Blk_CopyLanguages(*moved, source);
    return moved->number > 0;
  }
};

// Returns the new block.
DocZone& Install(DocZone& zone, Halves& halves) {
  Blk_ReplaceText(zone, std::move(halves.kept));
  // From here the page's list holds the zone. Its `next` is set before zone.next is overwritten,
  // or the rest of the list would be lost.
  DocZone& added = *halves.moved.release();
  added.next = zone.next;
  zone.next = &added;
  DocList<DocZone>& zones = Doc_CurrentPage().zones;
  if (zones.last == &zone) zones.last = &added;
  zone.state.Set(DocZoneState::kReblocked);
  added.state.Set(DocZoneState::kReblocked);
  return added;
}

// --- Between lines ---

bool CopyLines(DocZone& target, const DocLine* first, const DocLine* end) {
  for (const DocLine* line = first; line != end; line = line->next) {
    if (!Blk_AppendRunAsLine(target, {*line})) return false;
  }
  return true;
}

void FitSidesAndBottom(DocZone& zone) {
  const DocRect bounds = Blk_LineBounds(zone);
  zone.extents.left = zone.lineLeft = bounds.left;
  zone.extents.right = zone.lineRight = bounds.right;
  for (const DocLine& line : zone.lines) {
    for (const WhiteMarkup& space : line.spaces) {
      // A box equal to a default DocRect tells nothing about the word's place and must not pull
      // the left edge.
      const bool hasBox = space.word.box != DocRect{};
      if (hasBox) zone.extents.left = std::min(zone.extents.left, space.word.box.left);
    }
  }
  const DocLine& last = *zone.lines.last;
  zone.extents.bottom = ToDocValue(last.baseline + Res_FontTextMargin(Doc_Font(last.startFont)));
}

// The baselines of the lower block count from its own top, as they did from the upper block's.
void SetTopOfLowerBlock(DocZone& lower, const DocZone& upper) {
  const DocLine& first = *lower.lines.first;
  lower.extents.top = ToDocValue(first.baseline - Res_FontTextHeight(Doc_Font(first.startFont)));
  // With the upper top at 100, a first baseline of 340 and a text height of 40, the lower top is
  // 300, the drop is 200 and the baseline becomes 140.
  const int drop = lower.extents.top - upper.extents.top;
  for (DocLine& line : lower.lines) line.baseline = ToDocValue(line.baseline - drop);
}

// --- At a column ---

// A line without a gap past the cut goes whole to the side on which it starts, so that no word is lost.
bool DivideLine(const DocLine& line, int x, Halves& halves) {
  // Deleted lines go to neither half.
  if (line.IsDeleted()) return true;
  if (line.left > x) return Blk_AppendRunAsLine(*halves.moved, {line}) != nullptr;
  const WhiteMarkup* cut = Res_FindSpaceAfter(line, x);
  return Blk_AppendRunAsLine(*halves.kept, {.line = line, .after = cut}) &&
         (!cut || Blk_AppendRunAsLine(*halves.moved, {.line = line, .before = cut}));
}

void FitColumns(DocZone& left, DocZone& right) {
  left.extents.right = left.lineRight = Blk_LineBounds(left).right;
  const DocRect bounds = Blk_LineBounds(right);
  // The new column takes over the old top and bottom, so its baselines are not shifted as they are
  // after a split between lines.
  right.extents = {bounds.left, bounds.right, left.extents.top, left.extents.bottom};
  right.lineLeft = bounds.left;
  right.lineRight = bounds.right;
  left.rect = left.extents;
  right.rect = right.extents;
}

}  // namespace

int Blk_SplitBlock(int zone, SplitDirection direction, int position) {
  DocZone* block = Zat_FindZone(zone);
  if (!block) return kZatFailed;
  const auto split = direction == SplitDirection::kBetweenLines ? Blk_SplitAtRow : Blk_SplitAtColumn;
  return split(*block, position) == 0 ? block->next->number : kZatFailed;
}

int Blk_SplitAtRow(DocZone& zone, int y) {
  const DocLine* firstMoved = Blk_FirstLineBelow(zone, y);
  // Either nothing lies below `y` or the whole block does; one half would be empty, and the
  // fitting steps read the first and last line unchecked.
  if (!firstMoved || firstMoved == zone.lines.first) return kZatFailed;
  Halves halves;
  if (!halves.Start(zone)) return kZatFailed;
  halves.moved->defaultFont = Blk_FontInLine(*firstMoved, firstMoved->firstCell);
  const bool copied = CopyLines(*halves.kept, zone.lines.first, firstMoved) &&
                      CopyLines(*halves.moved, firstMoved, nullptr) && Blk_CopyLinkedLines(*halves.moved, zone);
  if (!copied) return kZatFailed;

  DocZone& lower = Install(zone, halves);
  Blk_RenumberLines(lower);
  FitSidesAndBottom(zone);
  FitSidesAndBottom(lower);
  // Comes last because it shifts the baselines from which FitSidesAndBottom takes the lower
  // block's bottom.
  SetTopOfLowerBlock(lower, zone);
  return 0;
}

int Blk_SplitAtColumn(DocZone& zone, int x) {
  Halves halves;
  if (!halves.Start(zone)) return kZatFailed;
  for (const DocLine& line : zone.lines) {
    if (!DivideLine(line, x, halves)) return kZatFailed;
  }
  // A side without lines would be a zone without extents, so such a split changes nothing.
  if (halves.kept->lines.IsEmpty() || halves.moved->lines.IsEmpty()) return kZatFailed;
  if (!Blk_CopyLinkedLines(*halves.kept, zone)) return kZatFailed;

  FitColumns(zone, Install(zone, halves));
  return 0;
}

DocLine* Blk_FirstLineBelow(const DocZone& zone, int y) {
  // A baseline equal to `y` stays above: of 100, 200 and 300, a `y` of 200 gives the line at 300.
  // Blk_SplitAtRow moves that line and all after it, so the lines must be in order from top to
  // bottom.
  DocLine* line = zone.lines.first;
  while (line && line->baseline <= y) line = line->next;
  return line;
}

}  // namespace lumorix
