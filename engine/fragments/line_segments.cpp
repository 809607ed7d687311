/*
 * Runs a pull loop that judges each fragment, files the text-like ones into horizontal strips of
 * the open region, and empties finished strips into column-bin segments for linking and output.
 * Control goes from Line_NextSegment through PullOnce to HandleFragment or HandleEndCode, and from
 * there to EmitFirstStrip once a strip is ready. All of them share one builder, which carries
 * strips, a held fragment and split-off pieces from one call to the next. A region change
 * therefore takes two calls: the first finishes the old region, the second opens the new one.
 */
#include "engine/fragments/line_segments.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "engine/core/pool.h"
#include "engine/core/pull_codes.h"
#include "engine/core/region.h"
#include "engine/fragments/fragment_scanner.h"
#include "engine/fragments/graphics_blobs.h"
#include "engine/fragments/line_segments_internal.h"
#include "engine/fragments/rule_segments.h"
#include "engine/fragments/segment_passes.h"
#include "engine/fragments/span_pool.h"
#include "engine/fragments/strips.h"
#include "engine/fragments/thresholds.h"
#include "engine/zones/page_mask.h"

namespace lumorix {
namespace {

LineBuilder builder;

// --- Judging a fragment. Each of these is true when it has consumed the fragment. ---

constexpr bool kVertical = true;
constexpr bool kHorizontal = false;

bool IsReadThroughMask(int regionId) {
  const Region* region = Rgn_Find(regionId);
  return region && region->contentMask == ContentMask::kBuilt;
}

// Pieces that the test splits off land in the builder's list, which PullOnce puts back into the
// scanner's queue before its next pull.
bool TakeIfStraightRule(SpanFragment* fragment, bool vertical) {
  return Rule_TestSegment(fragment, vertical, builder.splitOffFragments);
}

bool TakeIfShapedLikeRule(SpanFragment* fragment) {
  const FragmentThresholds& sizes = Frag_Thresholds();
  const int height = fragment->box.Height();
  const int width = fragment->box.Width();
  // A piece both cut and split off is tested along its longer side whatever its proportions; if
  // that fails, the shape checks below still apply.
  if (fragment->flags.HasAll({SpanFragmentFlag::kCutPiece, SpanFragmentFlag::kSplitOff}) &&
      TakeIfStraightRule(fragment, height >= width)) {
    return true;
  }
  // Integer division sets the limits: a height of 100 gives 6, so a width of 5 passes, while
  // heights below 16 give 0 and cannot pass. Such slivers become rules untested; wider ones must
  // pass the straightness test below.
  if (width < height / 16 && width < sizes.minWidth) {
    Rule_AddFromSegment(fragment, kVertical);
    return true;
  }
  if (width < height / (height > sizes.tallestCharacter ? 8 : 16)) return TakeIfStraightRule(fragment, kVertical);

  if (height < width / 16 && height < sizes.minHeight) {
    // A one-row streak in the page's top four rows is freed instead of becoming a rule.
    const bool isImageEdge = height < 2 && fragment->box.top < 4;
    isImageEdge ? Frag_FreeSpanFragment(fragment) : Rule_AddFromSegment(fragment, kHorizontal);
    return true;
  }
  return height < width / (width > sizes.ruleWidth ? 8 : 16) && TakeIfStraightRule(fragment, kHorizontal);
}

bool TakeIfTextureOrCutPiece(SpanFragment* fragment) {
  constexpr int kMostLoopsInText = 15;
  // Both limits must be exceeded, so a short fragment with a few loops is not taken for texture.
  // Regions read through a built mask are exempt.
  const bool isRiddled = !IsReadThroughMask(builder.region) && fragment->loops > kMostLoopsInText &&
                         fragment->loops > static_cast<float>(fragment->box.Height()) * Frag_Thresholds().holeRatio;
  if (!isRiddled && !fragment->flags.Has(SpanFragmentFlag::kCutPiece)) return false;
  if (isRiddled || Frag_IsNearMergedBlob(fragment)) {
    Frag_FilterAndMerge(fragment);
  } else {
    Rule_AddFromSegment(fragment, kVertical);
  }
  return true;
}

// Only a low, moderately wide fragment may still be a word of touching letters.
bool TakeIfOversized(SpanFragment* fragment) {
  const FragmentThresholds& sizes = Frag_Thresholds();
  const int height = fragment->box.Height();
  const int width = fragment->box.Width();
  if (TakeIfStraightRule(fragment, height > width)) return true;
  // With a graphicsWidth of 400 and a textHeightLimit of 100, a fragment 700 wide and 45 high
  // stays text, one 60 high becomes graphics, and so does any wider than 800.
  const bool isGraphics = height > width || width > 2 * sizes.graphicsWidth ||
                          (width > sizes.graphicsWidth && height > sizes.textHeightLimit / 2);
  if (isGraphics) Frag_FilterAndMerge(fragment);
  return isGraphics;
}

// When `keep` is false the fragment is gone on return, so the caller must not touch it again.
bool KeepOnlyIf(bool keep, SpanFragment* fragment) {
  if (!keep) Frag_FreeSpanFragment(fragment);
  return keep;
}

// True for a text-like fragment; any other has been freed or has become a rule or graphics.
bool Line_ClassifyFragment(SpanFragment* fragment) {
  const FragmentThresholds& sizes = Frag_Thresholds();
  const int height = fragment->box.Height();
  const int width = fragment->box.Width();
  if (!KeepOnlyIf(!IsReadThroughMask(fragment->region) || !Zone_IsFragmentOffPageMask(*fragment), fragment))
    return false;
  // Picture text is judged by height alone and skips the rule, texture and density tests.
  if (const Region* region = Rgn_Find(fragment->region); region && region->kind == RegionKind::kPictureText) {
    return KeepOnlyIf(height <= sizes.textHeightLimit, fragment);
  }
  if (TakeIfShapedLikeRule(fragment)) return false;
  const bool hasTextSize = height <= sizes.textHeightLimit && width <= sizes.graphicsWidth;
  if (hasTextSize ? TakeIfTextureOrCutPiece(fragment) : TakeIfOversized(fragment)) return false;
  // A 40 by 50 box with 170 pixels has a density of 0.085 and is freed; with 200 pixels it has 0.1
  // and stays.
  const float density = static_cast<float>(fragment->pixels) / static_cast<float>(width * height);
  return KeepOnlyIf(density >= kSparsestText, fragment);
}

// --- Regions and strips ---

void Line_StartRegion(int regionId) {
  Line_FreeRegionStrips();
  const Region* region = Rgn_Find(regionId);
  const Rect box = region ? region->shape.box : Rect{};
  const int inch = std::max(Frag_Thresholds().xDpi, 1);
  builder.previousRegion = std::exchange(builder.region, regionId);
  builder.regionBox = {box.top, box.bottom, box.left, box.right};
  // A remainder of at least half an inch gets its own band, a smaller one joins the last. At 300
  // dpi from column 0, a right edge of 999 gives lastBand 2 and 1049 gives 3.
  builder.lastBand = std::max((box.right - inch / 2 - box.left + 1) / inch, 0);
  builder.splitWatch = {.lastReportedRow = box.top, .halfRegionWidth = (box.right - box.left) / 2};
  Line_AppendStrip(nullptr);
}

Strip* FirstStripWithFragments() {
  Strip* strip = builder.firstStrip;
  while (strip && !strip->fragments) strip = strip->next;
  return strip;
}

// Needs at least one strip. A late fragment of the previous region goes into the first strip,
// since its rows say nothing about this region's strips.
void FileIntoStrip(SpanFragment& fragment) {
  Strip* strip = builder.firstStrip;
  while (fragment.region == builder.region && strip->next && strip->bottom < fragment.box.bottom) strip = strip->next;
  (strip->fragments ? strip->lastFragment->next : strip->fragments) = &fragment;
  strip->lastFragment = &fragment;
}

bool EndsRegionOrPage(int code) { return code <= kPullNextZone && code >= kPullRowSourceEnded; }

void FileStripIntoSegments(Strip& strip) {
  // The list head is read afresh each round because filing may push rule pieces onto this same
  // list; they are then filed in the same pass.
  while (SpanFragment* fragment = strip.fragments) {
    strip.fragments = std::exchange(fragment->next, nullptr);
    ++builder.filedFragments;
    Line_FileIntoSegment(*fragment, strip.fragments);
  }
  strip.lastFragment = nullptr;
}

int Line_DrainStrip(Strip* strip) {
  FileStripIntoSegments(*strip);
  while (strip->code == kStripComplete && strip->next && strip->next->fragments &&
         strip->next->state == StripState::kBandsClassified) {
    strip = strip->next;
    FileStripIntoSegments(*strip);
  }
  const int code = strip->code;
  // Other codes leave the segments in their bins for a later call. A finished strip limits the
  // passes to its bottom row, while the end of a region or page lifts the limit.
  if (code == kStripComplete || code == kPullMemoryLow || EndsRegionOrPage(code)) {
    const int rowLimit = EndsRegionOrPage(code) ? kNoRowLimit : strip->bottom;
    Line_RunBinPasses(rowLimit);
    Line_LinkAndEmit(rowLimit);
  }
  return code == kStripComplete ? kPullItem : code;
}

int EmitFirstStrip(int code) {
  Strip* strip = FirstStripWithFragments();
  // Falling back to an empty last strip lets an end code still flush segments that earlier strips
  // left in the bins.
  if (!strip) strip = builder.lastStrip;
  if (!strip) return code;
  if (strip->code == kStripOpen) {
    strip->code = code == kPullItem ? kStripComplete : code;
  } else if (code == kPullEndOfStrip && !strip->fragments) {
    return code;
  }
  Line_CleanStrip(*strip);
  return Line_DrainStrip(strip);
}

// --- Pulling. These give the status for the caller, or nothing when the pull goes on. ---

std::optional<int> HandleEndCode(int code, Strip* openStrip) {
  if (openStrip) openStrip->code = code;
  if (code == kPullNextZone) return std::nullopt;  // The fragments' own region numbers show the change.
  // Returns without draining, so the strips survive; the flag makes PullOnce repeat the code
  // without handling it again.
  if (code == kPullMemoryLow) {
    builder.memoryLowReported = true;
    return code;
  }
  if (EndsRegionOrPage(code) && builder.firstStrip) Line_AnalyseStrips(kNoRowLimit, code);
  return EmitFirstStrip(code);
}

std::optional<int> HandleFragment(SpanFragment* fragment, Strip*& openStrip) {
  // Fragments of the previous region may still arrive late and do not count as a change. On a real
  // change the fragment is held, and its second visit, with heldFragment set, reaches
  // Line_StartRegion.
  if (fragment->region != builder.region && fragment->region != builder.previousRegion) {
    if (builder.region != 0 && !builder.heldFragment) {
      Line_AnalyseStrips(kNoRowLimit, kPullNextZone);
      builder.heldFragment = fragment;
      return EmitFirstStrip(kPullItem);
    }
    Line_StartRegion(fragment->region);
    // Starting the region freed the strip that this pointer referred to.
    openStrip = builder.firstStrip;
  }
  builder.heldFragment = nullptr;
  if (!KeepOnlyIf(builder.firstStrip != nullptr, fragment) || !Line_ClassifyFragment(fragment)) return std::nullopt;

  const bool split = Line_CheckStripSplit(*fragment, Frag_PageScanner().pendingPixels);
  FileIntoStrip(*fragment);
  // Analysis waits until the fragment is filed, so that its strip already includes it.
  if (split && Line_AnalyseStrips(builder.splitWatch.lowestPendingRow, kPullNextZone)) return EmitFirstStrip(kPullItem);
  return std::nullopt;
}

std::optional<int> PullOnce(Strip*& openStrip) {
  int code = kPullItem;
  if (!Span_CheckMemory(code)) return kPullMemoryLow;
  if (code == kPullMemoryLow) return builder.memoryLowReported ? code : HandleEndCode(code, openStrip);
  builder.memoryLowReported = false;

  SpanFragment* fragment = builder.heldFragment;
  if (!fragment) {
    // The exchange empties the list as it is handed over, so no piece is queued twice.
    Frag_RequeueFragments(Frag_PageScanner(), std::exchange(builder.splitOffFragments, nullptr));
    code = Frag_NextFragment(fragment, Frag_PageScanner(), Span_SelectedRowSource());
  }
  return code == kPullItem ? HandleFragment(fragment, openStrip) : HandleEndCode(code, openStrip);
}

}  // namespace

LineBuilder& Line_Builder() { return builder; }

// Frees nothing; strips and fragments still held must be released beforehand.
void Line_ResetBuilder() { builder = {}; }

// Columns outside the region fall into the nearest end band. At 300 dpi with a left edge of 100,
// column 850 gives 750 / 300 = band 2.
int Line_BandOfColumn(int x) {
  return std::clamp((x - builder.regionBox.left) / std::max(Frag_Thresholds().xDpi, 1), 0, builder.lastBand);
}

// The region's box and lastBand must be set first. `previous` must be the last strip with its
// bottom already final, as the new top is copied from it.
Strip* Line_AppendStrip(Strip* previous) {
  auto* strip = Pool_New<Strip>();
  auto* bands = Pool_New<StripBand>(builder.lastBand + 1);
  if (!strip || !bands) throw std::bad_alloc();
  *strip = {.index = previous ? previous->index + 1 : 1,
            .top = previous ? previous->bottom : builder.regionBox.top,
            .bottom = builder.regionBox.bottom,
            .previous = previous,
            .bands = bands};
  (previous ? previous->next : builder.firstStrip) = strip;
  return builder.lastStrip = strip;
}

// Fragments already filed into segments have left the strips and are untouched, as is the held
// fragment.
void Line_FreeRegionStrips() {
  while (Strip* strip = builder.firstStrip) {
    builder.firstStrip = strip->next;
    Frag_FreeSpanFragmentChain(strip->fragments);
    Pool_Free(strip->bands);
    Pool_Free(strip);
  }
  builder.lastStrip = nullptr;
}

void Line_ResetRegionStrips() { Line_FreeRegionStrips(); }

int Line_NextSegment() {
  Strip* openStrip = FirstStripWithFragments();
  // Strips already analysed are emitted, one call at a time, before anything more is pulled.
  if (openStrip && openStrip->state != StripState::kCollecting) return EmitFirstStrip(kPullItem);
  for (;;) {
    if (const std::optional<int> status = PullOnce(openStrip)) return *status;
  }
}

int Line_ReleasedRowsLimit() { return builder.releasedRowsLimit; }

void Line_RaiseReleasedRowsLimit(int row) { builder.releasedRowsLimit = std::max(builder.releasedRowsLimit, row); }

SpanFragment*& Frag_SplitOffFragments() { return builder.splitOffFragments; }

bool Frag_HasSplitOffFragments() { return builder.splitOffFragments != nullptr; }

}  // namespace lumorix
