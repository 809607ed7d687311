/*
 * Runs the recognition of a whole page, of one region, or of the zones a caller's reader names,
 * and tidies up afterwards. D_Prepare zeroes the counters, sets up the span pool and sets
 * kPrepared; the other entry points check the engine's state, build a zone reader and hand it to
 * Eng_RecognizeBlock. That function resets the stages when a reset is due, picks where fragments
 * come from and runs the output loop. Eng_EndRecognition then frees the page's data and marks the
 * stages for reset, which ties one run to the next through the shared `recognition` record.
 */
#include "engine/core/recognition.h"

#include "engine/chars/template_cache.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_driver.h"
#include "engine/chars/word_review.h"
#include "engine/chars/word_source.h"
#include "engine/core/engine.h"
#include "engine/core/lifecycle_internal.h"
#include "engine/core/page_processing.h"
#include "engine/core/page_text.h"
#include "engine/core/pull_codes.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/fragment_scanner.h"
#include "engine/fragments/graphics_blobs.h"
#include "engine/fragments/line_segments.h"
#include "engine/fragments/next_zone.h"
#include "engine/fragments/row_sources.h"
#include "engine/fragments/rule_segments.h"
#include "engine/fragments/span_pool.h"
#include "engine/fragments/zone_source.h"
#include "engine/page/image_set.h"
#include "engine/result/document.h"
#include "engine/result/output_loop.h"
#include "engine/result/page_events.h"
#include "engine/words/charset_selection.h"
#include "engine/words/lexicon_search.h"
#include "engine/words/symbol_rules.h"
#include "engine/words/upside_down.h"
#include "engine/zones/zone_fragments.h"

namespace lumorix {
namespace {

constexpr FlagSet<ImageBlockFlag> kRecognitionMarks{ImageBlockFlag::kRecognized, ImageBlockFlag::kPartlyRecognized};

struct Recognition {
  ImageBlock* currentBlock = nullptr;
  bool stagesNeedReset = true;
  bool useZoneSource = true;
};
Recognition recognition;

// Does its work once per recognition: the flag is raised again only by Eng_FreeRecognitionData or
// Eng_ResetRecognition. After a run that ended with kNoCleanUp the stages therefore carry on from
// where they stood until Eng_EndRecognition is called.
void ResetStagesIfNeeded() {
  if (!recognition.stagesNeedReset) return;
  Mpd_ResetPage();
  Frag_ResetPageScanner();
  Line_ResetPage();
  Chunk_ResetWordPage();
  Word_SetupSymbolRulesPage();
  Word_ResetUpsideDownTest();
  Lex_CreateWorkRecords();
  Rgn_ForgetWordRegion();
  recognition.stagesNeedReset = false;
}

void Eng_FreeRecognitionData(RecognitionEnd end) {
  Chunk_ResetWordQueue();
  Trov_EndOutput();
  Review_DropHeldWord(false);
  Line_FreeRegionStrips();
  if (end != RecognitionEnd::kDiscardKeepStage) {
    // Rgn_Collect walks with a cursor of its own, so the region table's shared cursors stay where
    // a caller left them.
    for (const int id : Rgn_Collect(kAllRegions)) Rgn_ReleaseStageAttrs(id);
  }
  Frag_FreeMergedList();
  Rule_FreeAll();
  if (Pool_CountUsed(PoolFlag::kPage) > 0) Line_FreeAll();
  Span_FreePool();  // After the lines, whose fragments give their spans back to it.
  Trov_FreePageData();
  Pool_ReleaseByFlags(PoolFlag::kPage);
  Pool_ReleaseLevel(PoolLevel::kRecognition);
  recognition.stagesNeedReset = true;
  Trov_FreeRegionStates();
}

// Hands back the status it was given, so that a caller can clean up and return in one statement.
int FailRecognition(int status) {
  Eng_EndRecognition(RecognitionEnd::kDiscard);
  return status;
}

// The hook may throw, and so may a fatal error: either way the page's data must not be left half alive.
template <typename Work>
int WithCleanUpOnThrow(Work work) {
  try {
    return work();
  } catch (...) {
    Eng_EndRecognition(RecognitionEnd::kDiscard);
    // A throw skips the line in Eng_RecognizeRegion that zeroes this field, so it is done here
    // before the exception travels on.
    Prop_SetStatus(StatusField::kSingleRegion, 0);
    throw;
  }
}

// Counterpart of SelectRowSource: `useZoneSource` decides which of the two acts, and the other
// does nothing.
void OpenZoneSource(const NextZoneCallback& reader) {
  if (recognition.useZoneSource) Frag_InitZoneSource(Frag_PageZoneSource(), reader);
}

int SelectRowSource(ImageBlock& block, NextZoneCallback& reader) {
  if (recognition.useZoneSource) return kOk;
  if (reader.function != nullptr) block.rowSource = &reader;
  const int status = Span_SelectRowSource(block, reader);
  // Also reached for kNoRowSourceForBlock, which Eng_RecognizeBlock later reports as kOk; the
  // whole-image zone the engine made is gone in that case too.
  if (status != kOk) Rgn_DeleteEngineRegions(kTextZones);
  return status;
}

int PrepareRecognition(int mode) {
  // Preparing by resolution leaves kResolutionMode as it is unless the image is of low resolution;
  // any other mode is written to the parameter unchanged.
  if (mode != kPrepareByResolution || Eng_IsLowResolution()) {
    Prop_SetEngineParam(EngineParam::kResolutionMode, mode == kPrepareByResolution ? kLowResolutionMode : mode);
  }
  // RecognizePage returns at once for a block marked kRecognized, so without this a second
  // recognition of the same image would do nothing.
  Img_State().page.flags.Clear(kRecognitionMarks);
  if (ImageBlock* block = Img_FirstBlock()) block->flags.Clear(kRecognitionMarks);
  Cset_BuildLanguageSetCharsets();

  using enum StatusField;
  for (const StatusField counter : {kWordsPulled, kWordsFinished, kCharacters, kUnmarkedCharacters,
                                    kConfidentCharacters, kWordsForcedForMemory, kProgressPercent, kPageOrientation}) {
    Prop_SetStatus(counter, 0);
  }
  // Eng_EndRecognition undoes both steps: it frees this pool and clears kPrepared.
  if (!Span_InitPool()) return kErrOutOfMemory;
  Eng_SetStatusFlags(StatusFlag::kPrepared);
  return kOk;
}

bool NeedsWholeImageZone() {
  return Rgn_CountInList(kTextZones) == 0 && Rgn_CountInList(kNonTextZones) == 0 &&
         Rgn_Find(kDefaultRegion)->list == kTextZones && !Eng_HasAutomaticZones();
}

int Eng_PrepareBlocks(NextZoneCallback& reader) {
  // Must come before NeedsWholeImageZone: a whole-image zone left from an earlier run would be
  // counted there as a text zone, and no new one would be defined.
  Rgn_DeleteEngineRegions(kTextZones);
  if (NeedsWholeImageZone()) {
    if (const int id = D_DefineImageRegion(kTextZones); id < 0) return id;
  }
  Frag_MakeZoneSetCallback(true, reader);
  const int status = Eng_BuildRegionMap();
  if (status == kOk) OpenZoneSource(reader);
  Page_FreeMaskImages();
  return status;
}

// A missing, unfilled or already recognised block is not an error: the answer is kOk and nothing
// is cleaned up, as nothing was started.
int RecognizePage() {
  Img_MergeBlocks();
  ImageBlock* block = Img_FirstBlock();
  if (block == nullptr || !block->flags.Has(ImageBlockFlag::kFilled)) return kOk;
  if (block->flags.Has(ImageBlockFlag::kRecognized)) return kOk;

  NextZoneCallback reader;
  if (const int status = Eng_PrepareBlocks(reader); status != kOk) return FailRecognition(status);
  if (Eng_IsCancelRequested()) return FailRecognition(kErrCancelled);
  int pullStatus = 0;
  const int status = Eng_RecognizeBlock(*block, pullStatus, reader, RecognitionEnd::kNormal);
  if (status == kOk) block->flags.Set(ImageBlockFlag::kRecognized);
  return status;
}

int RecognizeZonesOf(NextZoneCallback& reader, RecognitionEnd end) {
  OpenZoneSource(reader);
  int pullStatus = 0;
  return Eng_RecognizeBlock(Img_State().page, pullStatus, reader, end);
}

int CheckCallWithShapes(InterfaceId call) {
  if (const int refusal = Eng_CheckCallState(call)) return refusal;
  return Eng_HasStatus(StatusFlag::kShapesLoaded) ? kOk : kErrShapesNotLoaded;
}

// The region when it can be read on its own, else null.
const Region* FindReadableRegion(int id) {
  // Rgn_Find answers the default region's id with the record of defaults, which is no region on
  // the page, so that id is ruled out first.
  const Region* region = id != kDefaultRegion ? Rgn_Find(id) : nullptr;
  return region != nullptr && region->kind != RegionKind::kTableCell ? region : nullptr;
}

// The caller must keep the returned guard in a variable; a discarded one would restore the old
// value at the end of the same statement.
auto SwitchOff(EngineParam parameter) {
  const int before = Prop_GetEngineParam(parameter);
  Prop_SetEngineParam(parameter, 0);
  return ScopeGuard([=] { Prop_SetEngineParam(parameter, before); });
}

struct CallersReader {
  RegionReader next;
  void* context;

  static int NextZone(void* self, int& zone) {
    const auto& reader = *static_cast<CallersReader*>(self);
    zone = 0;
    // An answer below 1 and a zone that has no region both become 0. If the reader returns 1 and
    // names zone 7 while slot 7 is empty, Rgn_Find gives null and the result is 0.
    if (reader.next(reader.context, &zone) < 1 || Rgn_Find(zone) == nullptr) zone = 0;
    return zone;
  }
};

}  // namespace

// Also switches the zone source back on, whatever Eng_SetUseZoneFragmentSource chose before.
void Eng_ResetRecognition() { recognition = {}; }

ImageBlock* Eng_CurrentBlock() { return recognition.currentBlock; }

bool Eng_UsesZoneFragmentSource() { return recognition.useZoneSource; }

void Eng_SetUseZoneFragmentSource(bool on) { recognition.useZoneSource = on; }

int Eng_RecognizeBlock(ImageBlock& block, int& pullStatus, NextZoneCallback& reader, RecognitionEnd end) {
  // What the caller sees if no row source can be selected and the output loop never runs.
  pullStatus = kPullEndOfPage;
  ResetStagesIfNeeded();
  recognition.currentBlock = &block;
  int status = SelectRowSource(block, reader);
  if (status == kOk) {
    Eng_SetStatusFlags(StatusFlag::kRecognizing);
    pullStatus = Trov_RunOutputLoop();
  }
  // The row source may be the caller's `reader`, usually a local variable of the calling function.
  block.rowSource = nullptr;

  // Read before any clean-up, because Eng_EndRecognition clears kCancelRequested. A cancel
  // replaces whatever status the selection gave.
  if (Eng_IsCancelRequested()) status = kErrCancelled;
  // A failure is cleaned up here whatever `end` says, so a caller that passes kNoCleanUp owes the
  // call to Eng_EndRecognition only after kOk.
  if (status != kOk) return FailRecognition(status == kNoRowSourceForBlock ? kOk : status);
  if (end != RecognitionEnd::kNoCleanUp) Eng_EndRecognition(end);
  return kOk;
}

// Only kNormal and kKeepLearning finish the page's template-cache entries through Mpd_EndPage;
// every other value drops them and stops the output.
void Eng_EndRecognition(RecognitionEnd end) {
  if (end == RecognitionEnd::kNormal || end == RecognitionEnd::kKeepLearning) {
    Mpd_EndPage();
  } else {
    Mpd_DropPageEntries();
    Eng_StopOutput();
  }
  Lex_FreeWorkRecords();
  Eng_FreeRecognitionData(end);
  using enum StatusFlag;
  Eng_ClearStatusFlags({kCancelRequested, kPrepared, kRecognizing, kPaused, kReviewWaiting});
}

int Eng_RecognizeRegion(int region, RecognitionEnd end) {
  if (!Eng_HasStatus(StatusFlag::kShapesLoaded)) return kErrShapesNotLoaded;
  Prop_SetStatus(StatusField::kSingleRegion, region);
  NextZoneCallback reader;
  Frag_MakeSingleZoneCallback(reader, region);
  const int status = WithCleanUpOnThrow([&] { return RecognizeZonesOf(reader, end); });
  Zone_ClearFragmentLists(region);
  Prop_SetStatus(StatusField::kSingleRegion, 0);
  return status;
}

// The layout analysis calls this in the middle of the page processing, which therefore must not be run again.
bool Eng_RecognizeRegionCounts(int region, RegionCounts& counts) {
  if (FindReadableRegion(region) == nullptr || !Eng_HasStatus(StatusFlag::kShapesLoaded)) return false;
  const auto restoreCallbacks = SwitchOff(EngineParam::kInteractionCallbacks);
  const auto restoreReview = SwitchOff(EngineParam::kWordReview);
  // Zeroes the character counters, so that the numbers read below belong to this region alone.
  if (PrepareRecognition(kPrepareByResolution) != kOk) return false;
  Trov_SetCountedRegion(region);
  const ScopeGuard listEverything([] { Trov_SetCountedRegion(0); });
  // Without clean-up, because Eng_EndRecognition calls Rule_FreeAll and the rules are still to be
  // counted.
  if (Eng_RecognizeRegion(region, RecognitionEnd::kNoCleanUp) != kOk) return false;

  counts = {Prop_GetStatus(StatusField::kCharacters), Prop_GetStatus(StatusField::kConfidentCharacters),
            Rule_CountVertical(), Rule_CountHorizontal()};
  Eng_EndRecognition(RecognitionEnd::kDiscardKeepStage);
  Doc_DiscardPage();
  return true;
}

int D_Prepare(int mode) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kPrepare)) return refusal;
  // Zones may have been given before the image was.
  Rgn_CutCallersRegionsToImage();
  if (Img_State().page.depth == ImageDepth::kPackedRows && Eng_HasStatus(StatusFlag::kImageComplete)) {
    if (const int status = Eng_ProcessPage(); status != kOk) return status;
  }
  // Comes after the page processing, whose layout analysis may run Eng_RecognizeRegionCounts; the
  // end of such a trial frees the span pool and clears kPrepared.
  return PrepareRecognition(mode);
}

int D_Recognize() {
  if (const int refusal = CheckCallWithShapes(InterfaceId::kRecognize)) return refusal;
  const RegionCursorScope cursors;
  Eng_ClearStatusFlags(StatusFlag::kLayoutAnalysed);
  const int status = WithCleanUpOnThrow(RecognizePage);
  Zone_ClearAllFragmentLists();
  Img_DiscardIfRequested();
  return status;
}

int D_RecognizeRegion(int id) {
  if (const int refusal = CheckCallWithShapes(InterfaceId::kRecognizeRegions)) return refusal;
  const Region* region = FindReadableRegion(id);
  // Stricter than the trial in Eng_RecognizeRegionCounts, which takes a region from any list.
  if (region == nullptr || region->list != kTextZones) return kErrBadRegion;
  const RegionCursorScope cursors;
  return Eng_RecognizeRegion(id, RecognitionEnd::kNormal);
}

int D_RecognizeFromReader(RegionReader next, void* context) {
  if (const int refusal = CheckCallWithShapes(InterfaceId::kRecognizeRegions)) return refusal;
  if (next == nullptr) return kErrBadArgument;
  // `reader` holds a bare pointer to `callers`, so both have to live until the recognition has
  // returned.
  CallersReader callers{next, context};
  NextZoneCallback reader{CallersReader::NextZone, &callers};
  return WithCleanUpOnThrow([&] { return RecognizeZonesOf(reader, RecognitionEnd::kNormal); });
}

}  // namespace lumorix
