/*
 * Runs the fragment scanner and the zone run reader on small pictures and checks the result
 * against an independent model: a flood fill, or the ink left after repainting. Start packs a
 * picture into the shared block, selects it as the row source and resets the scanner, and Scan
 * then pulls fragments until another code than kPullItem comes. Start must therefore come before
 * Scan, while a second Scan goes on where the first one stopped. Spans come from one pool that
 * lives as long as the test, so fragments have to be freed on the way. The last test reads runs
 * from a loaded page with zones instead.
 */
#include "engine/fragments/fragment_scanner.h"

#include <gmock/gmock.h>

#include "engine/core/pull_codes.h"
#include "engine/fragments/next_zone.h"
#include "engine/fragments/span_pool.h"
#include "engine/fragments/thresholds.h"
#include "tests/fragments/fixture.h"

namespace lumorix::test {
namespace {

// Scans pictures through the bitmap row source.
class ScannerTest : public EngineTest {
 protected:
  ScannerTest() {
    Frag_SetResolution(300, 300);
    EXPECT_TRUE(Span_InitPool());
  }
  ~ScannerTest() override { Span_FreePool(); }

  void Start(const Picture& picture, bool eightConnected) {
    // Rows are rounded up to whole units of 32 pixels: a width of 120 gives 151 / 32 = 4 units, or
    // 16 bytes, with 8 columns of padding.
    block = {.rowsHeld = picture.height,
             .bytesPerRow = (picture.width + 31) / 32 * 4,
             .width = picture.width,
             .depth = ImageDepth::kPackedRows};
    Picture withBlackPadding(block.bytesPerRow * 8, picture.height);
    withBlackPadding.Stamp(picture, 0, 0);
    // The padding is made black so that a scan that reads past the width finds ink that the flood
    // fill does not. 32 columns cover the widest padding, which is 31, and Fill has to clip the
    // rest.
    withBlackPadding.Fill(picture.width, 0, 32, picture.height);
    rows = withBlackPadding.Packed(block.bytesPerRow);
    block.data = rows.data();
    ASSERT_EQ(Span_SelectRowSource(block, {}), kOk);
    Frag_InitScanner(scanner, eightConnected);
    // With all limits at zero even single pixels are reported, as the flood fill reports them too.
    Frag_SetNoiseLimits(0, 0, scanner);
    scanner.isolatedRunLimit = 0;
  }

  // Hands each fragment to `visit` and frees it; returns the code that ended the scan.
  template <typename Visit>
  int Scan(Visit visit) {
    // The lambda captures nothing and can still reach the block because that is a static member.
    // It passes this block on in place of the one it is handed.
    const SpanRowSource source = [](Span*& span, int& region, ImageBlock*) {
      return Span_SelectedRowSource()(span, region, &block);
    };
    // The fragment is freed after each visit, so a visitor must copy what it wants to keep.
    for (SpanFragment* fragment = nullptr;; Frag_FreeSpanFragment(fragment)) {
      if (const int status = Frag_NextFragment(fragment, scanner, source); status != kPullItem) return status;
      visit(*fragment);
    }
  }

  static inline ImageBlock block;
  std::vector<uint8_t> rows;
  FragmentScanner scanner;
};

TEST_F(ScannerTest, FindsWhatAFloodFillFindsAndGivesEverySpanBack) {
  const int freeSpans = Span_FreeCount();
  for (unsigned seed = 0; seed < 24; ++seed) {
    SCOPED_TRACE(seed);
    // The widths run from 120 to 143, so the padding varies from none to 31 columns. Odd seeds
    // join pixels diagonally, even ones do not.
    const Picture picture = Picture::Random(120 + seed, 90, 10 + 3 * seed, seed);
    Start(picture, seed & 1);
    std::vector<Pixels> found;
    const int end = Scan([&](const SpanFragment& fragment) {
      found.push_back(PixelsOf(fragment));
      EXPECT_EQ(fragment.box, BoxOf(found.back()));
      EXPECT_EQ(fragment.pixels, std::ssize(found.back()));
    });
    // Sorted by their first pixels, the fragments stand in the order in which FloodFill finds its
    // components, whatever order the scanner gave them in.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(end, kPullEndOfPage);
    EXPECT_EQ(found, FloodFill(picture, seed & 1));
    EXPECT_EQ(Span_FreeCount(), freeSpans);
  }
}

TEST_F(ScannerTest, CountsLoopsOfAtLeastThreeRows) {
  // The hole of the first shape is two rows high and does not count, while those of the second and
  // the last are three. The third shape is open at the top. The first one ends a row earlier than
  // the others.
  Start(Picture::FromRows({"###.###.#.#.#####",  //
                           "#.#.#.#.#.#.#.#.#",  //
                           "#.#.#.#.#.#.#.#.#",  //
                           "###.#.#.#.#.#.#.#",  //
                           "....###.###.#####"}),
        false);
  std::vector<int> loops;
  Scan([&](const SpanFragment& fragment) { loops.push_back(fragment.loops); });
  EXPECT_THAT(loops, testing::ElementsAre(0, 1, 0, 2));
}

TEST_F(ScannerTest, CutsAnOverTallComponentWithoutLosingInk) {
  Picture ladder(12, 800);
  ladder.Fill(0, 0, 2, 800);
  ladder.Fill(10, 0, 2, 800);
  for (int y = 0; y < 800; y += 50) ladder.Fill(0, y, 12, 1);
  Start(ladder, true);
  Picture repainted(12, 800);
  Scan([&](const SpanFragment& fragment) {
    // At 330 rows at most, the 800 rows need three pieces or more, and each of them must bear the
    // flag.
    EXPECT_LE(fragment.box.Height(), 330);
    EXPECT_TRUE(fragment.flags.Has(SpanFragmentFlag::kCutPiece));
    Paint(PixelsOf(fragment), repainted);
  });
  EXPECT_EQ(repainted, ladder);
}

TEST_F(ScannerTest, HandsOutALargeComponentInPiecesWhenTheSpansRunOut) {
  Picture comb(1000, 200);
  comb.Fill(0, 0, 1000, 1);
  // The top row is a single run, but each of the 199 rows below it has 500, which makes 99501
  // spans for one component.
  for (int x = 0; x < 1000; x += 2) comb.Fill(x, 0, 1, 200);
  Start(comb, true);
  Picture repainted(1000, 200);
  const auto repaint = [&](const SpanFragment& fragment) { Paint(PixelsOf(fragment), repainted); };
  // Running low ends the first scan early. The second, on the same scanner, must deliver the rest,
  // or the repainted comb would have gaps.
  EXPECT_EQ(Scan(repaint), kPullMemoryLow);
  EXPECT_EQ(Scan(repaint), kPullEndOfPage);
  EXPECT_EQ(repainted, comb);
}

TEST_F(ScannerTest, ThePoolGrowsWhenLowAndCancelsThePageWhenItCannot) {
  while (Span_FreeCount() >= Span_LowWaterMark()) Span_Take();
  const int low = Span_FreeCount();
  // Starts as the code for low memory, so that the next check shows it was changed after the pool
  // had grown.
  int status = kPullMemoryLow;
  EXPECT_TRUE(Span_CheckMemory(status));
  EXPECT_EQ(status, kPullItem);
  EXPECT_EQ(Span_FreeCount(), low + 15000);

  // Starts at 1 for the extension that Span_CheckMemory has just made, so 63 more succeed here.
  // The call that fails is the one that cancels the page.
  int extensions = 1;
  while (Span_GrowOrCancel()) ++extensions;
  EXPECT_EQ(extensions, 64);
  EXPECT_TRUE(Eng_IsCancelRequested());
}

using ZoneRunsTest = SessionTest;

TEST_F(ZoneRunsTest, ReadsTheInkUnderEachZoneInReadingOrder) {
  const Picture page = Picture::Random(200, 96, 30, 7);
  // Rect takes left, top, right, bottom, unlike Box. The zone defined first lies to the right and
  // lower down, so the order of the runs must come from the definition and not from the place.
  const Rect zones[] = {Rect::FromEdges(104, 48, 175, 87), Rect::FromEdges(8, 8, 79, 63)};
  ASSERT_EQ(LoadImage(page), 0);
  for (const Rect& zone : zones) DefineZone({zone});
  ASSERT_EQ(D_Prepare(kPrepareByResolution), kOk);
  // Has to follow D_Prepare, which changes the image, and precede the reading of the runs, or the
  // ink would differ from the picture.
  UndoSpeckleFilter(page);
  NextZoneCallback reader;
  Frag_MakeZoneSetCallback(true, reader);
  ImageBlock block = Img_State().page;
  ASSERT_EQ(Span_StartZoneRuns(&block, reader), kOk);

  Picture unread(page.width, page.height);
  for (const Rect& zone : zones) unread.Fill(zone.left, zone.top, zone.Width(), zone.Height());
  // Leaves only the ink that lies under a zone, which is what the runs have to account for.
  for (size_t i = 0; i < page.pixels.size(); ++i) unread.pixels[i] &= page.pixels[i];
  Span* run = nullptr;
  for (int zone = 0, previous = 1; Span_NextZoneRun(run, zone, &block) == kPullItem; previous = zone) {
    EXPECT_GE(zone, previous);
    EXPECT_EQ(zone, run->first > 100 ? 1 : 2);
    // Each pixel is flipped, not cleared: one that is read twice or lies outside the zones turns
    // black again and shows in the final count.
    for (int x = run->first; x <= run->last; ++x) unread.Set(x, run->row, !unread.At(x, run->row));
  }
  EXPECT_EQ(unread.InkCount(), 0);
}

}  // namespace
}  // namespace lumorix::test
