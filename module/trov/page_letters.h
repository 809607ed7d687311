// From a page's TROV text to the host's letter container: parses the text, walks the page and hands the letters over.
#pragma once

#include <functional>
#include <string_view>

#include "host/letters.h"
#include "host/page.h"

namespace lumorix {

// False, with nothing added, when the handle is not a page's or the page has no image. Once the text has been read,
// and before the letters are made, `textRead` is called: the caller may free the text there.
[[nodiscard]] bool ParseTROV(std::string_view text, host::PageHandle page, host::CLetterCont& container,
                             const std::function<void()>& textRead = {});

}  // namespace lumorix
