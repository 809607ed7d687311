#include "engine/zones/region_runs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "engine/bitmap/conversions.h"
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

// A cover of many rectangles, as the page's rule junctions, meets each zone in a few of them. A grid over the cover
// gives a zone those few in their order, where a walk over all of them for every zone would grow with the square of
// the page. The subtraction drops the cuts that miss the hull of a well-formed list itself, so passing it only those
// that meet the hull changes nothing. The grid holds its own copy of the cover, on the heap, as it may outlast an
// engine; it is checked against the cover whenever any shape may have changed.
class CoverIndex {
 public:
  static constexpr int kRectsWorthAnIndex = 32;

  int Id() const { return id_; }

  // Whether the index still stands for `list`, the shape of the cover `id`.
  bool Holds(int id, const RectList& list) {
    if (id != id_ || list.count != std::ssize(rects_)) return false;
    if (Rgn_ChangeCount() == changes_) return true;
    if (std::memcmp(list.rects, rects_.data(), rects_.size() * sizeof(Rect)) != 0) return false;
    changes_ = Rgn_ChangeCount();
    return true;
  }

  void Build(int id, const RectList& list) {
    id_ = id;
    changes_ = Rgn_ChangeCount();
    rects_.assign(list.begin(), list.end());
    ranges_.clear();
    wide_.clear();
    cellRects_.clear();
    seen_.assign(rects_.size(), 0);
    stamp_ = 0;
    if (rects_.empty()) return;
    extentHull_ = ExtentOf(rects_.front());
    for (const Rect& rect : rects_) extentHull_ = Rect_Union(extentHull_, ExtentOf(rect));
    const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(rects_.size()))), 1, 256);
    cellWidth_ = std::max((extentHull_.right - extentHull_.left + side) / side, 1);
    cellHeight_ = std::max((extentHull_.bottom - extentHull_.top + side) / side, 1);
    columns_ = (extentHull_.right - extentHull_.left) / cellWidth_ + 1;
    rows_ = (extentHull_.bottom - extentHull_.top) / cellHeight_ + 1;
    cellStarts_.assign(static_cast<size_t>(columns_) * rows_ + 1, 0);
    ranges_.reserve(rects_.size());
    for (const Rect& rect : rects_) {
      ranges_.push_back(CellsOf(rect));
      if (!ranges_.back().IsWide()) ForEachCell(ranges_.back(), [&](size_t cell) { ++cellStarts_[cell + 1]; });
    }
    for (size_t cell = 1; cell < cellStarts_.size(); ++cell) cellStarts_[cell] += cellStarts_[cell - 1];
    cellRects_.resize(cellStarts_.back());
    std::vector<uint32_t> filled(cellStarts_.begin(), cellStarts_.end() - 1);
    for (uint32_t index = 0; index < rects_.size(); ++index) {
      if (ranges_[index].IsWide()) {
        wide_.push_back(index);
        continue;
      }
      ForEachCell(ranges_[index], [&](size_t cell) { cellRects_[filled[cell]++] = index; });
    }
  }

  // The cover's rectangles that meet `hull`, in their order in the cover.
  std::span<const Rect> Near(const Rect& hull, int64_t& tests) {
    found_.clear();
    near_.clear();
    ++stamp_;
    const auto take = [&](uint32_t index) {
      if (seen_[index] == stamp_) return;
      seen_[index] = stamp_;
      ++tests;
      if (Rect_Intersects(hull, rects_[index])) found_.push_back(index);
    };
    for (const uint32_t index : wide_) take(index);
    if (!rects_.empty() && Rect_Intersects(hull, extentHull_)) {
      ForEachCell(CellsOf(hull), [&](size_t cell) {
        for (uint32_t entry = cellStarts_[cell]; entry < cellStarts_[cell + 1]; ++entry) take(cellRects_[entry]);
      });
    }
    std::ranges::sort(found_);
    for (const uint32_t index : found_) near_.push_back(rects_[index]);
    return near_;
  }

 private:
  struct Cells {
    int firstColumn;
    int firstRow;
    int lastColumn;
    int lastRow;

    // A rectangle that reaches into more cells than this is looked at by every query instead.
    bool IsWide() const { return (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1) > 32; }
  };

  // An ill-formed cut is filed by its extent, which holds every rectangle that it meets by Rect_Intersects.
  static Rect ExtentOf(const Rect& rect) {
    return Rect::FromEdges(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                           std::max(rect.left, rect.right), std::max(rect.top, rect.bottom));
  }

  Cells CellsOf(const Rect& rect) const {
    const Rect extent = ExtentOf(rect);
    const auto column = [&](int x) { return std::clamp((x - extentHull_.left) / cellWidth_, 0, columns_ - 1); };
    const auto row = [&](int y) { return std::clamp((y - extentHull_.top) / cellHeight_, 0, rows_ - 1); };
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

  int id_ = 0;
  uint64_t changes_ = 0;
  std::vector<Rect> rects_;
  std::vector<Cells> ranges_;
  Rect extentHull_;
  int cellWidth_ = 1;
  int cellHeight_ = 1;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<uint32_t> cellStarts_;
  std::vector<uint32_t> cellRects_;
  std::vector<uint32_t> wide_;
  std::vector<uint32_t> seen_;
  uint32_t stamp_ = 0;
  std::vector<uint32_t> found_;
  std::vector<Rect> near_;
};

// Zones are cut by a few large covers in turn, so each keeps its own index; the oldest gives way to a new one.
struct CoverIndexes {
  static constexpr size_t kMostIndexes = 8;

  std::vector<CoverIndex> indexes;
  size_t nextToReplace = 0;
  int64_t tests = 0;

  std::span<const Rect> Near(const Region& cover, const Rect& hull) {
    const RectList list = cover.shape.AsRectList();
    auto held = std::ranges::find_if(indexes, [&](CoverIndex& index) { return index.Holds(cover.id, list); });
    if (held == indexes.end()) {
      auto same = std::ranges::find_if(indexes, [&](const CoverIndex& index) { return index.Id() == cover.id; });
      if (same == indexes.end() && indexes.size() < kMostIndexes) {
        same = indexes.emplace(indexes.end());
      } else if (same == indexes.end()) {
        same = indexes.begin() + static_cast<std::ptrdiff_t>(nextToReplace);
        nextToReplace = (nextToReplace + 1) % kMostIndexes;
      }
      same->Build(cover.id, list);
      held = same;
    }
    return held->Near(hull, tests);
  }
};

CoverIndexes coverIndexes;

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
  const RectListPtr rects(Rgn_GetUncoveredRectList(id, 0));
  if (!rects) return nullptr;
  Rect_ClipRectList(*rects, Zone_PageRect());
  RunList* const runs = Rect_NewRunListFromRectList(*rects);
  made = runs != nullptr;
  return runs;
}

RectList* Rgn_GetUncoveredRectList(int id, int margin) {
  RectList* const rects = Rgn_GetRectList(id, margin);
  if (rects == nullptr) return nullptr;
  const Region& region = *Rgn_Find(id);
  for (const int otherId : Rgn_Collect(kPaintingOrder)) {
    const Region& other = *Rgn_Find(otherId);
    if (!Zone_IsRectList(other) || !Covers(other, region)) continue;
    RectList cover = other.shape.AsRectList();
    if (cover.count >= CoverIndex::kRectsWorthAnIndex && !rects->IsEmpty() &&
        std::all_of(rects->begin(), rects->end(), [](const Rect& rect) { return rect.IsWellFormed(); })) {
      Rect hull = rects->rects[0];
      for (const Rect& rect : *rects) hull = Rect_Union(hull, rect);
      const std::span<const Rect> near = coverIndexes.Near(other, hull);
      const int count = static_cast<int>(near.size());
      cover = {.ownsRects = false, .count = count, .capacity = count, .rects = const_cast<Rect*>(near.data())};
    }
    Rect_SubtractInPlace(rects, &cover);
  }
  return rects;
}

int64_t Zone_CoverIndexTests() { return coverIndexes.tests; }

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
