// Underlined text, and text that touches a rule, is labelled as one very wide fragment. Before any line is cut, such
// a fragment is taken apart into the stroke, which is recorded as a rule, and the characters.
#include <algorithm>

#include "engine/bitmap/morphology.h"
#include "engine/bitmap/paint.h"
#include "engine/bitmap/raster_ops.h"
#include "engine/core/pool_containers.h"
#include "engine/fragments/line_profiler.h"
#include "engine/fragments/rule_segments.h"
#include "engine/fragments/stroke_run_table.h"

namespace lumorix {
namespace {

constexpr int kLongRunMillimetres = 8;
constexpr int kMinCharacterPieceHeight = 3;

// Shared by the cutting and the relabelling. A piece that is too low gets an empty answer and so
// is not added. The limit arrives as a pointer to the caller's int, which must outlive the
// extraction.
FilterAnswers Line_KeepTallPiece(OCR::Fragment& piece, OCR::FragmentContainer&, void* minHeight) {
  if (piece.Height() < *static_cast<const int*>(minHeight)) return {};
  piece.fragmentClass = FragmentClass::kSplitCharacter;
  return FilterAnswer::kAdd;
}

// Replaces the character pieces by characters that are whole again where the stroke crossed them.
void Line_RebuildCharacters(const RunSource& source, OCR::Fragment& whole, OCR::FragmentList& characters,
                            const OCR::FragmentList& strokes) {
  if (characters.IsEmpty()) return;
  const StrokeLayers layers(whole.box);
  // Without both bitmaps the characters stay as the pieces that were cut.
  if (!layers.IsAllocated()) return;

  int strokeHeight = 0;
  // Painting the whole fragment also brings in ink that went to neither list, such as pieces below
  // the minimum height. Once the character pieces are subtracted, this layer holds everything that
  // may serve as a bridge.
  layers.Paint(whole, *layers.stroke);
  for (const auto& stroke : strokes) {
    layers.Paint(*stroke, *layers.stroke);
    strokeHeight = std::max(strokeHeight, stroke->Height());
  }
  for (const auto& piece : characters) layers.Paint(*piece, *layers.characters);
  Bmp_RasterOp(*layers.characters, *layers.stroke, RasterOp::kAndNot);

  // The old pieces may go only now that they are painted; relabelling refills the same list.
  Frag_ClearPointerList(characters.items);
  // The closing must span the gap the stroke left, so it goes by the tallest stroke with 3 pixels
  // to spare: a stroke 4 pixels high gives 7.
  Line_LabelBridgedCharacters(layers, strokeHeight + 3, kMinCharacterPieceHeight, source, characters);
}

void Line_RecordStrokeRules(const OCR::FragmentList& strokes, int zoneId) {
  for (const auto& stroke : strokes) {
    auto* rule = Pool_New<RuleSegment>();
    if (!rule) return;
    rule->x1 = stroke->box.left;
    rule->x2 = stroke->box.right;
    // A slanted stroke becomes a level rule at the middle of its box.
    rule->y1 = rule->y2 = static_cast<int16_t>((stroke->Top() + stroke->Bottom() + 1) / 2);
    // Mean ink per column, rounded to nearest: 1100 pixels over a width of 300 give 1250 / 300 =
    // 4.
    rule->thickness = static_cast<uint16_t>((stroke->pixelCount + stroke->Width() / 2) / stroke->Width());
    rule->region = static_cast<int16_t>(zoneId);
    Rule_Insert(rule);
  }
}

// False leaves the fragment whole for the caller to pass on. True means that its strokes and
// characters have been handed to the profiler in its place.
bool SplitOffStrokes(LineProfiler& profiler, OCR::Fragment& fragment) {
  const int millimetre = profiler.PixelsPerMillimetre();
  const int longRun = kLongRunMillimetres * millimetre;
  // The width is tested first because a fragment narrower than the long run cannot contain one.
  if (fragment.Width() < longRun || !Line_HasLongStroke(fragment, longRun, millimetre)) return false;
  std::optional<StrokeRunTable> table = Line_AnalyseStrokes(fragment, longRun, millimetre);
  if (!table) return false;

  Line_NarrowToNeighbour(*table);
  const PoolVector<TaggedRun> runs = Line_TagStrokeRuns(*table);
  OCR::FragmentList strokes;
  // The same tagged runs are extracted twice, once for each kind.
  Frag_ExtractFromRunTable(runs, profiler.source, strokes, static_cast<int>(StrokeRunKind::kStroke),
                           LabellingMode::kWithRuns);
  OCR::FragmentList characters;
  int minHeight = kMinCharacterPieceHeight;
  Frag_ExtractFromRunTable(runs, profiler.source, characters, static_cast<int>(StrokeRunKind::kCharacter),
                           LabellingMode::kWithRuns, Line_KeepTallPiece, &minHeight);
  Line_FreeStrokeTable(*table);
  // Needs both lists still filled, so it comes before they are handed over; the run table is no
  // longer used here.
  Line_RebuildCharacters(profiler.source, fragment, characters, strokes);

  Line_RecordStrokeRules(strokes, profiler.zoneId);
  profiler.strokePieces.TakeAll(strokes);
  profiler.waiting.TakeAll(characters);
  return true;
}

}  // namespace

// The box must be declared ahead of the bitmaps in the class, as members are initialised in
// declaration order and both sizes are read from it.
StrokeLayers::StrokeLayers(const Box& fragmentBox)
    : box(fragmentBox),
      characters(Bmp_Create(box.Width(), box.Height())),
      stroke(Bmp_Create(box.Width(), box.Height())) {}

void StrokeLayers::Paint(OCR::Fragment& fragment, Bitmap& layer) const {
  Bmp_PaintRunList(Frag_GetRunData(fragment), layer, box.left, box.top, 0, 0);
}

void Line_LabelBridgedCharacters(const StrokeLayers& layers, int bridgeHeight, int minHeight, const RunSource& source,
                                 OCR::FragmentContainer& result) {
  const BitmapPtr bridged(Bmp_CreateLike(*layers.characters));
  if (bridged) {
    Bmp_CloseVLine(*layers.characters, *bridged, bridgeHeight);
    // Closing also fills white gaps that were never inked, such as that between a dot and its
    // stem. Keeping only what lies on stroke ink discards those. It discards the characters as
    // well, since they were taken out of the stroke layer, so the next step puts them back. With
    // character ink in rows 0-5 and 10-15 and the stroke in rows 6-9, a height of 7 joins the two
    // parts through rows 6-9.
    Bmp_RasterOp(*layers.stroke, *bridged, RasterOp::kAnd);
    Bmp_RasterOp(*layers.characters, *bridged, RasterOp::kOr);
  }
  // If there was no memory for the bridges, the characters are labelled with their gaps.
  Frag_RelabelBitmap(bridged ? *bridged : *layers.characters, layers.box.left, layers.box.top, source,
                     source.eightConnected, result, Line_KeepTallPiece, &minHeight);
}

// Results go to other lists than the one being walked, so the loop stays valid. Its slots are
// emptied one by one, and the list is cleared at the end.
void Line_SplitWideFragments(LineProfiler& profiler) {
  for (OCR::SmartFragmentPointer& slot : profiler.fragments) {
    // Held here until the split is done: taking the fragment off its list may drop its last reference.
    OCR::SmartFragmentPointer fragment = std::move(slot);
    if (!SplitOffStrokes(profiler, *fragment)) profiler.waiting.Add(std::move(fragment));
  }
  profiler.fragments.items.clear();
}

}  // namespace lumorix
