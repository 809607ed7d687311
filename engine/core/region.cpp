#include "engine/core/region.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "engine/core/lifecycle_internal.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
#include "engine/core/region_attributes.h"
#include "engine/core/region_internal.h"
#include "engine/zones/region_runs.h"

namespace lumorix {
namespace {

constexpr int kNoRegion = -1;
constexpr Polygon kEmptyShape{0, Rect::FromEdges(kMaxImageSide, kMaxImageSide, -1, -1), nullptr};

// Ids by (key, id). Kept in step with each change, so that a definition costs a search and a short move, not a sort.
struct SortedOrder {
  std::array<uint16_t, kLastRegionId> ids = {};
  int count = 0;
};

// What places a region in the counts and orders, as it was before a change.
struct Filing {
  int list = 0;
  int layer = 0;
  int readingOrder = 0;
};

// The largest point count among the regions, and how many have it; a count is searched for again only when the last
// region that has it goes.
struct LargestShape {
  int pointCount = 0;
  int holders = 0;
};

struct RegionTable {
  RecordPool<Region> pool;
  Region defaults;
  std::array<Region*, kLastRegionId + 1> slots = {};  // Slot 0 stands for `defaults`.
  // A bit for each slot that holds a region, so that walks over the table skip the empty ones a word at a time.
  std::array<uint64_t, (kLastRegionId + 64) / 64> occupied = {};
  int highestId = 0;
  std::array<int, kSpareList - kAllRegions + 1> counts = {};
  RegionCursors cursors = {};  // The slot, or the position in an order, that was last returned.
  SortedOrder readingOrder;
  SortedOrder paintingOrder;
  LargestShape largestShape;
  bool hostView = false;
  uint64_t changes = 0;
  uint64_t shapeChanges = 0;
  int chainedRegions = 0;  // Of the slots, not the default region.
};
RegionTable table;

bool IsList(int id) { return id >= kAllRegions && id <= kSpareList; }

bool IsChained(const Region& region) { return region.chain >= 1; }

// Keeps the count of chained regions, which the default region stays out of.
void SetChain(Region& region, int chain) {
  if (&region != &table.defaults) table.chainedRegions += int{chain >= 1} - int{IsChained(region)};
  region.chain = chain;
}

void PutInSlot(int id, Region* region) {
  table.slots[id] = region;
  const uint64_t bit = uint64_t{1} << (id % 64);
  if (region != nullptr) {
    table.occupied[id / 64] |= bit;
  } else {
    table.occupied[id / 64] &= ~bit;
  }
}

// The first slot from `id` up to `last` that holds a region; kNoRegion when there is none.
int NextOccupied(int id, int last) {
  while (id <= last) {
    const uint64_t rest = table.occupied[id / 64] >> (id % 64);
    if (rest != 0) {
      const int found = id + std::countr_zero(rest);
      return found <= last ? found : kNoRegion;
    }
    id = (id / 64 + 1) * 64;
  }
  return kNoRegion;
}

// The last slot from `id` down to 1 that holds a region; 0 when there is none.
int PreviousOccupied(int id) {
  while (id >= 1) {
    const uint64_t below = table.occupied[id / 64] << (63 - id % 64);
    if (below != 0) return id - std::countl_zero(below);
    id = id / 64 * 64 - 1;
  }
  return 0;
}

bool IsOrder(int id) { return id == kReadingOrder || id == kPaintingOrder; }

int LastVisibleId() { return table.hostView ? kLastZoneId : kLastRegionId; }

bool IsHidden(const Region& region) { return table.hostView && region.list == kAuxiliaryRegions; }

int FirstFreeSlot() {
  const int last = LastVisibleId();
  for (int word = 0; word * 64 <= last; ++word) {
    // Slot 0 stands for the default region, which is never free.
    const uint64_t free = ~table.occupied[word] & (word == 0 ? ~uint64_t{1} : ~uint64_t{0});
    if (free != 0) {
      const int found = word * 64 + std::countr_zero(free);
      return found <= last ? found : kNoRegion;
    }
  }
  return kNoRegion;
}

int NextInList(int list, int& cursor) {
  const int last = std::min(table.highestId, LastVisibleId());
  for (int id = NextOccupied(cursor + 1, last); id != kNoRegion; id = NextOccupied(id + 1, last)) {
    const Region& region = *table.slots[id];
    if (IsHidden(region)) continue;
    if (list == kAllRegions || region.list == list) return cursor = id;
  }
  return kNoRegion;
}

int NextInOrder(const SortedOrder& order, int& cursor) {
  if (cursor >= std::min(order.count, LastVisibleId())) return kNoRegion;
  const Region* region = table.slots[order.ids[cursor]];
  if (region == nullptr || IsHidden(*region)) return kNoRegion;
  ++cursor;
  return region->id;
}

int Step(int listOrOrder, int& cursor) {
  if (IsList(listOrOrder)) return NextInList(listOrOrder, cursor);
  return NextInOrder(listOrOrder == kReadingOrder ? table.readingOrder : table.paintingOrder, cursor);
}

// A list's id steps to its next region.
Region* Resolve(int id) { return Rgn_Find(Rgn_Next(id)); }

void Sort(SortedOrder& order, int Region::*key) {
  std::sort(order.ids.begin(), order.ids.begin() + order.count,
            [key](int a, int b) { return std::pair(table.slots[a]->*key, a) < std::pair(table.slots[b]->*key, b); });
}

// Where the region `id` with the key `value` stands in the order, or would stand. The region's own entry, if the
// order has it, is placed by `value`, so that a region whose key has just changed, or whose slot has just been
// emptied, is still found where it was filed.
uint16_t* PlaceOf(SortedOrder& order, int Region::*key, int id, int value) {
  return std::lower_bound(order.ids.begin(), order.ids.begin() + order.count, std::pair(value, id),
                          [key, id, value](int entry, const std::pair<int, int>& wanted) {
                            const int entryValue = entry == id ? value : table.slots[entry]->*key;
                            return std::pair(entryValue, entry) < wanted;
                          });
}

void Insert(SortedOrder& order, int Region::*key, const Region& region) {
  uint16_t* place = PlaceOf(order, key, region.id, region.*key);
  std::copy_backward(place, order.ids.begin() + order.count, order.ids.begin() + order.count + 1);
  *place = static_cast<uint16_t>(region.id);
  ++order.count;
}

void Remove(SortedOrder& order, int Region::*key, int id, int filedValue) {
  uint16_t* place = PlaceOf(order, key, id, filedValue);
  if (place == order.ids.begin() + order.count || *place != id) return;
  std::copy(place + 1, order.ids.begin() + order.count, place);
  --order.count;
}

void CountPoints(int pointCount) {
  LargestShape& largest = table.largestShape;
  if (pointCount <= 0 || pointCount < largest.pointCount) return;
  if (pointCount > largest.pointCount) largest = {pointCount, 0};
  ++largest.holders;
}

void CountChained() {
  table.chainedRegions = 0;
  for (int id = NextOccupied(1, table.highestId); id != kNoRegion; id = NextOccupied(id + 1, table.highestId)) {
    if (IsChained(*table.slots[id])) ++table.chainedRegions;
  }
}

void FindLargestShape() {
  table.largestShape = {};
  for (int id = NextOccupied(1, table.highestId); id != kNoRegion; id = NextOccupied(id + 1, table.highestId)) {
    CountPoints(table.slots[id]->shape.vertexCount);
  }
}

// Call after the shape with `pointCount` points has changed or gone, and its successor, if any, has been counted.
void UncountPoints(int pointCount) {
  LargestShape& largest = table.largestShape;
  if (pointCount <= 0 || pointCount != largest.pointCount) return;
  if (--largest.holders == 0) FindLargestShape();
}

void PublishLargestPointCount() { Prop_SetStatus(StatusField::kLargestPointCount, table.largestShape.pointCount); }

// kAllRegions counts every region, whatever its list; a list that is not one of ours is not counted.
void Tally(int list, int change) {
  if (IsList(list) && list != kAllRegions) table.counts[list - kAllRegions] += change;
}

// Files a region that has joined the table, or whose list, layer or reading order has changed from `before`.
void Refile(const Region& region, const Filing* before) {
  if (before == nullptr) {
    ++table.counts.front();
    Tally(region.list, 1);
    Insert(table.paintingOrder, &Region::layer, region);
    if (region.list == kTextZones) Insert(table.readingOrder, &Region::readingOrder, region);
    return;
  }
  Tally(before->list, -1);
  Tally(region.list, 1);
  if (region.layer != before->layer) {
    Remove(table.paintingOrder, &Region::layer, region.id, before->layer);
    Insert(table.paintingOrder, &Region::layer, region);
  }
  const bool wasRead = before->list == kTextZones;
  const bool isRead = region.list == kTextZones;
  if (wasRead && isRead && region.readingOrder == before->readingOrder) return;
  if (wasRead) Remove(table.readingOrder, &Region::readingOrder, region.id, before->readingOrder);
  if (isRead) Insert(table.readingOrder, &Region::readingOrder, region);
}

// Takes out of the counts and orders a region whose slot has been emptied.
void Unfile(int id, const Filing& filed) {
  --table.counts.front();
  Tally(filed.list, -1);
  Remove(table.paintingOrder, &Region::layer, id, filed.layer);
  if (filed.list == kTextZones) Remove(table.readingOrder, &Region::readingOrder, id, filed.readingOrder);
  if (id == table.highestId) table.highestId = PreviousOccupied(id);
}

Filing FilingOf(const Region& region) { return {region.list, region.layer, region.readingOrder}; }

// Counts and sorts the whole table again, as when it is made or a whole list has gone at once.
void Rebuild() {
  table.counts = {};
  table.cursors = {};
  table.readingOrder.count = table.paintingOrder.count = 0;
  const int last = std::exchange(table.highestId, 0);
  for (int id = NextOccupied(1, last); id != kNoRegion; id = NextOccupied(id + 1, last)) {
    const Region* region = table.slots[id];
    table.highestId = id;
    Tally(region->list, 1);
    table.paintingOrder.ids[table.paintingOrder.count++] = static_cast<uint16_t>(id);
    if (region->list == kTextZones) table.readingOrder.ids[table.readingOrder.count++] = static_cast<uint16_t>(id);
  }
  table.counts.front() = table.paintingOrder.count;
  Sort(table.readingOrder, &Region::readingOrder);
  Sort(table.paintingOrder, &Region::layer);
  FindLargestShape();
  CountChained();
  PublishLargestPointCount();
}

Region* CreateRegion(int id) {
  Region* region = table.pool.New();
  if (region == nullptr) return nullptr;
  for (const PropDesc& row : Rgn_AttributeTable().rows) {
    // What the default region points to has one owner.
    if (row.type == PropType::kInteger || row.type == PropType::kString) {
      Prop_Copy(row.id, Rgn_AttributeTable(), &table.defaults, region);
    }
  }
  region->id = region->layer = region->readingOrder = id;
  region->shape = kEmptyShape;
  PutInSlot(id, region);
  if (IsChained(*region)) ++table.chainedRegions;
  table.highestId = std::max(table.highestId, id);
  return region;
}

void ClearShape(Region& region) {
  Pool_Free(region.shape.vertices);
  region.shape = kEmptyShape;
}

int AdoptShape(Region& region, Polygon shape) {
  if (shape.vertices != region.shape.vertices) {
    Vertex* copy = Pool_New<Vertex>(shape.vertexCount);
    if (copy != nullptr) std::ranges::copy(shape.Vertices(), copy);
    ClearShape(region);
    if (copy == nullptr) return kErrOutOfMemory;
    shape.vertices = copy;
  }
  region.shape = shape;
  Poly_UpdateBounds(&region.shape);
  return kOk;
}

bool HasWellFormedShape(const Region& region) {
  if (region.shapeType != ShapeType::kRectangleList) return true;
  return region.shape.vertexCount % 2 == 0 && Rect_IsWellFormed(region.shape.AsRectList());
}

void ReleaseStageAttributes(Region& region) {
  Prop_FreeByType(Rgn_AttributeTable(), PropType::kStagePointer, &region);
  Prop_FreeByType(Rgn_AttributeTable(), PropType::kCoderPointer, &region);
  region.flags.Clear({RegionFlag::kWordHandedOut, RegionFlag::kLinesTakenUp});
}

// Redoes whatever depends on the parts of a region that a definition has touched. `before` is null for a new region.
void FollowChanges(Region& region, std::span<const PropRecord> records, const Filing* before, bool newShape) {
  const auto sets = [records](auto... attributes) {
    return std::ranges::any_of(records, [=](const PropRecord& record) { return (record.Names(attributes) || ...); });
  };
  using enum RegionAttr;
  const bool isNew = before == nullptr;
  if (isNew || newShape || sets(kList, kShapeType)) ++table.changes;
  if (isNew || newShape || sets(kShapeType)) ++table.shapeChanges;
  if (isNew || sets(kList)) ReleaseStageAttributes(region);
  if (isNew || sets(kList, kLayer, kReadingOrder, kParentTable)) {
    table.cursors = {};
    // The default region stands in no list or order.
    if (region.id != kDefaultRegion) Refile(region, before);
    PublishLargestPointCount();
  }
  if (newShape || sets(kFilter)) PublishLargestPointCount();
  if (newShape && region.kind != RegionKind::kTableCell) Rgn_DisableRunLists();
}

// Leaves the counts and orders stale.
void FreeRegion(Region& region) {
  Rgn_DisableRunLists();
  for (const PropType type : {PropType::kPointer, PropType::kStagePointer, PropType::kCoderPointer}) {
    Prop_FreeByType(Rgn_AttributeTable(), type, &region);
  }
  Prop_FreeStrings(Rgn_AttributeTable(), &region);
  ClearShape(region);
  if (region.id == kDefaultRegion) return;
  if (IsChained(region)) --table.chainedRegions;
  PutInSlot(region.id, nullptr);
  table.pool.Free(&region);
}

void DeleteChain(Region& parent) {
  while (parent.chain >= 1) {
    Region* child = Rgn_Find(parent.chain);
    SetChain(parent, 0);
    if (child == nullptr || child == &parent) return;
    const int next = child->chain;
    SetChain(*child, 0);
    SetChain(parent, next);
    Rgn_Delete(child->id);
  }
}

bool LiesWithin(const Rect& box, const Rect& frame) {
  return box.left >= frame.left && box.top >= frame.top && box.right <= frame.right && box.bottom <= frame.bottom;
}

// The rectangles' parts on the image, moved to the front of the points; returns how many points they take.
int CutRectanglesTo(Polygon& shape, const Rect& image) {
  int kept = 0;
  for (const Rect rect : shape.AsRectList()) {
    const Rect inside = Rect_Intersection(rect, image);
    if (!inside.IsWellFormed()) continue;
    shape.vertices[kept++] = {inside.left, inside.top};
    shape.vertices[kept++] = {inside.right, inside.bottom};
  }
  return kept;
}

// An outline pressed onto the frame one pixel around the image covers on the image what it covered before: what lay
// beyond the image folds onto the frame, outside every pixel of it.
int PressOutlineOnto(Polygon& shape, const Rect& image) {
  if (!Rect_Intersects(shape.box, image)) return 0;
  const Rect frame = image.Grown(1, 1);
  for (Vertex& vertex : shape.Vertices()) {
    vertex = Vertex::At(std::clamp<int>(vertex.x, frame.left, frame.right),
                        std::clamp<int>(vertex.y, frame.top, frame.bottom));
  }
  return shape.vertexCount;
}

bool Holds(const Rect& box, int top, int bottom, int left, int right) {
  return box.top <= top && box.bottom >= bottom && box.left <= left && box.right >= right;
}

}  // namespace

HostViewScope::HostViewScope() : wasOn_(std::exchange(table.hostView, true)) {}

HostViewScope::~HostViewScope() { table.hostView = wasOn_; }

void Rgn_CreateTable() {
  Rgn_ForgetTable();
  table.pool.Create("region", PoolFlag::kHeap, 10, PoolRetention::kFreeEmptyChunks, Pool_QuietExhausted);
  Prop_LoadDefaults(Rgn_AttributeTable(), &table.defaults);
  table.defaults.shape = kEmptyShape;
  table.defaults.shapeType = static_cast<ShapeType>(Prop_GetStartupParam(StartupParam::kRegionShapeType));
  Rebuild();
}

void Rgn_ForgetTable() {
  const uint64_t changes = table.changes;
  const uint64_t shapeChanges = table.shapeChanges;
  table = {};
  table.changes = changes + 1;
  table.shapeChanges = shapeChanges + 1;
}

Region* Rgn_Find(int id) {
  if (id == kDefaultRegion) return &table.defaults;
  return id > 0 && id <= kLastRegionId ? table.slots[id] : nullptr;
}

int Rgn_Next(int id) {
  if (id == kNewRegion) return FirstFreeSlot();
  if (IsList(id) || IsOrder(id)) return Step(id, table.cursors[id - kAllRegions]);
  if (id < 0 || id > LastVisibleId()) return kNoRegion;
  const Region* region = Rgn_Find(id);
  return region != nullptr && IsHidden(*region) ? kNoRegion : id;
}

int Rgn_Lookup(int id) {
  const Region* region = Resolve(id);
  return region != nullptr ? region->id : kErrBadRegion;
}

PoolVector<int> Rgn_Collect(int list) {
  PoolVector<int> ids;
  if (!IsList(list) && !IsOrder(list)) return ids;
  int cursor = 0;
  for (int id = Step(list, cursor); id != kNoRegion; id = Step(list, cursor)) ids.push_back(id);
  return ids;
}

void Rgn_ResetCursor(int list) {
  if (list == kEveryList) table.cursors = {};
  if (IsList(list) || IsOrder(list)) table.cursors[list - kAllRegions] = 0;
}

void Rgn_SaveCursors(RegionCursors& cursors) { cursors = table.cursors; }

void Rgn_RestoreCursors(const RegionCursors& cursors) { table.cursors = cursors; }

int Rgn_CountInList(int list) { return IsList(list) ? table.counts[list - kAllRegions] : kErrBadRegion; }

int Rgn_CountZones(int list) {
  if (list != kAllRegions) return Rgn_CountInList(list);
  return Rgn_CountInList(kSecondaryZones) + Rgn_CountInList(kTextZones) + Rgn_CountInList(kNonTextZones);
}

bool Rgn_GetChangedFlag() { return false; }

uint64_t Rgn_ChangeCount() { return table.changes; }

uint64_t Rgn_ShapeChangeCount() { return table.shapeChanges; }

void Rgn_NoteShapesChanged() {
  ++table.changes;
  ++table.shapeChanges;
}

int Rgn_CountChainedRegions() { return table.chainedRegions; }

bool Rgn_ReadingOrderReaches(int id) {
  const Region* region = id == kDefaultRegion ? nullptr : Rgn_Find(id);
  if (region == nullptr || region->list != kTextZones) return false;
  SortedOrder& order = table.readingOrder;
  const uint16_t* place = PlaceOf(order, &Region::readingOrder, id, region->readingOrder);
  const std::ptrdiff_t position = place - order.ids.begin();
  // The walk ends where the view does, as NextInOrder does.
  return position < std::min(order.count, LastVisibleId()) && *place == id;
}

int Rgn_Define(int id, std::span<const PropRecord> records, const Polygon* shape) {
  const int slot = Rgn_Next(id);
  if (slot == kNoRegion) return kErrBadRegion;
  const bool isNew = Rgn_Find(slot) == nullptr;
  Region* region = isNew ? CreateRegion(slot) : Rgn_Find(slot);
  if (region == nullptr) return kErrOutOfMemory;

  const Filing before = FilingOf(*region);
  const bool chainedBefore = IsChained(*region);

  const bool newShape = shape != nullptr && shape->vertexCount >= 1 && shape->vertices != nullptr;
  const int pointsBefore = region->shape.vertexCount;
  int status = newShape ? AdoptShape(*region, *shape) : kOk;
  if (newShape && slot != kDefaultRegion) {
    CountPoints(region->shape.vertexCount);
    UncountPoints(pointsBefore);
  }
  if (status == kOk) status = Prop_SetAll(records, Rgn_AttributeTable(), region);
  if (slot != kDefaultRegion) table.chainedRegions += int{IsChained(*region)} - int{chainedBefore};
  // Also after a failure: the region stays, with the records before the bad one applied.
  FollowChanges(*region, records, isNew ? nullptr : &before, newShape);
  if (status != kOk) return status;
  return newShape && !HasWellFormedShape(*region) ? kErrBadRegionShape : slot;
}

void Rgn_CutToImage(int id, const Rect& image) {
  Region* region = Rgn_Find(id);
  if (region == nullptr || region->shape.Vertices().empty()) return;
  Polygon& shape = region->shape;
  const bool isRectangleList = region->shapeType == ShapeType::kRectangleList;
  if (LiesWithin(shape.box, isRectangleList ? image : image.Grown(1, 1))) return;

  const int pointsBefore = shape.vertexCount;
  const int kept = isRectangleList ? CutRectanglesTo(shape, image) : PressOutlineOnto(shape, image);
  if (kept == 0) {
    ClearShape(*region);
  } else {
    shape.vertexCount = kept;
    Poly_UpdateBounds(&shape);
  }
  if (id != kDefaultRegion) {
    CountPoints(shape.vertexCount);
    UncountPoints(pointsBefore);
  }
  Rgn_NoteShapesChanged();
  PublishLargestPointCount();
  if (region->kind != RegionKind::kTableCell) Rgn_DisableRunLists();
}

int Rgn_SetPtrAttr(int id, RegionAttr attribute, void* pointer) {
  Region* region = Resolve(id);
  if (region == nullptr) return kErrBadRegion;
  return Prop_Set(PropRecord::Pointer(attribute, pointer), Rgn_AttributeTable(), region);
}

int Rgn_SetAttrDestructor(RegionAttr attribute, PropFreeFn free) {
  return Prop_SetFreeFn(static_cast<uint32_t>(attribute), Rgn_AttributeTable(), free);
}

int Rgn_GetAttrs(int id, std::span<PropRecord> records, Polygon* shape) {
  Region* region = Resolve(id);
  if (region == nullptr) return kErrBadRegion;
  if (const int status = Prop_GetAll(records, Rgn_AttributeTable(), region); status != kOk) return status;
  if (shape != nullptr) *shape = region->shape;
  return region->id;
}

int Rgn_GetAttr(int id, RegionAttr attribute) {
  PropRecord record = PropRecord::Query(attribute);
  const int result = Rgn_GetAttrs(id, {&record, 1});
  return result < 0 ? result : record.value;
}

void* Rgn_GetAttrRaw(int id, RegionAttr attribute) {
  Region* region = Resolve(id);
  return region != nullptr ? Prop_GetRaw(static_cast<uint32_t>(attribute), Rgn_AttributeTable(), region) : nullptr;
}

void* Rgn_GetPtrAttr(int id, RegionAttr attribute) { return Rgn_GetAttrRaw(id, attribute); }

int Rgn_SetFlags(int id, RegionFlags flags) {
  Region* region = Resolve(id);
  if (region == nullptr) return kErrBadRegion;
  region->flags.Set(flags);
  return region->id;
}

int Rgn_ClearFlags(int id, RegionFlags flags) {
  Region* region = Resolve(id);
  if (region == nullptr) return kErrBadRegion;
  region->flags.Clear(flags);
  return region->id;
}

bool Rgn_TestFlags(int id, RegionFlags mask) {
  const Region* region = Resolve(id);
  return region != nullptr && region->flags.HasAny(mask);
}

bool Rgn_IsContainerKind(int id) {
  const Region* region = Rgn_Find(id);
  if (region == nullptr) return false;
  return region->kind == RegionKind::kFrame || region->kind == RegionKind::kCaption ||
         region->kind == RegionKind::kTable;
}

int Rgn_FindChildContaining(int id, int top, int bottom, int left, int right) {
  const Region* link = Resolve(id);
  // The caller of the engine builds the chains, and may have closed one into a ring.
  for (int steps = 0; link != nullptr && steps < kLastRegionId; ++steps) {
    if (link->chain < 1) return link->chain;
    link = Rgn_Find(link->chain);
    if (link != nullptr && Holds(link->shape.box, top, bottom, left, right)) return link->id;
  }
  return kErrBadRegion;
}

int Rgn_FilterDiffers(int first, int second) {
  const Region* a = Resolve(first);
  const Region* b = Resolve(second);
  if (a == nullptr || b == nullptr) return kErrBadRegion;
  return a->filter != b->filter ? 1 : 0;
}

int Rgn_Delete(int id) {
  Region* region = Resolve(id);
  if (region == nullptr) return kErrBadRegion;
  const int slot = region->id;
  if (region->kind == RegionKind::kTableCell && region->flowGroup != nullptr) return slot;
  if (region->parentTable < 1) DeleteChain(*region);
  const Filing filed = FilingOf(*region);
  const int points = region->shape.vertexCount;
  FreeRegion(*region);
  table.cursors = {};
  if (slot != kDefaultRegion) {
    Unfile(slot, filed);
    UncountPoints(points);
  }
  PublishLargestPointCount();
  return slot;
}

// The regions are freed as the walk meets them, without collecting their ids first: this is how memory is given
// back after the pools have run dry, and at shut-down, so it must not need any.
void Rgn_DeleteList(int list) {
  const int walked = list == kEveryList ? kAllRegions : list;
  int cursor = 0;
  const bool walkable = IsList(walked) || IsOrder(walked);
  for (int id = walkable ? Step(walked, cursor) : kNoRegion; id != kNoRegion; id = Step(walked, cursor)) {
    // Freed directly, not through Rgn_Delete, which keeps a table's cells: a full delete leaves no slot behind.
    if (Region* region = Rgn_Find(id)) FreeRegion(*region);
  }
  Rebuild();
}

void Rgn_DeleteAll() {
  Rgn_DeleteList(kEveryList);
  FreeRegion(table.defaults);
}

void Rgn_DeleteEngineRegions(int list) {
  for (const int id : Rgn_Collect(list)) {
    if (Rgn_TestFlags(id, RegionFlag::kWholeImage)) Rgn_Delete(id);
  }
}

void Rgn_ReleaseStageAttrs(int id) {
  if (Region* region = Rgn_Find(id)) ReleaseStageAttributes(*region);
}

}  // namespace lumorix
