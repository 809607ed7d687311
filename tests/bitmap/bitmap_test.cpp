/*
 * Checks bitmap buffers, packed-row searches and raster operations against slow per-pixel models.
 * Typically a test builds a seeded random Picture, turns it into a bitmap with or without margins
 * and in one of two byte orders, runs the operation, and compares through Shows, which also counts
 * ink outside the image. The row tests work on plain byte arrays instead, where the leftmost pixel
 * is the top bit of a byte and run ends are inclusive.
 */
#include "engine/bitmap/bitmap.h"

#include <random>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/raster_ops.h"
#include "tests/bitmap/fixture.h"

namespace lumorix::test {
namespace {

TEST(Bitmap, RoundsRowsAndRefusesWhatDoesNotFit) {
  // With standard margins a row is 32 + 90 + 32 = 154 bits. Wrapped memory takes whole 32-bit
  // words, 20 bytes, while a created bitmap goes on to 24, a multiple of 8. The 10 image rows gain
  // 32 above and 32 below, hence 74.
  std::vector<uint8_t> pixels(20 * 74);
  const BitmapPtr owned(Bmp_Create(90, 10));
  EXPECT_EQ(owned->stride, 24);
  EXPECT_EQ(owned->totalRows, 74);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(owned->ImageRow(0)) % 8, 0u);
  EXPECT_EQ(BitmapPtr(Bmp_Wrap(90, 10, kStandardFrame, pixels.data()))->stride, 20);
  EXPECT_EQ(Bmp_BlackBox(*BitmapPtr(Bmp_Create(0, 0))), kBlankBlackBox);

  // A side margin of 16 is refused. 65500 pixels and two margins of 32 make 65564, more than 16
  // bits can count, though the image alone would fit. An empty image is accepted with margins, as
  // above, but not without.
  EXPECT_EQ(Bmp_Create(10, 10, {32, 32, 16, 32}), nullptr);
  EXPECT_EQ(Bmp_Create(65500, 10), nullptr);
  EXPECT_EQ(Bmp_Create(10, 65500), nullptr);
  EXPECT_EQ(Bmp_Create(-5, 10), nullptr);
  EXPECT_EQ(Bmp_Create(0, 10, kNoFrame), nullptr);
}

TEST(Bitmap, BandViewsKeepOnlyWholeMargins) {
  // The page's buffer has 32 + 200 + 32 = 264 rows, and a band is given in buffer rows, not image
  // rows. Rows 20 to 119 take in only 12 rows of the top margin, so these count as image and the
  // height stays 100.
  const BitmapPtr page(Bmp_Create(40, 200));
  const BitmapPtr middle(Bmp_BandView(page.get(), 20, 100));
  EXPECT_EQ(middle->frame, (BitmapFrame{0, 0, 32, 32}));
  EXPECT_EQ(middle->height, 100);
  // Buffer rows 200 to 263 are image rows 168 to 199 and the complete bottom margin, which the
  // view therefore keeps. One row more would run past the buffer.
  const BitmapPtr last(Bmp_BandView(page.get(), 200, 64));
  EXPECT_EQ(last->frame, (BitmapFrame{0, 32, 32, 32}));
  EXPECT_EQ(last->ImageRow(last->height - 1), page->ImageRow(199));
  EXPECT_EQ(Bmp_BandView(page.get(), 200, 65), nullptr);
}

TEST(Bitmap, AnExtendedViewOfAPageWithoutMarginsConvertsExactlyItsOwnRows) {
  const Picture picture = Picture::Random(64, 100, 50, 1);
  const BitmapPtr page = ToBitmap(picture, kNoFrame);
  const BitmapPtr band(Bmp_BandView(page.get(), 40, 20));
  const Picture before = ToPicture(*band);
  Bmp_ExtendMargins32(*band);
  Bmp_SwapOnce(*band);
  EXPECT_EQ(ToPicture(*band), before);
  // The undo runs in reverse order, so that both swaps cover the same extended view. Retracting
  // must then bring the data pointer back to row 40.
  Bmp_UnswapOnce(*band);
  Bmp_RetractMargins32(*band);
  EXPECT_EQ(band->data, page->ImageRow(40));
  EXPECT_TRUE(Shows(*page, picture));
}

TEST(Bitmap, MarginsAndQueriesHoldInBothByteOrders) {
  for (const int width : kWidthsAroundWords) {
    for (const bool swapped : {false, true}) {
      Picture picture(width, 9);
      picture.Set(width / 3, 6);
      picture.Set(width - 1, 2);
      const BitmapPtr bitmap = ToBitmap(picture);
      if (swapped) Bmp_SwapOnce(*bitmap);
      Bmp_FillMargins(*bitmap, true);
      // Filling blackens every bit except the width * 9 image pixels, two of which are black
      // already; pad bits after the width count as margin. The two pixels lie in different rows,
      // so they stay two even at width 1.
      EXPECT_EQ(Bmp_CountBlack(*bitmap), static_cast<int>(bitmap->BufferBytes()) * 8 - width * 9 + 2);
      Bmp_FillMargins(*bitmap, false);
      EXPECT_TRUE(Shows(*bitmap, picture));
      EXPECT_EQ(Bmp_BlackBox(*bitmap), Rect::FromEdges(width / 3, 2, width - 1, 6));
    }
  }
}

TEST(Bitmap, ABitmapForOverwriteHasWhiteMarginsInMemoryThatWasBlack) {
  for (const int width : kWidthsAroundWords) {
    for (const int height : {0, 1, 7}) {
      Bitmap* dirty = Bmp_Create(width, height);
      Bmp_SetAll(*dirty);
      Bmp_Free(dirty);
      const BitmapPtr bitmap(Bmp_CreateForOverwrite(width, height));
      // Whole words are written, pad bits included, so any ink beyond that count must come from a
      // margin. Height 0 leaves nothing but margins, and the count must be 0.
      for (int y = 0; y < height; ++y) std::fill_n(bitmap->ImageWords(y), bitmap->WordsPerImageRow(), ~uint32_t{0});
      EXPECT_EQ(Bmp_CountBlack(*bitmap), height * bitmap->WordsPerImageRow() * 32) << width << " x " << height;
    }
  }
}

TEST(Bitmap, CountsColumnsFromTheByteThatHoldsTheLeftEdge) {
  const Picture picture = Picture::Random(50, 12, 50, 2);
  // The left edge 19 lies in byte 2, so counts[0] stands for column 16. The 44 entries hold 5
  // whole bytes, 40 columns, and the last 4 must read 0. Rows 3 and 8 are both included; the right
  // edge of 0 plays no part.
  std::vector<uint32_t> counts(44);
  Bmp_ColumnCounts(*ToBitmap(picture), {19, 3, 0, 8}, counts);
  for (int column = 0; column < 44; ++column) {
    uint32_t expected = 0;
    for (int y = 3; y <= 8 && column < 40; ++y) expected += picture.At(16 + column, y);
    EXPECT_EQ(counts[column], expected) << column;
  }
}

TEST(BitRow, WalksSetsAndCountsRunsLikeAPixelLoop) {
  for (const int width : kWidthsAroundWords) {
    for (const int ink : {1, 50, 99}) {
      const Picture picture = Picture::Random(width, 1, ink, width);
      const std::vector<uint8_t> row = picture.Packed((width + 7) / 8);
      std::vector<uint8_t> painted(row.size());
      std::vector<uint8_t> spans(row.size());
      std::vector<uint8_t> erased = row;
      Bmp_ForEachBlackRun(row.data(), 0, width, [&](int start, int end) {
        EXPECT_EQ(end - start + 1, RunThrough(picture, start, 0).first);
        Bmp_SetBitRange(painted.data(), start, end);
        Bmp_SetRowSpan(start, end, spans.data());
        Bmp_ClearBitRange(erased.data(), start, end);
      });
      EXPECT_EQ(painted, row);
      EXPECT_EQ(spans, row);
      EXPECT_THAT(erased, testing::Each(0));
      for (int start = 0; start < width; start += 3) {
        int black = 0;
        for (int end = start; end < width; ++end) {
          black += picture.At(end, 0) ? 1 : 0;
          EXPECT_EQ(Bmp_CountRowSpan(start, end, row.data()), black) << start << ".." << end;
        }
      }
      // Both calls take x by reference: the search moves it to the next white bit and the run end
      // moves it behind the run, so the loop needs no step of its own.
      for (int x = 0, start; (start = Bmp_NextWhiteBit(row.data(), x, width)) >= 0;) {
        EXPECT_EQ(Bmp_WhiteRunEnd(row.data(), x, width) - start + 1, RunThrough(picture, start, 0).first);
      }
    }
  }
}

TEST(BitRow, FindsEveryRunEndAndNextPixelFromEveryColumn) {
  // A pixel loop over the row's bytes, pad bits included, is the model; runs are long and short, so that a search
  // ends within the first word, in a later one, or at the end of the bytes.
  for (const int width : {1, 7, 8, 9, 63, 64, 65, 71, 72, 73, 130, 200}) {
    for (const int longest : {3, 40, 150}) {
      std::vector<uint8_t> row((width + 7) / 8);
      std::mt19937 random(width * 7 + longest);
      bool black = random() % 2 == 0;
      // Runs of 1 to `longest` pixels alternate in colour up to the end of the last byte, so pad
      // bits can hold ink too.
      for (int x = 0; x < 8 * std::ssize(row);) {
        const int length = 1 + static_cast<int>(random() % longest);
        for (int end = std::min<int>(x + length, 8 * std::ssize(row)); x < end; ++x) {
          if (black) row[x / 8] |= 0x80 >> x % 8;
        }
        black = !black;
      }
      const int bits = 8 * std::ssize(row);
      const auto isBlack = [&](int x) { return (row[x / 8] & 0x80 >> x % 8) != 0; };
      const auto firstFrom = [&](int x, bool colour) {
        while (x < bits && isBlack(x) != colour) ++x;
        return x;
      };
      for (int start = 0; start < width; ++start) {
        for (const bool colour : {true, false}) {
          const int next = firstFrom(start, colour);
          int x = start;
          // The return value respects the width but x does not. At width 63, a next pixel found in
          // pad bit 63 gives -1 while x becomes 63; if there is none, x becomes the bit count, 64.
          EXPECT_EQ(colour ? Bmp_NextBlackBit(row.data(), x, width) : Bmp_NextWhiteBit(row.data(), x, width),
                    next < width ? next : -1);
          EXPECT_EQ(x, next);
          if (isBlack(start) != colour) continue;
          const int end = firstFrom(start, !colour) - 1;
          x = start;
          // A run over pixels 60 to 63 at width 63 is reported to end at 62, while x moves on to
          // 64.
          EXPECT_EQ(colour ? Bmp_BlackRunEnd(row.data(), x, width) : Bmp_WhiteRunEnd(row.data(), x, width),
                    std::min(end, width - 1))
              << width << " " << start;
          EXPECT_EQ(x, end + 1);
        }
      }
    }
  }
}

TEST(BitRow, WalksTheRunsOfAWindowAsAPixelLoopCutsThem) {
  for (const int longest : {2, 30, 140}) {
    std::vector<uint8_t> row(40);
    std::mt19937 random(longest);
    for (int x = 0, black = 0; x < 8 * std::ssize(row); black ^= 1) {
      for (const int end = std::min<int>(x + 1 + static_cast<int>(random() % longest), 8 * std::ssize(row)); x < end;) {
        if (black != 0) row[x / 8] |= 0x80 >> x % 8;
        ++x;
      }
    }
    const auto expected = [&](int first, int last, bool black) {
      std::vector<std::pair<int, int>> runs;
      for (int x = first; x <= last; ++x) {
        if (((row[x / 8] & 0x80 >> x % 8) != 0) != black) continue;
        if (runs.empty() || runs.back().second != x - 1) runs.emplace_back(x, x);
        runs.back().second = x;
      }
      return runs;
    };
    for (int first = 0; first < 120; first += 1 + first / 8) {
      // Starting at first - 1 tries the empty window too, for which no run may be reported.
      for (int last = first - 1; last < 8 * std::ssize(row); last += 3 + last / 16) {
        // Only the bytes of the window are there to read, so that a sanitizer catches a read beyond them.
        const std::vector<uint8_t> window(row.begin() + first / 8, row.begin() + std::max(last, first) / 8 + 1);
        const uint8_t* const shifted = window.data() - first / 8;
        std::vector<std::pair<int, int>> black;
        std::vector<std::pair<int, int>> white;
        Bmp_ForEachRunIn<true>(shifted, first, last, [&](int start, int end) { black.emplace_back(start, end); });
        Bmp_ForEachRunIn<false>(shifted, first, last, [&](int start, int end) { white.emplace_back(start, end); });
        EXPECT_EQ(black, expected(first, last, true)) << first << ".." << last;
        EXPECT_EQ(white, expected(first, last, false)) << first << ".." << last;
      }
    }
  }
}

TEST(BitRow, RunsStopAtTheWidthWhileTheWalkMovesOnThroughPadBits) {
  // Ink lies in pixels 0 to 3 and 12 to 15. At width 14 the second run is reported as 12 to 13,
  // but x still passes the pad bits and stops at 16.
  const uint8_t row[] = {0xF0, 0x0F};
  for (const int width : {16, 14}) {
    std::vector<std::pair<int, int>> runs;
    Bmp_ForEachBlackRun(row, 0, width, [&](int start, int end) { runs.emplace_back(start, end); });
    EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{0, 3}, {12, width - 1}}));
  }
  int x = 12;
  EXPECT_EQ(Bmp_BlackRunEnd(row, x, 14), 13);
  EXPECT_EQ(x, 16);
  x = 20;
  EXPECT_EQ(Bmp_NextBlackBit(row, x, 20), -1);
  EXPECT_EQ(x, 20);
}

bool Combine(RasterOp op, bool src, bool dst) {
  // All seven results are worked out and the operation's code, 1 to 7, picks one, so the order
  // here must follow the codes. Code 6, for example, keeps destination ink only where the source
  // is white.
  const bool results[] = {src, dst || src, dst && src, !src, dst || !src, dst && !src, dst != src};
  return results[static_cast<int>(op) - 1];
}

TEST(RasterOps, ShiftedOperationsReadWhiteWhereTheSourceEnds) {
  const Picture src = Picture::Random(256, 7, 50, 3);
  const Picture dst = Picture::Random(256, 7, 50, 4);
  for (int code = 1; code <= 7; ++code) {
    // Destination pixel x, y takes the source at x - dx, y - dy. A dy of 7 or -7 moves all seven
    // source rows off, so the operation meets only white: the plain copy clears the destination
    // and the inverted copy blackens it.
    for (const auto& [dx, dy] : {std::pair{0, 0}, {0, 2}, {0, -7}, {1, 0}, {-1, 7}, {31, -3}, {-31, 1}}) {
      const auto op = static_cast<RasterOp>(code);
      const BitmapPtr from = ToBitmap(src, kNoFrame);
      const BitmapPtr to = ToBitmap(dst, kNoFrame);
      Bmp_SwapOnce(*from);
      Bmp_SwapOnce(*to);
      Bmp_BitBlt(*from, *to, dx, dy, 256, 7, op);
      EXPECT_TRUE(
          Shows(*to, Draw(256, 7, [&](int x, int y) { return Combine(op, src.At(x - dx, y - dy), dst.At(x, y)); })))
          << code << " by " << dx << ", " << dy;
    }
  }
}

TEST(RasterOps, WholeBitmapOperationsKeepMarginsWhiteAndIgnoreOrNot) {
  // 45 pixels leave 19 pad bits in the second word. An inverting operation that ran over them or
  // the margins would leave ink that Shows counts.
  const Picture src = Picture::Random(45, 5, 50, 5);
  const Picture dst = Picture::Random(45, 5, 50, 6);
  for (int code = 1; code <= 7; ++code) {
    const auto op = static_cast<RasterOp>(code);
    const BitmapPtr to = ToBitmap(dst);
    Bmp_RasterOp(*ToBitmap(src), *to, op);
    const Picture combined = Draw(45, 5, [&](int x, int y) { return Combine(op, src.At(x, y), dst.At(x, y)); });
    EXPECT_TRUE(Shows(*to, op == RasterOp::kOrNot ? dst : combined)) << code;
  }
}

TEST(RasterOps, OperationsAcrossByteOrdersReadEachBitmapInItsOwnOrder) {
  const Picture src = Picture::Random(45, 5, 50, 9);
  const Picture dst = Picture::Random(45, 5, 50, 10);
  for (const bool sourceInLibraryOrder : {true, false}) {
    for (int code = 1; code <= 7; ++code) {
      const auto op = static_cast<RasterOp>(code);
      const BitmapPtr from = ToBitmap(src);
      const BitmapPtr to = ToBitmap(dst);
      // Exactly one of the two bitmaps is in library order in each round, so an order taken from
      // the wrong one scrambles the result.
      Bmp_SwapOnce(sourceInLibraryOrder ? *from : *to);
      Bmp_RasterOpAcrossOrders(*from, *to, op);
      const Picture combined = Draw(45, 5, [&](int x, int y) { return Combine(op, src.At(x, y), dst.At(x, y)); });
      EXPECT_TRUE(Shows(*to, op == RasterOp::kOrNot ? dst : combined)) << code << " " << sourceInLibraryOrder;
    }
    // Between frames of different sizes, image word by image word.
    const BitmapPtr from = ToBitmap(src, kNoFrame);
    const BitmapPtr to = ToBitmap(Picture(45, 5));
    Bmp_SwapOnce(sourceInLibraryOrder ? *from : *to);
    Bmp_CopyWordsAcrossOrders(*from, *to);
    EXPECT_TRUE(Shows(*to, src)) << sourceInLibraryOrder;
  }
}

TEST(RasterOps, BlitsAreClippedToBothImages) {
  const Picture src = Picture::Random(70, 20, 50, 7);
  const Picture dst = Picture::Random(50, 15, 50, 8);
  // The second case asks for source columns 45 to 84 and rows 15 to 23, of which 45 to 69 and 15
  // to 19 exist, so only columns 1 to 25 and rows 0 to 4 of the destination change. Where a start
  // is negative, the cut must move the other side's start by the same amount.
  for (const auto& [x, y, toX, toY] : {std::array{3, 2, 17, 5}, {45, 15, 1, 0}, {-4, 1, 9, -3}, {30, 0, -7, 10}}) {
    const BitmapPtr from = ToBitmap(src, kNoFrame);
    const BitmapPtr to = ToBitmap(dst);
    EXPECT_EQ(Bmp_BlitRect(*from, x, y, 40, 9, *to, toX, toY, BlitOp::kCopy), 0);
    EXPECT_TRUE(Shows(*to, Draw(50, 15, [&](int column, int row) {
      const bool inRect = Rect{0, 0, 39, 8}.Contains(column - toX, row - toY);
      const int fromX = x + column - toX;
      const int fromY = y + row - toY;
      return inRect && src.Contains(fromX, fromY) ? src.At(fromX, fromY) : dst.At(column, row);
    })));
    EXPECT_TRUE(Shows(*from, src));
    // Column 75 lies past the source's 70 columns, so clipping leaves nothing to copy and the
    // result is -1.
    EXPECT_EQ(Bmp_BlitRect(*from, 75, 0, 10, 10, *to, 0, 0, BlitOp::kCopy), -1);
  }
}

}  // namespace
}  // namespace lumorix::test
