/*
 * Runs the work that changes or analyses the page image, each time between Eng_BeginPageProcessing
 * and Eng_EndPageProcessing. D_SetMode sends its mode bits through RunMode, which inverts,
 * smooths, turns, deskews and analyses in that order and then retries where the analysis calls for
 * it; Eng_ProcessPage adds what recognition still needs. The steps share one static record,
 * `processing`, which also carries flags to and from other modules. Failures come back as
 * interface codes, while an abort travels as an exception that ProcessPage catches after the state
 * has been put in order.
 */
#include "engine/core/page_processing.h"

#include <utility>

#include "engine/bitmap/structuring_element.h"
#include "engine/core/engine.h"
#include "engine/core/image_library.h"
#include "engine/core/lifecycle_internal.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/row_sources.h"
#include "engine/page/dot_matrix.h"
#include "engine/page/image_set.h"
#include "engine/page/orientation.h"
#include "engine/page/page_analysis.h"
#include "engine/page/page_class.h"
#include "engine/page/page_smoothing.h"
#include "engine/page/page_thumbnail.h"
#include "engine/page/page_turn.h"
#include "engine/words/band_filter.h"
#include "engine/zones/page_mask.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/region_runs.h"
#include "engine/zones/rulings.h"
#include "engine/zones/text_measures.h"
#include "engine/zones/zone_label_map.h"
#include "ipshared/src/i_bswap.h"

namespace lumorix {
namespace {

using enum ModeBit;

// The bits that ask for the analysis proper, and those that a second attempt at a page keeps.
constexpr ModeBits kWorkOnZones{kEraseGraphics, kAutoZone,          kFaxPage,      kWideAnalysis,    kTestPageQuality,
                                kFindTopBand,   kUseSeparationMask, kFindPictures, kLayoutGivenZones};
// With none of these bits, Eng_AnalyzeWithMode leaves Page_AnalyzeImage out, so that a call for
// inversion or smoothing alone changes nothing but the rows.
constexpr ModeBits kAnalysisBits = kWorkOnZones | kDirectionTestBits | ModeBits{kDetectDotMatrix, kMeasureSkew};
// kInvert, kInvertIfBlack and kTurnIfSideways are left out: the rows already carry the inversion,
// and a retry must not undo it or turn the page once more.
constexpr ModeBits kKeptForReprocessing = kWorkOnZones | ModeBits{kSpare400, kDeskew};
constexpr ModeBits kKeptForTurnedRetry = kKeptForReprocessing | kDetectDotMatrix;
// Enough for one turn and one smoothing of the same page.
constexpr int kMaxRetries = 2;

// reprocessPending and imageSwapped are cleared at each start of page processing, whereas
// prepared, automaticZones, smoothingRequested and zoneFragmentsReady last from one call to the
// next.
struct PageProcessing {
  PoolId callersPool = kNoPool;
  int resetStatus = kOk;  // Of the analysis modules, which refuse a resolution that they cannot class.
  // Cleared when a step fails. While it is false, Eng_AnalyzeWithMode refuses with
  // kInnerPageDataInvalid; ResetAnalysisModules sets it again.
  bool dataValid = false;
  bool prepared = false;
  bool reprocessPending = false;
  bool imageSwapped = false;
  bool automaticZones = false;
  bool smoothingRequested = false;  // Once D_SetMode has been asked to smooth a page; for the stages that follow.
  bool wideAnalysis = false;
  bool sparingPictures = false;
  bool zoneFragmentsReady = false;
};
PageProcessing processing;

// The first module to fail ends the chain. Its code is not returned but kept in resetStatus, where
// ProcessPage and Eng_AnalyzeWithMode find it.
void ResetAnalysisModules() {
  processing.dataValid = true;
  int status = Page_ResetSmoothing();
  if (status == kOk) status = Page_ResetAnalysis();
  if (status == kOk) status = Page_ResetReductionBands();
  if (status == kOk) Seg_SetRunHistogramLength();
  processing.resetStatus = status;
}

void FreePageMaskAndZoneImages() {
  Zone_FreePageMask();
  Zone_FreeZoneImages();
}

// Does not reset the analysis modules as Eng_RestartPageData does, because Eng_BeginPageProcessing
// has just done so.
int StartAnalysisAfresh() {
  Eng_FreePageAnalysis();
  return Zone_CreateLabelMap() == kOk ? kOk : kErrOutOfMemory;
}

// Holds a field of the default region at another value, so that the regions made meanwhile inherit it.
template <typename Value>
auto OverrideDefault(Value Region::*field, Value value) {
  const Value before = std::exchange(Rgn_Find(kDefaultRegion)->*field, value);
  // The region is looked up again when the guard runs, so nothing depends on the first pointer
  // staying valid during the work.
  return ScopeGuard([field, before] { Rgn_Find(kDefaultRegion)->*field = before; });
}

// Runs `work` between the brackets of the page processing. An abort becomes kErrCancelled.
template <typename Work>
int ProcessPage(bool ownsRegions, Work work) {
  const auto abandon = [ownsRegions] {
    // Only a call that makes the zones itself (kAutoZone) deletes the regions; in other calls they
    // outlive an abort.
    if (ownsRegions) Rgn_DeleteList(kEveryList);
    Eng_AbandonPageProcessing();
  };
  Eng_BeginPageProcessing();
  try {
    // A page whose resolution the analysis modules refused gets no work done, only the mapped
    // code.
    const int status = processing.resetStatus == kOk ? work() : Eng_MapErrorSetValid(processing.resetStatus);
    // Reached when `work` returns a failure too. After an exception Eng_AbandonPageProcessing ends
    // the processing instead, so each path closes the bracket once.
    Eng_EndPageProcessing();
    return status;
  } catch (const PageAnalysisAborted&) {
    abandon();
    return kErrCancelled;
  } catch (...) {
    abandon();
    throw;
  }
}

int Analyze(ModeBits mode) {
  // The view is made anew for each analysis, since a turn in between changes the geometry in the
  // page record.
  ImageBlock view = Img_MakeView();
  return Eng_AnalyzeWithMode(view, mode);
}

int TurnImage(ModeBits turn) {
  Img_PutBackErasedGraphics();
  const PageImageState& image = Img_State();
  ImageBlock turned = image.page;
  // Works on a copy of the page record, so that a failed turn leaves Img_State's geometry alone.
  // The size passed is the buffer less both margins, that is the padding and the rows.
  const int status = Page_TurnImage(turned, image.bufferBytes - 2 * image.marginBytes, turn);
  if (status == kOk) Img_AdoptTurnedImage(turned, turn);
  return status;
}

void NoteRequests(ModeBits mode) {
  // Eng_BeginPageProcessing has declared the direction right; only a mode that tests it makes it
  // open again. Without a test, RetryAsNeeded therefore sees no sideways page.
  if (mode.HasAny(kDirectionTestBits)) Orient_ClearDirectionOk();
  if (mode.HasAny(kQuarterTurnBits | ModeBits{kSmooth, kInvert})) Eng_ClearPagePrepared();
  if (mode.HasAny(kQuarterTurnBits)) Word_ResetBand();
  if (mode.Has(kSmooth)) processing.smoothingRequested = true;
  if (mode.HasAny({kSmooth, kFaxPage})) Prop_SetEngineParam(EngineParam::kResolutionMode, kLowResolutionMode);
}

// Each of the next three does its part of `mode` and takes the bits for it out.
// A failure stops the page there, with that operation's own code.

int InvertAsAsked(ModeBits& mode) {
  if (mode.HasAny({kTestInverted, kInvertIfBlack})) {
    bool isBlack = false;
    const bool tested = Page_DetectInverted(Img_State().page, isBlack) == kOk;
    // The test decides over an explicit kInvert as well. With kTestInverted alone the page is
    // tested but not inverted; with kInvertIfBlack it is inverted when the test succeeds and finds
    // it black.
    mode.Assign(kInvert, tested && isBlack && mode.Has(kInvertIfBlack));
  }
  if (!mode.Has(kInvert)) return kOk;
  mode.Clear(kInvert);
  Eng_ClearPagePrepared();
  return Analyze(kInvert);
}

int SmoothAsAsked(ModeBits& mode) {
  if (!mode.Has(kSmooth)) return kOk;
  // The bit for dot matrix goes too, so that the later analysis does not look for a dot matrix in
  // rows that smoothing has changed.
  mode.Clear({kSmooth, kDetectDotMatrix});
  return Analyze(kSmooth);
}

int TurnAsAsked(ModeBits& mode) {
  const ModeBits turn = mode & kTurnBits;
  if (turn.IsEmpty()) return kOk;
  mode.Clear(kTurnBits);
  if (const int status = TurnImage(turn); status != kOk) return status;
  FreePageMaskAndZoneImages();
  // After a half turn the analysis made so far can be kept if the zones could be carried over. In
  // any other case it starts again from an empty label map.
  if (turn.Has(kTurnHalf) && Zone_AfterPageRotation() == kOk) return kOk;
  // With kAutoZone, RunMode has freed the old analysis before the first step.
  if (!mode.Has(kAutoZone)) Eng_FreePageAnalysis();
  return Eng_RestartPageData();
}

// A page that lies on its side must not be rotated, so a pending rotation waits for the direction test.
int DeskewAndAnalyze(ModeBits mode) {
  Orient_DeskewPage(mode);
  if (Orient_IsRotationPending() && mode.HasAny(kDirectionTestBits)) {
    const int status = Page_AnalyzeImage(Img_MakeView(), {}, AnalysisPass::kDirectionOnly);
    // The direction is still open, so the page stays unrotated and unanalysed; RetryAsNeeded turns
    // it if kTurnIfSideways was asked for.
    if (!Orient_IsDirectionOk()) return Eng_MapError(status);
    Orient_DeskewPage(mode);
    mode.Clear(kDirectionTestBits);
  }
  return Analyze(mode);
}

int Eng_RetryTurned(ModeBits& mode) {
  // `mode` belongs to RetryAsNeeded, so losing kTurnIfSideways here keeps its next round from
  // turning the page again.
  mode = mode & kKeptForTurnedRetry;
  Word_ResetBand();
  // The first orientation's analysis goes before the turn, so that the page never holds two.
  Eng_FreePageAnalysis();
  if (const int status = TurnImage(kTurnClockwise); status != kOk) return status;
  Orient_SetDirectionOk();
  // The skew was measured on the page as it lay before the turn and no longer applies.
  Orient_ResetSkew();
  Orient_DeskewPage(mode);
  const int status = Eng_RestartPageData();
  return status == kOk ? Analyze(mode) : status;
}

int Eng_Reprocess(ModeBits& mode, ModeBits driverMode) {
  Prop_SetEngineParam(EngineParam::kResolutionMode, kLowResolutionMode);
  mode = mode & kKeptForReprocessing;
  // Cleared before the analysis, which may raise it again and so use up another retry.
  processing.reprocessPending = false;
  Eng_FreePageAnalysis();
  if (const int status = Eng_RestartPageData(); status != kOk) return status;
  // Takes the driver's full mode, because `mode` has just lost bits such as kMeasureSkew.
  Orient_DeskewPage(driverMode);
  return Analyze(mode | kSmooth);
}

int RetryAsNeeded(ModeBits mode, ModeBits driverMode) {
  int status = kOk;
  for (int retries = 0; retries < kMaxRetries && status == kOk; ++retries) {
    // The turn goes first. If a sideways page has also asked for reprocessing, round one turns and
    // analyses it, the request still stands, and round two smooths and analyses it again; then the
    // loop ends, whatever is still asked.
    const bool liesSideways = !Orient_IsDirectionOk() && mode.Has(kTurnIfSideways);
    if (!liesSideways && !processing.reprocessPending) break;
    Eng_ClearPagePrepared();
    status = liesSideways ? Eng_RetryTurned(mode) : Eng_Reprocess(mode, driverMode);
  }
  return status;
}

int RunMode(const ModeBits driverMode) {
  ModeBits mode = driverMode;
  NoteRequests(mode);
  // Where classing the page has been done and gave no class, the top band is not looked for.
  if (Seg_IsPageClassDone() && !Seg_HasPageClass()) mode.Clear(kFindTopBand);

  int status = mode.Has(kAutoZone) ? StartAnalysisAfresh() : kOk;
  if (status == kOk) status = InvertAsAsked(mode);
  if (status == kOk) status = SmoothAsAsked(mode);
  if (status == kOk) status = TurnAsAsked(mode);
  if (status == kOk) status = DeskewAndAnalyze(mode);
  // A failed retry is reported and leaves automatic zoning undone: the zones of before would not fit a turned page.
  if (status == kOk) status = RetryAsNeeded(mode, driverMode);
  if (status == kOk && mode.Has(kAutoZone)) processing.automaticZones = true;
  return status;
}

// Does what D_SetMode has left undone of the analysis that recognition needs.
int CompleteAnalysis() {
  // There are three cases: a page not prepared is analysed from the start with its skew measured,
  // a prepared page with a mask needs nothing, and a prepared page without one gets the mask and
  // the search for pictures.
  ModeBits mode = kFindPictures;
  if (!processing.prepared) {
    if (const int status = StartAnalysisAfresh(); status != kOk) return status;
    Orient_DeskewPage(kMeasureSkew);
    mode.Set(kMeasureSkew);
  } else if (Zone_GetPageMask() != nullptr) {
    return kOk;
  }
  Zone_CreatePageMask();
  return Analyze(mode);
}

}  // namespace

void Eng_ResetPageProcessing() { processing = {}; }

void Eng_BeginPageProcessing() {
  Eng_SetStatusFlags(StatusFlag::kProcessingPage);
  // There is one slot for the caller's pool, so these brackets must not be nested: a second start
  // would overwrite what Eng_EndPageProcessing puts back.
  Pool_SelectLevel(PoolLevel::kCall, processing.callersPool);
  Eng_ResetCheckpoint();
  processing.reprocessPending = false;
  processing.imageSwapped = false;
  Orient_SetDirectionOk();
  ResetAnalysisModules();
}

void Eng_EndPageProcessing() {
  Page_FreeReducedImages();
  Page_FreeMaskImages();
  Pool_ReleaseLevel(PoolLevel::kCall);
  Pool_SetCurrent(processing.callersPool);
  Pool_DestroyByFlags(PoolFlag::kPageObject);
  Eng_ResetCheckpoint();
  Eng_ClearStatusFlags(StatusFlag::kProcessingPage);
}

void Eng_AbandonPageProcessing() {
  if (processing.imageSwapped) {
    const ImageBlock& page = Img_State().page;
    // Swapping the bytes a second time restores them. The flag is cleared afterwards, so that the
    // rows are not swapped once more.
    i_ByteSwapRows(Eng_IpContext(), page.data, page.bytesPerRow, page.rowsHeld);
    Eng_ClearImageSwapped();
  }
  FreePageMaskAndZoneImages();
  Eng_EndPageProcessing();
  Rgn_Find(kDefaultRegion)->shapeType = static_cast<ShapeType>(Prop_GetStatus(StatusField::kRegionShapeType));
}

void Eng_FreePageAnalysis() {
  Page_FreeMaskImages();
  Doc_ReleasePageComponents();
  Rgn_FreeRulings();
  FreePageMaskAndZoneImages();
}

int Eng_RestartPageData() {
  Rgn_EnableRunLists();
  ResetAnalysisModules();
  return Zone_CreateLabelMap() == kOk ? kOk : kErrOutOfMemory;
}

void Eng_ResetForNewImage() {
  Span_FreeRowRunBuffer();
  Pool_ReleaseLevel(PoolLevel::kAcquisition);
  Sel_FreeCompiledAll();
  // Compiled again for each image, because Eng_ProcessPage frees them when its analysis is done.
  Sel_CompileAll();
  Rgn_EnableRunLists();
  ResetAnalysisModules();
  // Makes CompleteAnalysis start from nothing unless the new page is prepared first.
  processing.prepared = false;
  Orient_ResetSkew();
  Prop_SetStatus(StatusField::kLastRotation, 0);
  Word_ResetBand();
  Seg_ResetPageClass();
  Seg_ResetDotMatrixPage();
  Zone_ResetMeasuredCountTotal();
}

int Eng_AnalyzeWithMode(ImageBlock& view, ModeBits mode) {
  const auto restoreShapeType = OverrideDefault(&Region::shapeType, ShapeType::kPolygon);
  processing.wideAnalysis = mode.Has(kWideAnalysis);
  processing.sparingPictures = mode.Has(kSparePictures);

  int status = processing.dataValid ? processing.resetStatus : kInnerPageDataInvalid;
  // Rows must fill whole 32-bit words: 1000 pixels take 125 bytes, which fail here, and pass once
  // padded to 128.
  if (view.bytesPerRow % 4 != 0) status = kInnerFailure;
  if (status == kOk && mode.Has(kInvert)) status = Page_InvertImage(view);
  if (status == kOk && mode.Has(kSmooth)) status = Page_SmoothImage(view);
  // Comes last so that it sees the rows inverted and smoothed; a failure in an earlier step skips
  // it.
  if (status == kOk && mode.HasAny(kAnalysisBits)) status = Page_AnalyzeImage(view, mode, AnalysisPass::kFull);
  return Eng_MapErrorSetValid(status);
}

int Eng_MapErrorSetValid(int innerCode) {
  processing.dataValid = innerCode == kOk;
  return Eng_MapError(innerCode);
}

int Eng_ProcessPage() {
  return ProcessPage(false, [] {
    const int status = CompleteAnalysis();
    Sel_FreeCompiledAll();
    return status;
  });
}

int D_SetMode(ModeBits mode) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kSetMode)) return refusal;
  // Only packed rows can be analysed; any other data are narrower than the width says.
  if (Img_State().page.depth != ImageDepth::kPackedRows) return kErrAnalysisFailed;
  const RegionCursorScope cursors;
  Rgn_CutCallersRegionsToImage();
  const auto restoreContentMask = OverrideDefault(&Region::contentMask, ContentMask::kNone);
  return ProcessPage(mode.Has(kAutoZone), [mode] { return RunMode(mode); });
}

void Eng_SetPagePrepared() { processing.prepared = true; }

void Eng_ClearPagePrepared() { processing.prepared = false; }

// Heeded by RetryAsNeeded once the running analysis has returned; a request left over lapses at
// the next Eng_BeginPageProcessing.
void Eng_SetReprocessPending() { processing.reprocessPending = true; }

void Eng_SetImageSwapped() { processing.imageSwapped = true; }

void Eng_ClearImageSwapped() { processing.imageSwapped = false; }

bool Eng_IsSmoothingRequested() { return processing.smoothingRequested; }

bool Eng_IsWideAnalysis() { return processing.wideAnalysis; }

bool Eng_IsSparingPictures() { return processing.sparingPictures; }

// Stays true through later D_SetMode calls without kAutoZone, until it is cleared explicitly or
// the whole record is reset.
bool Eng_HasAutomaticZones() { return processing.automaticZones; }

void Eng_ClearAutomaticZones() { processing.automaticZones = false; }

void Eng_SetZoneFragsReady() { processing.zoneFragmentsReady = true; }

void Eng_ClearZoneFragsReady() { processing.zoneFragmentsReady = false; }

bool Eng_ZoneFragsReady() { return processing.zoneFragmentsReady; }

}  // namespace lumorix
