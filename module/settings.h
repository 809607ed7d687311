// The module's own settings. They exist while the module is loaded, and the host fills in their values.
#pragma once

#include "host/settings.h"

namespace lumorix {

extern host::ARRAY_THRESHOLD lmx_save_trov;        // A file that receives each page's TROV text.
extern host::ARRAY_THRESHOLD lmx_debug_logfile;    // A file that receives the TROV parser's warnings.
extern host::THRESHOLD lmx_correct_char_baseline;  // A letter's baseline may follow the bottoms of the letters.
extern host::THRESHOLD lmx_exact_hyphen_box;       // A soft hyphen's box is looked for in the image.

}  // namespace lumorix
