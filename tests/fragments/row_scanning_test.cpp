// The row-scanning line source from end to end, and the rules, blobs and extents that it works with.
#include <gmock/gmock.h>

#include "engine/chars/chunk.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_source.h"
#include "engine/core/page_image.h"
#include "engine/core/pull_codes.h"
#include "engine/fragments/chunk_extents.h"
#include "engine/fragments/fragment_scanner.h"
#include "engine/fragments/graphics_blobs.h"
#include "engine/fragments/gray_reduction.h"
#include "engine/fragments/line_segments.h"
#include "engine/fragments/line_segments_internal.h"
#include "engine/fragments/rule_segments.h"
#include "engine/fragments/span_pool.h"
#include "engine/fragments/strips.h"
#include "tests/fragments/fixture.h"

namespace lumorix::test {
namespace {

using testing::ElementsAre;

constexpr int kWidth = 1200;
constexpr int kHeight = 900;

// All ink of the picture as one fragment.
SpanFragment* FragmentOf(const Picture& picture) {
  // The spans come from the pool, so whoever receives the fragment has to give them back, or see
  // that a callee does, before the free count can match its starting value.
  SpanFragment* fragment = Frag_AllocSpanFragment();
  Pixels pixels;
  for (int16_t y = 0; y < picture.height; ++y) {
    for (int16_t x = 0; x < picture.width; ++x) {
      if (!picture.At(x, y)) continue;
      // A run opens at a black pixel whose left neighbour is white, and the next line stretches
      // it. Black columns 3 to 5 start as a span from 3 to 3, whose last then moves to 4 and 5. At
      // column 0 the neighbour asked for is column -1, which has to count as white.
      if (!picture.At(x - 1, y)) Span_Append(fragment->firstSpan, fragment->lastSpan, *Span_Take() = {0, y, x, x});
      fragment->lastSpan->last = x;
      pixels.emplace_back(y, x);
    }
  }
  fragment->box = BoxOf(pixels);
  fragment->pixels = static_cast<int>(pixels.size());
  return fragment;
}

SpanFragment* Block(int left, int top, int width, int height) {
  // The picture reaches just as far as the block's right and bottom edges, so a block far out on
  // the page needs no page-sized picture.
  Picture picture(left + width, top + height);
  picture.Fill(left, top, width, height);
  return FragmentOf(picture);
}

std::vector<int> EndsOf(const RuleSegment& rule) { return {rule.x1, rule.y1, rule.x2, rule.y2}; }

class RowScanningTest : public SessionTest {
 protected:
  void Load(const Picture& page = Picture(kWidth, kHeight)) {
    ASSERT_EQ(LoadImage(page), 0);
    DefineZone({Rect::FromEdges(0, 0, kWidth - 1, kHeight - 1)});
    ASSERT_EQ(D_Prepare(kPrepareByResolution), kOk);
    Frag_ResetPageScanner();
    // The count is taken last, so that tests compare with the pool as it stands after all
    // preparation.
    freeSpans = Span_FreeCount();
  }

  int freeSpans = 0;
};

// Scans the page's rows into the queue of the page's scanner, from which the line builder pulls.
void QueuePageFragments() {
  // The block is static so that the lambda below can reach it without a capture. It outlives the
  // call, so it is overwritten with a new copy of the page's block each time.
  static ImageBlock block;
  block = Img_State().page;
  Run_BeginRowScan(block);
  const SpanRowSource rows = [](Span*& span, int& region, ImageBlock*) {
    const int status = Span_NextBitmapRun(span, region, &block);
    // Each run is put into region 1 whatever the scan reports.
    region = 1;
    return status;
  };
  FragmentScanner scanner;
  Frag_InitScanner(scanner, true);
  SpanFragment* chain = nullptr;
  // The link is the address of the pointer to fill next, at first the chain itself and then the
  // next field of the newest fragment, so the chain keeps the order of the scan.
  for (SpanFragment** link = &chain; Frag_NextFragment(*link, scanner, rows) == kPullItem;) link = &(*link)->next;
  Frag_RequeueFragments(Frag_PageScanner(), chain);
}

TEST_F(RowScanningTest, LinksLinesAcrossBinsWithTheirDotsAndLeavesOutRulesAndSpecks) {
  std::vector<Picture> drawn(3, Picture(kWidth, kHeight));
  for (int i = 0; i < 3; ++i) {
    DrawLetters(drawn[i], 160, 100 + 70 * i, 30);
    // The two dots of a line lie in rows 91 to 95, above the letters that start at row 100. They
    // are part of the expected ink, so a line that loses its dots fails.
    drawn[i].Fill(264, 91 + 70 * i, 5, 5);
    drawn[i].Fill(706, 91 + 70 * i, 5, 5);
  }
  Picture page = Overlay(drawn);
  page.Fill(200, 400, 700, 3);
  // These 14 specks of 3 by 1 pixels lie in row 150, between the first line of letters and the
  // dots of the second, where either line could wrongly take them up.
  for (int x = 200; x < 900; x += 50) page.Fill(x, 150, 3, 1);
  Load(page);
  Line_ResetPage();
  Chunk_ResetWordPage();
  Line_UseSegmentSource();
  QueuePageFragments();

  TextLine* line = nullptr;
  for (const Picture& ink : drawn) {
    ASSERT_EQ(Chunk_NextGroup(line), kPullItem);
    EXPECT_TRUE(RepaintWords(*line, page) == ink);
    Line_FreeWithWords(line);
  }
  EXPECT_EQ(Chunk_NextGroup(line), kPullEndOfPage);
  EXPECT_EQ(Rule_CountHorizontal(), 1);
  EXPECT_EQ(Span_FreeCount(), freeSpans);
}

TEST_F(RowScanningTest, EndsAStripInEachValleyOfPendingInkAndReportsOneAnInch) {
  Load();
  Frag_RequeueFragments(Frag_PageScanner(), Block(100, 100, 20, 30));
  // A fragment built by hand has had no region assigned, unlike those that QueuePageFragments
  // scans.
  Frag_PageScanner().queueHead->region = 1;
  ASSERT_EQ(Line_NextSegment(), kPullEndOfPage);

  std::vector<int> reported;
  for (const int bottom : {30, 200, 400, 500, 850}) {
    const SpanFragment fragment{.box = Box::FromEdges(bottom - 20, bottom, 100, 120), .flags = {}};
    // Pending ink falls to 100 and climbs again at each bottom, which forms one valley. The
    // valleys at 30 and 850 end no strip. Of the others, only 400 is reported: 200 is too near the
    // top, and 500 is just 100 rows further on.
    for (const int pending : {9000, 3000, 100, 150, 900}) {
      if (Line_CheckStripSplit(fragment, pending)) reported.push_back(bottom);
    }
  }
  std::vector<int> bottoms;
  for (const Strip* strip = Line_Builder().firstStrip; strip; strip = strip->next) bottoms.push_back(strip->bottom);
  // The last strip has no valley of its own and ends on the page's bottom row, 899.
  EXPECT_THAT(bottoms, ElementsAre(200, 400, 500, kHeight - 1));
  EXPECT_THAT(reported, ElementsAre(400));
}

TEST_F(RowScanningTest, TakesAnUnderlineOutAndKeepsUprightAndSlantedDescendersWhole) {
  Load();
  Picture letters(400, 200);
  for (const int left : {110, 180, 250}) letters.Fill(left, 70, 12, 29);
  letters.Fill(110, 99, 4, 20);
  // The slanted descender moves one column left in each row, from 180 in row 99 to 161 in row 118,
  // so where it enters the underline differs from where it leaves.
  for (int i = 0; i < 20; ++i) letters.Fill(180 - i, 99 + i, 4, 1);
  Picture word = letters;
  word.Fill(100, 100, 200, 4);
  // The third letter ends on row 98 and the underline starts on row 100; this row in between ties
  // them together. It is absent from the pieces, where that letter's bottom is 98 again.
  word.Fill(250, 99, 12, 1);

  SpanFragment* pieces = nullptr;
  ASSERT_TRUE(Rule_TestSegment(FragmentOf(word), false, pieces));
  std::vector<std::pair<int, int>> rightsAndBottoms;
  for (const SpanFragment* piece = pieces; piece; piece = piece->next) {
    EXPECT_TRUE(piece->flags.Has(SpanFragmentFlag::kSplitOff));
    rightsAndBottoms.emplace_back(piece->box.right, piece->box.bottom);
  }
  EXPECT_THAT(rightsAndBottoms,
              testing::UnorderedElementsAre(std::pair(121, 118), std::pair(191, 118), std::pair(261, 98)));
  ASSERT_EQ(Rule_CountHorizontal(), 1);
  // A rule is stored by its middle row, rounded down: rows 100 to 103 give 101.
  EXPECT_THAT(EndsOf(*Rule_HorizontalList()), ElementsAre(100, 101, 299, 101));
  Frag_FreeSpanFragmentChain(pieces);
  EXPECT_EQ(Span_FreeCount(), freeSpans);
}

TEST_F(RowScanningTest, CutsALetterOffAVerticalRuleButDropsImageEdgesAndKeepsSlopes) {
  Load();
  Picture cell(300, 400);
  cell.Fill(200, 50, 4, 300);
  cell.Fill(204, 100, 20, 30);
  SpanFragment* pieces = nullptr;
  ASSERT_TRUE(Rule_TestSegment(FragmentOf(cell), true, pieces));
  // The rule fills columns 200 to 203 and the letter starts at 204, so the cut runs between two
  // touching columns and the piece is exactly the letter.
  EXPECT_EQ(pieces->box, Box::FromEdges(100, 129, 204, 223));
  EXPECT_TRUE(Rule_TestSegment(Block(30, 50, 4, 300), true, pieces));
  // The bar at column 30 was accepted as a rule by the call above but not recorded, so the count
  // still stands at the one from the cell.
  EXPECT_EQ(Rule_CountVertical(), 1);

  Picture slope(400, 200);
  // This stroke is as thick as the rule above, but falls 49 rows over its 200 columns.
  for (int x = 100; x < 300; ++x) slope.Fill(x, x / 4, 1, 4);
  EXPECT_FALSE(Rule_TestSegment(FragmentOf(slope), false, pieces));
  EXPECT_FALSE(Rule_TestSegment(Block(100, 100, 1, 3), false, pieces));
}

TEST_F(RowScanningTest, JoinsDashesAndDoubleLinesButNotDistantRules) {
  Load();
  // The first three are dashes, the third filling the space between the other two up to three
  // white columns. The fourth lies directly below as the second stroke of a double line, and the
  // fifth is too far down to join.
  for (const auto& [left, top] : {std::pair(100, 100), {303, 100}, {200, 101}, {150, 105}, {100, 140}}) {
    Rule_AddFromSegment(Block(left, top, 100, 5), false);
  }
  ASSERT_EQ(Rule_CountHorizontal(), 2);
  // The joined rule comes second in the list. It spans columns 100 to 402 and keeps row 102, the
  // middle of the first dash, although later parts lie lower.
  EXPECT_THAT(EndsOf(*Rule_HorizontalList()->next), ElementsAre(100, 102, 402, 102));
}

TEST_F(RowScanningTest, MergesNearbyGraphicsIntoOneBlobAndIgnoresThePageMargin) {
  Load();
  // The block at 20 lies in the margin and leaves no blob. Those at 200 and 305 have five white
  // columns between them and become one, from 200 to 404.
  for (const int left : {20, 200, 305, 700}) Frag_FilterAndMerge(Block(left, 100, 100, 100));
  Frag_FilterAndMerge(Block(220, 120, 30, 30));
  std::vector<Box> blobs;
  for (const SpanFragment* blob = Frag_MergedList(); blob; blob = blob->next) blobs.push_back(blob->box);
  EXPECT_THAT(blobs, ElementsAre(Box::FromEdges(100, 199, 700, 799), Box::FromEdges(100, 199, 200, 404)));
  // The blobs still exist here, yet all spans are back in the pool, so a blob is kept without its
  // runs.
  EXPECT_EQ(Span_FreeCount(), freeSpans);
  EXPECT_TRUE(Frag_IsNearMergedBlob(Block(300, 209, 10, 10)));
  // The blob ends on row 199: a block that starts 10 rows further down is near, one that starts 11
  // rows down is not.
  EXPECT_FALSE(Frag_IsNearMergedBlob(Block(300, 210, 10, 10)));
}

TEST_F(RowScanningTest, ExtentsAreTheOutermostInkWithinTheChunksBox) {
  Load();
  const Picture ink = Picture::Random(40, 30, 8, 1);
  Comb comb{.fragment = FragmentOf(ink)};
  Chunk chunk;
  // The box is smaller than the picture on all four sides, so ink outside it would show up as a
  // wrong extent.
  chunk.box = Box::FromEdges(5, 24, 3, 32);
  chunk.combs = &comb;
  for (const bool byRow : {false, true}) {
    // A row or column without ink keeps this pair, with low above high.
    std::vector<std::pair<int, int>> expected(byRow ? 20 : 30, {INT16_MAX, 0});
    for (int y = 5; y <= 24; ++y) {
      for (int x = 3; x <= 32; ++x) {
        auto& extent = expected[byRow ? y - 5 : x - 3];
        // Coordinates are visited in rising order, so the minimum stays at the first ink met and
        // the latest ink is the highest. Entries are indexed from the box's edge, but hold picture
        // coordinates.
        if (ink.At(x, y)) extent = {std::min(extent.first, byRow ? x : y), byRow ? x : y};
      }
    }
    InkExtent* extents = byRow ? Line_RowExtents(chunk) : Line_ColumnExtents(chunk);
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ((std::pair<int, int>(extents[i].low, extents[i].high)), expected[i]);
    Line_FreeExtents(extents);
  }
}

TEST_F(RowScanningTest, CornerRowsFollowTheBodyOfAShapeRatherThanAStemInItsMiddle) {
  Load();
  Picture cross(200, 100);
  cross.Fill(10, 40, 100, 20);
  // The stem reaches rows 30 and 69, beyond the bar's rows 40 to 59, so taking corner rows from
  // the box would give 30 and 69.
  cross.Fill(58, 30, 4, 40);
  Comb comb{.fragment = FragmentOf(cross)};
  Chunk chunk;
  chunk.box = comb.fragment->box;
  chunk.combs = &comb;
  InkExtent* columns = Line_ColumnExtents(chunk);
  std::vector<std::pair<int, int>> corners;
  for (const CornerEntry& entry : Line_FindCornerExtremes(chunk, chunk.box, std::span(columns, chunk.box.Width()))) {
    corners.emplace_back(entry.column, entry.row);
  }
  // The span passed above refers to this array, so it is freed after the loop.
  Line_FreeExtents(columns);
  EXPECT_THAT(corners, testing::UnorderedElementsAre(std::pair(10, 40), std::pair(109, 40), std::pair(10, 59),
                                                     std::pair(109, 59)));
}

using GrayReductionTest = EngineTest;

// Also from a bitmap that an earlier reduction left in the image library's order.
TEST_F(GrayReductionTest, EachGreyPixelCountsTheWhiteOfItsBlock) {
  const Picture picture = Picture::Random(64, 16, 50, 1);
  for (const auto& [factor, inLibraryOrder] : {std::pair(2, false), {4, false}, {4, true}, {8, false}}) {
    const BitmapPtr bitmap(ToBitmap(picture));
    if (inLibraryOrder) Bmp_SwapOnce(*bitmap);
    int stride = 0;
    uint8_t* buffer = nullptr;
    uint8_t* gray = nullptr;
    ASSERT_EQ(Bmp_DownsampleToGray(*bitmap, stride, buffer, gray, factor), kOk);
    // Factors 2 and 8 leave the bitmap in the library's order, while factor 4 leaves the order as
    // it found it.
    EXPECT_EQ(bitmap->byteOrder == ByteOrder::kLibrary, factor != 4 || inLibraryOrder);
    for (int y = 0; y < picture.height / factor; ++y) {
      for (int x = 0; x < picture.width / factor; ++x) {
        int white = 0;
        for (int i = 0; i < factor * factor; ++i)
          white += !picture.At(x * factor + i % factor, y * factor + i / factor);
        // Two grey pixels share a byte, the even column in the upper half. The share of white is
        // scaled to 15 and rounded down: three white pixels of four give 45 / 4 = 11.
        ASSERT_EQ(gray[y * stride + x / 2] >> (x % 2 == 0 ? 4 : 0) & 0xF, 15 * white / (factor * factor)) << factor;
      }
    }
    Pool_Free(buffer);
  }
}

}  // namespace
}  // namespace lumorix::test
