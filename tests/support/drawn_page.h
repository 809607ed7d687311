// Pages of real type for the tests: set text on a tools::Sheet, then scan it into a Picture.
//   tools::Sheet sheet(1500, 400);
//   sheet.Paragraph("The quick brown fox ...", {.points = 12}, 100, 100, 1300);
//   const Picture page = Scanned(sheet);  // sheet.text() and sheet.glyphs() say what is on it
#pragma once

#include "tests/support/picture.h"
#include "tools/drawing/sheet.h"

namespace lumorix::test {

inline Picture Scanned(const tools::Sheet& sheet, const tools::Scanner& scanner = {}) {
  tools::Image scan = sheet.Scan(scanner);
  Picture picture;
  picture.width = scan.width;
  picture.height = scan.height;
  picture.pixels = std::move(scan.pixels);
  return picture;
}

}  // namespace lumorix::test
