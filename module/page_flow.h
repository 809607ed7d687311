// One page's way through the module: from the host's image and zones, through the engine and its TROV text, to the
// host's letters. However the page ends, the engine's session is closed, unless a fatal error has stopped the engine.
#pragma once

#include "host/module_interface.h"

namespace lumorix {

// What the host lends for the page.
struct PageRequest {
  host::HostPageStruct* page;
  host::WordChecker* checker;       // May be null.
  host::ProgressCallback callback;  // May be null.
  void* context;
  host::CLetterCont* letters;
  int dotMatrix;  // Logged as the host gave it; non-zero asks for a smoothed page.
};

// The body of LumorixRec, which catches what this throws.
host::HostResult RecognizePage(const PageRequest& request);

}  // namespace lumorix
