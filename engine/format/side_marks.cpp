/*
 * Flags the lines whose edges or spacing are disturbed by a picture, a zone or an initial. For
 * each zone, the pictures and zones of the page go first through the test for an object that
 * covers a side edge, then through the test for one that lies between lines. A further walk over
 * the lines deals with initials. Flags are set here and not cleared, so the marks of several
 * objects add up.
 */
#include "engine/format/side_marks.h"

#include <cstdlib>

#include "engine/result/accessors.h"
#include "engine/result/units.h"

namespace lumorix {
namespace {

bool IsBetween(int value, int low, int high) { return low < value && value < high; }

bool IsBeside(const DocLine& line, const DocRect& box) { return IsBetween(line.baseline, box.top, box.bottom); }

// Marks the lines beside the obstacle, and the lines above and below them that keep to the same edge.
void MarkLinesBeside(const DocRect& obstacle, DocZone& zone, bool onLeft) {
  constexpr int kSameEdge = 80;
  const DocLineFlag mark = onLeft ? DocLineFlag::kObstacleLeft : DocLineFlag::kObstacleRight;
  const auto edge = onLeft ? &DocLine::left : &DocLine::right;
  const auto keepsClear = [&](const DocLine& line) { return onLeft || line.right < obstacle.left; };
  const auto follows = [&](const DocLine* line, const DocLine* marked) {
    return line && marked && keepsClear(*line) && std::abs(line->*edge - marked->*edge) < kSameEdge;
  };

  zone.state.Set(onLeft ? DocZoneState::kObstacleLeft : DocZoneState::kObstacleRight);
  // The last marked line of the present run, null after an unmarked one. A line is compared with
  // its neighbour, not with the start of the run, so edges at 500, 560 and 630 all follow on
  // although the outer two differ by 130.
  const DocLine* endOfRun = nullptr;
  for (DocLine* line = Res_FirstLine(&zone); line; line = Res_NextLine(line)) {
    const bool marked = (IsBeside(*line, obstacle) && keepsClear(*line)) || follows(line, endOfRun);
    if (marked) line->flags.Set(mark);
    if (marked && !endOfRun) {
      // Extends a new run upwards. The flag is set after top has moved, so it lands on the line
      // just accepted.
      for (DocLine* top = line; follows(Res_PrevLine(top), top); top->flags.Set(mark)) top = Res_PrevLine(top);
    }
    endOfRun = marked ? line : nullptr;
  }
}

void MarkSideOverlap(const DocRect& obstacle, DocZone& zone) {
  const DocRect& text = zone.extents;
  const bool startsWithin = IsBetween(obstacle.top, text.top, text.bottom);
  const bool endsWithin = obstacle.top < text.top && IsBetween(obstacle.bottom, text.top, text.bottom);
  const bool liesBelow = obstacle.top > text.bottom && obstacle.bottom > text.bottom;
  if (!startsWithin && !endsWithin && !liesBelow) return;
  if (IsBetween(text.left, obstacle.left, obstacle.right)) {
    MarkLinesBeside(obstacle, zone, true);
  } else if (IsBetween(text.right, obstacle.left, obstacle.right)) {
    MarkLinesBeside(obstacle, zone, false);
  }
}

// For an object that spans nearly all of the zone's width.
void MarkSplitLines(const DocRect& object, DocZone& zone) {
  constexpr int kWidestMargin = 400;
  const DocRect& text = zone.extents;
  if (object.top <= text.top || object.bottom >= text.bottom) return;
  // The object must come within 400 of both edges: for text from 100 to 2000 it has to start
  // before 500 and end after 1600.
  if (object.right <= text.right - kWidestMargin || object.left >= text.left + kWidestMargin) return;
  DocLine* above = zone.lines.first;
  if (!above || above->IsDeleted()) return;
  for (DocLine* below = Res_NextLine(above); below; above = below, below = Res_NextLine(below)) {
    // An object from 300 to 500 among baselines 280, 350, 450 and 520 parts all three pairs: by
    // its top, by holding both baselines, and by its bottom.
    const bool parted = IsBetween(object.top, above->baseline, below->baseline) ||
                        IsBetween(object.bottom, above->baseline, below->baseline) ||
                        (IsBeside(*above, object) && IsBeside(*below, object));
    if (!parted) continue;
    above->flags.Set(DocLineFlag::kObjectBelow);
    below->flags.Set(DocLineFlag::kObjectAbove);
    above->splitGap = below->splitGap = ToDocValue(object.bottom - object.top);
    zone.state.Set(DocZoneState::kObjectBetweenLines);
  }
}

// Returns the line after the last one that stands beside the initial.
DocLine* MarkLinesBesideInitial(DocLine& opening) {
  constexpr int kSameEdge = 10;
  DocLineRect& initial = *opening.rect;
  initial.lineCount = 1;
  DocLine* second = Res_NextLine(&opening);
  if (!second) return nullptr;
  const bool isInset = second->left > initial.box.right && IsBeside(*second, initial.box);
  DocLine* line = second;
  // The second line is marked even if it is not inset; later ones need the inset and an edge close
  // to that of the second line, so the edge cannot drift.
  do {
    line->flags.Set(DocLineFlag::kObstacleLeft);
    ++initial.lineCount;
    line = Res_NextLine(line);
  } while (isInset && line && std::abs(line->left - second->left) < kSameEdge);
  return line;
}

}  // namespace

void LA_SetSideMarks(PageDoc& page) {
  for (DocZone& zone : page.zones) {
    const auto markAround = [&](const DocRect& object) {
      MarkSideOverlap(object, zone);
      MarkSplitLines(object, zone);
    };
    for (const DocPicture& picture : page.pictures) markAround(picture.box);
    // The zone meets its own extents here too, and the strict comparisons in both tests turn it
    // away.
    for (const DocZone& other : page.zones) markAround(other.extents);
    for (DocLine* line = Res_FirstLine(&zone); line; line = Res_NextLine(line)) {
      if (line->rect) line = MarkLinesBesideInitial(*line);
    }
  }
}

}  // namespace lumorix
