/*
 * Joins horizontal rules that have columns of text between them into single zones, then deals with
 * what lies inside. One set of records, filled from the zone lists at the start, is shared by
 * three passes and carries joins and deletions forward. The first pass pairs each rule with those
 * after it and marks the result as a frame or a table. The second gives a table's text zones cell
 * outlines bounded by the nearest rules, or drops the cells when the vertical rules do not bear
 * the table out. The third merges what lies within a frame into it.
 */
#include "engine/zones/rule_frames.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/error_codes.h"
#include "engine/core/pool_containers.h"
#include "engine/zones/zone_records.h"
#include "engine/zones/zone_remap.h"

namespace lumorix {
namespace {

// The boxes are copies and must be refreshed when the zone changes, while Kind() looks the region
// up each time and sees a new kind at once.
struct FrameRecord {
  int zone = 0;
  Rect box;       // Follows the joins, and stays when the zone is deleted.
  Rect firstBox;  // From before any join.
  // FinishCell reads a side at 0 or INT16_MAX as unbounded and puts the table's edge there.
  Rect cell = Rect::FromEdges(0, 0, INT16_MAX, INT16_MAX);
  bool merged = false;  // A rule that has taken in another.
  bool deleted = false;

  RegionKind Kind() const { return Zone_RegionOrNone(zone).kind; }
};

PoolVector<FrameRecord> MakeRecords(int list) {
  PoolVector<FrameRecord> records;
  for (const int zone : Zone_CollectOutlined(list))
    records.push_back({zone, Zone_Shape(zone).box, Zone_Shape(zone).box});
  return records;
}

// Filled once, so a rule that becomes a frame stays in rules and does not turn up in texts.
// Records are marked deleted, not erased, because the passes hold references to them and compare
// addresses.
struct FramePage : ZoningScale {
  PoolVector<FrameRecord> rules = MakeRecords(kHorizontalRuleZones);
  PoolVector<FrameRecord> texts = MakeRecords(kTextZones);
  PoolVector<FrameRecord> verticalRules = MakeRecords(kVerticalRuleZones);
  PoolVector<FrameRecord> graphics = MakeRecords(kNonTextZones);
};

// The absorbed record is marked deleted even when the join fails, so callers stop on a bad status.
// The keeper's box is read back for the tests that follow.
int Absorb(FrameRecord& absorbed, FrameRecord& keeper) {
  const int status = Zone_JoinInto(absorbed.zone, keeper.zone, AddedBox::kOfNarrower);
  absorbed.deleted = true;
  keeper.box = Zone_Shape(keeper.zone).box;
  return status;
}

// --- Pairing rules ---

// The space between two rules, with some slack on every side.
struct Window {
  Window(const Rect& upper, const Rect& lower, const ZoningScale& scale)
      : upperEdge(upper.bottom),
        lowerEdge(lower.top),
        top(upper.bottom - scale.yDpi / 5),
        bottom(lower.top + scale.yDpi / 5),
        left(std::min(upper.left, lower.left) - scale.xDpi / 10),
        right(std::max(upper.right, lower.right) + scale.xDpi / 10),
        innerLeft(std::max(upper.left, lower.left)),
        innerRight(std::min(upper.right, lower.right)) {}

  // The box must reach the gap and may pass either rule by a fifth of an inch at most. At 300 dpi,
  // with a gap from 500 to 800, rows 450 to 600 pass and 430 to 600 fail.
  bool HoldsRowsOf(const Rect& box) const {
    return box.bottom >= upperEdge && box.top <= lowerEdge && box.top >= top && box.bottom <= bottom;
  }
  bool HoldsLeftOf(const Rect& box) const { return box.left >= left && box.left <= innerRight; }
  bool HoldsRightOf(const Rect& box) const { return box.right >= innerLeft && box.right <= right; }
  bool HoldsColumnsOf(const Rect& box) const { return HoldsLeftOf(box) && HoldsRightOf(box); }
  bool IsCrossedBy(const Rect& box) const {
    return (box.left < left && HoldsRightOf(box)) || (box.right > right && HoldsLeftOf(box));
  }

  int upperEdge;
  int lowerEdge;
  int top;
  int bottom;
  int left;
  int right;
  int innerLeft;  // The columns that both rules cover.
  int innerRight;
};

// What was seen in a window up to the first zone that blocks it.
struct WindowContents {
  bool blocked = false;
  int textCount = 0;
  int64_t textArea = 0;
  int largestTextLeft = 0;
  int smallestTextRight = INT16_MAX;
  int verticalRuleCount = 0;
};

void SurveyText(const FrameRecord& text, const Window& window, const ZoningScale& scale, WindowContents& contents) {
  const Rect& box = text.box;
  if (!window.HoldsRowsOf(box)) return;
  // Tested before the height, so a zone this wide blocks the window however low it is.
  if (box.left <= window.innerLeft + scale.xDpi / 3 && box.right >= window.innerRight - scale.xDpi / 3) {
    contents.blocked = true;  // A paragraph as wide as the rules.
    return;
  }
  if (Zone_SpanY(box) < scale.yDpi / 20) return;
  contents.blocked = window.IsCrossedBy(box);
  if (!window.HoldsColumnsOf(box)) return;
  ++contents.textCount;
  contents.textArea += Poly_Area(Zone_Shape(text.zone));
  contents.largestTextLeft = std::max<int>(contents.largestTextLeft, box.left);
  contents.smallestTextRight = std::min<int>(contents.smallestTextRight, box.right);
}

// Text is counted only up to the first text zone that blocks, so the text figures of a blocked
// window may be incomplete.
WindowContents Survey(const Window& window, const FramePage& page) {
  WindowContents contents;
  for (const FrameRecord& text : page.texts) {
    if (!contents.blocked) SurveyText(text, window, page, contents);
  }
  const auto blocks = [&](const FrameRecord& zone) {
    return window.HoldsRowsOf(zone.box) && window.IsCrossedBy(zone.box);
  };
  contents.blocked =
      contents.blocked || std::ranges::any_of(page.verticalRules, blocks) || std::ranges::any_of(page.graphics, blocks);
  for (const FrameRecord& rule : page.verticalRules) {
    if (window.HoldsColumnsOf(rule.box) && rule.box.bottom >= window.top && rule.box.top <= window.bottom) {
      ++contents.verticalRuleCount;
    }
  }
  return contents;
}

int64_t EnclosedArea(const Rect& upper, const Rect& lower) {
  return int64_t{lower.bottom - upper.bottom} * Zone_SpanX(upper);
}

// The left edges may differ by less than an eighth of the distance between the tops: with tops 400
// apart, 49 passes and 50 fails. The strict comparison also keeps two rules with the same top from
// pairing.
bool AreAlike(const Rect& upper, const Rect& lower, const ZoningScale& scale) {
  return std::abs(Zone_SpanX(lower) - Zone_SpanX(upper)) <= scale.xDpi / 5 &&
         std::abs(lower.left - upper.left) * 8 < std::abs(lower.top - upper.top) &&
         EnclosedArea(upper, lower) <= int64_t{scale.textWidth} * scale.textHeight * 2 / 3 &&
         lower.top <= upper.bottom + scale.textWidth * 3 / 4;
}

// The window's own slack is added to the margin here, so a rule must stick out by more than a
// fifth of an inch. The pair is recognised by address, so both must be elements of page.rules, not
// copies.
bool WiderRuleLiesBetween(const FrameRecord& upper, const FrameRecord& lower, const Window& window,
                          const FramePage& page) {
  return std::ranges::any_of(page.rules, [&](const FrameRecord& rule) {
    if (rule.deleted || &rule == &upper || &rule == &lower) return false;
    const Rect& box = rule.box;
    const bool sticksOut = (box.left < window.left - page.xDpi / 10 && box.right > window.innerLeft) ||
                           (box.right > window.right + page.xDpi / 10 && box.left < window.innerRight);
    return sticksOut && box.top < lower.box.top && box.bottom > upper.box.bottom;
  });
}

// kTryNextRule skips one lower rule; kGiveUp leaves all the rules after it untested for this upper
// one.
enum class Pairing { kTryNextRule, kGiveUp, kFrame, kTable };

Pairing JudgePair(const FrameRecord& upper, const FrameRecord& lower, const FramePage& page) {
  // Stands before the deleted test, so the box kept by a deleted rule can end the search too.
  if (!upper.merged && lower.box.top > upper.box.top + 2 * page.yDpi) return Pairing::kGiveUp;
  if (lower.deleted || !AreAlike(upper.box, lower.box, page)) return Pairing::kTryNextRule;

  const Window window(upper.box, lower.box, page);
  const WindowContents contents = Survey(window, page);
  const int gap = lower.box.top - upper.box.bottom;
  // Zones side by side pull the two values past each other: columns 100 to 400 and 500 to 800 give
  // a smallest right of 400 and a largest left of 500.
  const bool hasColumns = contents.smallestTextRight <= contents.largestTextLeft + page.xDpi / 5;
  if (!hasColumns && (!upper.merged || gap >= 3 * page.yDpi / 2)) return Pairing::kGiveUp;

  // With a text width of 2000, an unmerged rule 900 wide needs two text zones and one 1000 wide
  // needs three.
  const int textsNeeded = upper.merged ? 1 : Zone_SpanX(upper.box) * 2 < page.textWidth ? 2 : 3;
  const bool looksLikeBodyText =
      !upper.merged && gap >= page.yDpi && contents.textArea > EnclosedArea(upper.box, lower.box) * 7 / 10;
  // Tested before the blocked flag, so a window with too little text lets the search go on even if
  // it is blocked.
  if (contents.textCount < textsNeeded || looksLikeBodyText) return Pairing::kTryNextRule;
  if (contents.blocked || WiderRuleLiesBetween(upper, lower, window, page)) return Pairing::kGiveUp;
  // Once a table, the zone stays one whatever later windows hold, while a frame can still become a
  // table.
  return contents.verticalRuleCount >= 2 || upper.Kind() == RegionKind::kTable ? Pairing::kTable : Pairing::kFrame;
}

// Each join renews the upper box, so the next rule is judged against the grown zone. The span
// views page.rules itself, so the caller sees the deleted marks set here and skips those rules.
int PairWithLaterRules(FrameRecord& upper, std::span<FrameRecord> later, const FramePage& page) {
  for (FrameRecord& lower : later) {
    const Pairing pairing = JudgePair(upper, lower, page);
    if (pairing == Pairing::kGiveUp) break;
    if (pairing == Pairing::kTryNextRule) continue;
    if (const int status = Absorb(lower, upper); status != kOk) return status;
    const RegionKind kind = pairing == Pairing::kTable ? RegionKind::kTable : RegionKind::kFrame;
    Rgn_Define(upper.zone, {PropRecord::Int(RegionAttr::kList, kTextZones), PropRecord::Int(RegionAttr::kKind, kind)});
    upper.merged = true;
  }
  return kOk;
}

// --- Tables ---

// The vertical rules met on one side of a table's cells.
struct RulesSeen {
  int first = 0;
  bool several = false;

  void Note(int zone) {
    if (first == 0) first = zone;
    several = several || zone != first;
  }
};

// Text may overhang a side slightly unless it lies mostly outside. At 300 dpi with the table's
// left at 200, text from 180 to 400 is in, but 180 to 230 and 170 to 400 are out.
bool LiesInTable(const Rect& text, const Rect& table, int xDpi) {
  const bool outLeft =
      text.left < table.left && (text.left < table.left - xDpi / 12 || text.right < table.left + xDpi / 8);
  const bool outRight =
      text.right > table.right && (text.right > table.right + xDpi / 12 || text.left > table.right - xDpi / 8);
  return text.top >= table.top && text.bottom <= table.bottom && !outLeft && !outRight;
}

bool SharesColumns(const Rect& box, const Rect& frame, int xDpi) {
  return box.left >= frame.left - xDpi / 12 && box.left <= frame.right && box.right >= frame.left &&
         box.right <= frame.right + xDpi / 12;
}

void BoundCellRows(FrameRecord& text, const Rect& table, const FramePage& page) {
  const int textCentreSum = text.box.top + text.box.bottom;
  for (const FrameRecord& record : page.rules) {
    // The rules joined into the table are its row lines, so deleted records count here, and with
    // their boxes from before the join.
    const Rect& rule = record.firstBox;
    if (rule.top < table.top || rule.bottom > table.bottom || !SharesColumns(rule, table, page.xDpi)) continue;
    if (rule.left >= text.box.right || rule.right <= text.box.left) continue;
    const int centreSum = rule.top + rule.bottom;
    const auto centre = static_cast<int16_t>(centreSum / 2);
    // Testing against the bound found so far leaves the nearest rule in place, and the minimum
    // keeps the text uncut. Text rows 100 to 140 between rules at 80 to 84 and 180 to 184 get a
    // cell from 82 to 182.
    if (centreSum <= textCentreSum && rule.bottom >= text.cell.top) text.cell.top = std::min(text.box.top, centre);
    if (centreSum >= textCentreSum && rule.top <= text.cell.bottom)
      text.cell.bottom = std::max(text.box.bottom, centre);
  }
}

void BoundCellColumns(FrameRecord& text, const Rect& table, const FramePage& page, RulesSeen& left, RulesSeen& right) {
  // Needs the rows set by BoundCellRows. A vertical rule counts only if it reaches into the middle
  // half of the cell: for rows 100 to 300, between 150 and 250.
  const int upperQuarter = (text.cell.bottom + 3 * text.cell.top) >> 2;
  const int lowerQuarter = (text.cell.top + 3 * text.cell.bottom) >> 2;
  const int textCentreSum = text.box.left + text.box.right;
  for (const FrameRecord& record : page.verticalRules) {
    const Rect& rule = record.box;
    if (rule.bottom <= table.top || rule.top >= table.bottom) continue;
    if (rule.left < table.left - page.xDpi / 12 || rule.right > table.right + page.xDpi / 12) continue;
    if (rule.top >= lowerQuarter || rule.bottom <= upperQuarter) continue;
    const int centreSum = rule.left + rule.right;
    const auto centre = static_cast<int16_t>(centreSum / 2);
    if (centreSum <= textCentreSum) {
      left.Note(record.zone);
      if (centre >= text.cell.left) text.cell.left = std::min(text.box.left, centre);
    }
    if (centreSum >= textCentreSum) {
      right.Note(record.zone);
      if (centre <= text.cell.right) text.cell.right = std::max(text.box.right, centre);
    }
  }
}

// True when the cells have several different vertical rules on their left, and several on their right.
bool MakeCells(const FrameRecord& table, FramePage& page) {
  // Gathered over all the cells. Two rules at the table's outer edges fail, as each side sees just
  // one; two rules with text before, between and after them pass, as each side sees both.
  RulesSeen left;
  RulesSeen right;
  for (FrameRecord& text : page.texts) {
    if (text.deleted || !LiesInTable(text.box, table.box, page.xDpi)) continue;
    Rgn_Define(text.zone, {PropRecord::Int(RegionAttr::kKind, RegionKind::kTableCell),
                           PropRecord::Int(RegionAttr::kParentTable, table.zone)});
    text.cell = Rect_Union(text.box, table.box);
    BoundCellRows(text, table.box, page);
    BoundCellColumns(text, table.box, page, left, right);
  }
  return left.several && right.several;
}

void DeleteCell(FrameRecord& cell, int owner) {
  Zone_SetRemap(cell.zone, Zone_GetRemap(owner));
  Zone_DeleteLabelledZone(cell.zone);
  cell.deleted = true;
}

int FinishCell(FrameRecord& cell, const FrameRecord& table, FramePage& page) {
  // Must come first: DeleteCell hands the remap held by this cell to the zones that share its
  // bounds, and that has to be the table's.
  Zone_SetRemap(cell.zone, Zone_GetRemap(table.zone));
  for (FrameRecord& other : page.texts) {
    const bool sameCell = &other != &cell && !other.deleted && other.cell == cell.cell;
    if (sameCell && other.Kind() == RegionKind::kTableCell) DeleteCell(other, cell.zone);
  }
  const Rect& bounds = cell.cell;
  cell.box = {bounds.left == 0 ? table.box.left : bounds.left, bounds.top == 0 ? table.box.top : bounds.top,
              bounds.right == INT16_MAX ? table.box.right : bounds.right,
              bounds.bottom == INT16_MAX ? table.box.bottom : bounds.bottom};
  return Zone_SetOutline(cell.zone, BoxOutline(cell.box).AsPolygon()) < 0 ? kZoneNotRedefined : kOk;
}

int BuildTable(const FrameRecord& table, FramePage& page) {
  const bool confirmed = MakeCells(table, page);
  // The joined zone stays as ordinary text, and the frame pass, which looks for kFrame, leaves it
  // alone.
  if (!confirmed) Rgn_SetAttr(table.zone, RegionAttr::kKind, RegionKind::kOrdinary);
  for (FrameRecord& text : page.texts) {
    if (text.deleted || text.Kind() != RegionKind::kTableCell) continue;
    if (Zone_RegionOrNone(text.zone).parentTable != table.zone) continue;
    if (!confirmed) {
      DeleteCell(text, table.zone);
    } else if (const int status = FinishCell(text, table, page); status != kOk) {
      return status;
    }
  }
  return kOk;
}

// --- Frames ---

int FillFrame(FrameRecord& frame, FramePage& page) {
  for (PoolVector<FrameRecord>* group : {&page.rules, &page.texts, &page.verticalRules}) {
    for (FrameRecord& inner : *group) {
      // Each join renews frame.box, so later zones are tested against the grown frame.
      if (inner.deleted || &inner == &frame || !SharesColumns(inner.box, frame.box, page.xDpi)) continue;
      if (inner.box.top < frame.box.top - page.yDpi / 7 || inner.box.bottom > frame.box.bottom + page.yDpi / 7)
        continue;
      if (const int status = Absorb(inner, frame); status != kOk) return status;
    }
  }
  return kOk;
}

}  // namespace

int Zone_BuildRuleFrames() {
  FramePage page;
  int status = kOk;
  for (auto rule = page.rules.begin(); status == kOk && rule != page.rules.end(); ++rule) {
    if (!rule->deleted) status = PairWithLaterRules(*rule, {rule + 1, page.rules.end()}, page);
  }
  // Runs before the frames are filled, while the vertical rules and text zones have not yet been
  // absorbed into them.
  for (const FrameRecord& rule : page.rules) {
    if (status == kOk && !rule.deleted && rule.Kind() == RegionKind::kTable) status = BuildTable(rule, page);
  }
  for (FrameRecord& rule : page.rules) {
    if (status == kOk && !rule.deleted && rule.Kind() == RegionKind::kFrame) status = FillFrame(rule, page);
  }
  return status;
}

}  // namespace lumorix
