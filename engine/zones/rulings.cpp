/*
 * Keeps the page's horizontal and vertical rulings in two file-wide stores, each a pool array of
 * fixed room whose records are also linked as a list. A store has to be allocated before rulings
 * are added, and allocating again discards what it held. The remaining functions work on the
 * filled records in place: they turn them with the page, mark those that match underlines, or
 * report where they cross a row. Clipping instead replaces both stores with the pieces that lie in
 * text zones.
 */
#include "engine/zones/rulings.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "engine/bitmap/run_list.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
#include "engine/fragments/rule_segments.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

// Has no destructor, so a copy is just another view of the same records and only Free() gives the
// memory back.
struct RulingStore {
  Ruling* records = nullptr;
  int capacity = 0;
  int count = 0;

  std::span<Ruling> Filled() const { return {records, static_cast<size_t>(count)}; }
  Ruling* First() const { return count > 0 ? records : nullptr; }

  void Free() {
    Pool_Free(records);
    *this = {};
  }

  // Room for 0 succeeds and leaves the store empty. After a failure the capacity is 0, so each
  // later Add fails as well.
  int Allocate(int room) {
    Free();
    if (room == 0) return kOk;
    records = Pool_New<Ruling>(room);
    if (records == nullptr) return kInnerFailure;
    capacity = room;
    return kOk;
  }

  // The array does not grow, so the links and pointers into it hold until the store is freed or
  // allocated again.
  int Add(const Rect& ends, int thickness) {
    if (count >= capacity) return kInnerFailure;
    Rgn_SetRulingFromRect(ends, records[count], thickness);
    if (count > 0) records[count - 1].next = &records[count];
    ++count;
    return kOk;
  }
};

struct RulingStores {
  RulingStore horizontal;
  RulingStore vertical;
} stores;

// The columns that two horizontal lines share, if the lines lie close enough to be one.
int OverlapIfClose(const Ruling& ruling, int left, int right, int y, int thickness) {
  const bool close = std::abs(ruling.y1 - y) < ruling.thickness + thickness + Img_State().yDpi / 16;
  return close ? Rgn_IntervalOverlap(ruling.x0, ruling.x1, left, right) : 0;
}

// The stretches along the ruling that lie in a text zone, in order.
PoolVector<PixelRun> SpansInTextZones(const Ruling& ruling, bool vertical) {
  PoolVector<PixelRun> spans;
  for (const int id : Rgn_Collect(kTextZones)) {
    Region& zone = *Rgn_Find(id);
    // A zone that is not a rectangle list stands in as its bounding box, passed as a list of one.
    const RectList rects = Zone_IsRectList(zone) ? zone.shape.AsRectList() : RectList{false, 1, 1, &zone.shape.box};
    const size_t before = spans.size();
    spans.resize(before + rects.count);
    int found = 0;
    Rect_CollectSpansInWindow(rects, std::span(spans).subspan(before), found, ruling.y0, ruling.y1, ruling.x0,
                              ruling.x1, vertical);
    spans.resize(before + found);
  }
  // Zones may overlap or come in any order, so the merge keeps a stretch from being returned
  // twice.
  spans.resize(Rect_SortMergeSpans(spans));
  return spans;
}

void ClipStore(const RulingStore& store, bool vertical) {
  PoolVector<Rect> pieces;
  for (const Ruling& ruling : store.Filled()) {
    for (const PixelRun span : SpansInTextZones(ruling, vertical)) {
      pieces.push_back(vertical ? Rect::FromEdges(ruling.x0, span.start, ruling.x1, span.end)
                                : Rect::FromEdges(span.start, ruling.y0, span.end, ruling.y1));
    }
  }
  // All pieces are gathered by now, because the allocation frees the records that store refers to.
  // If it fails, the old rulings are gone too.
  const int count = static_cast<int>(pieces.size());
  if ((vertical ? Rgn_AllocVRulings(count) : Rgn_AllocHRulings(count)) != kOk) return;
  for (const Rect& piece : pieces) {
    if (vertical) {
      Rgn_AddVRulingRect(piece);
    } else {
      Rgn_AddHRulingRect(piece);
    }
  }
}

}  // namespace

// Drops the pointers without freeing the records, unlike Rgn_FreeRulings.
void Rgn_ForgetRulings() { stores = {}; }

int Rgn_ResetRulingStores() {
  Rgn_ForgetRulings();
  return kOk;
}

void Rgn_FreeRulings() {
  Rgn_FreeHRulings();
  Rgn_FreeVRulings();
}

void Rgn_FreeHRulings() { stores.horizontal.Free(); }

void Rgn_FreeVRulings() { stores.vertical.Free(); }

int Rgn_AllocHRulings(int capacity) { return stores.horizontal.Allocate(capacity); }

int Rgn_AllocVRulings(int capacity) { return stores.vertical.Allocate(capacity); }

int Rgn_AllocRulingStores(int verticalCapacity, int horizontalCapacity) {
  const int horizontalStatus = Rgn_AllocHRulings(horizontalCapacity);
  // Both stores are tried even if the first fails, and the statuses are added, so compare the sum
  // with kOk and not with a particular error.
  return horizontalStatus + Rgn_AllocVRulings(verticalCapacity);
}

int Rgn_HRulingCapacity() { return stores.horizontal.capacity; }

int Rgn_VRulingCapacity() { return stores.vertical.capacity; }

int Rgn_AddHRuling(int x0, int x1, int y, int thickness) {
  return stores.horizontal.Add(Rect::FromEdges(x0, y, x1, y), thickness);
}

int Rgn_AddVRuling(int y0, int y1, int x, int thickness) {
  return stores.vertical.Add(Rect::FromEdges(x, y0, x, y1), thickness);
}

int Rgn_AddHRulingRect(const Rect& rect) { return stores.horizontal.Add(rect, rect.Height()); }

int Rgn_AddVRulingRect(const Rect& rect) { return stores.vertical.Add(rect, rect.Width()); }

void Rgn_SetRulingFromRect(const Rect& rect, Ruling& ruling, int thickness) {
  // Keeps the link but clears the flags, so matches marked before clipping are lost.
  ruling = {ruling.next, rect.left, rect.top, rect.right, rect.bottom, static_cast<int16_t>(thickness), 0, {}};
}

Ruling* Rgn_GetHRulings() { return stores.horizontal.First(); }

Ruling* Rgn_GetVRulings() { return stores.vertical.First(); }

void Rgn_RotateRulings180() {
  const auto mirror = [](int16_t& start, int16_t& end, int last) {
    // Swapping first keeps start before end: with last at 1000, 100 to 300 becomes 700 to 900.
    std::swap(start, end);
    start = static_cast<int16_t>(last - start);
    end = static_cast<int16_t>(last - end);
  };
  const Rect page = Zone_PageRect();
  // The stores are copied here, but their spans reach the original records.
  for (const RulingStore& store : {stores.horizontal, stores.vertical}) {
    for (Ruling& ruling : store.Filled()) {
      mirror(ruling.x0, ruling.x1, page.right);
      mirror(ruling.y0, ruling.y1, page.bottom);
    }
  }
}

void Rgn_MarkMatchedHRulings() {
  const std::span<Ruling> rulings = stores.horizontal.Filled();
  for (const RuleSegment* segment = Rule_HorizontalList(); segment != nullptr; segment = segment->next) {
    if (!segment->flags.Has(RuleSegmentFlag::kUsedAsUnderline)) continue;
    // Only the first ruling that is close and shares columns is marked for each segment; merely
    // touching ends give 0 and do not match.
    const auto match = std::ranges::find_if(rulings, [&](const Ruling& ruling) {
      return OverlapIfClose(ruling, segment->x1, segment->x2, segment->y2, segment->thickness) > 0;
    });
    if (match != rulings.end()) match->flags.Set(RulingFlag::kMatched);
  }
}

void Rgn_VRulingCrossings(PoolVector<int>& columns, int top, int bottom) {
  columns.clear();
  const int middle = (top + bottom) / 2;
  for (const Ruling& ruling : stores.vertical.Filled()) {
    // The middle row must lie strictly inside the ruling. The column is its centre, rounded up: 10
    // and 13 give 12.
    if (ruling.y0 < middle && middle < ruling.y1) columns.push_back((ruling.x0 + ruling.x1 + 1) / 2);
  }
  std::ranges::sort(columns);
}

void Rgn_ClipRulingsToTextZones() {
  ClipStore(stores.horizontal, /*vertical=*/false);
  ClipStore(stores.vertical, /*vertical=*/true);
}

int Rgn_IntervalOverlap(int firstStart, int firstEnd, int secondStart, int secondEnd) {
  // 10 to 50 and 40 to 90 share 10; intervals that are apart would give a negative length, which
  // becomes 0.
  return std::max(0, std::min(firstEnd, secondEnd) - std::max(firstStart, secondStart));
}

int Rgn_HRulingsOverlap(const Ruling& first, const Ruling& second) {
  return OverlapIfClose(first, second.x0, second.x1, second.y1, second.thickness);
}

int& Rgn_StepCycle4(int& counter) {
  // Changes the caller's counter in place, with 3 going back to 0.
  counter = (counter + 1) % 4;
  return counter;
}

}  // namespace lumorix
