// Pages for the tests of page preparation, and a look at what the engine has made of them.
#pragma once

#include <string>

#include "engine/core/error_codes.h"
#include "engine/page/page_rows.h"
#include "tests/support/bitmaps.h"
#include "tests/support/drawn_page.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {

inline Picture EnginePage() { return ToPicture(*Page_WrapImage()); }

inline std::string Prose(int sentences) {
  std::string text;
  for (int i = 0; i < sentences; ++i) {
    text += i % 2 == 0 ? "The quick brown fox jumps over the lazy dog while seven judges watch. "
                       : "Nobody remembered who had painted the harbour, or why it hung in the kitchen. ";
  }
  return text;
}

// Five inches by four of running text.
inline tools::Sheet TextSheet(float skewDegrees = 0) {
  tools::Sheet sheet(1500, 1200, 300, 300, skewDegrees);
  sheet.Paragraph(Prose(14), {}, 150, 150, 1200);
  return sheet;
}

inline Picture Inverted(Picture picture) {
  for (uint8_t& pixel : picture.pixels) pixel ^= 1;
  return picture;
}

inline int InkInBox(const Picture& picture, int left, int top, int width, int height) {
  int ink = 0;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) ink += picture.At(x, y);
  }
  return ink;
}

}  // namespace lumorix::test
