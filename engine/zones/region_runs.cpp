#include "engine/zones/region_runs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/bitmap/bitmap.h"
#include "engine/bitmap/conversions.h"
#include "engine/bitmap/paint.h"
#include "engine/bitmap/rect_algebra.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_processing.h"
#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
#include "engine/core/region.h"
#include "engine/page/label_map.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

struct RunListState {
  bool enabled = true;
  int scale = 0;
  int pageHeight = 0;
} state;

// One label's RunList in the making.
struct LabelRuns {
  int firstRow = 0;
  int lastRow = 0;
  int runCount = 0;
  RunList* list = nullptr;
  int rowsStarted = 0;
  int runsStored = 0;
};

void Zone_FreeRegionRunList(void* block) {
  auto* list = static_cast<RunList*>(block);
  Run_FreeZoneRuns(list);
}

template <typename Visit>
void ForEachLabelRun(const LabelMap& map, std::span<LabelRuns> labels, Visit visit) {
  LabelRunIter iterator = Zone_InitLabelRunIter(map);
  for (LabelRun run; Zone_NextLabelRun(iterator, run);) {
    if (run.label < std::ssize(labels)) visit(labels[run.label], run);
  }
}

void Zone_CountLabelRuns(const LabelMap& map, std::span<LabelRuns> labels) {
  ForEachLabelRun(map, labels, [](LabelRuns& label, const LabelRun& run) {
    if (label.runCount++ == 0) label.firstRow = run.row;
    label.lastRow = run.row;
  });
}

void Zone_AllocLabelRunLists(std::span<LabelRuns> labels) {
  const CurrentPoolScope livesWithTheRegion(PoolLevel::kPermanent);
  for (int id = 1; id < std::ssize(labels); ++id) {
    LabelRuns& label = labels[id];
    if (label.runCount == 0) continue;
    label.list = Rect_NewRunList();
    const int rowCount = label.lastRow - label.firstRow + 1;
    const bool stored = label.list != nullptr &&
                        Rect_InitRunListInPool(*label.list, rowCount, label.runCount, label.firstRow) == kOk &&
                        Rgn_SetPtrAttr(id, RegionAttr::kRunList, label.list) == kOk;
    if (!stored) Run_FreeZoneRuns(label.list);
  }
}

void Zone_FillLabelRunLists(const LabelMap& map, std::span<LabelRuns> labels) {
  ForEachLabelRun(map, labels, [](LabelRuns& label, const LabelRun& run) {
    if (label.list == nullptr) return;
    while (label.rowsStarted <= run.row - label.firstRow) label.list->rowIndex[label.rowsStarted++] = label.runsStored;
    label.list->runs[label.runsStored++] = PixelRun::FromEnds(run.left, std::min<int>(run.right, INT16_MAX));
  });
}

void Zone_RunListsToRectZones() {
  PoolVector<int> vanished;
  for (const int list : {kTextZones, kNonTextZones}) {
    for (const int id : Rgn_Collect(list)) {
      const Region& zone = *Rgn_Find(id);
      if (Zone_IsRectList(zone)) continue;
      const RectListPtr rects(zone.runList ? Rect_NewRectListFromRunList(*zone.runList, 0, state.scale, 0, 0)
                                           : nullptr);
      if (rects) Rect_ClipRectList(*rects, Zone_PageRect());
      if (!rects || rects->IsEmpty() || Zone_SetRectangles(id, *rects) < 0) vanished.push_back(id);
    }
  }
  for (const int id : vanished) Rgn_Delete(id);
  Zone_DropRegionRunLists();
}

bool Covers(const Region& other, const Region& region) {
  if (other.id == region.id || other.kind == RegionKind::kTableCell) return false;
  const bool above = other.transparent == 0 && other.layer > region.layer;
  return (above || other.kind == RegionKind::kRuleJunctions) && Rect_Intersects(other.shape.box, region.shape.box);
}

// The cells that a rectangle's extent reaches. One that reaches into more is looked at by every query instead.
struct Cells {
  int firstColumn;
  int firstRow;
  int lastColumn;
  int lastRow;

  int Count() const { return (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1); }
  bool IsWide() const { return Count() > 32; }
};

// An ill-formed rectangle is filed by its extent, which meets every rectangle that it meets by Rect_Intersects.
Rect ExtentOf(const Rect& rect) {
  return Rect::FromEdges(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                         std::max(rect.left, rect.right), std::max(rect.top, rect.bottom));
}

// A grid over the extents of some rectangles, with about as many cells as rectangles, in which each rectangle's index
// is filed in every cell that its extent reaches, in the order of the indexes; one that reaches into many cells is
// kept aside, for every query to look at. `rectOf` gives the rectangle of an index.
class CellLayout {
 public:
  template <typename RectOf>
  void LayOut(int count, RectOf rectOf) {
    hull_ = ExtentOf(rectOf(0));
    for (int index = 0; index < count; ++index) hull_ = Rect_Union(hull_, ExtentOf(rectOf(index)));
    const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(count))), 1, 256);
    cellWidth_ = std::max((hull_.right - hull_.left + side) / side, 1);
    cellHeight_ = std::max((hull_.bottom - hull_.top + side) / side, 1);
    columns_ = (hull_.right - hull_.left) / cellWidth_ + 1;
    rows_ = (hull_.bottom - hull_.top) / cellHeight_ + 1;
  }

  const Rect& Hull() const { return hull_; }
  int64_t CellCount() const { return int64_t{columns_} * rows_; }

  // How many entries the cells take, and how many rectangles are kept aside.
  template <typename RectOf>
  void CountEntries(int count, RectOf rectOf, int64_t& entries, int& wideCount) const {
    entries = 0;
    wideCount = 0;
    for (int index = 0; index < count; ++index) {
      const Cells range = CellsOf(rectOf(index));
      if (range.IsWide()) {
        ++wideCount;
      } else {
        entries += range.Count();
      }
    }
  }

  // Each cell's entries go to cellEntries from cellStarts[cell] on; cellStarts counts them first and then serves as
  // each cell's cursor, which leaves it one cell ahead until it is moved back.
  template <typename RectOf>
  void File(int count, RectOf rectOf, uint32_t* cellStarts, uint32_t* cellEntries, uint32_t* wide) const {
    const int64_t cellCount = CellCount();
    std::fill(cellStarts, cellStarts + cellCount + 1, 0u);
    for (int index = 0; index < count; ++index) {
      const Cells range = CellsOf(rectOf(index));
      if (!range.IsWide()) ForEachCell(range, [&](size_t cell) { ++cellStarts[cell + 1]; });
    }
    for (int64_t cell = 1; cell <= cellCount; ++cell) cellStarts[cell] += cellStarts[cell - 1];
    int wideFiled = 0;
    for (int index = 0; index < count; ++index) {
      const Cells range = CellsOf(rectOf(index));
      if (range.IsWide()) {
        wide[wideFiled++] = static_cast<uint32_t>(index);
        continue;
      }
      ForEachCell(range, [&](size_t cell) { cellEntries[cellStarts[cell]++] = static_cast<uint32_t>(index); });
    }
    std::copy_backward(cellStarts, cellStarts + cellCount, cellStarts + cellCount + 1);
    cellStarts[0] = 0;
  }

  Cells CellsOf(const Rect& rect) const {
    const Rect extent = ExtentOf(rect);
    const auto column = [&](int x) { return std::clamp((x - hull_.left) / cellWidth_, 0, columns_ - 1); };
    const auto row = [&](int y) { return std::clamp((y - hull_.top) / cellHeight_, 0, rows_ - 1); };
    return {column(extent.left), row(extent.top), column(extent.right), row(extent.bottom)};
  }

  template <typename Visit>
  void ForEachCell(const Cells& range, Visit visit) const {
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
      for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
        visit(static_cast<size_t>(row) * columns_ + column);
      }
    }
  }

 private:
  Rect hull_;
  int cellWidth_ = 1;
  int cellHeight_ = 1;
  int columns_ = 0;
  int rows_ = 0;
};

// What a grid over boxes keeps, carved from one quiet pool block: the cells' entries, the boxes too wide for cells,
// and a stamp for each box so that one met in several cells is taken once.
struct FiledCells {
  void* block_ = nullptr;  // Every array of the grid is carved from it.
  uint64_t changes_ = 0;
  int count_ = 0;
  int wideCount_ = 0;
  CellLayout cells_;
  uint32_t stamp_ = 0;
  uint32_t* cellStarts_ = nullptr;
  uint32_t* wide_ = nullptr;
  uint32_t* seen_ = nullptr;
};

// A cover of many rectangles, as the page's rule junctions, meets each zone in a few of them. A grid over the cover
// gives a zone those few in their order, where a walk over all of them for every zone would grow with the square of
// the page. The subtraction drops the cuts that miss the hull of a well-formed list itself, so passing it only those
// that meet the hull changes nothing. The grid keeps its own copy of the cover in one quiet pool block, checked
// against the cover whenever any shape may have changed, and is dropped with the page's auxiliary regions; where
// memory is short, the zone is cut by the whole list.
class CoverIndex : private FiledCells {
 public:
  static constexpr int kRectsWorthAnIndex = 32;

  int Id() const { return id_; }
  bool IsBuilt() const { return block_ != nullptr; }

  // Whether the index still stands for `list`, the shape of the cover `id`.
  bool Holds(int id, const RectList& list) {
    if (!IsBuilt() || id != id_ || list.count != count_) return false;
    if (Rgn_ShapeChangeCount() == changes_) return true;
    if (std::memcmp(list.rects, rects_, static_cast<size_t>(count_) * sizeof(Rect)) != 0) return false;
    changes_ = Rgn_ShapeChangeCount();
    return true;
  }

  void Drop() {
    Pool_Free(block_);
    *this = {};
  }

  // False, with the index empty, when its memory cannot be had.
  bool Build(int id, const RectList& list) {
    Drop();
    if (list.IsEmpty()) return false;
    const std::span<const Rect> cover(list.rects, static_cast<size_t>(list.count));
    const auto rectOf = [&](int index) { return cover[static_cast<size_t>(index)]; };
    cells_.LayOut(list.count, rectOf);
    int64_t entries = 0;
    int wideCount = 0;
    cells_.CountEntries(list.count, rectOf, entries, wideCount);
    const int64_t cellCount = cells_.CellCount();
    const int64_t rectBytes = int64_t{list.count} * static_cast<int64_t>(sizeof(Rect));
    const int64_t words = (cellCount + 1) + entries + wideCount + 2 * int64_t{list.count};
    // The index only saves time, so it is not built once the budget is down to its reserve.
    const int64_t bytes = 2 * rectBytes + words * static_cast<int64_t>(sizeof(uint32_t));
    if (!Pool_IsMemoryLow() && Pool_CanAllocate(bytes)) block_ = Pool_AllocNoAbort(bytes);
    if (block_ == nullptr) {
      *this = {};
      return false;
    }
    id_ = id;
    changes_ = Rgn_ShapeChangeCount();
    count_ = list.count;
    wideCount_ = wideCount;
    rects_ = static_cast<Rect*>(block_);
    near_ = rects_ + count_;
    cellStarts_ = reinterpret_cast<uint32_t*>(near_ + count_);
    cellRects_ = cellStarts_ + cellCount + 1;
    wide_ = cellRects_ + entries;
    seen_ = wide_ + wideCount;
    found_ = seen_ + count_;
    std::ranges::copy(cover, rects_);
    cells_.File(count_, rectOf, cellStarts_, cellRects_, wide_);
    std::fill(seen_, seen_ + count_, 0u);
    return true;
  }

  // The cover's rectangles that meet `hull`, in their order in the cover.
  std::span<const Rect> Near(const Rect& hull, int64_t& tests) {
    int foundCount = 0;
    ++stamp_;
    const auto take = [&](uint32_t index) {
      if (seen_[index] == stamp_) return;
      seen_[index] = stamp_;
      ++tests;
      if (Rect_Intersects(hull, rects_[index])) found_[foundCount++] = index;
    };
    for (int entry = 0; entry < wideCount_; ++entry) take(wide_[entry]);
    if (Rect_Intersects(hull, cells_.Hull())) {
      cells_.ForEachCell(cells_.CellsOf(hull), [&](size_t cell) {
        for (uint32_t entry = cellStarts_[cell]; entry < cellStarts_[cell + 1]; ++entry) take(cellRects_[entry]);
      });
    }
    std::sort(found_, found_ + foundCount);
    for (int index = 0; index < foundCount; ++index) near_[index] = rects_[found_[index]];
    return {near_, static_cast<size_t>(foundCount)};
  }

 private:
  int id_ = 0;
  Rect* rects_ = nullptr;
  Rect* near_ = nullptr;
  uint32_t* cellRects_ = nullptr;
  uint32_t* found_ = nullptr;
};

// Zones are cut by a few large covers in turn, so each keeps its own index; the oldest gives way to a new one.
struct CoverIndexes {
  static constexpr size_t kMostIndexes = 8;

  std::array<CoverIndex, kMostIndexes> indexes;
  size_t nextToReplace = 0;
  int64_t tests = 0;

  // False when the cover must be walked whole.
  bool Near(const Region& cover, const Rect& hull, std::span<const Rect>& near) {
    const RectList list = cover.shape.AsRectList();
    auto held = std::ranges::find_if(indexes, [&](CoverIndex& index) { return index.Holds(cover.id, list); });
    if (held == indexes.end()) {
      held = std::ranges::find_if(indexes,
                                  [&](const CoverIndex& index) { return index.IsBuilt() && index.Id() == cover.id; });
      if (held == indexes.end()) {
        held = std::ranges::find_if(indexes, [](const CoverIndex& index) { return !index.IsBuilt(); });
      }
      if (held == indexes.end()) {
        held = indexes.begin() + static_cast<std::ptrdiff_t>(nextToReplace);
        nextToReplace = (nextToReplace + 1) % kMostIndexes;
      }
      if (!held->Build(cover.id, list)) return false;
    }
    near = held->Near(hull, tests);
    return true;
  }

  void Drop() {
    for (CoverIndex& index : indexes) index.Drop();
  }
};

CoverIndexes coverIndexes;

// The table shows its caller only the zones: its walks then pass over the rest, and a painting-order walk ends at the
// first region hidden from the caller.
bool IsHostView() { return Rgn_Next(kLastZoneId + 1) != kLastZoneId + 1; }

// The rectangle-list regions filed by their boxes in a grid over the page, so that a zone finds the regions that may
// cover it without a walk over the whole painting order: for every zone of a page of many, that walk would grow with
// the square of the zones. Only the boxes are filed, which change only with the region table's count of shape
// changes, which the layout's moves between lists leave alone; all else that makes a cover is asked of the region
// when it is found. The grid lives in one quiet pool block, dropped
// with the cover grids; where memory is short, zones walk the painting order.
class RegionBoxGrid : private FiledCells {
 public:
  static constexpr int kRegionsWorthAGrid = 64;

  // The ids of the filed regions whose boxes may meet `box`, in no order; false when the painting order must be
  // walked instead. Regions deleted since the grid was built may be among them.
  bool Near(const Rect& box, PoolVector<int>& ids) {
    const uint64_t changes = Rgn_ShapeChangeCount();
    if (!decided_ || changes_ != changes) {
      // Where a shape changes between every two zones, as when each zone is given new rectangles once it is cut, a
      // grid for each would cost more than the walks: one is built only for the second zone cut at the same count.
      if (!hasAsked_ || askedAt_ != changes) {
        Drop();
        hasAsked_ = true;
        askedAt_ = changes;
        return false;
      }
      Build();
    }
    if (block_ == nullptr) return false;
    ids.clear();
    if (!Rect_Intersects(ExtentOf(box), cells_.Hull())) return true;
    ++stamp_;
    const auto take = [&](uint32_t index) {
      if (seen_[index] == stamp_) return;
      seen_[index] = stamp_;
      ids.push_back(ids_[index]);
    };
    for (int entry = 0; entry < wideCount_; ++entry) take(wide_[entry]);
    cells_.ForEachCell(cells_.CellsOf(box), [&](size_t cell) {
      for (uint32_t entry = cellStarts_[cell]; entry < cellStarts_[cell + 1]; ++entry) take(cellIds_[entry]);
    });
    return true;
  }

  // Keeps only when it was last asked.
  void Drop() {
    Pool_Free(block_);
    const bool hasAsked = hasAsked_;
    const uint64_t askedAt = askedAt_;
    *this = {};
    hasAsked_ = hasAsked;
    askedAt_ = askedAt;
  }

 private:
  // Decides for the table as it is now, and remembers the decision until the change count moves.
  void Build() {
    Drop();
    decided_ = true;
    changes_ = Rgn_ShapeChangeCount();
    // The grid only saves time, so it is not built once the budget is down to its reserve.
    if (Pool_IsMemoryLow()) return;
    PoolVector<int> filed;
    for (const int id : Rgn_Collect(kAllRegions)) {
      if (Zone_IsRectList(*Rgn_Find(id))) filed.push_back(id);
    }
    if (std::ssize(filed) < kRegionsWorthAGrid) return;
    count_ = static_cast<int>(filed.size());
    const auto boxOf = [&](int index) { return Rgn_Find(filed[static_cast<size_t>(index)])->shape.box; };
    cells_.LayOut(count_, boxOf);
    int64_t entries = 0;
    cells_.CountEntries(count_, boxOf, entries, wideCount_);
    const int64_t cellCount = cells_.CellCount();
    const int64_t words = (cellCount + 1) + entries + wideCount_ + 2 * int64_t{count_};
    const int64_t bytes = words * static_cast<int64_t>(sizeof(uint32_t));
    if (Pool_CanAllocate(bytes)) block_ = Pool_AllocNoAbort(bytes);
    if (block_ == nullptr) {
      Drop();
      decided_ = true;
      changes_ = Rgn_ShapeChangeCount();
      return;
    }
    ids_ = static_cast<uint32_t*>(block_);
    seen_ = ids_ + count_;
    cellStarts_ = seen_ + count_;
    cellIds_ = cellStarts_ + cellCount + 1;
    wide_ = cellIds_ + entries;
    std::ranges::copy(filed, ids_);
    cells_.File(count_, boxOf, cellStarts_, cellIds_, wide_);
    std::fill(seen_, seen_ + count_, 0u);
  }

  bool decided_ = false;  // For the table at `changes_`: a grid, or the walk where it is not worth one.
  bool hasAsked_ = false;
  uint64_t askedAt_ = 0;
  uint32_t* ids_ = nullptr;
  uint32_t* cellIds_ = nullptr;
};

struct UncoveredLists {
  RegionBoxGrid grid;
  int64_t regionTests = 0;
};
UncoveredLists uncovered;

// The regions that cover `region`, in painting order, which is by layer and then by id.
PoolVector<int> CoversInPaintingOrder(const Region& region) {
  PoolVector<int> covers;
  const auto keep = [&](int otherId) {
    ++uncovered.regionTests;
    const Region* other = Rgn_Find(otherId);
    if (other != nullptr && Zone_IsRectList(*other) && Covers(*other, region)) covers.push_back(otherId);
  };
  PoolVector<int> near;
  if (IsHostView() || !uncovered.grid.Near(region.shape.box, near)) {
    for (const int otherId : Rgn_Collect(kPaintingOrder)) keep(otherId);
    return covers;
  }
  for (const int otherId : near) keep(otherId);
  const auto place = [](int id) { return std::pair(Rgn_Find(id)->layer, id); };
  std::sort(covers.begin(), covers.end(), [&](int a, int b) { return place(a) < place(b); });
  return covers;
}

// Takes from `rects` what the regions above `region` cover, in painting order.
void SubtractCovers(RectList* rects, const Region& region) {
  for (const int otherId : CoversInPaintingOrder(region)) {
    const Region& other = *Rgn_Find(otherId);
    RectList cover = other.shape.AsRectList();
    if (cover.count >= CoverIndex::kRectsWorthAnIndex && !rects->IsEmpty() &&
        std::all_of(rects->begin(), rects->end(), [](const Rect& rect) { return rect.IsWellFormed(); })) {
      Rect hull = rects->rects[0];
      for (const Rect& rect : *rects) hull = Rect_Union(hull, rect);
      std::span<const Rect> near;
      if (coverIndexes.Near(other, hull, near)) {
        const int count = static_cast<int>(near.size());
        cover = {.ownsRects = false, .count = count, .capacity = count, .rects = const_cast<Rect*>(near.data())};
      }
    }
    Rect_SubtractInPlace(rects, &cover);
  }
}

// The pixels of a polygon region on the page, scan-converted from its outline, as rectangles in page coordinates;
// null when none of it lies on the page or memory runs out.
RectList* NewOutlineRectList(const Region& region) {
  const Rect onPage = Rect_Intersection(region.shape.box, Zone_PageRect());
  if (region.shape.Vertices().empty() || !onPage.IsWellFormed()) return nullptr;
  const BitmapPtr painted(Bmp_Create(onPage.Width(), onPage.Height(), kNoFrame));
  if (!painted) return nullptr;
  Bmp_FillPolygon(region.shape, *painted, 0, 0, onPage.left, onPage.top);
  RunList* runs = Rect_NewRunList();
  if (runs == nullptr) return nullptr;
  Bmp_ToRunList(*painted, *runs);
  RectList* const rects = runs->IsEmpty() ? nullptr : Rect_NewRectListFromRunList(*runs, 0, 0, onPage.left, onPage.top);
  Run_FreeZoneRuns(runs);
  return rects;
}

}  // namespace

int Zone_RegisterRunListFree() {
  Rgn_SetAttrDestructor(RegionAttr::kRunList, Zone_FreeRegionRunList);
  return kOk;
}

void Zone_EnableRegionRunLists() { state.enabled = true; }

void Zone_DisableRegionRunLists() { state.enabled = false; }

bool Zone_RegionRunListsEnabled() { return state.enabled; }

void Rgn_EnableRunLists() { Zone_EnableRegionRunLists(); }

void Rgn_DisableRunLists() {
  Zone_DisableRegionRunLists();
  Eng_ClearZoneFragsReady();
}

int Zone_GetRunListScale() { return state.scale; }

int Zone_GetRunListPageHeight() { return state.pageHeight; }

int Zone_GetRunListScaleFactor() { return 1 << state.scale; }

void Zone_SetRunListScaleFromMap(const LabelMap& map) {
  state.scale = map.yShift;
  state.pageHeight = map.height;
}

void Zone_BuildRegionRunLists(LabelMap& map) {
  Zone_DropRegionRunLists();
  Zone_SetRunListScaleFromMap(map);
  PoolVector<LabelRuns> labels(map.highestLabel + 1);
  Zone_CountLabelRuns(map, labels);
  Zone_AllocLabelRunLists(labels);
  Zone_FillLabelRunLists(map, labels);
  Ccr_FreeLabelImage(map.image);
  if (Zone_MakesRectLists()) Zone_RunListsToRectZones();
}

void Zone_DropRegionRunLists() {
  for (const int id : Rgn_Collect(kAllRegions)) {
    if (Rgn_Find(id)->list != kAuxiliaryRegions) Rgn_SetPtrAttr(id, RegionAttr::kRunList, nullptr);
  }
}

RunList* Zone_GetRegionRunList(int id, bool& made, int& yShift) {
  made = false;
  yShift = 0;
  const Region* region = Rgn_Find(id);
  if (region == nullptr || region->kind == RegionKind::kTableCell) return nullptr;
  if (region->runList != nullptr) {
    yShift = state.scale;
    return region->runList;
  }
  // Where zoning makes rectangle lists, the label map gives no region a RunList, so a polygon zone that a caller
  // defines would read nothing: it is read from its outline, less what the regions above it cover.
  RectListPtr rects;
  if (Zone_IsRectList(*region)) {
    rects.reset(Rgn_GetUncoveredRectList(id, 0));
  } else if (Zone_MakesRectLists() && region->shapeType == ShapeType::kPolygon &&
             region->flags.Has(RegionFlag::kFixed)) {
    rects.reset(NewOutlineRectList(*region));
    if (rects) SubtractCovers(rects.get(), *region);
  }
  if (!rects) return nullptr;
  Rect_ClipRectList(*rects, Zone_PageRect());
  RunList* const runs = Rect_NewRunListFromRectList(*rects);
  made = runs != nullptr;
  return runs;
}

RectList* Rgn_GetUncoveredRectList(int id, int margin) {
  RectList* const rects = Rgn_GetRectList(id, margin);
  if (rects == nullptr) return nullptr;
  SubtractCovers(rects, *Rgn_Find(id));
  return rects;
}

int64_t Zone_CoverIndexTests() { return coverIndexes.tests; }

int64_t Zone_UncoveredRegionTests() { return uncovered.regionTests; }

void Zone_DropCoverIndexes() {
  coverIndexes.Drop();
  coverIndexes = {};
  uncovered.grid.Drop();
  uncovered.grid = {};
}

LabelRunIter Zone_InitLabelRunIter(const LabelMap& map) { return {.map = &map}; }

bool Zone_NextLabelRun(LabelRunIter& iterator, LabelRun& run) {
  const LabelImage* image = iterator.map->image;
  const int shift = iterator.map->xShift;
  for (; image != nullptr && iterator.row < image->height; ++iterator.row, iterator.column = 0) {
    const uint16_t* const cells = image->Row<uint16_t>(iterator.row);
    const uint16_t* const rowEnd = cells + image->width;
    const uint16_t* const start =
        std::find_if(cells + iterator.column, rowEnd, [](uint16_t cell) { return cell != 0; });
    if (start == rowEnd) continue;
    const uint16_t* const end = std::find_if(start, rowEnd, [label = *start](uint16_t cell) { return cell != label; });
    iterator.column = static_cast<int>(end - cells);
    run = {*start, static_cast<int>(start - cells) << shift, (iterator.column << shift) - 1, iterator.row};
    return true;
  }
  return false;
}

}  // namespace lumorix
