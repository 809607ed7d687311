/*
 * Starts the engine on first need, keeps it running from page to page and shuts it down once. The
 * flag `started` carries that state: InitModule sets it through Start and QuitModule clears it.
 * While the engine runs, a further InitModule call only reads the yen setting again and passes it
 * on.
 */
#include "module/engine_life.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <tuple>

#include "host/settings.h"
#include "module/engine_calls.h"
#include "module/languages.h"
#include "module/log.h"
#include "module/progress.h"

namespace lumorix {
namespace {

constexpr char kInitName[] = "LumorixInit";

bool started = false;
// Kept after a failed start for EngineStartLackedMemory. It covers StartEngine alone: when the
// charset table does not load, this stays kOk.
int startStatus = kOk;

// 0 when the host has no such setting.
int ReadHostSetting(const char* name) {
  host::SettingHandle handle = nullptr;
  int value = 0;
  host::HostSettingGetHandle(nullptr, name, handle);
  if (handle) host::HostSettingGetInt(host::HostGetSID(), handle, value);
  return value;
}

bool Start() {
  // The record of loaded languages belongs to the previous engine run. If it stayed, a page with
  // the same languages would skip loading them.
  ForgetLoadedLanguages();
  Eng_SetInteractHook({.notify = [](InteractCode code, void*) { C_interact(code); }});
  const int budget = ReadHostSetting("Kernel.Ocr.Lrx.Memorysize");
  // A setting of 0 counts as a missing one.
  startStatus = StartEngine(budget != 0 ? budget : kDefaultMemoryBudget);
  if (startStatus != kOk) {
    Log_Error(kInitName, "D_StartupIcr error");
    return false;
  }
  SetInitialLmxState();
  if (LoadCharsetTable() == kOk) return true;
  D_Shutdown();  // Or the next attempt would be refused.
  return false;
}

}  // namespace

host::HostResult InitModule() {
  Log_Entry(kInitName, "void");
  // A failed start leaves the flag false, so the next call tries again.
  started = started || Start();
  if (!started) return Log_ReturnError(kInitName, host::kErrEngineStart);

  const PropRecord yen[] = {
      PropRecord::Int(EngineParam::kRecognizeYen, ReadHostSetting("Kernel.Ocr.Lrx.RecognizeYen"))};
  std::ignore = D_SetParameters(yen);
  return Log_Return(kInitName, host::kSuccess);
}

bool EngineStartLackedMemory() { return startStatus == kErrOutOfMemory; }

host::HostResult QuitModule() {
  constexpr char kName[] = "LumorixQuit";
  Log_Entry(kName, "void");
  // The unload hook may come here after the host has already quit; the flag then prevents a second
  // shutdown.
  if (started) D_Shutdown();
  started = false;
  return Log_Return(kName, host::kSuccess);
}

void SetInitialLmxState() {
  Log_Entry("SetInitialLmxState", "void");
  constexpr PropRecord kParameters[] = {
      PropRecord::Int(EngineParam::kLineEndStyle, kLineEndCrLf), PropRecord::Int(EngineParam::kInteractionCallbacks, 1),
      PropRecord::Int(EngineParam::kWriteCharConfidences, 1),    PropRecord::Int(EngineParam::kWriteCharBoxes, 1),
      PropRecord::Int(EngineParam::kWriteWordBoxes, 1),          PropRecord::Int(EngineParam::kWordBoxesInPixels, 1),
  };
  std::ignore = D_SetParameters(kParameters);
}

int LumorixSleep(int seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return 1;
}

// The host's C library has a RAND_MAX of 32767; with a larger one the value still lies in 0..1.
double LumorixRandom() { return static_cast<double>(std::rand()) / RAND_MAX; }

}  // namespace lumorix
