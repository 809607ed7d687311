#include "cli/routes/direct_route.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "cli/routes/captions.h"
#include "engine/core/scope_guard.h"
#include "host/characters.h"
#include "module/languages.h"

namespace lumorix::cli {
namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;

std::string Cause(int status) {
  const std::string code = "engine error " + std::to_string(status);
  switch (status) {
    case kErrOutOfMemory: return "out of memory (" + code + ")";
    case kErrAnalysisFailed: return "unsupported size or resolution (" + code + ")";
    // A cancel that the user asked for is reported before the cause is sought: the engine gave the page up.
    case kErrCancelled: return "the page was given up: it has more runs of ink than the engine can hold (" + code + ")";
    default: return code;
  }
}

std::string FatalCause(int fatalCode) {
  const std::string code = "fatal engine error " + std::to_string(fatalCode);
  return Eng_IsMemoryFatalCode(fatalCode) ? "out of memory (" + code + ")" : code;
}

Failure FatalFailure(const EngineFatalError& error) { return Failure(FatalCause(error.code)); }

// A block that the pools could not give makes the engine's error fatal, whatever the call that met it goes on to
// return, and every later call is refused (-120): the fatal error is the cause to name.
std::string CauseOfFailure(int status) {
  if (!Eng_HasStatus(StatusFlag::kFatalError)) return Cause(status);
  const int fatalCode = Prop_GetStatus(StatusField::kFatalErrorCode);
  if (Eng_IsMemoryFatalCode(fatalCode)) return FatalCause(fatalCode);
  return status == kErrWrongState ? FatalCause(fatalCode) : Cause(status);
}

bool IsUpsideDown() {
  PropRecord orientation[] = {PropRecord::Query(StatusField::kPageOrientation)};
  return D_GetStatus(orientation) >= 0 && orientation[0].value == kPageUpsideDown;
}

// Zones that the engine has found carry its default filter, which has no lexicon. The default region must keep that
// filter: defining it would mark every later zone as fixed.
int SetFilterOfTextZones(int filter) {
  std::vector<int> zones;
  D_ResetRegionCursor(kTextZones);
  for (int zone; (zone = D_GetRegion(kTextZones, {}, nullptr)) > 0;) zones.push_back(zone);

  const PropRecord attributes[] = {PropRecord::Int(RegionAttr::kFilter, filter)};
  for (const int zone : zones) {
    const int status = D_DefineRegion(zone, attributes, nullptr);
    if (status < 0 && status != kErrProtectedRegion) return status;
  }
  return kOk;
}

// Not the engine's own whole-image region: recognition makes that one anew, without the filter and so without lexicons.
int DefinePageZone(const host::IMG_INFO& info) {
  Vertex corners[] = {Vertex::At(0, 0), Vertex::At(info.width - 1, info.height - 1)};
  const Polygon shape = {2, {}, corners};
  const PropRecord attributes[] = {PropRecord::Int(RegionAttr::kList, kTextZones),
                                   PropRecord::Int(RegionAttr::kShapeType, ShapeType::kRectangleList)};
  return D_DefineRegion(kNewRegion, attributes, &shape);
}

}  // namespace

DirectRoute::DirectRoute(DirectSettings settings) : settings_(std::move(settings)) {
  const auto answerTick = [](InteractCode code, void* route) {
    if (code == InteractCode::kProgressTick) static_cast<DirectRoute*>(route)->AnswerTick();
  };
  Start();
  previousHook_ = Eng_SetInteractHook({.notify = answerTick, .context = this});
}

DirectRoute::~DirectRoute() {
  Eng_SetInteractHook(previousHook_);
  Stop();
}

void DirectRoute::Start() {
  const host::LANG_ENA languages = EnableLanguages(settings_.languages);
  if (const int status = StartEngine(settings_.memoryBudget); status < 0) {
    throw RunFailure("cannot start the engine: " + Cause(status));
  }
  ScopeGuard shutDown([] { D_Shutdown(); });
  if (const int status = D_SetParameters(settings_.parameters); status < 0) {
    throw RunFailure("cannot set the engine's parameters: " + Cause(status));
  }
  if (LoadCharsetTable() < 0) throw DataFileFailure();
  const std::optional<LanguageSetup> setup = LoadLanguages(languages, /*withLexicons=*/true);
  if (!setup) throw DataFileFailure();
  languageFilter_ = setup->languageFilter;
  shutDown.Dismiss();
}

void DirectRoute::Stop() {
  EndPage();
  D_EndSession();
  D_Shutdown();
}

void DirectRoute::EndPage() {
  if (!Eng_HasStatus(StatusFlag::kSessionOpen)) return;
  ClosePage();
  if (!settings_.oneSession) D_EndSession();
}

void DirectRoute::Read(const host::CImage& image) try {
  if (Eng_HasStatus(StatusFlag::kFatalError)) {
    if (settings_.oneSession) throw RunFailure("the document is lost after a fatal engine error");
    Stop();
    Start();
  }
  ++pageNumber_;
  if (!settings_.turnUpsideDownPages) {
    Recognize(image, settings_.mode);
  } else if (ReadsUpsideDown(image, settings_.mode) && ReadsUpsideDown(image, settings_.mode | ModeBit::kTurnHalf)) {
    // A page that reads badly either way is most likely the way it was given.
    Recognize(image, settings_.mode);
  }
  Check(D_FinishPageText(), "finish the text");
  shortOfMemory_ = Prop_GetStatus(StatusField::kWordsForcedForMemory) > 0;
  readAnyText_ = Prop_GetStatus(StatusField::kCharacters) > 0;
} catch (const EngineFatalError& error) {
  throw FatalFailure(error);
}

// The engine votes on the page's orientation from its first lines and does not change its mind, so a read that it
// votes upside down is given up there: the rest of it would only be read again.
bool DirectRoute::ReadsUpsideDown(const host::CImage& image, ModeBits mode) {
  Recognize(image, mode, /*untilUpsideDown=*/true);
  return gaveUpUpsideDown_ || IsUpsideDown();
}

void DirectRoute::Recognize(const host::CImage& image, ModeBits mode, bool untilUpsideDown) {
  EndPage();
  if (!Eng_HasStatus(StatusFlag::kSessionOpen)) Check(D_ResetPage(), "open the page");
  Check(PutPageImage(image.info, image.bits.data()), "take the image");
  if (!mode.IsEmpty()) Check(D_SetMode(mode), "analyse the page");
  if (!mode.Has(ModeBit::kAutoZone)) Check(DefinePageZone(image.info), "define the zone");
  if (mode.Has(ModeBit::kAutoZone) && settings_.captionsInPlace) Check(JoinCaptionsToSingleColumn(), "order the zones");
  Check(SetFilterOfTextZones(languageFilter_), "set the languages");
  Check(D_Prepare(kPrepareByResolution), "prepare the page");
  // The last page's vote stands until the page is prepared, and the analysis before that ticks too.
  givesUpUpsideDown_ = untilUpsideDown;
  gaveUpUpsideDown_ = false;
  const ScopeGuard readToTheEnd([this] { givesUpUpsideDown_ = false; });
  const int status = D_Recognize();
  if (status == kErrCancelled && gaveUpUpsideDown_ && !IsCancelled()) return;
  Check(status, "read the page");
}

std::string DirectRoute::Output(OutputFormat format) try {
  CIoBufferObj text;
  const int length = FetchPageText(format, pageNumber_, text);
  if (length != kErrNoOutput) Check(length, "write the page");
  return {text.Unread().begin(), text.Unread().end()};
} catch (const EngineFatalError& error) {
  throw FatalFailure(error);
}

std::string DirectRoute::Text() {
  const std::string bytes = Output(OutputFormat::kWideTextWithMark);
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    if (unit != kByteOrderMark) text += unit == u'\r' ? u'\n' : unit;
  }
  return host::ToUtf8(text);
}

std::string DirectRoute::MoreMemory() const {
  const int64_t twice = std::min(int64_t{settings_.memoryBudget} * 2, int64_t{INT32_MAX});
  return "--zones page --set Kernel.Ocr.Lrx.Memorysize=" + std::to_string(twice) +
         " reads it as one zone with twice as much";
}

bool DirectRoute::IsCancelled() const { return settings_.isCancelled && settings_.isCancelled(); }

void DirectRoute::AnswerTick() {
  if (IsCancelled()) {
    D_Cancel();
  } else if (givesUpUpsideDown_ && !gaveUpUpsideDown_ && !Eng_IsCancelRequested() &&
             Prop_GetStatus(StatusField::kPageOrientation) == kPageUpsideDown) {
    gaveUpUpsideDown_ = true;
    D_Cancel();
  }
}

void DirectRoute::Check(int status, const char* action) const {
  if (IsCancelled()) throw Cancelled();
  if (status < 0) throw Failure(std::string("cannot ") + action + ": " + CauseOfFailure(status));
}

}  // namespace lumorix::cli
