// The frames of facing pages and the crops that split the page buffer, beyond what the page image tests show.
#include "engine/page/page_crop.h"

#include <algorithm>

#include "engine/core/status.h"
#include "tests/page/page_fixture.h"

namespace lumorix::test {
namespace {

using PageCropTest = SessionTest;

// Two pages of text with a white gutter in the middle, 300 dpi: a quarter-image pixel is 16 page pixels.
tools::Sheet Spread() {
  tools::Sheet sheet(2400, 1200);
  sheet.Paragraph(Prose(8), {}, 150, 300, 900);
  sheet.Paragraph(Prose(8), {}, 1350, 300, 900);
  return sheet;
}

TEST_F(PageCropTest, ABlankPageIsOnePage) {
  ASSERT_EQ(LoadImage(Picture(2400, 1200)), kOk);
  PageCrop crop;
  ASSERT_EQ(Page_GetCrop(crop), kOk);
  EXPECT_EQ(crop.mode, CropMode::kOnePage);
  ASSERT_EQ(Page_CropAndDeskew(), kOk);
  EXPECT_EQ(Prop_GetStatus(StatusField::kPageSplit), 0);
  EXPECT_EQ(Img_State().page.width, 2400);
}

TEST_F(PageCropTest, ARuleAcrossTheGutterAboveTheTextIsTheTopOfThePages) {
  tools::Sheet ruled = Spread();
  ruled.FillRect(100, 200, 2200, 6);
  for (const auto& [sheet, isRuled] : {std::pair{Spread(), false}, {ruled, true}}) {
    ASSERT_EQ(LoadImage(Scanned(sheet)), kOk);
    PageCrop crop;
    ASSERT_EQ(Page_GetCrop(crop), kOk);
    ASSERT_EQ(crop.mode, CropMode::kFacingPages) << isRuled;
    EXPECT_NEAR(crop.frames.leftRight, 1200, 16) << isRuled;
    EXPECT_EQ(crop.frames.leftRight, crop.frames.rightLeft) << isRuled;
    if (isRuled) {
      EXPECT_GT(crop.frames.top, 205);
      EXPECT_LT(crop.frames.top, 240);
    } else {
      EXPECT_EQ(crop.frames.top, 0);
    }
  }
}

// A rule that reaches into the text's first row is no edge above it: the pages then begin in the row above the text.
TEST_F(PageCropTest, ARuleTouchingTheFirstRowOfTextSetsTheTopAboveTheText) {
  const Picture plain = Scanned(Spread());
  int textTop = 0;
  while (InkInBox(plain, 0, textTop, plain.width, 1) == 0) ++textTop;
  tools::Sheet ruled = Spread();
  ruled.FillRect(100, textTop - 2, 2200, 6);
  ASSERT_EQ(LoadImage(Scanned(ruled)), kOk);
  PageCrop crop;
  ASSERT_EQ(Page_GetCrop(crop), kOk);
  ASSERT_EQ(crop.mode, CropMode::kFacingPages);
  EXPECT_LT(crop.frames.top, textTop - 2);
  EXPECT_GE(crop.frames.top, textTop - 48);
}

TEST_F(PageCropTest, DetectsTheFramesOncePerImage) {
  ASSERT_EQ(LoadImage(Scanned(Spread())), kOk);
  PageCrop first;
  ASSERT_EQ(Page_GetCrop(first), kOk);
  ASSERT_EQ(first.mode, CropMode::kFacingPages);
  const ImageBlock& page = Img_State().page;
  std::fill_n(page.data, page.bytesPerRow * page.rowsHeld, 0);
  PageCrop again;
  ASSERT_EQ(Page_GetCrop(again), kOk);
  EXPECT_EQ(again.mode, CropMode::kFacingPages);
  EXPECT_EQ(again.frames.leftRight, first.frames.leftRight);

  // A new image starts as one page as wide as the image, whose rows have not arrived yet when it is described; the
  // right page's columns are left as they were.
  ASSERT_EQ(LoadImage(Picture(1600, 1000)), kOk);
  ASSERT_EQ(Page_GetCrop(again), kOk);
  EXPECT_EQ(again.mode, CropMode::kOnePage);
  EXPECT_EQ(again.frames.top, 0);
  EXPECT_EQ(again.frames.bottom, 0);
  EXPECT_EQ(again.frames.left, 0);
  EXPECT_EQ(again.frames.leftRight, 1600);
  EXPECT_EQ(again.frames.rightLeft, first.frames.rightLeft);
  EXPECT_EQ(again.frames.right, first.frames.right);
}

TEST_F(PageCropTest, SkewCallsWaitForACompleteImage) {
  int angle = 1;
  int confidence = 1;
  EXPECT_EQ(D_MeasureSkew(angle, confidence), kErrWrongState);
  EXPECT_EQ(D_RotateImage(911), kErrWrongState);
  ASSERT_EQ(LoadImage(Picture(400, 300)), kOk);
  EXPECT_EQ(D_RotateImage(-911), kErrBadArgument);
  EXPECT_EQ(D_MeasureSkew(angle, confidence), kOk);
  EXPECT_EQ(angle, 0);
}

TEST_F(PageCropTest, AScannerEdgeOnOneSideGivesTheOtherPageTheSameWidth) {
  tools::Sheet edged = Spread();
  edged.FillRect(0, 0, 32, 1200);
  ASSERT_EQ(LoadImage(Scanned(edged)), kOk);
  PageCrop crop;
  ASSERT_EQ(Page_GetCrop(crop), kOk);
  ASSERT_EQ(crop.mode, CropMode::kFacingPages);
  // The edge covers the quarter-image columns 0 and 1; the left page begins in the next one.
  EXPECT_EQ(crop.frames.left, 2 * 16);
  EXPECT_EQ(crop.frames.right - crop.frames.rightLeft, crop.frames.leftRight - crop.frames.left);
}

TEST_F(PageCropTest, RefusesACropWhoseLeftPageDoesNotFitIntoTheBuffer) {
  const Picture page = Picture::Random(512, 300, 50, 7);
  ASSERT_EQ(LoadImage(page), kOk);
  // 64 bytes a row for 352 rows, where the buffer holds 64 x 300.
  EXPECT_EQ(Page_ApplyCrop({0, 299, 0, 480, 256, 504}, 0), kErrBadArgument);
  EXPECT_EQ(EnginePage(), page);
  EXPECT_EQ(Page_SwitchCropPage(), 1);
}

TEST_F(PageCropTest, SavingTheBorderWhitensItsOuter32PixelsUntilItIsRestored) {
  const Picture page = Picture::Random(256, 160, 50, 7);
  ASSERT_EQ(LoadImage(page), kOk);
  Picture whitened = page;
  whitened.Fill(0, 0, 256, 32, false);
  whitened.Fill(0, 128, 256, 32, false);
  whitened.Fill(0, 0, 32, 160, false);
  whitened.Fill(224, 0, 32, 160, false);

  Page_SaveCropBorder();
  EXPECT_EQ(EnginePage(), whitened);
  Page_RestoreCropBorder();
  EXPECT_EQ(EnginePage(), page);
}

}  // namespace
}  // namespace lumorix::test
