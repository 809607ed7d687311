// The three functions that the host calls, and the hook that stops the engine when the module is unloaded.
#include <new>
#include <string>

#include "engine/core/scope_guard.h"
#include "engine/core/status.h"
#include "host/module_interface.h"
#include "host/page.h"
#include "module/engine_life.h"
#include "module/log.h"
#include "module/page_flow.h"

namespace {

constexpr uint32_t kProcessDetach = 0;

}  // namespace

extern "C" int DllMain(void* /*module*/, uint32_t reason, void* /*reserved*/) {
  if (reason == kProcessDetach) LumorixQuit();
  return 1;
}

namespace {

// Only Windows calls DllMain by itself. Elsewhere an object does, which is made after the engine's own static objects
// and so goes before them.
void ArmUnloadHook() {
#ifndef _WIN32
  static const lumorix::ScopeGuard unload([] { DllMain(nullptr, kProcessDetach, nullptr); });
#endif
}

}  // namespace

host::HostResult LumorixInit() {
  ArmUnloadHook();
  return lumorix::InitModule();
}

host::HostResult LumorixRec(host::HostPageStruct* page, host::WordChecker* checker, host::ProgressCallback callback,
                            void* context, host::CLetterCont* letters, int dotMatrix, int tradeoff) {
  constexpr char kName[] = "LumorixRec";
  ArmUnloadHook();
  lumorix::Log_Entry(kName, "hPage=%p,hChk=%p,pCallBack=%p,pContext=%p,pLC=%p,bDot=%i,tradeoff=%i", page, checker,
                     callback, context, letters, dotMatrix, tradeoff);
  // Every exception ends the page with the same code; the log names the cause where one is known, else GPFAULT.
  try {
    return lumorix::Log_Return(kName, lumorix::RecognizePage({page, checker, callback, context, letters, dotMatrix}));
  } catch (const std::bad_alloc&) {
    lumorix::Log_Error(kName, "LumorixRec error: out of memory");
    if (host::CPage* hostPage = host::CPage::CheckHandle(page)) hostPage->report.SetFailureCause("out of memory");
    return lumorix::Log_Return(kName, host::kErrException);
  } catch (const lumorix::EngineFatalError& error) {
    // What the engine could not go on without; most often memory for the page's document.
    const std::string cause = lumorix::Eng_IsMemoryFatalCode(error.code)
                                  ? "out of memory"
                                  : "fatal engine error " + std::to_string(error.code);
    lumorix::Log_Error(kName, "LumorixRec error: %s", cause.c_str());
    if (host::CPage* hostPage = host::CPage::CheckHandle(page)) hostPage->report.SetFailureCause(cause);
    return lumorix::Log_Return(kName, host::kErrException);
  } catch (...) {
    lumorix::Log_Error(kName, "LumorixRec error: GPFAULT");
    return lumorix::Log_Return(kName, host::kErrException);
  }
}

host::HostResult LumorixQuit() { return lumorix::QuitModule(); }
