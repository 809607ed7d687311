// What the joining passes know of the page and of each zone when a pass begins. Shapes are always read from the
// region table, so they follow the joins; the sizes kept here do not.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "engine/core/pool_containers.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {

struct ZoningScale {
  ZoningScale();  // Of the page and its label map.

  int xDpi = 0;
  int yDpi = 0;
  int textWidth = 0;  // The extent of all text, in page pixels; negative when there is none.
  int textHeight = 0;
};

struct ZoneRecord {
  int zone = 0;
  int list = 0;
  int64_t area = 0;  // Of the box; 0 once the zone is gone.

  bool IsGone() const { return area == 0; }
  const Polygon& Shape() const { return Zone_Shape(zone); }
  const Rect& Bounds() const { return Shape().box; }
};

// The polygon zones of the lists, list after list.
PoolVector<ZoneRecord> Zone_MakeRecords(std::initializer_list<int> lists);

// A text zone as a candidate piece of a single line.
struct LineRecord {
  int zone = 0;
  int left = 0;
  int top = 0;
  int height = 0;
  int meanWidth = 0;
  int upperRule = 0;  // The nearest horizontal rule that spans it, or 0.
  int lowerRule = 0;
  bool absorbed = false;

  int Bottom() const { return top + height; }
};

// Heap sorts: the largest area first, and the leftmost first.
void Zone_SortRecordsByArea(std::span<ZoneRecord> records);
void Zone_SortRecordsByLeft(std::span<LineRecord> records);
// Lets the record at `root` sink within the heap root .. last, whose positions count from 1.
void Zone_SiftRecordsByArea(std::span<ZoneRecord> records, int root, int last);
void Zone_SiftRecordsByLeft(std::span<LineRecord> records, int root, int last);

}  // namespace lumorix
