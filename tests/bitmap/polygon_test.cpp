/*
 * Checks the polygon functions on small outlines whose answers can be worked out by hand: area and
 * containment, overlap and crossing, cleaning, union, join, notch bridging and painting. Outline
 * turns a vector of vertices into a Polygon that refers to that vector's own storage, so the
 * vector has to outlive the polygon and a change to it shows through. Functions that build an
 * outline write it to a result polygon, which is compared as a plain vector. The painting tests
 * compare pixels or labels with a drawn model, with y growing downwards.
 */
#include "engine/bitmap/polygon.h"

#include "engine/bitmap/paint.h"
#include "engine/core/region.h"
#include "engine/page/label_map.h"
#include "tests/bitmap/fixture.h"

namespace lumorix::test {
namespace {

using Vertices = std::vector<Vertex>;

// The corners run right along the top, down, and back along the bottom. This is the direction in
// which Poly_Area is positive; the same corners in reverse order would give a negative area.
Vertices BoxOutline(int left, int top, int right, int bottom) {
  return {Vertex::At(left, top), Vertex::At(right, top), Vertex::At(right, bottom), Vertex::At(left, bottom)};
}

Vertices VerticesOf(const Polygon& polygon) { return {polygon.Vertices().begin(), polygon.Vertices().end()}; }

// Area 75, from a 10 by 5 bar on top and a 5 by 5 block below its left half; the inner corner is
// at (5, 5).
Vertices LShape() { return {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}}; }

// Open at the top between columns 10 and 20.
Vertices UShape() { return {{0, 0}, {10, 0}, {10, 20}, {20, 20}, {20, 0}, {30, 0}, {30, 40}, {0, 40}}; }

TEST(Polygon, ContainsItsInsideAndItsConvexBorder) {
  Vertices vertices = LShape();
  const Polygon polygon = Outline(vertices);
  EXPECT_EQ(Poly_Area(polygon), 75);
  for (const Vertex inside : Vertices{{7, 2}, {2, 7}, {0, 0}, {0, 5}, {5, 5}, {10, 5}, {5, 10}, {2, 5}, {5, 2}}) {
    EXPECT_TRUE(Poly_ContainsPoint(inside, polygon)) << testing::PrintToString(inside);
  }
  // (7, 5) and (5, 7) lie on the two edges that meet at the inner corner. Points along those edges
  // count as outside, while their ends (5, 5), (10, 5) and (5, 10) count as inside.
  for (const Vertex outside : Vertices{{7, 7}, {7, 5}, {5, 7}, {-1, 5}, {15, 5}, {5, 11}}) {
    EXPECT_FALSE(Poly_ContainsPoint(outside, polygon)) << testing::PrintToString(outside);
  }
  // Row 7 passes below the edge at x = 10, which ends at y = 5, so the first edge met from x = 20
  // is the one at x = 5. Row 11 meets no edge at all.
  EXPECT_EQ(Poly_HorizontalDistance(20, 7, polygon, LookDirection::kLeft), 15);
  EXPECT_EQ(Poly_HorizontalDistance(-4, 7, polygon, LookDirection::kRight), 4);
  EXPECT_EQ(Poly_HorizontalDistance(-4, 11, polygon, LookDirection::kRight), kPolyNoEdge);

  // Reversing the vector also reverses the polygon made from it earlier. The area changes sign,
  // and an outline that runs this way round contains no point, not even its own corners.
  Poly_ReverseTail(vertices);
  EXPECT_EQ(Poly_Area(polygon), -75);
  for (int y = -1; y <= 11; ++y) {
    for (int x = -1; x <= 11; ++x) EXPECT_FALSE(Poly_ContainsPoint(Vertex::At(x, y), polygon)) << x << " " << y;
  }
}

TEST(Polygon, ARectangleContainsEveryPointOfItsBorder) {
  Vertices vertices = BoxOutline(0, 0, 10, 10);
  const Polygon polygon = Outline(vertices);
  EXPECT_EQ(Poly_Area(polygon), 100);
  for (int y = -1; y <= 11; ++y) {
    for (int x = -1; x <= 11; ++x) {
      // All four sides are included, so 11 by 11 points are inside although the area is 100.
      const bool inside = x >= 0 && x <= 10 && y >= 0 && y <= 10;
      EXPECT_EQ(Poly_ContainsPoint(Vertex::At(x, y), polygon), inside) << x << " " << y;
    }
  }
}

TEST(Polygon, BoxesOverlapAndOutlinesCrossOnlyPartly) {
  Vertices square = BoxOutline(0, 0, 10, 10);
  Vertices beside = BoxOutline(10, 0, 20, 10);
  Vertices corner = BoxOutline(5, 5, 15, 15);
  Vertices within = BoxOutline(2, 2, 8, 8);
  Vertices across = BoxOutline(-5, 4, 15, 6);
  Vertices upright = BoxOutline(4, -5, 6, 15);
  Vertices apart = BoxOutline(30, 30, 40, 40);
  Vertices none;
  // Boxes that share only the border x = 10 overlap by nothing; the corner box shares columns and
  // rows 5 to 10 with the square, which gives 25.
  EXPECT_EQ(Poly_BoxOverlapArea(Outline(square), Outline(beside)), 0);
  EXPECT_EQ(Poly_BoxOverlapArea(Outline(square), Outline(corner)), 25);
  EXPECT_TRUE(Poly_Crosses(Outline(square), Outline(corner)));
  EXPECT_FALSE(Poly_Crosses(Outline(square), Outline(within)));
  // The two bars form a plus, but neither has a corner within the other, and that does not count
  // as crossing.
  EXPECT_FALSE(Poly_Crosses(Outline(across), Outline(upright)));
  EXPECT_FALSE(Poly_Crosses(Outline(square), Outline(apart)));
  EXPECT_TRUE(Poly_IsInside(Outline(within), Outline(square)));
  // An empty outline is inside the square, but not inside another empty one.
  EXPECT_TRUE(Poly_IsInside(Outline(none), Outline(square)));
  EXPECT_FALSE(Poly_IsInside(Outline(square), Outline(within)));
  EXPECT_FALSE(Poly_IsInside(Outline(none), Outline(none)));

  Vertices stepped = {{0, 0}, {10, 0}, {10, 3}, {20, 3}, {20, 40}, {0, 40}};
  int spans[4];
  Poly_SideSpans(Outline(stepped), spans[0], spans[1], spans[2], spans[3]);
  // The first pair is the rightmost side, x = 20 from y = 3 to 40, and the second the leftmost, x
  // = 0 from 0 to 40. The short side at x = 10 plays no part. An empty outline gives kPolyNoEdge
  // and 0 for each pair.
  EXPECT_THAT(spans, testing::ElementsAre(3, 40, 0, 40));
  Poly_SideSpans(Outline(none), spans[0], spans[1], spans[2], spans[3]);
  EXPECT_THAT(spans, testing::ElementsAre(kPolyNoEdge, 0, kPolyNoEdge, 0));
}

TEST(Polygon, APointIsInsideAnEdgeWhenItLiesToTheRightOfItsCourse) {
  struct Case {
    Vertex from, to, point;
    bool onInnerSide, strictlyInside;
  };
  // A point on the edge is on its inner side but not strictly. Turning an edge round swaps its
  // sides: (-1, 5) is outside the upward edge and inside the downward one. An edge from a point to
  // itself has no course, and the point tried against it is treated as lying on it.
  for (const Case& c : {Case{{0, 10}, {0, 0}, {3, 5}, true, true}, Case{{0, 10}, {0, 0}, {0, 5}, true, false},
                        Case{{0, 10}, {0, 0}, {-1, 5}, false, false}, Case{{0, 0}, {0, 10}, {-1, 5}, true, true},
                        Case{{0, 0}, {10, 0}, {5, 3}, true, true}, Case{{0, 0}, {10, 0}, {5, -1}, false, false},
                        Case{{10, 0}, {0, 0}, {5, -1}, true, true}, Case{{4, 4}, {4, 4}, {0, 5}, true, false}}) {
    SCOPED_TRACE(testing::PrintToString(c.point));
    EXPECT_EQ(Poly_OnInnerSide(c.from, c.to, c.point), c.onInnerSide);
    EXPECT_EQ(Poly_StrictlyInnerSide(c.from, c.to, c.point), c.strictlyInside);
  }
}

TEST(Polygon, CleaningKeepsEachCornerOnce) {
  // The extra vertices are a midpoint (5, 0), a repeated corner (10, 10), and (0, 5), which lies
  // on the closing edge and is found only if the check wraps round from the end to the start.
  Vertices padded = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}, {0, 5}};
  Polygon polygon = Outline(padded);
  Poly_RemoveCollinear(polygon);
  EXPECT_EQ(VerticesOf(polygon), BoxOutline(0, 0, 10, 10));
  Vertices closedTwice = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  polygon = Outline(closedTwice);
  Poly_RemoveCollinear(polygon);
  // Either of the two equal vertices may go, which decides where the outline starts, so the order
  // is left open.
  EXPECT_THAT(VerticesOf(polygon), testing::UnorderedElementsAreArray(BoxOutline(0, 0, 10, 10)));
  // Two equal vertices become one, and a single vertex lies on the straight edge from itself to itself.
  Vertices twice = {{3, 4}, {3, 4}};
  polygon = Outline(twice);
  Poly_RemoveCollinear(polygon);
  EXPECT_EQ(polygon.vertexCount, 1);
  Poly_RemoveCollinear(polygon);
  EXPECT_EQ(polygon.vertexCount, 0);
}

TEST(Polygon, UnionWalksRoundBothOutlines) {
  const auto unite = [](Vertices a, Vertices b, int expectedStatus = 0) {
    Polygon result;
    EXPECT_EQ(Poly_Union(Outline(a), Outline(b), result), expectedStatus);
    return VerticesOf(result);
  };
  const Vertices square = BoxOutline(0, 0, 10, 10);
  // The corners (5, 5) and (10, 10) lie within the other box and vanish; the crossings (5, 10) and
  // (10, 5) take their place.
  EXPECT_EQ(unite(square, BoxOutline(5, 5, 15, 15)),
            (Vertices{{15, 5}, {15, 15}, {5, 15}, {5, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 5}}));
  EXPECT_EQ(unite(square, BoxOutline(2, 2, 8, 8)), square);
  // Equal outlines give a status of their own and leave the result empty, so a caller has to use
  // one of the inputs instead.
  EXPECT_EQ(unite(square, square, kPolySameOutline), Vertices{});

  // A bar across the three teeth of a comb adds more crossings than a few spare vertices could hold.
  const Vertices comb = {{10, 0},  {20, 0},  {20, 30}, {30, 30}, {30, 0},  {40, 0},
                         {40, 30}, {50, 30}, {50, 0},  {60, 0},  {60, 40}, {10, 40}};
  Vertices crossed = unite(comb, BoxOutline(0, 10, 70, 35));
  // Eight of the comb's twelve vertices remain, as the four at y = 30 are covered. The bar adds
  // its four corners, and there are eight crossings: six at the teeth and two at the sides of the
  // comb's back.
  EXPECT_EQ(crossed.size(), 20u);
  // The bar, the three tooth tops of 10 by 10 above it, and the strip of the back 5 high below it.
  EXPECT_EQ(Poly_Area(Outline(crossed)), 70 * 25 + 3 * 100 + 50 * 5);
}

TEST(Polygon, JoinStretchesTheSmallerBoxToTheLargerOutline) {
  Vertices wide = BoxOutline(0, 0, 100, 10);
  Vertices tall = BoxOutline(20, 20, 30, 40);
  Polygon result;
  ASSERT_EQ(Poly_Join(Outline(wide), Outline(tall), result, true), 0);
  EXPECT_EQ(VerticesOf(result),
            (Vertices{{0, 0}, {100, 0}, {100, 10}, {30, 10}, {30, 40}, {20, 40}, {20, 10}, {0, 10}}));
  // Here the tall box keeps its own top at y = 20 and the result holds only its four corners, yet
  // result.box still spans both inputs.
  ASSERT_EQ(Poly_Join(Outline(wide), Outline(tall), result, false), 0);
  EXPECT_EQ(VerticesOf(result), (Vertices{{30, 40}, {20, 40}, {20, 20}, {30, 20}}));
  EXPECT_EQ(result.box, (Rect{0, 0, 100, 40}));
}

TEST(Polygon, NotchesAreBridgedWithinTheLimitsOfTheirAxis) {
  const auto bridged = [](Vertices vertices, int xLimit, int yLimit) {
    Polygon result;
    EXPECT_EQ(Poly_FillNotches(Outline(vertices), result, xLimit, yLimit), 0);
    return VerticesOf(result);
  };
  const Vertices box = BoxOutline(0, 0, 30, 40);
  EXPECT_EQ(bridged(UShape(), 15, 15), box);
  EXPECT_EQ(bridged(UShape(), 5, 5), UShape());
  // The U's notch opens upwards, so only its width of 10 against xLimit matters: 10 and 0 bridge
  // it, 9 and 50 do not. A notch open to the left, 20 high, is measured against yLimit instead.
  EXPECT_EQ(bridged(UShape(), 10, 0), box);
  EXPECT_EQ(bridged(UShape(), 9, 50), UShape());
  EXPECT_EQ(bridged({{0, 0}, {30, 0}, {30, 40}, {0, 40}, {0, 30}, {15, 30}, {15, 10}, {0, 10}}, 0, 25), box);
  // Entered over its higher wall, this notch is found only on the way back.
  EXPECT_EQ(bridged({{0, 0}, {10, 0}, {10, 20}, {20, 20}, {20, 5}, {30, 5}, {30, 40}, {0, 40}}, 10, 0),
            (Vertices{{0, 0}, {10, 0}, {10, 5}, {30, 5}, {30, 40}, {0, 40}}));
}

TEST(Polygon, FillsLikeAPixelModelWhenClippedOnAnySide) {
  Vertices vertices = UShape();
  const Polygon polygon = Outline(vertices);
  for (const int shift : {0, 1}) {
    const auto covers = [=](int x, int y) {
      // The notch's walls and floor belong to the ink, so only columns 11 to 19 above row 20 are
      // white. With a shift of 1 these become columns 6 to 9 above row 10.
      const bool inNotch = x > 10 >> shift && x < 20 >> shift && y < 20 >> shift;
      return Rect::FromEdges(0, 0, 30 >> shift, 40 >> shift).Contains(x, y) && !inNotch;
    };
    // The outermost offsets leave a single column or row in view: at dx = -24 the polygon's column
    // 0 falls on the bitmap's last column, 24, and at 30 >> shift its last column falls on column
    // 0.
    for (const int dx : {-24, -5, 0, 7, 30 >> shift}) {
      for (const int dy : {-29, -5, 0, 12, 40 >> shift}) {
        const BitmapPtr bitmap(Bmp_Create(25, 30));
        Bmp_FillPolygon(polygon, *bitmap, shift, shift, dx, dy);
        EXPECT_TRUE(Shows(*bitmap, Draw(25, 30, [&](int x, int y) { return covers(x + dx, y + dy); })))
            << dx << " " << dy;
      }
    }
  }
}

TEST(Polygon, ASlantedEdgeKeepsItsCourseAboveTheImage) {
  Vertices triangle = {{0, 0}, {8, 4}, {0, 4}};
  const BitmapPtr bitmap(Bmp_Create(9, 3));
  // The edge moves 2 columns a row and starts two rows above the bitmap. Row 0 shows polygon row
  // 2, where the edge is at x = 4, so 5 pixels are black, then 7 and 9.
  Bmp_FillPolygon(Outline(triangle), *bitmap, 0, 0, 0, 2);
  EXPECT_TRUE(Shows(*bitmap, Picture::FromRows({"#####....", "#######..", "#########"})));
}

TEST(Polygon, AZoneLabelWidensTheExtentsOfItsSet) {
  std::vector<uint16_t> labels(12 * 12);
  LabelImage image{10, 10, 1, 12, LabelType::kWords, false, labels.data()};
  LabelMap map;
  map.image = &image;
  map.xShift = map.yShift = 1;
  Vertices zone = BoxOutline(4, 6, 50, 9);
  EXPECT_EQ(Bmp_PaintZoneLabel(Outline(zone), map, 7, kSecondaryZones), 0);
  // Halved by the shifts, the zone covers columns 2 to 25 and rows 3 to 4; the image ends at
  // column 9, which leaves 8 columns by 2 rows.
  EXPECT_EQ(std::ranges::count(labels, 7), 8 * 2);
  EXPECT_EQ(image.Row<uint16_t>(3)[2], 7);
  // A maxX of -1 means that the extent is still empty. Secondary zones are painted without
  // widening zoneExtent, and non-text zones widen it but leave textExtent alone.
  EXPECT_EQ(map.zoneExtent.maxX, -1);
  EXPECT_EQ(Bmp_PaintZoneLabel(Outline(zone), map, 7, kNonTextZones), 0);
  EXPECT_EQ(map.zoneExtent.maxX, 9);
  EXPECT_EQ(map.textExtent.maxX, -1);
  EXPECT_EQ(Bmp_PaintZoneLabel(Outline(zone), map, 7, kTextZones), 0);
  EXPECT_EQ(map.textExtent.minY, 3);
}

TEST(Polygon, PaintersMadeForSeveralOutlinesPaintEachOfThem) {
  std::vector<uint16_t> labels(8 * 8);
  LabelImage image{6, 6, 1, 8, LabelType::kWords, false, labels.data()};
  const BitmapPtr bitmap(Bmp_Create(6, 6));
  SpanPainter toLabels;
  SpanPainter toBitmap;
  ASSERT_TRUE(Bmp_NewLabelPainter(toLabels, image, 9));
  ASSERT_TRUE(Bmp_NewBitmapPainter(toBitmap, *bitmap));
  // Each painter is used for both outlines before it is freed, so a scan must leave it fit for the
  // next one.
  for (Vertices outline : {BoxOutline(1, 0, 2, 1), BoxOutline(4, 3, 5, 5)}) {
    EXPECT_EQ(Bmp_ScanPolygon(Outline(outline).Vertices(), toLabels, 0, 0, 0, 0, 6, 6), 0);
    EXPECT_EQ(Bmp_ScanPolygon(Outline(outline).Vertices(), toBitmap, 0, 0, 0, 0, 6, 6), 0);
  }
  Bmp_FreePainter(toLabels);
  Bmp_FreePainter(toBitmap);
  const Picture expected = Picture::FromRows({".##...", ".##...", "......", "....##", "....##", "....##"});
  EXPECT_TRUE(Shows(*bitmap, expected));
  EXPECT_EQ(std::ranges::count(labels, 9), expected.InkCount());
  // The count alone would miss labels painted in the wrong place, so the first and last inked
  // positions are looked at too.
  EXPECT_EQ(image.Row<uint16_t>(0)[1], 9);
  EXPECT_EQ(image.Row<uint16_t>(5)[5], 9);
}

}  // namespace
}  // namespace lumorix::test
