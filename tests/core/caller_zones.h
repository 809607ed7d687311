// A page of one line of text, read through the engine's interface from zones that a direct caller defines.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/drawn_page.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/reading.h"

namespace lumorix::test {

inline constexpr int kLinePageWidth = 1000;
inline constexpr int kLinePageHeight = 400;

// "Upper words here" at twelve points, some sixty pixels from the left edge and a hundred from the top.
inline const Picture& LinePage() {
  static const Picture page = [] {
    tools::Sheet sheet(kLinePageWidth, kLinePageHeight);
    sheet.Line("Upper words here", {.points = 12}, 60, 100);
    return Scanned(sheet);
  }();
  return page;
}

inline int DefineOutline(std::initializer_list<Vertex> outline) {
  std::vector<Vertex> vertices(outline);
  const Polygon shape{static_cast<int>(vertices.size()), {}, vertices.data()};
  const PropRecord records[] = {PropRecord::Int(RegionAttr::kShapeType, ShapeType::kPolygon)};
  return D_DefineRegion(kNewRegion, records, &shape);
}

// The words of the page, read from one zone that `define` makes, before or after the image as `zoneFirst` says.
inline std::vector<std::string> ReadWithZone(cli::DirectRoute& route, const std::function<int()>& define,
                                             bool zoneFirst) {
  EXPECT_EQ(D_ResetPage(), kOk);
  if (zoneFirst) {
    EXPECT_GT(define(), 0);
  }
  EXPECT_EQ(LoadImage(LinePage()), kOk);
  if (!zoneFirst) {
    EXPECT_GT(define(), 0);
  }
  EXPECT_EQ(D_Prepare(kPrepareByResolution), kOk);
  EXPECT_EQ(D_Recognize(), kOk);
  EXPECT_EQ(D_FinishPageText(), kOk);
  std::vector<std::string> words = Words(route.Text());
  EXPECT_EQ(D_EndPage(), kOk);
  EXPECT_EQ(D_EndSession(), kOk);
  return words;
}

}  // namespace lumorix::test
