/*
 * Paints an outline into a small bitmap at the label map's scale and turns it into runs, which
 * mark the part of the page to examine. The components extracted there go to a line finder, whose
 * two scores decide the answer. The scores travel back through reference parameters, and scope
 * guards release the allocator and the finder on the way out.
 */
#include "engine/zones/text_likeness.h"

#include "engine/bitmap/paint.h"
#include "engine/core/page_image.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/fragment_builders.h"
#include "engine/fragments/fragment_scanner.h"
#include "engine/fragments/line_finder.h"
#include "engine/fragments/zone_line.h"
#include "engine/page/mask_algebra.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

// Both limits are inclusive: a share of 76 with a confidence of 51 passes, while 75 with 100
// fails.
constexpr int kLeastTextShare = 76;
constexpr int kLeastConfidence = 51;

void ScoreComponents(const RunSource& source, const LineFindParams& params, int& textShare, int& confidence) {
  OCR::FragmentVector components;
  Frag_ExtractComponents(source, components, LabellingMode::kWithRuns);
  OCR::FragmentList fragments;
  fragments.items.assign(components.begin(), components.end());
  ZoneLineSet lines;
  LineFinder finder;
  Line_InitLineFinder(finder, params, Line_EstimateSkew(components), /*zoneId=*/0, fragments, lines);
  // Declared after the fragments and lines, so the finder is destroyed before the containers it
  // was set up with.
  const ScopeGuard destroyFinder([&] { Line_DestroyLineFinder(finder); });
  Line_ScoreZoneFragments(finder, textShare, confidence);
}

}  // namespace

// Borrows the page's rows without copying pixels, so the result must not outlive them.
PageSource Zone_InitPageSource() {
  const PageImageState& image = Img_State();
  return {image.page.data, image.page.bytesPerRow, image.page.width, image.height, image.xDpi, image.yDpi};
}

// The count keeps its default of -1, so acquiring and releasing leave the runs with their owner.
RunListSource Zone_InitRunListSource(RunList* runs, const RunPlacement& placement) { return {runs, placement}; }

RunList* Zone_AcquireRunListSource(RunListSource& source) {
  if (source.references >= 0) ++source.references;
  return source.runs;
}

void Zone_ReleaseRunListSource(RunListSource& source) {
  // A count of 2 drops to 1 and keeps the runs; 1 drops to 0 and frees them; 0 and -1 do nothing.
  if (source.references > 0 && --source.references == 0) Run_FreeZoneRuns(source.runs);
}

void Zone_ScoreTextLines(const PageSource& page, const RunListSource& area, int& textShare, int& confidence) {
  textShare = confidence = 0;
  SpanAllocator allocator;
  Frag_InitSpanAllocator(allocator, /*noPool=*/false);
  const ScopeGuard freeAllocator([&] { Frag_FreeSpanAllocator(allocator); });
  Frag_SetAllocatorImage(allocator, page.rows, page.bytesPerRow, page.width, page.height, page.xDpi, page.yDpi,
                         /*wordOrder=*/false);
  RunSource source;
  Frag_InitRunSource(source, allocator, Frag_PageIsEightConnected(), nullptr);
  const RunPlacement& placement = area.placement;
  Frag_SetRunSourceRuns(source, area.runs, /*ownsRunList=*/false, placement.xShift, placement.yShift, placement.dx,
                        placement.dy);
  ScoreComponents(source, LineFindParams::ForResolution(page.xDpi, page.yDpi), textShare, confidence);
}

bool Zone_IsTextLike(const Polygon& outline) {
  const int shiftX = Zone_LabelMapShiftX(kMapLevel);
  const int shiftY = Zone_LabelMapShiftY(kMapLevel);
  const Rect box = Zone_Reduced(outline.box, shiftX, shiftY);
  const BitmapPtr inside(Bmp_Create(box.Width(), box.Height()));
  if (!inside) return false;
  // The box corner is the bitmap's origin here and must be the same in the placement below, or the
  // runs would select another part of the page.
  Bmp_FillPolygon(outline, *inside, shiftX, shiftY, box.left, box.top);
  morph::RunsOf runs(inside);
  if (runs.IsEmpty()) return false;

  int textShare = 0;
  int confidence = 0;
  Zone_ScoreTextLines(Zone_InitPageSource(), Zone_InitRunListSource(&runs, {shiftX, shiftY, box.left, box.top}),
                      textShare, confidence);
  return textShare >= kLeastTextShare && confidence >= kLeastConfidence;
}

}  // namespace lumorix
