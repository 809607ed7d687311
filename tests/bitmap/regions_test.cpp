/*
 * Checks rectangle lists, run lists and the painting between them and bitmaps, mostly by comparing
 * each result with a plainer computation of the same thing. The reference is either a `Picture`
 * worked out pixel by pixel, a linear scan, a subtraction done cut after cut, or rectangles
 * written out by hand. Random inputs come from fixed seeds, so a failing seed shown by the trace
 * can be run again unchanged. Lists made by `Borrow` use the array of the test's own vector, so
 * that vector must outlive the list, and an operation on the list may write into it.
 */
#include <random>

#include "engine/bitmap/conversions.h"
#include "engine/bitmap/paint.h"
#include "engine/bitmap/rect_algebra.h"
#include "engine/bitmap/rect_algebra_internal.h"
#include "engine/bitmap/rect_grid.h"
#include "engine/fragments/span.h"
#include "tests/bitmap/fixture.h"

namespace lumorix::test {
namespace {

using testing::ElementsAre;

// Large enough that nothing drawn from `RandomRects` reaches the border: right and bottom edges
// end at 50 at most, and growing by 3 brings them to 53. A border that clipped the growth would
// make the closing of the pixel model differ from that of the list.
constexpr int kSide = 60;

// Left and top fall in 8 to 39 and each side is 1 to 12 pixels long, because both edges belong to
// the rectangle. The lower bound of 8 leaves room for growing to the left and upwards without
// going below zero.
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

// Each inked pixel paints a box of 2 * dx + 1 by 2 * dy + 1 around itself. The boxes go into a
// second picture, since painting into the one being read would let fresh ink grow again as the
// loop reaches it.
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
    // The picture of 700 by 400 must really pass 65535 runs, otherwise the test would succeed
    // without having tried indices that need more than 16 bits.
    EXPECT_EQ(runs.runCount > 65535, picture.width == 700);
    RunList doubled;
    // The union of a list with itself covers the same pixels, so this step can be put on the way
    // back to the bitmap without changing the picture expected at the end.
    Rect_UnionRunLists(&runs, &runs, &doubled);
    const BitmapPtr painted(Bmp_Create(picture.width, picture.height));
    Bmp_FillRectList(Rect_NewRectListFromRunList(doubled, 0, 0, 0, 0), *painted, 0, 0, 0, 0);
    EXPECT_TRUE(Shows(*painted, picture));
  }
}

TEST(Regions, RepeatedRunsBecomeOneRectangleInTheOrderInWhichTheyEnd) {
  RunList runs;
  Bmp_ToRunList(*ToBitmap(Picture::FromRows({"##.##", "##.##", "##.#."})), runs);
  // The offset is added before the scaling. For the run at columns 3 to 4, (3 + 10) << 1 gives 26
  // and the right edge takes the whole last scaled pixel, ((4 + 10) << 1) + 1 = 29. That run ends
  // after row 1 and so comes first; the other two both end with row 2 and follow from left to
  // right.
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
    // Subtraction has to report a change exactly when a pixel was lost, which is also when the
    // lists share a pixel. That is why the same flag serves as the expected answer of
    // `Rect_ListsIntersect` below.
    EXPECT_EQ(changed, minusB(inA) != inA);
    EXPECT_EQ(Rect_ListsIntersect(&a, &b), changed);
    // Touching includes neighbours at a side or a corner: the lists touch when growing the first
    // by one pixel in every direction makes it share a pixel with the second.
    EXPECT_EQ(Rect_ListsTouch(&a, &b), minusB(Grown(inA, 1, 1)) != Grown(inA, 1, 1));
    // Growing the inverted picture is the same as shrinking the ink, so the nested calls grow by 3
    // and 2 and then shrink by as much, which fills the narrow gaps.
    EXPECT_EQ(Covered(*Rect_CloseRectList(&a, 3, 2)), Inverted(Grown(Inverted(Grown(inA, 3, 2)), 3, 2)));

    RunList both;
    ASSERT_EQ(Rect_UnionRunLists(Rect_NewRunListFromRectList(a), Rect_NewRunListFromRectList(b), &both), 0);
    const Picture inBoth = Covered(*Rect_ConcatSorted(&a, &b));
    EXPECT_EQ(ToPicture(both, kSide, kSide), inBoth);
    // The rotation works on `both` itself, so the unrotated comparison has to come before it.
    // Pixel (0, 0) trades places with (59, 59).
    Rect_RotateRunList180(both, kSide, kSide);
    EXPECT_EQ(ToPicture(both, kSide, kSide),
              Draw(kSide, kSide, [&](int x, int y) { return inBoth.At(kSide - 1 - x, kSide - 1 - y); }));

    PoolVector<RectList*> groups;
    // A list that holds together has no groups to examine, and the seed ends here.
    if (!Rect_SplitConnected(&a, groups, false)) continue;
    RectList* gathered = nullptr;
    for (RectList* group : groups) {
      PoolVector<RectList*> parts;
      EXPECT_FALSE(Rect_SplitConnected(group, parts, true));
      // Each group is tested against the groups gathered so far before it joins them; afterwards
      // it would touch itself. In the first round `gathered` is null, which must count as touching
      // nothing.
      EXPECT_FALSE(Rect_ListsTouch(gathered, group));
      gathered = Rect_ConcatRectLists(gathered, group);
    }
    EXPECT_EQ(Covered(*gathered), inA);
  }
}

TEST(Regions, SubtractionGivesCornersToTheStripsAboveAndBelowUnlessTheCutOpensAtTheTop) {
  // A cut starting below the top leaves full-width strips above and below: cutting 5..6 from 0..10
  // gives rows 0 to 4 and 7 to 10 whole. One that reaches the top but not the left edge leaves
  // side strips of full height, as {0, 0, 3, 10}, and a lower piece only as wide as the cut. With
  // the top left corner covered, the lower strip gets the full width again.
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
  // A cut that misses keeps the borrowed array rather than swapping in a copy.
  std::vector<Rect> square = {{0, 0, 10, 10}};
  RectList list = Borrow(square);
  EXPECT_FALSE(Rect_SubtractRect(list, {11, 0, 20, 10}));
  EXPECT_EQ(list.rects, square.data());
  EXPECT_FALSE(list.ownsRects);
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
  // The bitmap is at half the scale of the list, so the union {0, 0, 19, 23} is looked up in
  // columns 0 to 9 and rows 0 to 11. The pixel at (17, 2) lies outside and does not prevent the
  // merge. The call also paints the resulting rectangles, which is why the expected page gains two
  // filled boxes.
  EXPECT_THAT(RectsOf(list), ElementsAre(Rect{0, 0, 19, 23}, apart[2]));
  page.Fill(0, 0, 10, 12);
  page.Fill(15, 15, 5, 5);
  EXPECT_TRUE(Shows(*bitmap, page));

  rects = {{0, 0, 19, 9}, {0, 12, 19, 23}};
  list = Borrow(rects);
  // The previous call left its rectangles painted, and that ink would fill the gap between the two
  // new ones, which has to be white for them to merge.
  Bmp_Clear(*bitmap);
  Bmp_MergeSmallRects(list, 1, 1, *bitmap, 1, 1);
  EXPECT_THAT(RectsOf(list), ElementsAre(Rect{0, 0, 19, 23}));
}

TEST(Regions, AFragmentIsReducedByGroupsOfPageRows) {
  std::vector<Span> spans = {{0, 3, 0, 1}, {0, 4, 8, 9}, {0, 5, 0, 3}, {0, 5, 6, 7}, {0, 6, 2, 2}};
  SpanFragment fragment;
  for (Span& span : spans) Span_Append(fragment.firstSpan, fragment.lastSpan, span);
  RunList runs;
  // Rows are halved by their number on the page, not counted from the fragment's first row: row 3
  // goes to row 1 alone, while rows 4 and 5 share row 2. There 6..7 and 8..9 become 3 and 4 and
  // join into one run. The answer counts reduced pixels, 1 + 4 + 1 = 6, and the four runs are what
  // remains after joining.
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
    // Scaling comes first and the offset is subtracted afterwards. With shifts 1 and 2 and offsets
    // 20 and 61, source pixel (10, 16) becomes (20, 64) and lands at (0, 3). A negative shift
    // reduces, and the pixel then paints a single target pixel, so one inked source pixel is
    // enough to ink it.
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
      // Without clearing, the ink of the rectangle painter would hide runs that the run painter
      // leaves out.
      Bmp_Clear(*bitmap);
      Bmp_PaintRunList(runs, *bitmap, dx, dy, xShift, yShift);
      EXPECT_TRUE(Shows(*bitmap, expected));
      if (xShift < 0 || yShift < 0) continue;  // Reduced runs overlap, and each counts.
      EXPECT_EQ(Bmp_CountUnderRunList(runs, *bitmap, dx, dy, xShift, yShift), expected.InkCount());
    }
  }
}

std::vector<PixelRun> SpansOf(const RectRowScanner& scanner) {
  // A row can have no more separate spans than the list has rectangles, so the source count is
  // enough room; the vector is then cut to the number reported.
  std::vector<PixelRun> spans(scanner.source.count);
  spans.resize(Rect_ScannerSpans(scanner, spans.data()));
  return spans;
}

TEST(Regions, TheRowScannerStepsThroughGapsAndReportsWhenItsSpansChange) {
  std::vector<Rect> rects = {{0, 4, 1, 4}, {2, 1, 5, 1}, {0, 0, 3, 1}};
  RectRowScanner scanner;
  ASSERT_EQ(Rect_InitRowScanner(scanner, Borrow(rects)), 0);
  EXPECT_EQ(Rect_ScannerRow(scanner), 0);
  EXPECT_THAT(SpansOf(scanner), ElementsAre(PixelRun{0, 3}));
  // Row by row: what the step answers, and the spans of the row that it reaches.
  const std::pair<int, std::vector<PixelRun>> steps[] = {
      {1, {{0, 5}}}, {1, {}}, {0, {}}, {1, {{0, 1}}}, {-1, {{0, 1}}}};
  // The answer is 1 when the spans differ from those of the row before and 0 when they are the
  // same. Row 1 joins 0..3 and 2..5 into 0..5, row 2 is empty, row 3 is empty again and so answers
  // 0, and row 4 brings 0..1. The step past the last row answers -1 and leaves the spans of row 4
  // in place, which the extent below relies on.
  for (const auto& [answer, spans] : steps) {
    EXPECT_EQ(Rect_ScannerNextRow(scanner), answer);
    EXPECT_EQ(SpansOf(scanner), spans);
  }
  PixelRun extent;
  EXPECT_TRUE(Rect_ScannerExtent(scanner, extent));
  EXPECT_EQ(extent, (PixelRun{0, 1}));
  ASSERT_EQ(Rect_ScannerStart(scanner), 0);
  EXPECT_EQ(Rect_ScannerRow(scanner), 0);
  Rect_FreeRowScanner(scanner);
  EXPECT_EQ(Rect_InitRowScanner(scanner, RectList{}), -1);

  std::vector<Rect> selected(3);
  std::ranges::sort(rects, {}, &Rect::top);
  EXPECT_EQ(Rect_SelectRowRects(rects.data(), selected.data(), 3, 1), 2);
  EXPECT_EQ(Rect_SelectRowRects(rects.data(), selected.data(), 3, 2), 0);
  std::vector<Rect> row = {{5, 0, 7, 0}, {1, 0, 3, 0}, {4, 0, 4, 0}, {10, 0, 12, 0}, {-3, 0, -1, 0}};
  std::vector<PixelRun> spans(row.size());
  spans.resize(Rect_MergedXSpans(Borrow(row), spans.data()));
  // Spans that merely adjoin are joined: 1..3, 4..4 and 5..7 make 1..7. The one at -3..-1 lies
  // wholly left of column 0 and is dropped.
  EXPECT_THAT(spans, ElementsAre(PixelRun{1, 7}, PixelRun{10, 12}));
}

TEST(Regions, RectanglesBecomeRunsWithEmptyRowsBetweenThem) {
  const std::pair<std::vector<Rect>, Picture> cases[] = {
      {{{0, 0, 3, 1}, {2, 1, 5, 1}}, Picture::FromRows({"####..", "######"})},
      {{{0, 3, 1, 3}, {0, 0, 1, 0}}, Picture::FromRows({"##", "..", "..", "##"})}};
  for (auto [rects, expected] : cases) {
    RunList runs;
    Rect_RectListToRunList(runs, Borrow(rects));
    EXPECT_EQ(runs.firstRow, 0);
    // The rows of the gap count too: rectangles in rows 0 and 3 give four rows, two of them
    // without runs, even though the lower rectangle comes first in the list.
    EXPECT_EQ(runs.rowCount, expected.height);
    EXPECT_EQ(ToPicture(runs, expected.width, expected.height), expected);
  }
}

TEST(Regions, UnionRowStepsCopyOrMergeOneRow) {
  RunList a;
  RunList b;
  ASSERT_EQ(Rect_InitRunListInPool(a, 2, 2, 0), 0);
  a.runs[0] = {0, 2};
  a.runs[1] = {7, 8};
  a.rowIndex[1] = 1;
  ASSERT_EQ(Rect_InitRunListInPool(b, 2, 2, 4), 0);
  b.runs[0] = b.runs[1] = {3, 5};
  b.rowIndex[1] = 1;
  RunList out;
  ASSERT_EQ(Rect_InitRunListInPool(out, 1, 4, 0), 0);
  EXPECT_EQ(Rect_CopyRowRuns(a, out, 1, 1), 1);
  EXPECT_EQ(out.runs[1], (PixelRun{7, 8}));
  EXPECT_EQ(Rect_CopyRowRuns(a, out, 2, 0), 0);
  // Both lists need a run in the same row for the merge step. 0..2 and 3..5 only adjoin, yet they
  // become the single run 0..5. The first row is set back to 4 before the whole union, so that
  // rows 2 and 3 are covered by neither list.
  b.firstRow = 0;
  EXPECT_EQ(Rect_MergeRowRuns(a, b, out, 0, 0), 1);
  EXPECT_EQ(out.runs[0], (PixelRun{0, 5}));

  b.firstRow = 4;
  ASSERT_EQ(Rect_UnionRunLists(&a, &b, &out), 0);
  EXPECT_EQ(out.rowCount, 6);
  EXPECT_EQ(ToPicture(out, 9, 6),
            Picture::FromRows({"###......", ".......##", ".........", ".........", "...###...", "...###..."}));
}

TEST(Regions, ElementaryListOperations) {
  RunList runs;
  EXPECT_EQ(Rect_InitRunList(runs, 5, 0, 0, 0), -1);
  EXPECT_TRUE(runs.runs == nullptr && runs.rowIndex == nullptr && runs.runCount == 0);
  ASSERT_EQ(Rect_InitRunListInPool(runs, 1, 1, 3), 0);
  runs.runs[0] = {0, 0};
  // Columns are moved by 1 and then scaled by four, so the single pixel 0 becomes 4..7, while the
  // first row is only moved, from 3 to 5.
  Rect_ShiftScaleRunList(runs, 2, 1, 2);
  EXPECT_EQ(runs.runs[0], (PixelRun{4, 7}));
  EXPECT_EQ(runs.firstRow, 5);

  EXPECT_TRUE(Rect_Touches({0, 0, 0, 0}, {1, 1, 1, 1}));
  EXPECT_FALSE(Rect_Intersects({0, 0, 0, 0}, {1, 1, 1, 1}));
  std::vector<Rect> twice = {{0, 0, 2, 1}, {0, 0, 2, 1}};
  // Overlap is counted as often as it occurs: each rectangle has 3 by 2 pixels, and the two equal
  // ones add up to 12.
  EXPECT_EQ(Rect_TotalArea(Borrow(twice)), 12u);

  std::vector<Rect> wide = {{0, 0, 100, 10}, {0, 7, 100, 10}};
  std::vector<PixelRun> spans(1);
  int count = -1;
  EXPECT_EQ(Rect_CollectSpansInWindow(Borrow(wide), spans, count, 5, 6, 20, 30, false), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(spans[0], (PixelRun{20, 30}));
  // Reaching down to row 7 brings in the second rectangle while the array still has a single
  // place. The failing call must also put the count back to 0, so that no stale span is read.
  EXPECT_EQ(Rect_CollectSpansInWindow(Borrow(wide), spans, count, 5, 7, 20, 30, true), -1);
  EXPECT_EQ(count, 0);

  std::vector<Rect> lent = {{1, 1, 1, 1}};
  RectList borrowing = Borrow(lent);
  // Copying into a borrowing list gives it storage of its own, even when there is nothing to copy,
  // and must leave the lent array as it was.
  EXPECT_EQ(Rect_CopyRectList(RectList{}, borrowing), 0);
  EXPECT_TRUE(borrowing.ownsRects);
  EXPECT_EQ(borrowing.count, 0);
  EXPECT_EQ(lent[0], (Rect{1, 1, 1, 1}));
  EXPECT_EQ(Rect_NewRectList(0, lent.data(), true), nullptr);

  int x = 0;
  int y = 0;
  std::vector<Rect> targets = {{10, 10, 12, 12}, {0, 20, 4, 20}};
  EXPECT_EQ(Rect_NearestPoint(nullptr, 0, 0, x, y), INT32_MAX);
  EXPECT_EQ(Rect_NearestPoint(&borrowing, 0, 0, x, y), INT32_MAX);
  EXPECT_EQ(x, INT32_MIN);
  RectList targetList = Borrow(targets);
  // Distances are squared. From (2, 14) the first rectangle is 8 columns away, which makes 64, and
  // the second 6 rows, which makes 36 and wins with its point (2, 20).
  EXPECT_EQ(Rect_NearestPoint(&targetList, 2, 14, x, y), 36);
  EXPECT_EQ(std::pair(x, y), std::pair(2, 20));
  EXPECT_EQ(Rect_NearestPoint(&targetList, 11, 12, x, y), 0);
  EXPECT_EQ(std::pair(x, y), std::pair(11, 12));
}

TEST(Regions, SmallRectanglesMergeWithTheNeighbourThatKeepsTheUnionCompact) {
  // In the first case the narrow middle rectangle would make a union 12 wide on either side; in
  // the second the right-hand union would be 14 wide, so the left one is taken. In the fourth,
  // either union would be mostly empty space, and the small rectangle stays alone.
  const std::pair<std::vector<Rect>, std::vector<Rect>> cases[] = {
      // A tie goes to the next rectangle.
      {{{0, 0, 9, 9}, {10, 0, 11, 9}, {12, 0, 21, 9}}, {{0, 0, 9, 9}, {10, 0, 21, 9}}},
      {{{0, 0, 9, 9}, {10, 0, 11, 9}, {12, 0, 23, 9}}, {{0, 0, 11, 9}, {12, 0, 23, 9}}},
      {{{0, 0, 1, 1}, {2, 0, 3, 1}}, {{0, 0, 3, 1}}},
      {{{0, 0, 9, 9}, {20, 20, 21, 21}, {30, 0, 39, 9}}, {{0, 0, 9, 9}, {20, 20, 21, 21}, {30, 0, 39, 9}}},
      {{{0, 0, 9, 9}, {10, 0, 19, 9}, {20, 0, 21, 9}}, {{0, 0, 9, 9}, {10, 0, 21, 9}}}};
  // The pair is copied because merging works on the borrowed array, and the table of cases is
  // const.
  for (auto [rects, merged] : cases) {
    RectList list = Borrow(rects);
    Rect_MergeSmallRectsInList(list, 5, 5);
    EXPECT_EQ(RectsOf(list), merged);
  }
}

// Cuts of every kind: small and large, ill-formed, beyond the rectangles, and the cells of a table's rulings.
std::vector<Rect> MixedCuts(int count, std::mt19937& random) {
  std::vector<Rect> cuts;
  while (std::ssize(cuts) < count) {
    // Starting at -20 lets cuts begin left of and above the rectangles, or miss them altogether.
    const int left = static_cast<int>(random() % 300) - 20;
    const int top = static_cast<int>(random() % 300) - 20;
    switch (random() % 6) {
      case 0: cuts.push_back(Rect::FromEdges(left, top, left + random() % 200, top + random() % 200)); break;
      case 1: cuts.push_back(Rect::FromEdges(left, top, left - random() % 5, top + random() % 9)); break;
      case 2: cuts.push_back(Rect::FromEdges(left, top, left + random() % 9, top - random() % 5)); break;
      default: cuts.push_back(Rect::FromEdges(left, top, left + random() % 12, top + random() % 12)); break;
    }
  }
  return cuts;
}

std::vector<Rect> TableCells(int columns, int rows, int side) {
  std::vector<Rect> cells;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int left = 5 + column * side;
      const int top = 5 + row * side;
      // Two pixels stay free between neighbours: with a side of 20 the first cell covers columns 7
      // to 24 and the next starts at 27. Those free lines are what remains of a page once its
      // cells are cut out.
      cells.push_back(Rect::FromEdges(left + 2, top + 2, left + side - 1, top + side - 1));
    }
  }
  return cells;
}

TEST(Regions, TheGridFindsWhatTheWholeListWouldAlsoForIllFormedAndWideRectangles) {
  for (unsigned seed = 0; seed < 100; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const std::vector<Rect> rects = MixedCuts(static_cast<int>(random() % 300), random);
    RectGrid grid;
    RectGrid_Build(grid, rects);
    for (const Rect& probe : MixedCuts(40, random)) {
      const size_t from = rects.empty() ? 0 : random() % rects.size();
      size_t first = from;
      while (first < rects.size() && !Rect_Intersects(probe, rects[first])) ++first;
      // When nothing from `from` onwards meets the probe, the scan stops at the size of the list,
      // and the grid has to give that same number.
      EXPECT_EQ(RectGrid_FirstMeeting(grid, probe, from), first);
      std::vector<size_t> meeting;
      for (size_t index = 0; index < rects.size(); ++index) {
        if (Rect_Intersects(probe, rects[index])) meeting.push_back(index);
      }
      std::vector<size_t> visited;
      RectGrid_ForEachMeeting(grid, probe, [&](size_t index) {
        visited.push_back(index);
        return true;
      });
      // The order of the visits is left open, but not their number: a rectangle reported twice,
      // for instance one spanning several cells of the grid, would still make the vectors differ.
      std::ranges::sort(visited);
      EXPECT_EQ(visited, meeting);
    }
  }
}

TEST(Regions, EveryFormOfSubtractionGivesThePiecesOfSubtractingCutAfterCut) {
  using Form = bool (*)(PoolVector<Rect>&, std::span<const Rect>);
  // The grid form has a further optional parameter for counting tests, so its address does not fit
  // the two-parameter pointer type and a lambda has to wrap it.
  const Form forms[] = {
      [](PoolVector<Rect>& rects, std::span<const Rect> cuts) { return Rect_SubtractThroughGrid(rects, cuts); },
      Rect_SubtractFollowingEachRect, Rect_SubtractNearCuts};
  for (unsigned seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // Few rectangles against many cuts, and from seed 200 on many against few; some lists hold ill-formed ones.
    std::vector<Rect> start = MixedCuts(1 + static_cast<int>(random() % (seed < 200 ? 20 : 400)), random);
    if (seed % 3 == 0) std::erase_if(start, [](const Rect& rect) { return !rect.IsWellFormed(); });
    if (seed % 4 == 0) start.push_back({0, 0, 280, 280});
    std::vector<Rect> cuts = seed % 5 == 0 ? TableCells(12, 9, 20)
                             : seed >= 200 ? MixedCuts(static_cast<int>(random() % 40), random)
                                           : MixedCuts(static_cast<int>(random() % 120), random);
    // A repeated cut finds its area already gone and must neither change the pieces nor disturb
    // their order.
    if (seed % 7 == 0) cuts.push_back(cuts.empty() ? Rect{0, 0, 1, 1} : cuts[random() % cuts.size()]);
    PoolVector<Rect> eachCut(start.begin(), start.end());
    const bool changedEachCut = Rect_SubtractEachCut(eachCut, cuts);
    for (const Form form : forms) {
      PoolVector<Rect> rects(start.begin(), start.end());
      EXPECT_EQ(form(rects, cuts), changedEachCut);
      // The pieces are compared in sequence, so a form that covers the same pixels with other
      // rectangles, or lists them in another order, fails.
      EXPECT_EQ(std::vector<Rect>(rects.begin(), rects.end()), std::vector<Rect>(eachCut.begin(), eachCut.end()));
    }
  }
}

TEST(Regions, ListsMeetInPlaceAsTheSortingQueriesSayAndKeepTheirOrder) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<Rect> first = MixedCuts(static_cast<int>(random() % (seed % 2 ? 300 : 8)), random);
    std::vector<Rect> second = MixedCuts(static_cast<int>(random() % 12), random);
    // The added rectangle has the same top and bottom as the first one, so a form that reorders by
    // rows has a tie to put back in its former order.
    if (seed % 3 == 0 && !second.empty()) second.push_back(second.front().Grown(1, 0));
    const std::vector<Rect> firstBefore = first;
    const std::vector<Rect> secondBefore = second;
    RectList a = Borrow(first);
    RectList b = Borrow(second);
    const bool touch = Rect_ListsTouchInPlace(&a, &b);
    const bool intersect = Rect_ListsIntersectInPlace(&b, &a);
    // The arrays are compared before the sorting queries run, since those may reorder the same
    // borrowed vectors.
    EXPECT_EQ(first, firstBefore);
    EXPECT_EQ(second, secondBefore);
    EXPECT_EQ(touch, Rect_ListsTouch(&a, &b));
    EXPECT_EQ(intersect, Rect_ListsIntersect(&b, &a));
  }
  RectList none;
  EXPECT_FALSE(Rect_ListsTouchInPlace(nullptr, &none));
}

TEST(Regions, SubtractingTheCellsOfATableFromItsPageCostsInProportionToTheCells) {
  const auto testsFor = [](int side) {
    const std::vector<Rect> cells = TableCells(side, side, 10);
    PoolVector<Rect> page = {Rect::FromEdges(0, 0, 10 * side + 10, 10 * side + 10)};
    int64_t overlapTests = 0;
    EXPECT_TRUE(Rect_SubtractThroughGrid(page, cells, &overlapTests));
    // A piece for every cell at least shows that the page was really cut up, so a low count of
    // tests cannot come from work left undone.
    EXPECT_GE(std::ssize(page), std::ssize(cells));
    return overlapTests;
  };
  // Cut after cut, four times the cells cost sixteen times the tests.
  const int64_t small = testsFor(20);
  const int64_t large = testsFor(40);
  // The larger table has 1600 cells against 400, so proportional cost means a factor near four;
  // five leaves some slack and is still far from the sixteen of a quadratic form.
  EXPECT_LT(large, 5 * small) << small << " then " << large;
}

}  // namespace
}  // namespace lumorix::test
