// A session holds the pages of one document: what the engine learns lasts until it ends.
#include "engine/bitmap/structuring_element.h"
#include "engine/chars/kept_storage.h"
#include "engine/chars/template_cache.h"
#include "engine/core/engine.h"
#include "engine/core/lifecycle_internal.h"
#include "engine/core/page_text.h"
#include "engine/core/recognition.h"
#include "engine/format/format_analysis.h"
#include "engine/fragments/row_sources.h"
#include "engine/fragments/rule_segments.h"
#include "engine/result/document.h"
#include "engine/result/output_loop.h"
#include "engine/zones/text_measures.h"
#include "engine/zones/zone_fragments.h"

namespace lumorix {
namespace {

constexpr StatusFlags kOutlastSession{StatusFlag::kShapesLoaded, StatusFlag::kFatalError,
                                      StatusFlag::kCharsetTableLoaded};

void FreePageData() {
  Rule_FreeAll();
  Eng_FreePageAnalysis();
  Zone_ClearAllFragmentLists();
  Rgn_FreePageFragmentSource();
  Span_FreeRowRunBuffer();
  Sel_FreeCompiledAll();
  // The blocks kept from glyph to glyph last a page, so that what the engine holds between pages stays level.
  Cls_ReleaseKeptStorage();
  Pool_ReleaseLevel(PoolLevel::kAcquisition);
  Img_FreeAll();
}

}  // namespace

int D_ResetPage() {
  Eng_SetSubstitutions(false);
  if (const int refusal = Eng_CheckCallState(InterfaceId::kResetPage)) return refusal;
  Zone_ResetHook();
  if (const int status = Trov_StartPageOutput(); status != kOk) return status;
  Eng_ClearStatusFlags(StatusFlag::kIdle);
  Eng_SetStatusFlags(StatusFlag::kSessionOpen);
  Ad_Discard();
  Img_ClearResolution();
  return kOk;
}

int D_EndPage() {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kEndPage)) return refusal;
  FreePageData();
  Doc_DiscardPage();
  Eng_OutRelease();
  Pool_TrimByFlags(PoolFlag::kHeap);
  return kOk;
}

void Eng_ReleaseSession() {
  Trov_ClearPageOpenFlag();
  // A page that was prepared but never recognised still holds the span pool.
  if (Eng_HasStatus(StatusFlag::kPrepared)) Eng_EndRecognition(RecognitionEnd::kDiscard);
  Trov_EndOutput();
  Doc_FreePageDoc(&Doc_CurrentPage());
  Doc_FreeWriterLists();
  Rgn_DeleteAll();
  FreePageData();
  Eng_OutRelease();
  constexpr int kNoDump = -1;
  FA_SetDumpMode(kNoDump);
  Doc_ResetForPage();
  Trov_ResetOutputState();
  Mpd_ClearCache();
  Pool_TrimByFlags(kEveryPool);
}

int D_EndSession() {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kEndSession)) return refusal;
  Eng_ReleaseSession();
  Eng_ClearStatusFlags(StatusFlags::FromBits(~kOutlastSession.bits()));
  Eng_SetStatusFlags(StatusFlag::kIdle);
  return kOk;
}

}  // namespace lumorix
