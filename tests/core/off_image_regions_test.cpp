// Zones that a direct caller gives beyond the edges of the image: the engine keeps and reads what lies on it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/drawn_page.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 400;

const Picture& LinePage() {
  static const Picture page = [] {
    tools::Sheet sheet(kWidth, kHeight);
    sheet.Line("Upper words here", {.points = 12}, 60, 100);
    return Scanned(sheet);
  }();
  return page;
}

int DefineOutline(std::initializer_list<Vertex> outline) {
  std::vector<Vertex> vertices(outline);
  const Polygon shape{static_cast<int>(vertices.size()), {}, vertices.data()};
  const PropRecord records[] = {PropRecord::Int(RegionAttr::kShapeType, ShapeType::kPolygon)};
  return D_DefineRegion(kNewRegion, records, &shape);
}

// The words of the page, read from one zone that `define` makes, before or after the image as `zoneFirst` says.
std::vector<std::string> ReadWithZone(cli::DirectRoute& route, const std::function<int()>& define, bool zoneFirst) {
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

// The line begins some sixty pixels from the left edge: a zone that begins more than 32707 pixels to the left of the
// page puts it further from the zone's edge than 16 bits say.
TEST(RegionsOffTheImage, ReadWhatLiesOnThePage) {
  const struct {
    const char* zone;
    std::function<int()> define;
  } cases[] = {
      {"as wide as 16 bits reach",
       [] {
         return DefineZone({{-32767, 0, 32766, kHeight - 1}});
       }},
      {"beyond every edge",
       [] {
         return DefineZone({{-32767, -32767, 32766, 32766}});
       }},
      {"just too far to the left",
       [] {
         return DefineZone({{-32708, 0, kWidth - 1, kHeight - 1}});
       }},
      {"a rectangle off the page beside one on it",
       [] {
         return DefineZone({{-32767, -32767, -30000, -30000}, {-32767, 0, kWidth - 1, kHeight - 1}});
       }},
  };
  cli::DirectSettings settings;
  settings.mode = {};
  cli::DirectRoute route(settings);
  const std::vector<std::string> expected = {"Upper", "words", "here"};
  for (const auto& [zone, define] : cases) {
    SCOPED_TRACE(zone);
    for (const bool zoneFirst : {false, true}) {
      SCOPED_TRACE(zoneFirst ? "zone before the image" : "zone after the image");
      EXPECT_EQ(ReadWithZone(route, define, zoneFirst), expected);
    }
  }
}

class RegionShapesOffTheImage : public SessionTest {
 protected:
  RegionShapesOffTheImage() { EXPECT_EQ(LoadImage(LinePage()), kOk); }

  static std::vector<Rect> Rectangles(int zone) {
    Vertex points[8];
    Polygon shape{8, {}, points};
    EXPECT_EQ(D_GetRegion(zone, {}, &shape), zone);
    const std::vector<Vertex> vertices(points, points + shape.vertexCount);
    std::vector<Rect> rectangles;
    for (size_t i = 0; i + 1 < vertices.size(); i += 2) {
      rectangles.push_back({vertices[i].x, vertices[i].y, vertices[i + 1].x, vertices[i + 1].y});
    }
    return rectangles;
  }
};

TEST_F(RegionShapesOffTheImage, KeepTheirPartsOnTheImageAndNothingElse) {
  const int zone = DefineZone({{-50, -50, 99, 49}, {2000, 0, 3000, 100}, {900, 300, 1500, 1500}});
  EXPECT_EQ(Rectangles(zone), (std::vector<Rect>{{0, 0, 99, 49}, {900, 300, kWidth - 1, kHeight - 1}}));
  EXPECT_EQ(Rgn_Find(zone)->shape.box, Rect::FromEdges(0, 0, kWidth - 1, kHeight - 1));

  // A zone on the image is kept as it was given, with its points in their order.
  const int inside = DefineZone({{500, 200, 599, 299}, {0, 0, 9, 9}});
  EXPECT_EQ(Rectangles(inside), (std::vector<Rect>{{500, 200, 599, 299}, {0, 0, 9, 9}}));

  // Nothing of it on the image: the zone stays, empty, and reads nothing.
  const int off = DefineZone({{-900, 0, -1, 100}, {kWidth, 0, 30000, 100}});
  EXPECT_GT(off, 0);
  EXPECT_TRUE(Rgn_Find(off)->shape.Vertices().empty());
  EXPECT_FALSE(Rgn_Find(off)->shape.box.IsWellFormed());
}

// An outline keeps its vertices, those beyond the image pressed onto the frame of pixels just around it, where they
// cover no pixel of the image: an L whose foot reaches far to the right keeps its corner.
TEST_F(RegionShapesOffTheImage, PressOutlinesOntoTheFrameAroundTheImage) {
  const int zone =
      DefineOutline({{-30000, 100}, {200, 100}, {200, 300}, {32000, 300}, {32000, 32000}, {-30000, 32000}});
  const Polygon& shape = Rgn_Find(zone)->shape;
  EXPECT_EQ(std::vector<Vertex>(shape.Vertices().begin(), shape.Vertices().end()),
            (std::vector<Vertex>{{-1, 100}, {200, 100}, {200, 300}, {kWidth, 300}, {kWidth, kHeight}, {-1, kHeight}}));
  EXPECT_EQ(shape.box, Rect::FromEdges(-1, 100, kWidth, kHeight));

  // Within that frame an outline is left as it is; wholly off the image it goes.
  const int frame = DefineOutline({{-1, -1}, {kWidth, -1}, {kWidth, kHeight}, {-1, kHeight}});
  EXPECT_EQ(Rgn_Find(frame)->shape.box, Rect::FromEdges(-1, -1, kWidth, kHeight));
  const int off = DefineOutline({{-500, 0}, {-1, 0}, {-1, 99}, {-500, 99}});
  EXPECT_TRUE(Rgn_Find(off)->shape.Vertices().empty());
}

}  // namespace
}  // namespace lumorix::test
