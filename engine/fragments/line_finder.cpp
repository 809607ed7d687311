/*
 * Decides whether a zone needs the slice finder and, if so, drives its passes from fragments to
 * finished lines. The fragments are sheared and measured into slices, each slice gets its line
 * bands, and a score tells how well these agree with the zone as a whole. Bands become pieces,
 * pieces collect fragments, and each surviving piece is emitted as a line into the target set. The
 * same passes serve a shorter build that only rates the zone. All state lives in the LineFinder,
 * which must be initialized before any other call.
 */
#include "engine/fragments/line_finder.h"

#include "engine/fragments/fragment_measures.h"
#include "engine/fragments/line_finder_internal.h"
#include "engine/fragments/zone_line.h"

namespace lumorix {
namespace {

constexpr int kFewestSlices = 3;
constexpr double kWellAligned = 0.9;

// A shear set by the caller is kept. It has to be set after Line_InitLineFinder, which clears
// shearGiven.
void ShearAndMeasure(LineFinder& finder) {
  if (!finder.shearGiven) finder.shear = Line_ShearFragments(*finder.source, finder.skew);
  Line_MeasureZone(finder, *finder.source);
}

void FindLineBands(LineFinder& finder) {
  Line_AccumulateSliceProfiles(finder);
  Line_ScoreAlignment(finder);
}

// Enough to rate the zone; doubtful and small fragments stay in the source.
void BuildRoughLines(LineFinder& finder) {
  Line_LinkSlices(finder);
  Line_DropAbsorbedPieces(finder, /*alsoFromSlices=*/false);
  Line_AssignFragments(finder);
  Line_AbsorbSparsePieces(finder);
  Line_DropAbsorbedPieces(finder, /*alsoFromSlices=*/true);
  Line_RepairAmbiguousPieces(finder);
}

// Growing the pieces widens what they can reach, so small and leftover fragments get a second
// chance afterwards.
void Line_BuildFinderLines(LineFinder& finder) {
  BuildRoughLines(finder);
  Line_PlaceLeftoverFragments(finder);
  Line_AssignSmallFragments(finder);
  Line_GrowPieces(finder);
  Line_AssignSmallFragments(finder);
  Line_PlaceLeftoverFragments(finder);
}

void Line_RunFinder(LineFinder& finder, void (*buildLines)(LineFinder&)) {
  Line_MakePieces(finder);
  buildLines(finder);
  // The slices hold bare pointers to the pieces, so they go before emitting destroys the pieces.
  Line_ClearSlices(finder);
  Line_EmitZoneLines(finder);
}

void Line_FillZoneLine(LinePiece& piece, ZoneLine& line) {
  // Read the box before the fragments move to the line, as the piece has none left afterwards.
  const Box box = Frag_CachedShiftedBox(piece.fragments);
  line.main.TakeAll(piece.EditFragments());
  line.main.SortByLeft();
  line.bandTop = line.coreStart = line.extentTop = Frag_BoxTop(box);
  line.bandBottom = line.coreEnd = line.extentBottom = Frag_BoxBottom(box);
  line.leftX = box.left;
  line.rightX = box.right;
  line.smallAtEdges = false;
}

}  // namespace

// Source and target are borrowed and must outlive the finder's work. Anything left from an earlier
// zone is dropped first.
void Line_InitLineFinder(LineFinder& finder, const LineFindParams& params, double skew, int zoneId,
                         OCR::FragmentList& source, ZoneLineSet& target) {
  Line_DestroyLineFinder(finder);
  finder.zoneId = zoneId;
  finder.source = &source;
  finder.target = &target;
  finder.xDpi = params.xDpi;
  finder.yDpi = params.yDpi;
  finder.skew = skew;
  finder.minUsableHeight = params.minHeight;
  finder.maxUsableHeight = params.maxHeight;
  finder.shearGiven = finder.manySmallFragments = finder.roughZone = false;
}

void Line_DestroyLineFinder(LineFinder& finder) {
  Line_ClearSlices(finder);
  finder.zoneHills = {};
  finder.pieces.clear();
  finder.sliceMap.clear();
  finder.zoneBox = kEmptyFragmentBox;
}

bool Line_TryFinderPath(LineFinder& finder) {
  if (finder.source->IsEmpty()) return false;
  ShearAndMeasure(finder);
  // The slice count is known only after measuring. Noisy zones and those with fewer than three
  // slices skip the band search; a score of 0.9 or more also returns false, with no lines built.
  if (!finder.IsNoisy() && finder.sliceCount >= kFewestSlices) {
    FindLineBands(finder);
    if (finder.alignmentScore < kWellAligned) {
      Line_RunFinder(finder, Line_BuildFinderLines);
      return true;
    }
  }
  Line_ClearSlices(finder);
  return false;
}

// An empty zone scores 0 with full confidence, and one with more ink in small fragments than in
// large ones 0 with 50. Otherwise lines really are emitted into the target before the rating, and
// fractions are cut off: 0.876 becomes 87.
void Line_ScoreZoneFragments(LineFinder& finder, int& textShare, int& confidence) {
  textShare = 0;
  confidence = 100;
  if (finder.source->IsEmpty()) return;
  ShearAndMeasure(finder);
  if (finder.smallPixels > finder.largePixels) {
    confidence = 50;
    return Line_ClearSlices(finder);
  }
  FindLineBands(finder);
  Line_RunFinder(finder, BuildRoughLines);
  const TextLikeness likeness = Line_MeasureTextLikeness(finder);
  textShare = static_cast<int>(likeness.share * 100);
  confidence = static_cast<int>(likeness.confidence * 100);
}

void Line_EmitZoneLines(LineFinder& finder) {
  for (LinePiece& piece : finder.pieces) {
    if (piece.absorbedInto || piece.fragments.IsEmpty()) continue;
    Line_FillZoneLine(piece, Line_NewZoneLine(*finder.target, /*append=*/true, 0, 0));
  }
  finder.pieces.clear();
  // The sort covers the whole target set, including lines it held before this call.
  finder.target->lines.sort([](const ZoneLine& a, const ZoneLine& b) { return a.bandTop < b.bandTop; });
}

}  // namespace lumorix
