/*
 * Binds the module's three entry points when it is loaded, then takes a page through them and
 * turns the result code into letters or an exception. Init is called before each recognition, not
 * once for the run, which is how a page gets a fresh engine after a fatal error has made
 * ReadLetters quit the old one. Cancellation and language errors leave without that quit.
 */
#include "cli/routes/host_route.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "engine/core/engine.h"
#include "host/diagnostics.h"
#include "host/settings.h"

namespace lumorix::cli {
namespace {

template <typename Function>
void FindFunction(void* library, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(dlsym(library, name));
  if (!function) throw RunFailure(dlerror());
}

// The context is the address of ReadLetters' own parameter, so it holds only while that call runs.
// A null test answers 0.
int AnswerProgress(const host::ProgressRecord* /*progress*/, void* context) {
  const CancelTest isCancelled = *static_cast<CancelTest*>(context);
  return isCancelled && isCancelled();
}

void StartModule(const LoadedModule& module) {
  if (module.init() == host::kSuccess) return;
  // The module opens its first file only once its engine runs.
  if (host::LastOpenAttempt().path.ends_with(".chr")) throw DataFileFailure();
  constexpr char kBudgetSetting[] = "Kernel.Ocr.Lrx.Memorysize";
  host::SettingHandle handle = nullptr;
  int budget = 0;
  // The budget stays 0 when the setting does not exist, and 0 is not reported as too small; such a
  // failure gets the general message below.
  host::HostSettingGetHandle(nullptr, kBudgetSetting, handle);
  if (handle) host::HostSettingGetInt(host::HostGetSID(), handle, budget);
  if (budget != 0 && budget < Eng_LeastMemoryBudget()) {
    throw RunFailure(std::string(kBudgetSetting) + " is " + WithThousands(budget) + " bytes; the engine needs " +
                     WithThousands(Eng_LeastMemoryBudget()) + " to start");
  }
  throw RunFailure("the module cannot start its engine");
}

}  // namespace

// If a name is not found, the constructor throws with library_ already built, so the library is
// closed again.
LoadedModule::LoadedModule(const std::string& path) : library_(dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL), dlclose) {
  if (!library_) throw RunFailure(dlerror());
  FindFunction(library_.get(), "LumorixInit", init);
  FindFunction(library_.get(), "LumorixRec", recognize);
  FindFunction(library_.get(), "LumorixQuit", quit);
}

host::CLetterCont ReadLetters(const LoadedModule& module, host::CPage& page, host::WordChecker* checker,
                              CancelTest isCancelled) {
  StartModule(module);
  host::CLetterCont letters;
  const host::HostResult result =
      module.recognize(page.handle(), checker, AnswerProgress, &isCancelled, &letters, 0, 0);
  // This comes before the result is looked at, so a page that fails still gives the warning.
  if (!page.report.unwrittenDebugLog.empty() && !module.hasWarnedOfDebugLog) {
    WarnOfRun("lmx_debug_logfile: " + page.report.unwrittenDebugLog);
    module.hasWarnedOfDebugLog = true;
  }
  if (result == host::kSuccess) return letters;
  if (result == host::kErrCancelled) throw Cancelled();
  if (result == host::kErrLanguages) throw DataFileFailure();

  module.quit();  // After a fatal error only a fresh engine reads the next page.
  const std::string& cause = page.report.failureCause;
  char code[32];
  std::snprintf(code, sizeof code, "(error 0x%X)", result);
  throw Failure("the module cannot read the page" + (cause.empty() ? " " : ": " + cause + " ") + code);
}

}  // namespace lumorix::cli
