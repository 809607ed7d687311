#include <random>

#include "engine/bitmap/conversions.h"
#include "engine/bitmap/paint.h"
#include "engine/bitmap/rect_algebra.h"
#include "engine/fragments/span.h"
#include "tests/bitmap/fixture.h"

namespace lumorix::test {
namespace {

using testing::ElementsAre;

constexpr int kSide = 60;

std::vector<Rect> RandomRects(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Rect> rects;
  while (std::ssize(rects) < count) {
    const int left = 8 + random() % 32;
    const int top = 8 + random() % 32;
    const int right = left + random() % 12;
    rects.push_back(Rect::FromEdges(left, top, right, top + random() % 12));
  }
  return rects;
}

Picture Covered(const RectList& rects) { return ToPicture(rects, kSide, kSide); }

Picture Grown(const Picture& picture, int dx, int dy) {
  Picture grown(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.At(x, y)) grown.Fill(x - dx, y - dy, 2 * dx + 1, 2 * dy + 1);
    }
  }
  return grown;
}

TEST(Regions, BitmapToRunsToRectanglesAndBackIsTheIdentityAlsoAbove65535Runs) {
  for (const Picture& picture : {Picture::Random(65, 20, 70, 1), Picture::Random(700, 400, 50, 2), Picture(5, 5)}) {
    RunList runs;
    Bmp_ToRunList(*ToBitmap(picture), runs);
    EXPECT_EQ(runs.runCount > 65535, picture.width == 700);
    RunList doubled;
    Rect_UnionRunLists(&runs, &runs, &doubled);
    const BitmapPtr painted(Bmp_Create(picture.width, picture.height));
    Bmp_FillRectList(Rect_NewRectListFromRunList(doubled, 0, 0, 0, 0), *painted, 0, 0, 0, 0);
    EXPECT_TRUE(Shows(*painted, picture));
  }
}

TEST(Regions, RepeatedRunsBecomeOneRectangleInTheOrderInWhichTheyEnd) {
  RunList runs;
  Bmp_ToRunList(*ToBitmap(Picture::FromRows({"##.##", "##.##", "##.#."})), runs);
  EXPECT_THAT(RectsOf(*Rect_NewRectListFromRunList(runs, 1, 2, 10, 1)),
              ElementsAre(Rect{26, 4, 29, 11}, Rect{20, 4, 23, 15}, Rect{26, 12, 27, 15}));
}

TEST(Regions, ListOperationsMatchPixelSets) {
  for (unsigned seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE(seed);
    std::vector<Rect> first = RandomRects(2 + seed % 6, seed);
    std::vector<Rect> second = RandomRects(1 + seed % 4, seed + 1000);
    RectList a = Borrow(first);
    RectList b = Borrow(second);
    const Picture inA = Covered(a);
    const Picture inB = Covered(b);
    const auto minusB = [&](const Picture& picture) {
      return Draw(kSide, kSide, [&](int x, int y) { return picture.At(x, y) && !inB.At(x, y); });
    };

    bool changed = false;
    EXPECT_EQ(Covered(*Rect_SubtractRectList(&a, &b, changed)), minusB(inA));
    EXPECT_EQ(changed, minusB(inA) != inA);
    EXPECT_EQ(Rect_ListsIntersect(&a, &b), changed);
    EXPECT_EQ(Rect_ListsTouch(&a, &b), minusB(Grown(inA, 1, 1)) != Grown(inA, 1, 1));
    EXPECT_EQ(Covered(*Rect_CloseRectList(&a, 3, 2)), Inverted(Grown(Inverted(Grown(inA, 3, 2)), 3, 2)));

    RunList both;
    ASSERT_EQ(Rect_UnionRunLists(Rect_NewRunListFromRectList(a), Rect_NewRunListFromRectList(b), &both), 0);
    const Picture inBoth = Covered(*Rect_ConcatSorted(&a, &b));
    EXPECT_EQ(ToPicture(both, kSide, kSide), inBoth);
    Rect_RotateRunList180(both, kSide, kSide);
    EXPECT_EQ(ToPicture(both, kSide, kSide),
              Draw(kSide, kSide, [&](int x, int y) { return inBoth.At(kSide - 1 - x, kSide - 1 - y); }));

    std::vector<RectList*> groups;
    if (!Rect_SplitConnected(&a, groups, false)) continue;
    RectList* gathered = nullptr;
    for (RectList* group : groups) {
      std::vector<RectList*> parts;
      EXPECT_FALSE(Rect_SplitConnected(group, parts, true));
      EXPECT_FALSE(Rect_ListsTouch(gathered, group));
      gathered = Rect_ConcatRectLists(gathered, group);
    }
    EXPECT_EQ(Covered(*gathered), inA);
  }
}

TEST(Regions, SubtractionGivesCornersToTheStripsAboveAndBelowUnlessTheCutOpensAtTheTop) {
  const std::pair<Rect, std::vector<Rect>> cases[] = {
      {{5, 5, 6, 6}, {{0, 0, 10, 4}, {0, 5, 4, 6}, {7, 5, 10, 6}, {0, 7, 10, 10}}},
      {{5, 5, 20, 20}, {{0, 0, 10, 4}, {0, 5, 4, 10}}},
      {{0, 0, 5, 5}, {{6, 0, 10, 5}, {0, 6, 10, 10}}},
      {{5, 0, 20, 5}, {{0, 0, 4, 10}, {5, 6, 10, 10}}},
      {{4, -3, 6, 5}, {{0, 0, 3, 10}, {4, 6, 6, 10}, {7, 0, 10, 10}}},
      {{-5, -5, 20, 20}, {}}};
  for (const auto& [cut, pieces] : cases) {
    std::vector<Rect> square = {{0, 0, 10, 10}};
    RectList list = Borrow(square);
    EXPECT_TRUE(Rect_SubtractRect(list, cut));
    EXPECT_EQ(RectsOf(list), pieces);
  }
}

TEST(Regions, SmallRectanglesMergeOnlyAcrossWhiteAlsoAtTheEdgeOfABitmapWithoutMargins) {
  const std::vector<Rect> apart = {{0, 0, 19, 9}, {0, 20, 3, 23}, {30, 30, 39, 39}};
  Picture page(20, 20);
  page.Set(17, 2);
  const BitmapPtr bitmap = ToBitmap(page, kNoFrame);
  Bmp_SwapOnce(*bitmap);
  std::vector<Rect> rects = apart;
  RectList list = Borrow(rects);
  EXPECT_TRUE(Bmp_MergeSmallRects(list, 12, 8, *bitmap, 1, 1));
  EXPECT_THAT(RectsOf(list), ElementsAre(Rect{0, 0, 19, 23}, apart[2]));
  page.Fill(0, 0, 10, 12);
  page.Fill(15, 15, 5, 5);
  EXPECT_TRUE(Shows(*bitmap, page));

  rects = {{0, 0, 19, 9}, {0, 12, 19, 23}};
  list = Borrow(rects);
  Bmp_Clear(*bitmap);
  Bmp_MergeSmallRects(list, 1, 1, *bitmap, 1, 1);
  EXPECT_THAT(RectsOf(list), ElementsAre(Rect{0, 0, 19, 23}));
}

TEST(Regions, AFragmentIsReducedByGroupsOfPageRows) {
  std::vector<Span> spans = {{0, 3, 0, 1}, {0, 4, 8, 9}, {0, 5, 0, 3}, {0, 5, 6, 7}, {0, 6, 2, 2}};
  SpanFragment fragment;
  for (Span& span : spans) Span_Append(fragment.firstSpan, fragment.lastSpan, span);
  RunList runs;
  EXPECT_EQ(Rect_RunListFromRuns(fragment, runs, 1, 1), 6u);
  EXPECT_EQ(runs.runCount, 4);
  EXPECT_EQ(ToPicture(runs, 5, 4), Picture::FromRows({".....", "#....", "##.##", ".#..."}));
}

TEST(Regions, RunsAndRectanglesArePaintedScaledMovedAndClipped) {
  std::vector<Rect> rects = RandomRects(6, 7);
  const RectList list = Borrow(rects);
  const RunList* runs = Rect_NewRunListFromRectList(list);
  const Picture source = Covered(list);
  for (const auto& [xShift, yShift, dx, dy] :
       {std::array{0, 0, 15, 21}, {1, 2, 20, 61}, {-1, -2, -3, 3}, {2, -1, 70, 0}}) {
    Picture expected(70, 20);
    const auto scaled = [](int value, int shift) { return shift < 0 ? value >> -shift : value << shift; };
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        if (!source.At(x, y)) continue;
        expected.Fill(scaled(x, xShift) - dx, scaled(y, yShift) - dy, 1 << std::max(xShift, 0),
                      1 << std::max(yShift, 0));
      }
    }
    for (const bool swapped : {false, true}) {
      const BitmapPtr bitmap(Bmp_Create(70, 20, kNoFrame));
      if (swapped) Bmp_SwapOnce(*bitmap);
      Bmp_FillRectList(&list, *bitmap, dx, dy, xShift, yShift);
      EXPECT_TRUE(Shows(*bitmap, expected));
      Bmp_Clear(*bitmap);
      Bmp_PaintRunList(runs, *bitmap, dx, dy, xShift, yShift);
      EXPECT_TRUE(Shows(*bitmap, expected));
      if (xShift < 0 || yShift < 0) continue;  // Reduced runs overlap, and each counts.
      EXPECT_EQ(Bmp_CountUnderRunList(runs, *bitmap, dx, dy, xShift, yShift), expected.InkCount());
    }
  }
}

}  // namespace
}  // namespace lumorix::test
