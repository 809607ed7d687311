// From a page's TROV text to the host's letter container: parses the text, walks the page and hands the letters over.
#pragma once

#include <string_view>

#include "host/letters.h"
#include "host/page.h"

namespace lumorix {

// False, with nothing added, when the handle is not a page's or the page has no image.
[[nodiscard]] bool ParseTROV(std::string_view text, host::PageHandle page, host::CLetterCont& container);

}  // namespace lumorix
