/*
 * Labels the fragments of small images and checks them by their boxes or by painting them back.
 * The extraction hands each fragment to the collector below, whose vector keeps it for the
 * comparison.
 */
#include "engine/bitmap/components.h"

#include "engine/bitmap/conversions.h"
#include "engine/bitmap/paint.h"
#include "tests/bitmap/fixture.h"

namespace lumorix::test {
namespace {

struct CollectedFragments : OCR::FragmentContainer {
  Box BoundingBox() const override { return {}; }
  int PixelCount() const override { return 0; }
  void Add(OCR::SmartFragmentPointer fragment) override { items.push_back(std::move(fragment)); }
  bool IsEmpty() const override { return items.empty(); }
  void DropRunData() override {}
  void DestroyFragments() override {}

  std::vector<OCR::SmartFragmentPointer> items;
};

TEST(Components, FragmentsRepaintTheImageInEitherByteOrder) {
  const Picture picture = Picture::Random(70, 20, 40, 1);
  for (const bool swapped : {false, true}) {
    const BitmapPtr bitmap = ToBitmap(picture);
    if (swapped) Bmp_SwapOnce(*bitmap);
    CollectedFragments fragments;
    Bmp_ExtractFragments(*bitmap, fragments, /*eightConnected=*/true, LabellingMode::kWithRuns);
    const BitmapPtr painted(Bmp_Create(70, 20));
    for (const OCR::SmartFragmentPointer& fragment : fragments.items) {
      Bmp_PaintFragment(*fragment, *painted, FragmentPlacement::kByOffsets, 0, 0, 0, 0);
      // Each fragment is also drawn alone and must hold as many black pixels as it claims; the
      // joint painting would not show two fragments that overlap.
      EXPECT_EQ(Bmp_CountBlack(*BitmapPtr(Bmp_FromFragment(*fragment))), fragment->pixelCount);
    }
    EXPECT_TRUE(Shows(*painted, picture));
  }
}

TEST(Components, OnlyThePixelsUnderMagnifiedRunsAreLabelled) {
  RunList area;
  Bmp_ToRunList(*ToBitmap(Picture::FromRows({".#.", "..."})), area);
  const BitmapPtr page = ToBitmap(Inverted(Picture(6, 4)));
  CollectedFragments fragments;
  // The area's one ink pixel, column 1 of row 0, is doubled to columns 2 to 3 and rows 0 to 1. The
  // page is all ink, so the box comes from the area alone; its edges are given as top, bottom,
  // left, right.
  Bmp_ExtractFragmentsInRuns(*page, area, 1, 1, 0, 0, fragments, /*eightConnected=*/true, LabellingMode::kBoxesOnly);
  ASSERT_EQ(fragments.items.size(), 1u);
  EXPECT_EQ(fragments.items[0]->box, Box::FromEdges(0, 1, 2, 3));
}

}  // namespace
}  // namespace lumorix::test
