/*
 * Checks erosion, dilation, opening, closing, line operations and pattern fills against
 * pixel-by-pixel models. Eroded and Dilated are the reference and read white beyond the picture;
 * ExpectResult runs an operation into another bitmap, in place, and in place in library order, and
 * wants the same picture each time. The tests for missing memory take the pool away while the
 * operation runs and want every byte unchanged. The last test clears the shared registry of
 * elements and builds it again.
 */
#include "engine/bitmap/morphology.h"

#include <tuple>

#include "tests/bitmap/fixture.h"

namespace lumorix::test {
namespace {

// A pixel is ink in the result when every black cell of the element lies on ink and every white
// cell on white; a cell of neither colour matches anything. The origin cell lies on the pixel
// itself, and a black cell beyond the edge fails.
Picture Eroded(const Picture& picture, const StructuringElement& element) {
  return Draw(picture.width, picture.height, [&](int x, int y) {
    for (int row = 0; row < element.height; ++row) {
      for (int column = 0; column < element.width; ++column) {
        const bool ink = picture.At(x + column - element.originX, y + row - element.originY);
        if (element.At(column, row) == (ink ? SelCell::kWhite : SelCell::kBlack)) return false;
      }
    }
    return true;
  });
}

Picture Dilated(const Picture& picture, const StructuringElement& element) {
  return Draw(picture.width, picture.height, [&](int x, int y) {
    for (int row = 0; row < element.height; ++row) {
      for (int column = 0; column < element.width; ++column) {
        // Offsets are subtracted here but added in Eroded, so one undoes the other's shift. A line
        // of two with origin 1 erodes ink at 5 and 6 to pixel 6, and dilates that back to 5 and 6.
        const bool ink = picture.At(x - column + element.originX, y - row + element.originY);
        if (ink && element.At(column, row) == SelCell::kBlack) return true;
      }
    }
    return false;
  });
}

// With a positive border, on a larger white sheet; with a negative one, cut down.
Picture Bordered(const Picture& picture, int dx, int dy) {
  return Draw(picture.width + 2 * dx, picture.height + 2 * dy,
              [&](int x, int y) { return picture.At(x - dx, y - dy); });
}

// Runs an operation into a dirty bitmap, in place, and in place in the library's byte order.
template <typename Operation>
void ExpectResult(const Picture& input, BitmapFrame frame, const Picture& expected, Operation operation) {
  const BitmapPtr src = ToBitmap(input, frame);
  // The clone is taken first, because the in-place run below overwrites src.
  const BitmapPtr swapped(Bmp_Clone(*src, true));
  // The destination starts as the opposite of the result, so a pixel that the operation fails to
  // write shows up as wrong.
  const BitmapPtr dst = ToBitmap(Inverted(expected), frame);
  operation(*src, *dst);
  EXPECT_TRUE(Shows(*dst, expected));
  EXPECT_TRUE(Shows(*src, input));
  operation(*src, *src);
  EXPECT_TRUE(Shows(*src, expected)) << "in place";
  // Whatever swapping an operation does on its way, it must hand a bitmap back in the byte order
  // it came in.
  EXPECT_EQ(src->byteOrder, ByteOrder::kEngine);
  EXPECT_EQ(dst->byteOrder, ByteOrder::kEngine);
  Bmp_SwapOnce(*swapped);
  operation(*swapped, *swapped);
  EXPECT_TRUE(Shows(*swapped, expected)) << "in library order";
  EXPECT_EQ(swapped->byteOrder, ByteOrder::kLibrary);
}

void ExpectAllFourOperations(StructuringElement& element, const Picture& dense) {
  const Picture sparse = Inverted(dense);
  const int dx = element.width;
  const int dy = element.height;
  const auto by = [&](auto operation) {
    return [&element, operation](const Bitmap& src, Bitmap& dst) { EXPECT_EQ(operation(src, dst, element), 0); };
  };
  const Picture eroded = Eroded(dense, element);
  // Closing dilates first, which pushes ink over the edge. Standard margins have room for that
  // ink, so the model works on a sheet widened by the element's size on each side, and is cut back
  // by the same amount for the comparison.
  const Picture sheet = Bordered(sparse, dx, dy);
  const Picture closed = Eroded(Dilated(sheet, element), element);
  for (const BitmapFrame frame : {kStandardFrame, kNoFrame}) {
    ExpectResult(dense, frame, eroded, by(Bmp_Erode));
    ExpectResult(sparse, frame, Dilated(sparse, element), by(Bmp_Dilate));
  }
  ExpectResult(dense, kStandardFrame, Dilated(eroded, element), by(Bmp_Open));
  ExpectResult(sparse, kStandardFrame, Bordered(closed, -dx, -dy), by(Bmp_Close));
  // Without margins there is no room for what a first pass pushes over the edge.
  const Picture denseSheet = Bordered(dense, dx, dy);
  ExpectResult(denseSheet, kNoFrame, Dilated(Eroded(denseSheet, element), element), by(Bmp_Open));
  ExpectResult(sheet, kNoFrame, closed, by(Bmp_Close));
}

TEST(Morphology, SolidElementsMatchThePixelDefinition) {
  for (int name = 0; name <= static_cast<int>(FixedSel::kRound3x4); ++name) {
    SCOPED_TRACE(name);
    // Widths of 62 to 66 fall on both sides of the word boundary at 64. With 92 percent ink an
    // erosion can leave something, and the inverse serves the dilations.
    ExpectAllFourOperations(Sel_Get(static_cast<FixedSel>(name)), Picture::Random(62 + name % 5, 12, 92, name));
  }
  for (int height = 1; height <= kSelMaxVLineHeight; ++height) {
    SCOPED_TRACE(height);
    if (SelVLine(height)) ExpectAllFourOperations(*SelVLine(height), Picture::Random(9, 50, 96, height));
  }
}

TEST(Morphology, HitOrMissPatternsMatchThePixelDefinition) {
  for (const int number :
       {3, 4, 5, 6, 8, 9, 10, 11, 13, 14, 15, 16, 18, 19, 20, 21, 39, 40, 41, 42, 43, 44, 45, 46, 47}) {
    SCOPED_TRACE(number);
    StructuringElement& element = Sel_Get(static_cast<SmallSel>(number));
    const Picture picture = Picture::Random(64, 40, 50, number);
    for (const BitmapFrame frame : {kStandardFrame, kNoFrame}) {
      ExpectResult(picture, frame, Eroded(picture, element),
                   [&](const Bitmap& src, Bitmap& dst) { Bmp_Erode(src, dst, element); });
    }
  }
}

// The library's passes write only the image, so whatever of the destination they do not write must be cleared: its
// margins and, in the last word of a row, the pixels beyond the width.
TEST(Morphology, LibraryPassesLeaveNothingOfAnInkedDestination) {
  StructuringElement* blankPoint = Sel_New(1, 1, 0, 0);
  ASSERT_NE(blankPoint, nullptr);
  // The flag tells whether the model applies. A point of no colour matches everywhere, so Eroded
  // would be all ink, while the library writes nothing and the result must be white.
  const std::tuple<const char*, StructuringElement*, bool> cases[] = {
      {"box", &Sel_Get(FixedSel::kBox3x3), true},
      {"right-anchored pair", &Sel_Get(FixedSel::kHLine2R), true},
      {"ink above white", &Sel_Get(SmallSel::kAbove), true},
      {"point", &Sel_Get(FixedSel::kPoint), true},
      {"point of no colour", blankPoint, false},  // Writes nothing, so the destination is left white.
  };
  for (const auto& [name, element, writes] : cases) {
    for (const int width : kWidthsAroundWords) {
      SCOPED_TRACE(testing::Message() << name << ", width " << width);
      const Picture picture = Picture::Random(width, 9, 50, width);
      const Picture blank(width, 9);
      const BitmapPtr src = ToBitmap(picture, kStandardFrame);
      const BitmapPtr dst(Bmp_CreateLike(*src));
      Bmp_SetAll(*dst);
      EXPECT_EQ(Bmp_Erode(*src, *dst, *element), 0);
      EXPECT_TRUE(Shows(*dst, writes ? Eroded(picture, *element) : blank)) << "eroded";
      Bmp_SetAll(*dst);
      EXPECT_EQ(Bmp_Dilate(*src, *dst, *element), 0);
      EXPECT_TRUE(Shows(*dst, writes ? Dilated(picture, *element) : blank)) << "dilated";
    }
  }
  Sel_Free(blankPoint);
}

TEST(Morphology, HitOrMissAdditionsSeeTheSourceAsItWasBeforeAnyMatchWasAdded) {
  const std::array numbers = {SmallSel::kAbove, SmallSel::kLeft, SmallSel::kBelow, SmallSel::kRight};
  const Picture picture = Picture::Random(64, 40, 50, 7);
  // All four patterns are matched against the untouched picture. If one pattern's hits were added
  // before the next was tried, the new ink could make or spoil matches; source and destination are
  // the same bitmap below, which puts this to the test.
  const Picture expected = Draw(64, 40, [&](int x, int y) {
    return picture.At(x, y) ||
           std::ranges::any_of(numbers, [&](SmallSel number) { return Eroded(picture, Sel_Get(number)).At(x, y); });
  });
  for (const BitmapFrame frame : {kStandardFrame, kNoFrame}) {
    const BitmapPtr image = ToBitmap(picture, frame);
    const BitmapPtr scratch1(Bmp_CreateLike(*image));
    const BitmapPtr scratch2(Bmp_CreateLike(*image));
    EXPECT_EQ(Bmp_HitOrMissAdd4(*image, *image, *scratch1, *scratch2, Sel_Get(numbers[0]), Sel_Get(numbers[1]),
                                Sel_Get(numbers[2]), Sel_Get(numbers[3])),
              0);
    EXPECT_TRUE(Shows(*image, expected));
  }
}

// Ink of every run length and every gap length up to 64, also at both edges.
Picture RunsOfEveryLength() {
  // Row y holds runs of y + 1 pixels, beginning with ink if y is even and with white if it is odd.
  // Row 2 has ink at 0 to 2 and 6 to 8; row 63 has white up to 63, ink up to 127, then white cut
  // to 62 pixels by the edge.
  return Draw(190, 64, [](int x, int y) { return x / (y + 1) % 2 == y % 2; });
}

TEST(Morphology, HorizontalOpeningAndClosingGoByRunLength) {
  const Picture picture = RunsOfEveryLength();
  for (int size = 0; size <= 63; ++size) {
    SCOPED_TRACE(size);
    // Size 63 must act like 62, and sizes 0 and 1 change nothing.
    const int length = std::min(size, 62);
    const BitmapPtr src = ToBitmap(picture);
    const BitmapPtr dst(Bmp_CreateLike(*src));
    Bmp_OpenHLine(*src, *dst, size);
    EXPECT_TRUE(Shows(*dst, Draw(190, 64, [&](int x, int y) {
      return picture.At(x, y) && RunThrough(picture, x, y).first >= length;
    })));
    Bmp_CloseHLine(*src, *src, size);
    EXPECT_TRUE(Shows(*src, Draw(190, 64, [&](int x, int y) {
      // A gap is filled only if it is shorter than the line and has ink on both sides. With size 5
      // a gap of 4 goes and a gap of 5 stays; white that reaches the edge stays at any length.
      const auto [gap, atEdge] = RunThrough(picture, x, y);
      return picture.At(x, y) || (gap < length && !atEdge);
    })));
  }
}

TEST(Morphology, HorizontalLinesAreCentredOrAnchoredOnTheRight) {
  // A centred line of 62 reaches 30 pixels to one side and 31 to the other, so the white border of
  // 32 keeps its effects on the sheet even without margins.
  const Picture dense = Bordered(Picture::Random(100, 3, 97, 1), 32, 0);
  const Picture sparse = Bordered(Picture::Random(100, 3, 2, 2), 32, 0);
  for (const int size : {2, 3, 4, 5, 7, 12, 25, 49, 62}) {
    for (const BitmapFrame frame : {kStandardFrame, kNoFrame}) {
      SCOPED_TRACE(size);
      std::vector<SelCell> cells(size, SelCell::kBlack);
      StructuringElement line;
      line.width = static_cast<int16_t>(size);
      line.height = 1;
      line.cells = cells.data();
      // Even lines lean to one side: size 4 covers offsets -1 to 2. Size 2 is an exception, since
      // the formula would give origin 0, but the line covers -1 and 0.
      line.originX = static_cast<int16_t>(size == 2 ? 1 : (size - 1) / 2);
      ExpectResult(dense, frame, Eroded(dense, line), [=](auto& src, auto& dst) { Bmp_ErodeHLine(src, dst, size); });
      ExpectResult(sparse, frame, Dilated(sparse, line),
                   [=](auto& src, auto& dst) { Bmp_DilateHLine(src, dst, size); });
      ExpectResult(dense, frame, Dilated(Eroded(dense, line), line),
                   [=](auto& src, auto& dst) { Bmp_OpenHLine(src, dst, size); });
      ExpectResult(sparse, frame, Eroded(Dilated(sparse, line), line),
                   [=](auto& src, auto& dst) { Bmp_CloseHLine(src, dst, size); });
      // With the origin on the last cell, dilation spreads ink to the left only: a pixel at 40 and
      // size 5 give 36 to 40.
      line.originX = static_cast<int16_t>(size - 1);
      ExpectResult(sparse, frame, Dilated(sparse, line),
                   [=](auto& src, auto& dst) { Bmp_DilateHLine(src, dst, size, true); });
    }
  }
}

// A line of every offset from `first` to `last`, origin at offset 0.
StructuringElement LineOver(int first, int last, std::vector<SelCell>& cells) {
  // The line points into the caller's vector, which must outlive it and not be resized meanwhile.
  // Offsets -3 to 0 give four cells with origin 3.
  cells.assign(last - first + 1, SelCell::kBlack);
  StructuringElement line;
  line.width = static_cast<int16_t>(cells.size());
  line.height = 1;
  line.cells = cells.data();
  line.originX = static_cast<int16_t>(-first);
  return line;
}

TEST(Morphology, LineStepsAlternateBetweenTwoBitmaps) {
  const Picture dense = Bordered(Picture::Random(100, 4, 96, 5), 40, 0);
  const Picture sparse = Bordered(Picture::Random(100, 4, 4, 6), 40, 0);
  using Steps = int (*)(Bitmap&, Bitmap&, int, int);
  struct Case {
    Steps steps;
    bool erodes;
    bool inLibraryOrder;
    int n;
    int counter;
    int firstOffset;
    int lastOffset;
    int counterAfter;
  };
  // Past 62 pixels the widest pair, 31 pixels apart, stands in for each wider one.
  for (const Case& c : {Case{Bmp_ErodeHLineSteps, true, false, 5, 0, -2, 2, 1},
                        Case{Bmp_ErodeHLineStepsLib, true, true, 4, 2, -3, 0, 3},
                        Case{Bmp_ErodeHLineSteps, true, false, 100, 0, -49, 31, 6},
                        Case{Bmp_DilateHLineSteps, false, false, 2, 0, -1, 0, 0},
                        Case{Bmp_DilateHLineStepsLib, false, true, 7, 1, -6, 0, 3},
                        Case{Bmp_DilateHLineSteps, false, false, 1, 4, 0, 0, 4}}) {
    SCOPED_TRACE(c.n);
    const Picture& input = c.erodes ? dense : sparse;
    std::vector<SelCell> cells;
    // For n = 100 the model line runs from -49 to 31 and is only 81 pixels wide, because of that
    // cap.
    const StructuringElement line = LineOver(c.firstOffset, c.lastOffset, cells);
    const BitmapPtr a = ToBitmap(input);
    const BitmapPtr b = ToBitmap(input);
    if (c.inLibraryOrder) {
      Bmp_SwapOnce(*a);
      Bmp_SwapOnce(*b);
    }
    EXPECT_EQ(c.steps(*a, *b, c.n, c.counter), c.counterAfter);
    // The change of the counter, not its value, tells which bitmap holds the result. For n = 2 it
    // stays at 0 and b holds the dilated image; for n = 5 it goes up by 1 and the result is in a.
    const Bitmap& result = (c.counterAfter - c.counter) % 2 == 0 ? *b : *a;
    EXPECT_EQ(ToPicture(result), c.erodes ? Eroded(input, line) : Dilated(input, line));
  }
}

TEST(Morphology, AMissingVerticalLineFallsBackToTheNextShorter) {
  // Column x has x pixels of ink from the top, so opening by a line of height h clears the columns
  // left of h, and the left edge of the black box reads out the height used. Asking for 23 gives
  // 21, as neither 23 nor 22 has an element.
  const Picture bars = Draw(45, 45, [](int x, int y) { return y < x; });
  for (const auto& [asked, used] : {std::pair{0, 1}, {21, 21}, {23, 21}, {26, 24}, {50, 39}}) {
    const BitmapPtr bitmap = ToBitmap(bars);
    Bmp_OpenVLine(*bitmap, *bitmap, asked);
    EXPECT_EQ(Bmp_BlackBox(*bitmap).left, used);
  }
}

TEST(Morphology, LineOperationsWithoutTemporariesChangeNothing) {
  // The horizontal operations must also report the failure; the vertical ones further down are
  // checked only for leaving the bitmaps unchanged.
  const auto failsWith = [](auto operation, int size) {
    return [=](const Bitmap& src, Bitmap& dst) { EXPECT_EQ(operation(src, dst, size), kInnerOutOfMemory); };
  };
  const auto dilateAnchoredRight = [](const Bitmap& src, Bitmap& dst, int size) {
    return Bmp_DilateHLine(src, dst, size, true);
  };
  for (const BitmapFrame frame : {kStandardFrame, kNoFrame}) {
    // With standard margins the image library makes line erosions, dilations and openings without a temporary.
    const bool needTemporaries = frame == kNoFrame;
    for (const int size : {5, 62}) {
      SCOPED_TRACE(size);
      if (needTemporaries) {
        ExpectNothingChangesWithoutMemory(frame, false, failsWith(Bmp_ErodeHLine, size));
        ExpectNothingChangesWithoutMemory(frame, false, failsWith(dilateAnchoredRight, size));
        ExpectNothingChangesWithoutMemory(frame, false, failsWith(Bmp_OpenHLine, size));
      }
      ExpectNothingChangesWithoutMemory(frame, false, failsWith(Bmp_CloseHLine, size));
    }
    // Short lines need a temporary only in place, and so do vertical erosions and dilations.
    if (needTemporaries) {
      ExpectNothingChangesWithoutMemory(frame, true, failsWith(Bmp_ErodeHLine, 2));
      ExpectNothingChangesWithoutMemory(frame, true, failsWith(Bmp_OpenHLine, 3));
    }
    ExpectNothingChangesWithoutMemory(frame, true, [](auto& src, auto& dst) { Bmp_ErodeVLine(src, dst, 9); });
    ExpectNothingChangesWithoutMemory(frame, true, [](auto& src, auto& dst) { Bmp_DilateVLine(src, dst, 9); });
    ExpectNothingChangesWithoutMemory(frame, false, [](auto& src, auto& dst) { Bmp_OpenVLine(src, dst, 9); });
    ExpectNothingChangesWithoutMemory(frame, false, [](auto& src, auto& dst) { Bmp_CloseVLine(src, dst, 9); });
  }
}

TEST(Morphology, LinesByTheLibraryNeedNoPoolMemory) {
  const Picture picture = Picture::Random(70, 37, 50, 3);
  for (const int size : {2, 5, 62}) {
    SCOPED_TRACE(size);
    const BitmapPtr src = ToBitmap(picture);
    const BitmapPtr expected(Bmp_CreateLike(*src));
    const BitmapPtr dst(Bmp_CreateLike(*src));
    for (const auto operation : {Bmp_ErodeHLine, Bmp_OpenHLine}) {
      // The expected result is made while pool memory can still be had. The scope below lasts to
      // the end of the loop body, so all bitmaps are created before it, and the comparison takes
      // in the margins too.
      ASSERT_EQ(operation(*src, *expected, size), kOk);
      const CurrentPoolScope noMemory(kNoPool);
      ASSERT_EQ(operation(*src, *dst, size), kOk);
      EXPECT_TRUE(ContentsOf(*dst) == ContentsOf(*expected));
    }
  }
}

TEST(Morphology, PatternFillRunsItsStepsOneAfterTheOther) {
  const Picture picture = Picture::Random(70, 30, 45, 3);
  const auto afterSteps = [&](std::vector<std::vector<int>> steps) {
    Picture image = picture;
    for (const std::vector<int>& step : steps) {
      // The patterns of one step all match against the image as it was before that step, while
      // their hits gather in `image`; the next step sees them all. So {{15}, {10}} can differ from
      // {{15, 10}}.
      const Picture before = image;
      for (const int number : step) {
        const Picture hits = Eroded(before, Sel_Get(static_cast<SmallSel>(number)));
        image = Draw(70, 30, [&](int x, int y) { return image.At(x, y) || hits.At(x, y); });
      }
    }
    return image;
  };
  const auto fill = [](int set, PatternDirections directions, int repeat) {
    return [=](const Bitmap& src, Bitmap& dst) {
      EXPECT_EQ(Bmp_PatternFill(src, dst, PatternMode::kThicken, static_cast<PatternSet>(set), directions, repeat), 0);
    };
  };
  using enum PatternDirections;
  // Two repeats run the whole sequence twice, 15, 10, 15, 10, and not each step twice in a row.
  ExpectResult(picture, kNoFrame, afterSteps({{15}, {10}, {15}, {10}}), fill(1, kHorizontal, 2));
  ExpectResult(picture, kStandardFrame, afterSteps({{5, 3, 4}, {15, 13, 14}, {20, 18, 19}, {10, 8, 9}}),
               fill(2, kBoth, 1));
  ExpectResult(picture, kStandardFrame, afterSteps({{10, 11}, {20, 21}, {15, 16}, {5, 6}}), fill(3, kBoth, 1));
  ExpectResult(picture, kStandardFrame, afterSteps({{5, 6, 11}, {15, 16, 6}, {20, 21, 16}, {10, 11, 21}}),
               fill(4, kBoth, 1));
  ExpectResult(picture, kStandardFrame, afterSteps({{10}, {15}, {11}, {16}}), fill(5, kVertical, 1));

  const BitmapPtr bitmap = ToBitmap(picture);
  EXPECT_EQ(Bmp_PatternFill(*bitmap, *bitmap, PatternMode::kThicken, static_cast<PatternSet>(6), kBoth, 1), -1);
  // The copy comes before the mode is checked; a repeat of 0 runs no pass.
  for (const auto& [mode, repeat, status] : {std::tuple{3, 0, 0}, {2, 1, -1}}) {
    const BitmapPtr dst = ToBitmap(Inverted(picture));
    EXPECT_EQ(Bmp_PatternFill(*bitmap, *dst, static_cast<PatternMode>(mode), PatternSet::kEdges, kBoth, repeat),
              status);
    EXPECT_TRUE(Shows(*dst, picture));
  }
}

TEST(StructuringElements, TheRegistryHoldsTheBuiltInsAndRefusesMore) {
  StructuringElement extra;
  EXPECT_EQ(Sel_RegisterUnique(&SelHPairLeft(5), true, true), kSelAlreadyRegistered);
  // The built-ins take slots 0 to 161, and the 38 left are filled with one and the same element:
  // Sel_Register accepts duplicates, unlike Sel_RegisterUnique above. After slot 199 the registry
  // is full.
  for (int slot = 162; slot < 200; ++slot) EXPECT_EQ(Sel_Register(&extra, false, false), slot);
  EXPECT_EQ(Sel_Register(&extra, false, false), kSelRegistryFull);
  Sel_ClearRegistry();
  EXPECT_EQ(Sel_Register(&extra, false, false), 0);

  // Clearing has dropped the built-ins as well, so they are built and compiled again before the
  // lookups below.
  ASSERT_EQ(Sel_BuildAll(), 0);
  Sel_CompileAll();
  EXPECT_FALSE(Sel_Get(FixedSel::kBox3x3).compilable);
  EXPECT_TRUE(Sel_Get(FixedSel::kPoint).compilable);
  EXPECT_EQ(Sel_GetFixed(17), nullptr);
  EXPECT_EQ(Sel_GetFixed(-1), nullptr);
  EXPECT_EQ(SelVLine(22), nullptr);
  // Origins: the middle cell of an odd line, the lower of the middle two of an even one.
  for (const auto& [height, originY] : {std::pair{1, 0}, {2, 1}, {3, 1}, {24, 12}, {39, 19}}) {
    EXPECT_EQ(SelVLine(height)->height, height);
    EXPECT_EQ(SelVLine(height)->originY, originY);
  }
}

}  // namespace
}  // namespace lumorix::test
