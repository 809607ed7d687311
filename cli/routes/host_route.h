// Reads pages as a host does: loads the module at run time and hands it a page with its zones.
#pragma once

#include <memory>
#include <string>

#include "cli/routes/route.h"
#include "host/letters.h"
#include "host/module_interface.h"
#include "host/page.h"

namespace lumorix::cli {

// The module's settings exist, and its engine may run, for as long as this lives.
class LoadedModule {
 public:
  // Throws RunFailure.
  explicit LoadedModule(const std::string& path);

  decltype(&LumorixInit) init = nullptr;
  decltype(&LumorixRec) recognize = nullptr;
  decltype(&LumorixQuit) quit = nullptr;
  // The module meets an unwritable debug file on every page; the run is told of it once.
  mutable bool hasWarnedOfDebugLog = false;

 private:
  std::unique_ptr<void, int (*)(void*)> library_;
};

// Throws Failure, or RunFailure when the module's data are at fault. The checker may be null.
host::CLetterCont ReadLetters(const LoadedModule& module, host::CPage& page, host::WordChecker* checker,
                              CancelTest isCancelled = nullptr);

}  // namespace lumorix::cli
