#include "module/page_flow.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/core/region.h"
#include "engine/core/scope_guard.h"
#include "engine/core/status.h"
#include "module/engine_calls.h"
#include "module/engine_life.h"
#include "module/languages.h"
#include "module/log.h"
#include "module/progress.h"
#include "module/settings.h"
#include "module/trov/page_letters.h"
#include "module/word_check.h"
#include "module/zones.h"

namespace lumorix {
namespace {

using host::HostResult;

constexpr char kName[] = "__LumorixRec";

// How a page has ended.
struct Outcome {
  HostResult result = host::kSuccess;
  bool wasRead = false;
  bool shortOfMemory = false;  // Words were let through unfinished to stay within the budget.
  std::string cause = {};      // Of a failure, where the engine tells one.
  std::string unsavedTrov = {};
};

bool IsShortOfMemory(int status) {
  if (status == kErrOutOfMemory) return true;
  if (!Eng_HasStatus(StatusFlag::kFatalError)) return false;
  return Eng_IsMemoryFatalCode(Prop_GetStatus(StatusField::kFatalErrorCode));
}

std::string CauseOf(int status) {
  if (IsShortOfMemory(status)) return "out of memory";
  // The engine has no reduction for such a pair of resolutions, or for a page of that size at them.
  if (status == kErrAnalysisFailed) return "unsupported size or resolution";
  // After a fatal error the engine refuses every call until it is started again, on this page and on the next ones:
  // the error is what stops them.
  if (Eng_HasStatus(StatusFlag::kFatalError)) {
    return "fatal engine error " + std::to_string(Prop_GetStatus(StatusField::kFatalErrorCode));
  }
  return "";
}

// The host learns only the result code; the log and the page's report say why.
Outcome EngineFailure(const char* call, int status, std::string cause = {}, int callersLine = __builtin_LINE()) {
  if (cause.empty()) cause = CauseOf(status);
  Log_Error({kName, kModuleSource, callersLine}, "%s error %d%s%s", call, status, cause.empty() ? "" : ": ",
            cause.c_str());
  return {.result = host::kErrPageText, .cause = std::move(cause)};
}

// A new region fails only where the table has no free slot.
std::string TooManyZones() {
  return "too many zones: the region table holds " + std::to_string(kLastZoneId / 1000) + "," +
         std::to_string(kLastZoneId % 1000 + 1000).substr(1);
}

struct HostImage {
  host::IMG_INFO info;
  std::unique_ptr<uint8_t, void (*)(void*)> bits{nullptr, host::HostFree};
};

// The image format is asked for in a session of our own, which leaves the host's settings as they are.
HostResult FetchImage(const host::CPage& page, HostImage& image) {
  const host::SessionId hostSession = host::HostGetSID();
  const host::SessionId ownSession = host::HostCreateSettingsCollection(hostSession);
  host::HostSetSID(ownSession);
  const ScopeGuard leaveSession([&] {
    host::HostSetSID(hostSession);
    host::HostDeleteSettingsCollection(ownSession);
  });
  host::HostSetImgFormat(ownSession, {.bottomUp = 0, .rowAlignment = 4, .inverted = 0});

  uint8_t* bits = nullptr;
  const HostResult result = host::ImgGetArea(page.GetImage(host::kOcrImageIndex), nullptr, nullptr, image.info, bits);
  if (result != host::kSuccess) return result;
  image.bits.reset(bits);
  ClearRowPadding(image.info, bits);
  return host::kSuccess;
}

// The engine copies the rows into a buffer of its own and keeps no hold on ours, so the host's copy goes as soon as
// the engine has taken it: on a large page it is as large as all that the reading adds.
Outcome HandOverImage(const host::CPage& page) {
  HostImage image;
  if (const HostResult result = FetchImage(page, image); result != host::kSuccess) return {result};
  const int status = PutPageImage(image.info, image.bits.get());
  return status < 0 ? EngineFailure("D_SetImage or D_PutImageData", status) : Outcome();
}

// The engine refuses a mode before it has an image, so this changes nothing. Hosts rely on the results as they are.
void OfferMode(bool dotMatrix) {
  ModeBits mode = ModeBit::kTestPageQuality;
  mode.Assign(ModeBit::kSmooth, dotMatrix);
  std::ignore = D_SetMode(mode);
}

Outcome Recognize() {
  if (const int status = D_Prepare(kPrepareByResolution); status < 0) return EngineFailure("D_Prepare", status);
  EnterStage(PageStage::kRecognition);
  Log_Text(kName, "Recognize");
  const int status = D_Recognize();
  if (status == kErrCancelled && HostAskedToCancel()) {
    Log_Info(kName, "D_Recognize cancelled");
    return {host::kErrCancelled};
  }
  // The engine gives a page up, and so cancels it, where its store of runs can grow no further.
  if (status == kErrCancelled)
    return EngineFailure("D_Recognize", status,
                         "the page was given up: it has more runs of ink than the engine can hold");
  return status < 0 ? EngineFailure("D_Recognize", status) : Outcome();
}

// The page goes on whether or not the copy is saved; a copy that is missing or cut short is said so to the host, since
// nothing else would show it.
std::string SaveTrov(std::string_view text) {
  const std::string& path = lmx_save_trov.value();
  if (path.empty()) return {};
  std::FILE* file = host::fopenU8(path.c_str(), "wb");
  if (!file) return path + ": " + std::strerror(errno);
  const bool isWritten = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  const int writeError = errno;
  const bool isClosed = std::fclose(file) == 0;
  if (isWritten && isClosed) return {};
  return path + ": " + std::strerror(isWritten ? errno : writeError);
}

void CheckWords(const PageRequest& request) {
  const std::span<host::LETTER> letters = request.letters->GetText();
  Log_Text(kName, "nLetters: %d", static_cast<int>(letters.size()));
  try {
    RunWordCheck({.page = request.page, .checker = request.checker}, letters);
  } catch (...) {
    // The letters are worth having without the checker's verdict.
    Log_Text(kName, "sh GPF");
  }
  Log_Text(kName, "sh End");
}

Outcome DeliverLetters(const PageRequest& request) {
  EnterStage(PageStage::kOutput);
  if (const int status = D_FinishPageText(); status < 0) return EngineFailure("D_FinishPageText", status);
  CIoBufferObj stream;
  Log_Text(kName, "D_GetPageText...");
  const int length = FetchPageText(OutputFormat::kTrov, /*pageNumber=*/1, stream);
  if (length < 0) return EngineFailure("D_GetPageText", length);
  const std::string_view text(reinterpret_cast<const char*>(stream.Unread().data()), stream.Unread().size());
  std::string unsavedTrov = SaveTrov(text);
  if (!unsavedTrov.empty()) Log_Error(kName, "lmx_save_trov %s", unsavedTrov.c_str());

  Log_Text(kName, "ParseTROV...");
  // The parsed page holds all that the letters need, so the text goes before they are made.
  const auto freeText = [&] { stream.Attach(nullptr, 0, 0, 0); };
  if (!ParseTROV(text, request.page, *request.letters, freeText)) return EngineFailure("ParseTROV", kOk);
  Log_Text(kName, "ParseTROV OK");
  CheckWords(request);
  return {.wasRead = true,
          .shortOfMemory = Prop_GetStatus(StatusField::kWordsForcedForMemory) > 0,
          .unsavedTrov = std::move(unsavedTrov)};
}

Outcome ReadInSession(const host::CPage& page, const PageRequest& request) {
  if (const int status = D_ResetPage(); status < 0) return EngineFailure("D_ResetPage", status);
  if (!LMX_SetUpLanguages(page)) {
    Log_Error(kName, "LMX_SetUpLanguages() failed!");
    return {host::kErrLanguages};
  }
  BeginProgress(request.callback, request.context);
  OfferMode(request.dotMatrix != 0);
  if (const Outcome handedOver = HandOverImage(page); handedOver.result != host::kSuccess) return handedOver;

  const int regionCount = SetRegionIntoLumorix(request.page);
  if (regionCount < 0)
    return EngineFailure("D_DefineRegion", regionCount, regionCount == kErrBadRegion ? TooManyZones() : "");
  if (regionCount == 0) {
    Log_Info(kName, "No recognizable zones");
    return {};
  }
  if (const Outcome recognition = Recognize(); recognition.result != host::kSuccess) return recognition;
  return DeliverLetters(request);
}

// Only a page that was read notes the end of its session in the log.
void CloseSession(bool wasRead) {
  ClosePage();
  if (wasRead) Log_Text(kName, "EndSession");
  D_EndSession();
}

// No scope guard, since closing the session may itself throw.
Outcome ReadAndClose(const host::CPage& page, const PageRequest& request) {
  Outcome outcome;
  try {
    outcome = ReadInSession(page, request);
  } catch (...) {
    ForgetProgressCallback();
    CloseSession(false);
    throw;
  }
  CloseSession(outcome.wasRead);
  return outcome;
}

}  // namespace

HostResult RecognizePage(const PageRequest& request) {
  const host::CPageRef page(request.page, host::kOrdinaryPageType);
  if (!page.get()) return host::HostSetError(host::kErrInvalidPage, kModuleSource, __LINE__);
  if (!request.letters) return host::HostSetError(host::kErrBadArgument, kModuleSource, __LINE__);
  Log_Entry(kName, "hPage=%p, hChk=%p, pCallBack=%p, pContext=%p, pLC=%p, bDot=%i", request.page, request.checker,
            request.callback, request.context, request.letters, request.dotMatrix);

  int tradeoff = 0;  // This engine has one speed.
  host::HostGetTradeoff(host::HostGetSID(), tradeoff);
  host::ReadingReport& report = page.get()->report;
  report.Clear();
  if (const HostResult started = InitModule(); started != host::kSuccess) {
    if (EngineStartLackedMemory()) report.SetFailureCause("out of memory");
    return Log_ReturnError(kName, started);
  }

  const ScopeGuard forgetCallback(ForgetProgressCallback);
  const Outcome outcome = ReadAndClose(*page.get(), request);
  report.SetFailureCause(outcome.cause);
  if (outcome.wasRead) {
    CompleteProgress();
    report.shortOfMemory = outcome.shortOfMemory;
    report.SetUnsavedTrov(outcome.unsavedTrov);
    if (outcome.shortOfMemory) Log_Info(kName, "The page was read with too little memory");
  }
  const bool failed = outcome.result != host::kSuccess && outcome.result != host::kErrCancelled;
  return failed ? Log_ReturnError(kName, outcome.result) : Log_Return(kName, outcome.result);
}

}  // namespace lumorix
