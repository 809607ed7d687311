/*
 * Takes a zone's fragments through line finding in a fixed order: the skew is estimated, wide
 * fragments are split, the waiting ones are sheared, and lines come from the finder or, if it
 * declines, from the row profile. Both paths fill the same set, which is then measured, cleaned
 * and marked.
 */
#include "engine/fragments/zone_line_finding.h"

#include "engine/core/region.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/line_finder.h"
#include "engine/fragments/line_profiler.h"

namespace lumorix {

void Zone_FindTextLines(const LineFindParams& params, int zoneId, OCR::FragmentVector& fragments,
                        const RunSource& source, ZoneLineSet& set) {
  const double skew = Line_EstimateSkew(fragments);
  LineProfiler profiler = Line_InitProfiler(params, skew, zoneId, fragments, source, set);
  const ScopeGuard destroyProfiler([&] { Line_DestroyProfiler(profiler); });
  const Region* zone = Rgn_Find(zoneId);
  profiler.marksRulingParity = zone && zone->kind == RegionKind::kFrame;
  // The finder reads the profiler's list of waiting fragments, so it is destroyed first.
  LineFinder finder;
  Line_InitLineFinder(finder, params, skew, zoneId, profiler.waiting, set);
  const ScopeGuard destroyFinder([&] { Line_DestroyLineFinder(finder); });

  Line_SplitWideFragments(profiler);
  const RowShear shear = Line_ShearFragments(profiler.waiting, skew);
  Line_SetProfilerShear(profiler, shear);
  Line_SetFinderShear(finder, shear);
  if (Line_TryFinderPath(finder)) {
    // Line_MarkWords counts gaps in the profiler's row weights, so this path must still make them
    // long enough for its histogram.
    Line_AllocGapBuffer(profiler, finder.zoneBox);
  } else {
    Line_CutProfileLines(profiler);
    Line_PlaceAmbiguousFragments(profiler);
  }

  for (ZoneLine& line : set.lines) {
    line.zoneId = zoneId;
    Line_ComputeStats(line, set, static_cast<float>(skew));
  }
  Line_CleanLines(set, params.xDpi, params.yDpi);
  Line_SplitLongFragmentsAll(profiler);
  // Comes last because the marks are positions in the main lists, from which cleaning may still
  // take fragments.
  Line_MarkWords(profiler);
}

void Line_FindZoneLinesThunk(const LineFindParams& params, int zoneId, OCR::FragmentVector& fragments,
                             const RunSource& source, ZoneLineSet& set) {
  Zone_FindTextLines(params, zoneId, fragments, source, set);
}

}  // namespace lumorix
