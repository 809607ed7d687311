// Closing a long list by a box the size of the page and telling whether it falls apart: the same answers as the plain
// forms of both, at a cost that follows the list rather than its square.
#include <memory>
#include <random>
#include <vector>

#include "engine/bitmap/rect_algebra.h"
#include "engine/bitmap/rect_algebra_internal.h"
#include "tests/bitmap/fixture.h"

namespace lumorix::test {
namespace {

struct FreeList {
  void operator()(RectList* list) const { Rect_FreeRectList(list); }
};
using ListPtr = std::unique_ptr<RectList, FreeList>;

RectList Borrow(std::vector<Rect>& rects) {
  const int count = static_cast<int>(rects.size());
  return {.ownsRects = false, .count = count, .capacity = count, .rects = rects.data()};
}

// Mostly small rectangles over a 300-pixel square, some large, some ill-formed.
std::vector<Rect> RandomRects(int count, std::mt19937& random) {
  std::vector<Rect> rects;
  while (std::ssize(rects) < count) {
    const int left = static_cast<int>(random() % 300);
    const int top = static_cast<int>(random() % 300);
    switch (random() % 8) {
      case 0: rects.push_back(Rect::FromEdges(left, top, left + random() % 150, top + random() % 150)); break;
      case 1: rects.push_back(Rect::FromEdges(left, top, left - random() % 4, top + random() % 9)); break;
      case 2: rects.push_back(Rect::FromEdges(left, top, left + random() % 9, top - random() % 4)); break;
      default: rects.push_back(Rect::FromEdges(left, top, left + random() % 14, top + random() % 14)); break;
    }
  }
  return rects;
}

// The closing as it is defined, each subtraction cut after cut: the rectangles grown, what the grown ones leave of
// their box grown by a pixel more, that grown in turn and cut from the list's box.
std::vector<Rect> ClosedCutAfterCut(const std::vector<Rect>& rects, int dx, int dy) {
  Rect box = rects.front();
  for (const Rect& rect : rects) box = Rect_Union(box, rect);
  PoolVector<Rect> grown;
  for (const Rect& rect : rects) grown.push_back(rect.Grown(dx, dy));
  PoolVector<Rect> surroundings = {box.Grown(dx + 1, dy + 1)};
  Rect_SubtractEachCut(surroundings, grown);
  for (Rect& piece : surroundings) piece = piece.Grown(dx, dy);
  PoolVector<Rect> closed = {box};
  Rect_SubtractEachCut(closed, surroundings);
  return {closed.begin(), closed.end()};
}

TEST(RectListSweeps, ClosesAsCuttingEachGrownRectangleInTurn) {
  for (unsigned seed = 0; seed < 120; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<Rect> rects = RandomRects(1 + static_cast<int>(random() % 400), random);
    if (seed % 3 == 0) std::erase_if(rects, [](const Rect& rect) { return !rect.IsWellFormed(); });
    if (rects.empty()) continue;
    if (seed % 4 == 0) std::ranges::stable_sort(rects, Rect_CompareTopLeft);
    const RectList borrowed = Borrow(rects);
    // Boxes as large as the page and as the list, where every grown rectangle covers the list's box, and smaller.
    for (const int reach : {2480, 450, 40, 3}) {
      const ListPtr closed(Rect_CloseRectList(&borrowed, reach, reach + 7));
      ASSERT_NE(closed, nullptr);
      EXPECT_EQ(std::vector<Rect>(closed->begin(), closed->end()), ClosedCutAfterCut(rects, reach, reach + 7))
          << "reach " << reach;
    }
  }
}

// The answer of the sweep against the groups that splitting the list finds, on lists long enough to be swept by
// columns: rows of cells side by side, tall strips, ill-formed rectangles and gaps.
TEST(RectListSweeps, TellsWhetherALongListFallsApartAsItsGroupsDo) {
  int apart = 0;
  for (unsigned seed = 0; seed < 150; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<Rect> rects = RandomRects(64 + static_cast<int>(random() % 500), random);
    if (seed % 2 == 0) {
      // A lattice of touching cells with a few taken out, which leaves it whole or in pieces.
      rects.clear();
      const int columns = 8 + static_cast<int>(random() % 60);
      for (int row = 0; row < 12; ++row) {
        for (int column = 0; column < columns; ++column) {
          if (random() % 9 != 0) rects.push_back(Rect::FromEdges(column * 6, row * 5, column * 6 + 5, row * 5 + 4));
        }
      }
    }
    std::vector<Rect> copy = rects;
    RectList tested = Borrow(rects);
    RectList grouped = Borrow(copy);
    PoolVector<RectList*> groups;
    const bool splits = Rect_SplitConnected(&grouped, groups, /*testOnly=*/false);
    for (RectList* const group : groups) Rect_FreeRectList(group);
    ASSERT_EQ(Rect_SplitConnected(&tested, groups, /*testOnly=*/true), splits);
    apart += splits ? 1 : 0;
  }
  EXPECT_GT(apart, 20);
  EXPECT_LT(apart, 130);
}

// A band of cells side by side, a few rows of them: the sweep compares each cell with the cells beside it, so four
// times the cells across cost about four times as much. Comparing each with every cell that still reaches its row made
// it sixteen times as much.
TEST(RectListSweeps, TellsAWideBandHoldsTogetherAtACostInProportionToIt) {
  const auto comparedFor = [](int columns) {
    std::vector<Rect> cells;
    for (int row = 0; row < 6; ++row) {
      for (int column = 0; column < columns; ++column) {
        cells.push_back(Rect::FromEdges(column * 3, row * 30, column * 3 + 2, row * 30 + 29));
      }
    }
    RectList list = Borrow(cells);
    PoolVector<RectList*> unused;
    const int64_t before = Rect_PairsCompared();
    EXPECT_FALSE(Rect_SplitConnected(&list, unused, /*testOnly=*/true));
    return Rect_PairsCompared() - before;
  };
  const int64_t narrow = comparedFor(200);
  const int64_t wide = comparedFor(800);
  EXPECT_LT(wide, 6 * narrow) << narrow << " then " << wide;
}

}  // namespace
}  // namespace lumorix::test
