// What the host expects of a recognition module: three functions, found by name once the module is loaded. Calls must
// not overlap, and whatever is passed is lent for that one call.
#pragma once

#include <cstdint>

#include "host/results.h"

namespace host {

class CLetterCont;
class WordChecker;
struct HostPageStruct;

struct ProgressRecord {
  static constexpr uint32_t kRecognition = 4;

  uint32_t kind = kRecognition;
  uint32_t percent = 0;
};

// A non-zero answer asks for the page to be cancelled.
using ProgressCallback = int (*)(const ProgressRecord* progress, void* context);

}  // namespace host

extern "C" {

// Starts the engine unless it runs already.
host::HostResult LumorixInit();

// Reads the page's zones into `letters`. The checker and the callback may be null; the last two arguments change
// nothing in this module.
host::HostResult LumorixRec(host::HostPageStruct* page, host::WordChecker* checker, host::ProgressCallback callback,
                            void* context, host::CLetterCont* letters, int dotMatrix, int tradeoff);

host::HostResult LumorixQuit();
}
