/*
 * Finds a zone's text lines on demand and keeps them on its region. A request first discards stale
 * lists, then looks for a stored line set, and only without one labels the zone's pixels into
 * fragments, sets texture apart and groups the rest into lines. The labelling sources share one
 * page-wide span allocator, which must exist before lines can be found and must outlive those
 * sources.
 */
#include "engine/zones/zone_fragments.h"

#include "engine/core/page_image.h"
#include "engine/core/page_processing.h"
#include "engine/core/region.h"
#include "engine/fragments/fragment_builders.h"
#include "engine/fragments/fragment_scanner.h"
#include "engine/fragments/texture_filter.h"
#include "engine/fragments/zone_line.h"
#include "engine/fragments/zone_line_finding.h"
#include "engine/zones/region_runs.h"

namespace lumorix {
namespace {

struct ZoneFragmentState {
  LineFindParams params;
  SpanAllocator* pageAllocator = nullptr;
} state;

void Zone_FreeLineSetCb(void* set) { Line_FreeZoneLineSetMemory(static_cast<ZoneLineSet*>(set)); }

void Zone_FreeRunSourceCb(void* source) {
  if (source) Frag_ClearRunSource(*static_cast<RunSource*>(source));
  Frag_FreeRunSourceMemory(static_cast<RunSource*>(source));
}

// Keeps a fragment of 11 pixels and drops one of 10. A fragment that gets no answer flag is not
// added.
FilterAnswers Eng_FragSizeFilter(OCR::Fragment& fragment, OCR::FragmentContainer&, void*) {
  constexpr int kMinPixels = 11;
  return fragment.pixelCount >= kMinPixels ? FilterAnswer::kAdd : FilterAnswers();
}

RunSource* Zone_NewRunSource(const Region& zone, SpanAllocator& allocator) {
  RunSource* source = Frag_AllocRunSourceMemory();
  if (!source) return nullptr;
  Frag_InitRunSource(*source, allocator, Frag_PageIsEightConnected(), nullptr);
  source->inverse = zone.contentMask == ContentMask::kBuilt;

  // The source stays on the region after this call, so a run list made for it must not come from a
  // pool that is emptied sooner.
  const CurrentPoolScope outlivesTheCall(PoolLevel::kPermanent);
  bool made = false;
  int yShift = 0;
  const RunList* runs = Zone_GetRegionRunList(zone.id, made, yShift);
  Frag_SetRunSourceRuns(*source, runs, made, 0, yShift, 0, 0);
  return source;
}

void FindLines(const Region& zone, const RunSource& source, ZoneLineSet& set) {
  const bool dropsSpecks = zone.flags.Has(RegionFlag::kRoughText) || zone.kind == RegionKind::kSolidBlock;
  OCR::FragmentVector all;
  Frag_ExtractComponents(source, all, LabellingMode::kWithRuns, dropsSpecks ? Eng_FragSizeFilter : nullptr);
  if (all.IsEmpty()) return;

  const LineFindParams& params = state.params;
  OCR::FragmentVector text;
  OCR::FragmentVector texture;
  // An inverse source skips the texture test. Without a separation all fragments go to the line
  // finder; with one, only the text does, and a zone of pure texture ends up with no lines.
  const bool separated =
      !source.inverse && Frag_ClassifyZoneFragments(source, zone.id, all, text, texture, params.xDpi, params.yDpi);
  OCR::FragmentVector& chosen = separated ? text : all;
  if (!chosen.IsEmpty()) Line_FindZoneLinesThunk(params, zone.id, chosen, source, set);
}

}  // namespace

void Zone_InitFragmentParams() {
  // Lines found with the old resolution must go before the parameters change.
  Zone_ClearAllFragmentLists();
  state.params = LineFindParams::ForResolution(Img_State().xDpi, Img_State().yDpi);
  Rgn_SetAttrDestructor(RegionAttr::kZoneLines, Zone_FreeLineSetCb);
  Eng_SetZoneFragsReady();
}

void Rgn_CreatePageFragmentSource() {
  Rgn_FreePageFragmentSource();
  Rgn_SetAttrDestructor(RegionAttr::kRunSource, Zone_FreeRunSourceCb);
  state.pageAllocator = Frag_AllocSpanAllocatorMemory();
  if (!state.pageAllocator) return;
  const PageImageState& image = Img_State();
  Frag_InitSpanAllocator(*state.pageAllocator, /*noPool=*/false);
  Frag_SetAllocatorImage(*state.pageAllocator, image.page.data, image.page.bytesPerRow, image.page.width, image.height,
                         image.xDpi, image.yDpi, /*wordOrder=*/false);
}

void Rgn_FreePageFragmentSource() {
  if (!state.pageAllocator) return;
  // The lists go first, while the allocator that their sources were set up with still exists.
  Zone_ClearAllFragmentLists();
  Frag_FreeSpanAllocator(*state.pageAllocator);
  Frag_FreeSpanAllocatorMemory(state.pageAllocator);
  Rgn_ForgetPageFragmentSource();
}

// Only drops the pointer, because freeing memory whose pool has gone would be an error.
void Rgn_ForgetPageFragmentSource() { state.pageAllocator = nullptr; }

void Zone_ClearAllFragmentLists() {
  for (const int id : Rgn_Collect(kAllRegions)) Zone_ClearFragmentLists(id);
}

void Zone_ClearFragmentLists(int zoneId) {
  Rgn_SetPtrAttr(zoneId, RegionAttr::kZoneLines, nullptr);
  Rgn_SetPtrAttr(zoneId, RegionAttr::kRunSource, nullptr);
}

void Zone_EnsureFragmentParams() {
  if (Eng_ZoneFragsReady()) return;
  Zone_ClearAllFragmentLists();
  Eng_SetZoneFragsReady();
}

ZoneLineSet* Zone_GetTextLines(int zoneId) {
  Zone_EnsureFragmentParams();
  Region* zone = Rgn_Find(zoneId);
  if (!zone) return nullptr;
  if (zone->zoneLines) return static_cast<ZoneLineSet*>(zone->zoneLines);

  ZoneLineSet* set = Line_AllocZoneLineSetMemory();
  // Stored before the search, so a zone without lines or without a source keeps its empty set and
  // is not searched again until its lists are cleared. A failed allocation stores null, and the
  // next call tries again.
  zone->zoneLines = set;
  const RunSource* source = Zone_GetRunSource(zoneId);
  if (set && source) FindLines(*zone, *source, *set);
  return set;
}

RunSource* Zone_GetRunSource(int zoneId) {
  Region* zone = Rgn_Find(zoneId);
  if (!zone || !state.pageAllocator) return nullptr;
  if (!zone->runSource) zone->runSource = Zone_NewRunSource(*zone, *state.pageAllocator);
  return static_cast<RunSource*>(zone->runSource);
}

}  // namespace lumorix
