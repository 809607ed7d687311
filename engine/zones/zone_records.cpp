/*
 * Takes the page measures and zone records that the joining passes start from, and sorts the
 * records in place with one heap sort. The two public sift functions supply the order, by area or
 * by left edge, and HeapSort calls them to build the heap and to repair it.
 */
#include "engine/zones/zone_records.h"

#include <utility>

#include "engine/core/page_image.h"
#include "engine/core/pool_containers.h"
#include "engine/page/label_map.h"
#include "engine/zones/zone_label_map.h"

namespace lumorix {
namespace {

// The child that belongs later in the order rises, so the root holds the record that comes last.
template <typename Record, typename Precedes>
void Sift(std::span<Record> heap, int root, int last, Precedes precedes) {
  for (int child = 2 * root; child <= last; root = child, child *= 2) {
    if (child < last && precedes(heap[child - 1], heap[child])) ++child;
    if (!precedes(heap[root - 1], heap[child - 1])) return;
    std::swap(heap[root - 1], heap[child - 1]);
  }
}

// Each round moves the root behind the shrinking heap. Areas 5, 9, 7 already form a heap with the
// smallest on top and end as 9, 7, 5. Records with equal keys may change places.
template <typename Record>
void HeapSort(std::span<Record> records, void (*sift)(std::span<Record>, int, int)) {
  const int count = static_cast<int>(records.size());
  for (int root = count / 2; root >= 1; --root) sift(records, root, count);
  for (int last = count; last > 1; --last) {
    std::swap(records.front(), records[last - 1]);
    sift(records, 1, last - 1);
  }
}

}  // namespace

ZoningScale::ZoningScale() : xDpi(Img_State().xDpi), yDpi(Img_State().yDpi) {
  const LabelMap* map = Zone_GetLabelMap();
  // The text extent then stays 0 by 0.
  if (map == nullptr) return;
  const LabelExtent& text = map->textExtent;
  // With a shift of 2, cells 10 to 59 give 50 * 4 - 1 = 199.
  textWidth = ((text.maxX - text.minX + 1) << map->xShift) - 1;
  textHeight = ((text.maxY - text.minY + 1) << map->yShift) - 1;
}

PoolVector<ZoneRecord> Zone_MakeRecords(std::initializer_list<int> lists) {
  PoolVector<ZoneRecord> records;
  for (const int list : lists) {
    for (const int zone : Zone_CollectOutlined(list))
      records.push_back({zone, list, Zone_SpanArea(Zone_Shape(zone).box)});
  }
  return records;
}

void Zone_SortRecordsByArea(std::span<ZoneRecord> records) { HeapSort(records, Zone_SiftRecordsByArea); }

void Zone_SortRecordsByLeft(std::span<LineRecord> records) { HeapSort(records, Zone_SiftRecordsByLeft); }

void Zone_SiftRecordsByArea(std::span<ZoneRecord> records, int root, int last) {
  Sift(records, root, last, [](const ZoneRecord& a, const ZoneRecord& b) { return a.area > b.area; });
}

void Zone_SiftRecordsByLeft(std::span<LineRecord> records, int root, int last) {
  Sift(records, root, last, [](const LineRecord& a, const LineRecord& b) { return a.left < b.left; });
}

}  // namespace lumorix
