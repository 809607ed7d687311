// What changes the page image as a whole: turns, inversion, smoothing, doubling, rotation and the split.
#include <algorithm>
#include <utility>

#include "engine/bitmap/scaling.h"
#include "engine/core/parameters.h"
#include "engine/core/status.h"
#include "engine/page/box_reader.h"
#include "engine/page/orientation.h"
#include "engine/page/page_crop.h"
#include "engine/page/page_doubling.h"
#include "tests/page/page_fixture.h"

namespace lumorix::test {
namespace {

using PageImageTest = SessionTest;

// Builds an expected picture by asking a rule for every target pixel, so a test states its
// transformation backwards: given target (x, y), which source pixels decide it.
template <typename Source>
Picture Drawn(int width, int height, Source inkAt) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.Set(x, y, inkAt(x, y));
  }
  return picture;
}

TEST_F(PageImageTest, TurnsThePaddedPage) {
  // The page of 100 x 70 is turned together with its padding to 128 x 96, which is where the
  // expected sizes and the constants 127 and 95 come from. Turned clockwise, target (0, 0) reads
  // source (0, 95), the bottom left corner of the padded page, so the rules also read beyond the
  // picture's own pixels.
  const Picture page = Picture::Random(100, 70, 40, 1);
  const std::pair<ModeBit, Picture> turns[] = {
      {ModeBit::kTurnClockwise, Drawn(96, 128, [&](int x, int y) { return page.At(y, 95 - x); })},
      {ModeBit::kTurnAnticlockwise, Drawn(96, 128, [&](int x, int y) { return page.At(127 - y, x); })},
      {ModeBit::kTurnHalf, Drawn(128, 96, [&](int x, int y) { return page.At(127 - x, 95 - y); })}};
  for (const auto& [turn, expected] : turns) {
    // A turn changes the page that the engine holds, so each mode bit starts from a fresh load.
    ASSERT_EQ(LoadImage(page), kOk);
    ASSERT_EQ(D_SetMode(turn), kOk);
    EXPECT_TRUE(EnginePage() == expected);
  }
}

TEST_F(PageImageTest, InvertsAMostlyBlackPageButNotItsPadding) {
  const Picture page = Picture::Random(45, 20, 70, 2);
  ASSERT_EQ(LoadImage(page), kOk);
  ASSERT_EQ(D_SetMode(ModeBit::kInvertIfBlack), kOk);
  EXPECT_EQ(EnginePage(), Inverted(page));
  // A row of 45 pixels does not fill its last 32-bit word. Counting the rows whole takes in the
  // bits behind column 44, so padding that had been inverted too would raise the count above the
  // ink of the inverted picture.
  EXPECT_EQ(Bmp_CountBlack(*Page_WrapWholeRows()), Inverted(page).InkCount());
}

TEST_F(PageImageTest, SmoothsWithoutSeamsBetweenBands) {
  for (const int height : {1, 500, 1000}) {
    const Picture page = Picture::Random(64, height, 5, 3);
    ASSERT_EQ(LoadImage(page, 100, 100), kOk);
    ASSERT_EQ(D_SetMode(ModeBit::kSmooth), kOk);
    // A pixel turns black if it, its left, its upper or its upper left neighbour is black, so ink
    // spreads one pixel right and down. Row y needs row y - 1 as it was before smoothing, and a
    // band that lost the last row of the band above would show a seam there.
    EXPECT_TRUE(EnginePage() ==
                Drawn(64, height, [&](int x, int y) { return InkInBox(page, x - 1, y - 1, 2, 2) > 0; }));
  }
}

TEST_F(PageImageTest, DoublesTheCoarserAxisOfAFaxPage) {
  const Picture page = Picture::Random(37, 9, 40, 4);
  // Has to precede the loads, since the doubling is expected in the page straight after LoadImage.
  Eng_EnableSquareResolution();
  ASSERT_EQ(LoadImage(page, 200, 100), kOk);
  EXPECT_EQ(EnginePage(), Drawn(37, 18, [&](int x, int y) { return page.At(x, y / 2); }));
  // Now x is the coarser axis: 37 columns become 74, and target column 5 repeats source column 2.
  ASSERT_EQ(LoadImage(page, 100, 200), kOk);
  EXPECT_EQ(EnginePage(), Drawn(74, 9, [&](int x, int y) { return page.At(x / 2, y); }));
  // The widening leaves the bit tables to the reductions that follow.
  EXPECT_EQ(Bmp_EnsureTables(), 0);
  Eng_DisableSquareResolution();
}

TEST_F(PageImageTest, AMagnifiedMaskTogglesOrWhitensThePage) {
  const Picture page = Picture::Random(40, 10, 40, 7);
  const Picture mask = Picture::Random(20, 5, 50, 8);
  const BitmapPtr maskBitmap = ToBitmap(mask);
  ASSERT_EQ(LoadImage(page), kOk);
  // The shifts of 1 magnify the 20 x 5 mask to the 40 x 10 of the page. The second XOR with the
  // same mask undoes the first, so the AND below starts from the original page again.
  Page_XorExpandedMask(*maskBitmap, 1, 1);
  EXPECT_EQ(EnginePage(), Drawn(40, 10, [&](int x, int y) { return page.At(x, y) != mask.At(x / 2, y / 2); }));
  Page_XorExpandedMask(*maskBitmap, 1, 1);
  EXPECT_EQ(EnginePage(), page);
  Page_AndExpandedMask(*maskBitmap, 1, 1);
  EXPECT_EQ(EnginePage(), Drawn(40, 10, [&](int x, int y) { return page.At(x, y) && mask.At(x / 2, y / 2); }));
}

TEST_F(PageImageTest, MeasuresFallingLinesAndLevelsThemOnlyWhenAsked) {
  const Picture page = Scanned(TextSheet(3));
  ASSERT_EQ(LoadImage(page), kOk);
  ASSERT_EQ(D_SetMode(ModeBit::kMeasureSkew), kOk);
  // Lines that fall by 3 degrees read as about -273, which makes 91 units a degree; the tolerance
  // of 15 is about a sixth of a degree.
  EXPECT_NEAR(Prop_GetStatus(StatusField::kSkewAngle), -273, 15);
  EXPECT_TRUE(EnginePage() == page);

  ASSERT_EQ(D_SetMode(ModeBit::kDeskew), kOk);
  int angle = 0;
  int confidence = 0;
  // Measures the page anew after the deskew, so the angle near 0 comes from the levelled pixels
  // and not from the status of the first measurement.
  ASSERT_EQ(D_MeasureSkew(angle, confidence), kOk);
  EXPECT_NEAR(angle, 0, 15);
  // One unit above 910, the largest rotation, is refused here, whereas the deskew control in the
  // next test cuts a larger skew down to 910.
  EXPECT_EQ(D_RotateImage(911), kErrBadArgument);
}

// A skew that was measured already: what the deskew control does with it. The thresholds are the defaults, 109 units
// and a confidence above 0, or 55 units on a page of 230 dpi or more once the fine threshold is switched on.
TEST_F(PageImageTest, CorrectsOnlyASkewAboveTheThresholdAndAtMostByTheLargestRotation) {
  constexpr ModeBits kDeskew{ModeBit::kDeskew};
  // With kTurnIfSideways added, the rotation waits until the page's direction has been accepted.
  constexpr ModeBits kDeskewOnceUpright{ModeBit::kDeskew, ModeBit::kTurnIfSideways};
  const struct {
    int angle;
    int confidence;
    bool fineThreshold;
    ModeBits mode;
    DeskewResult result;
    // The skew left after the call. A rotation that was cut short still leaves 0: of 1500 units
    // 910 are turned and the other 590 are dropped.
    int leftToCorrect;
    int rotation;
  } cases[] = {
      {109, 1, false, kDeskew, DeskewResult::kNothingDone, 109, 0},
      {-110, 1, false, kDeskew, DeskewResult::kRotated, 0, -110},
      {110, 0, false, kDeskew, DeskewResult::kNothingDone, 110, 0},
      {110, 1, false, ModeBits{ModeBit::kMeasureSkew}, DeskewResult::kNothingDone, 110, 0},
      {1500, 1, false, kDeskew, DeskewResult::kRotated, 0, 910},
      {60, 1, false, kDeskew, DeskewResult::kNothingDone, 60, 0},
      {60, 1, true, kDeskew, DeskewResult::kRotated, 0, 60},
      {500, 1, false, kDeskewOnceUpright, DeskewResult::kNothingDone, 500, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(LoadImage(Picture::Random(200, 160, 20, 5)), kOk);
    // Puts the skew state where a measurement would have left it, with the angle and confidence of
    // the case as its result. The direction is cleared so that the last case has something to wait
    // for, and the last rotation is zeroed so that a case that does nothing reads 0 and not the
    // rotation of the case before.
    Orient_ResetSkew();
    Orient_SetSkewMeasured();
    Orient_ClearDirectionOk();
    ASSERT_EQ(Prop_SetStatus(StatusField::kSkewToCorrect, c.angle), kOk);
    ASSERT_EQ(Prop_SetStatus(StatusField::kSkewConfidence, c.confidence), kOk);
    ASSERT_EQ(Prop_SetStatus(StatusField::kLastRotation, 0), kOk);
    // This parameter is what switches the fine threshold. It decides the two cases of 60 units,
    // which lie between 55 and 109.
    Prop_SetEngineParam(EngineParam::kTablesFirst, c.fineThreshold ? 1 : 0);
    EXPECT_EQ(Orient_DeskewPage(c.mode), c.result) << c.angle;
    EXPECT_EQ(Prop_GetStatus(StatusField::kSkewToCorrect), c.leftToCorrect) << c.angle;
    EXPECT_EQ(Prop_GetStatus(StatusField::kLastRotation), c.rotation) << c.angle;
  }
  Prop_SetEngineParam(EngineParam::kTablesFirst, 0);

  // The last case stays pending until the page is accepted as it lies.
  EXPECT_TRUE(Orient_IsRotationPending());
  Orient_SetDirectionOk();
  // The mode no longer holds kDeskew, yet the page is rotated by the 500 units of the last case:
  // the pending rotation is carried out once the direction is accepted.
  EXPECT_EQ(Orient_DeskewPage(ModeBits{ModeBit::kTurnIfSideways}), DeskewResult::kRotated);
  EXPECT_EQ(Prop_GetStatus(StatusField::kLastRotation), 500);
  EXPECT_FALSE(Orient_IsRotationPending());
}

TEST_F(PageImageTest, AFailedRotationIsReportedAndLeavesTheSkewToCorrect) {
  const Picture page = Picture::Random(200, 160, 20, 6);
  ASSERT_EQ(LoadImage(page), kOk);
  Orient_ResetSkew();
  Orient_SetSkewMeasured();
  ASSERT_EQ(Prop_SetStatus(StatusField::kSkewToCorrect, 500), kOk);
  ASSERT_EQ(Prop_SetStatus(StatusField::kSkewConfidence, 1), kOk);
  ASSERT_EQ(Prop_SetStatus(StatusField::kLastRotation, 0), kOk);
  // The image library refuses to shear pixels that have no width.
  const int xDpi = std::exchange(Img_State().xDpi, 0);
  EXPECT_EQ(Orient_DeskewPage(ModeBits{ModeBit::kDeskew}), DeskewResult::kFailed);
  // The resolution is put back before the checks, which then show that the failure left the angle,
  // the last rotation and the pixels as they were, with no rotation pending.
  Img_State().xDpi = xDpi;
  EXPECT_EQ(Prop_GetStatus(StatusField::kSkewToCorrect), 500);
  EXPECT_EQ(Prop_GetStatus(StatusField::kLastRotation), 0);
  EXPECT_FALSE(Orient_IsRotationPending());
  EXPECT_EQ(EnginePage(), page);
}

TEST_F(PageImageTest, ThumbnailKeepsTheAspectAndRefusesOtherSizesUntouched) {
  // The two widths call for reductions by 3 and by 48 to reach 64 pixels, and by 4 and by 64 to
  // reach 48.
  for (const int width : {192, 3072}) {
    Picture page(width, width / 2);
    page.Fill(0, 0, width / 2, width / 2);
    ASSERT_EQ(LoadImage(page), kOk);
    // Filled with 1, a value that none of the expected outputs holds, so a refused call that wrote
    // anything would change the count.
    std::vector<uint8_t> grey(64 * 64, 1);
    EXPECT_LT(D_GetPageThumbnail(40, 8, 7, false, grey.data()), 0);
    EXPECT_EQ(std::ranges::count(grey, 1), 64 * 64);
    ASSERT_EQ(D_GetPageThumbnail(64, 8, 7, false, grey.data()), 64 * 64);
    // The page is twice as wide as high and fills the upper 32 of the 64 rows: 255 for its black
    // left half, 0 for its white right half. The rows below the page take the filler value 7.
    for (int i = 0; i < 64 * 64; ++i) ASSERT_EQ(grey[i], i / 64 >= 32 ? 7 : i % 64 < 32 ? 255 : 0) << i;
    // At one bit a pixel, 48 pixels take 6 bytes, and rows are padded to 8. With the flag set
    // black comes out as 0 bits: three bytes of 0 for the left half, three of 255 for the right,
    // then the padding.
    ASSERT_EQ(D_GetPageThumbnail(48, 1, 0, true, grey.data()), 8 * 48);
    EXPECT_EQ(std::vector(grey.begin(), grey.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 0, 0}));
  }
}

TEST_F(PageImageTest, BothPagesOfASplitSurviveSwitchingWhetherOrNotTheyFitTogether) {
  const Picture spread = Picture::Random(512, 300, 50, 5);
  for (const PageFrames& frames : {PageFrames{0, 299, 0, 248, 256, 504}, PageFrames{40, 139, 64, 184, 320, 440}}) {
    const int rows = frames.bottom - frames.top + 1;
    // Takes the size from the engine's own page and so checks the content alone: the frame's rows
    // below the given number of white ones, and white again after them.
    const auto expectPage = [&](int left, int whiteRowsAbove) {
      const Picture page = EnginePage();
      EXPECT_TRUE(page == Drawn(page.width, page.height, [&](int x, int y) {
                    const int row = y - whiteRowsAbove;
                    return row >= 0 && row < rows && spread.At(left + x, frames.top + row);
                  }));
    };
    ASSERT_EQ(LoadImage(spread), kOk);
    // Rows run from 0 to 299, so a bottom of 300 is one too far. The valid crop that follows works
    // on the same load, so the refusal must leave the page as it was.
    EXPECT_EQ(Page_ApplyCrop({0, 300, 0, 248, 256, 504}, 0), kErrBadArgument);
    ASSERT_EQ(Page_ApplyCrop(frames, 0), kOk);
    expectPage(frames.left, 0);
    EXPECT_EQ(Page_SwitchCropPage(), 2);
    // The right page lies at the lower end of a height rounded up to 32: 300 rows are preceded by
    // 20 white ones, 100 rows by 28. The left page starts at row 0, also after switching back.
    expectPage(frames.rightLeft, Page_RoundUp(rows, 32) - rows);
    EXPECT_EQ(Page_SwitchCropPage(), 1);
    expectPage(frames.left, 0);
  }
}

TEST_F(PageImageTest, FindsTheGutterOfASpreadAndNoneInASinglePage) {
  tools::Sheet sheet(2400, 1200);
  sheet.Paragraph(Prose(10), {}, 150, 150, 900);
  sheet.Paragraph(Prose(10), {}, 1350, 150, 900);
  sheet.FillRect(1190, 0, 20, 1200);
  ASSERT_EQ(LoadImage(Scanned(sheet)), kOk);
  PageCrop crop;
  ASSERT_EQ(Page_GetCrop(crop), kOk);
  EXPECT_EQ(crop.mode, CropMode::kFacingPages);
  // The line covers the quarter-image columns 1190 / 16 .. 1209 / 16: the pages end and begin one column beside it.
  EXPECT_EQ(crop.frames.leftRight, (1190 / 16 - 1) * 16);
  // 1209 / 16 is 75, so the right page begins at 76 * 16 = 1216; in the same way the left one ends
  // at 73 * 16 = 1168.
  EXPECT_EQ(crop.frames.rightLeft, (1209 / 16 + 1) * 16);
  ASSERT_EQ(Page_CropAndDeskew(), kOk);
  EXPECT_NEAR(Img_State().page.width, 1190, 32);

  ASSERT_EQ(LoadImage(Scanned(TextSheet())), kOk);
  ASSERT_EQ(Page_CropAndDeskew(), kOk);
  EXPECT_EQ(Prop_GetStatus(StatusField::kPageSplit), 0);
}

TEST_F(PageImageTest, ReadsABoxAsPackedRows) {
  const Picture page = Picture::Random(80, 10, 50, 6);
  ASSERT_EQ(LoadImage(page), kOk);
  // The page has columns 0 to 79, so a right edge of 80 is refused.
  EXPECT_EQ(Page_OpenBoxReader(2, 4, 70, 80), nullptr);
  BoxReader* const reader = Page_OpenBoxReader(2, 4, 27, 39);
  std::vector<uint8_t> bytes(9);
  // The box of 13 x 3 pixels makes 3 rows of 2 bytes. The first read stops in the middle of a row;
  // the second offers room for 8 bytes and gets the 5 that are left. Column 27 is not on a byte
  // boundary, so the rows have to be shifted into place.
  EXPECT_EQ(Page_ReadBox(*reader, std::span(bytes).first(1)), 1);
  EXPECT_EQ(Page_ReadBox(*reader, std::span(bytes).subspan(1)), 5);
  bytes.resize(6);
  EXPECT_EQ(bytes, Drawn(13, 3, [&](int x, int y) { return page.At(27 + x, 2 + y); }).Packed(2));
  EXPECT_EQ(Page_CloseBoxReader(reader), kOk);
}

}  // namespace
}  // namespace lumorix::test
