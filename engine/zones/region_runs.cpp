#include "engine/zones/region_runs.h"

#include <algorithm>

#include "engine/bitmap/conversions.h"
#include "engine/bitmap/rect_algebra.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_processing.h"
#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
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
    const RectList cover = other.shape.AsRectList();
    Rect_SubtractInPlace(rects, &cover);
  }
  return rects;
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
