#include "engine/page/page_analysis.h"

#include <array>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "engine/bitmap/run_filters.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/core/pool_internal.h"
#include "engine/core/region.h"
#include "engine/core/resolution.h"
#include "engine/core/status.h"
#include "engine/page/dot_matrix.h"
#include "engine/page/image_set.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_bands.h"
#include "engine/page/page_class.h"
#include "engine/page/page_crop.h"
#include "engine/page/picture_mask.h"
#include "engine/page/segmentation_parameters.h"
#include "engine/page/text_blocks.h"
#include "engine/page/text_graphics_separation.h"
#include "engine/page/white_space.h"
#include "engine/page/zoning_masks.h"
#include "engine/page/zoning_masks_internal.h"
#include "engine/words/band_filter.h"
#include "engine/zones/rulings.h"
#include "tests/page/page_fixture.h"

namespace lumorix::test {
namespace {

class PageAnalysisTest : public SessionTest {
 protected:
  // For the tests of single passes.
  static PageImageSet& Reduce(const Picture& page, int xDpi = 300, int yDpi = 300) {
    Page_FreeReducedImages();
    Page_FreeMaskImages();
    EXPECT_EQ(LoadImage(page, xDpi, yDpi), kOk);
    Seg_Parameters().noiseFilterPending = false;
    EXPECT_EQ(Page_BuildReducedImages(Img_MakeView()), kOk);
    return Page_ImageSet();
  }

  ~PageAnalysisTest() override {
    Page_FreeReducedImages();
    Page_FreeMaskImages();
  }
};

// The share, in percent, of a box of the page that a mask of a 300 dpi page covers.
int Coverage(const Bitmap& mask, int left, int top, int width, int height) {
  return 100 * InkInBox(ToPicture(mask), left / 8, top / 8, width / 8, height / 8) / (width / 8 * (height / 8));
}

Picture Shrunk(const Picture& picture, int xFactor, int yFactor, int leastInk) {
  Picture result(picture.width / xFactor, picture.height / yFactor);
  for (int y = 0; y < result.height; ++y) {
    for (int x = 0; x < result.width; ++x) {
      result.Set(x, y, InkInBox(picture, x * xFactor, y * yFactor, xFactor, yFactor) >= leastInk);
    }
  }
  return result;
}

Picture Halved(Picture picture, const std::vector<int>& levels) {
  for (const int level : levels) picture = Shrunk(picture, 2, 2, level);
  return picture;
}

// Frees blocks of ink (or of `fill`) of a bitmap's size, which the next bitmaps of that size are likely to be given.
void LeaveInkBehind(int width, int height, uint8_t fill = 0xFF) {
  constexpr int kBlocks = 3;  // For a result and the temporaries of its passes.
  std::array<BitmapPtr, kBlocks> used;
  for (BitmapPtr& block : used) {
    block.reset(Bmp_Create(width, height));
    ASSERT_TRUE(block);
    std::memset(block->data, fill, block->BufferBytes());
  }
}

using Recipe = morph::Mask (*)(morph::View);

const std::pair<const char*, Recipe> kRecipes[] = {
    {"reduce2", [](morph::View image) { return morph::Reduce2(image, 2); }},
    {"reduce4", [](morph::View image) { return morph::Reduce4(image, 1, 3); }},
    {"halve width", [](morph::View image) { return morph::HalveWidth(image, morph::Pair::kBoth, 2); }},
    {"halve height", [](morph::View image) { return morph::HalveHeight(image, morph::Pair::kEither, 1); }},
    {"double width", [](morph::View image) { return morph::DoubleWidth(image, 1); }},
    {"double height", [](morph::View image) { return morph::DoubleHeight(image, 2); }},
    {"expand2", [](morph::View image) { return morph::Expand2(image); }},
    {"expand8", [](morph::View image) { return morph::Expand8(image); }},
    {"invert", [](morph::View image) { return ~image; }},
    {"erode h", [](morph::View image) { return morph::ErodeH(image, 3); }},
    {"dilate h", [](morph::View image) { return morph::DilateH(image, 40, true); }},
    {"open h", [](morph::View image) { return morph::OpenH(image, 1); }},
    {"erode v", [](morph::View image) { return morph::ErodeV(image, 5); }},
    {"dilate v", [](morph::View image) { return morph::DilateV(image, 2); }},
    {"open v", [](morph::View image) { return morph::OpenV(image, 4); }},
    {"long dilate h", [](morph::View image) { return morph::DilateH(image, 90); }},
    {"long open h", [](morph::View image) { return morph::OpenH(image, 70); }},
    {"close h", [](morph::View image) { return morph::CloseH(image, 9); }},
    {"close v", [](morph::View image) { return morph::CloseV(image, 6); }},
    {"erode", [](morph::View image) { return morph::Erode(image, FixedSel::kBox2x2); }},
    {"dilate", [](morph::View image) { return morph::Dilate(image, FixedSel::kCross3x3); }},
    {"expand4", [](morph::View image) { return morph::Expand4(image); }},
    {"halve both",
     [](morph::View image) {
       return morph::HalveHeight(morph::HalveWidth(image, morph::Pair::kEither), morph::Pair::kBoth, 2);
     }},
    {"reconstruct moved",
     [](morph::View image) {
       return morph::Reconstruct(morph::ErodeV(image, 2), morph::Copy(image), FillMode::kFourConnected, 2);
     }},
    {"reconstruct moved runs",
     [](morph::View image) {
       return morph::Reconstruct(morph::OpenH(image, 3), morph::Copy(image), FillMode::kHorizontalRuns);
     }},
    {"open", [](morph::View image) { return morph::Open(image, FixedSel::kBox3x3); }},
    {"close", [](morph::View image) { return morph::Close(image, FixedSel::kBox4x4); }},
    {"close box", [](morph::View image) { return morph::CloseBox(image, 3, 5); }},
    {"reconstruct",
     [](morph::View image) {
       return morph::Reconstruct(morph::ErodeH(image, 5), image, FillMode::kEightConnected, 4);
     }},
    {"reconstruct runs",
     [](morph::View image) { return morph::Reconstruct(morph::ErodeV(image, 3), image, FillMode::kVerticalRuns); }},
    {"fill holes", [](morph::View image) { return morph::FillHoles(image, FillMode::kFourConnected); }},
    {"thicken", [](morph::View image) { return morph::Thicken(image, PatternDirections::kBoth); }},
    {"long runs h", [](morph::View image) { return morph::LongRunsH(image, 3); }},
    {"long runs v", [](morph::View image) { return morph::LongRunsV(image, 2); }},
    {"fill gaps h", [](morph::View image) { return morph::FillGapsH(image, 3); }},
    {"fill gaps v", [](morph::View image) { return morph::FillGapsV(image, 2, true); }},
    {"trim runs", [](morph::View image) { return morph::TrimRuns(image, 3); }},
    {"crop", [](morph::View image) { return morph::Crop(image, 9, 3, 40, 30); }},
    {"crop inside", [](morph::View image) { return morph::Crop(image, 5, 0, image->width - 12, image->height); }},
    {"resized", [](morph::View image) { return morph::Resized(image, image->width - 20, 30); }},
};

// Some recipes make their results and temporaries in memory that is not cleared first, as they write every word.
// Rows of one pixel, widths at and beside the word sizes, and pages all white or all ink are included.
TEST_F(PageAnalysisTest, MasksComeOutTheSameOverMemoryThatHeldInk) {
  struct Case {
    int width, height, ink;
  };
  for (const auto& [width, height, ink] : {Case{65, 23, 45}, Case{147, 23, 45}, Case{21, 1, 50}, Case{32, 2, 60},
                                           Case{64, 5, 100}, Case{96, 40, 0}, Case{33, 31, 100}}) {
    const BitmapPtr image = ToBitmap(Picture::Random(width, height, ink, width));
    for (const auto& [name, recipe] : kRecipes) {
      const morph::Mask clean = recipe(image.get());
      ASSERT_TRUE(clean) << name;
      LeaveInkBehind(clean->width, clean->height);
      const morph::Mask reused = recipe(image.get());
      ASSERT_TRUE(reused) << name;
      ASSERT_EQ(reused->BufferBytes(), clean->BufferBytes()) << name;
      EXPECT_EQ(std::memcmp(reused->data, clean->data, clean->BufferBytes()), 0)
          << name << " " << width << " x " << height << ", " << ink << " %";
    }
  }
}

// The extra memory that `make` holds at its peak, above what it found in use.
template <typename Make>
int64_t PeakExtraOf(Make make) {
  const MemoryStats before = Pool_GetMemoryStats();
  // Ballast up to the peak so far, so that the peak moves with this call alone.
  void* ballast = Pool_AllocUnfilled(std::max<int64_t>(before.peakBytes - before.usedBytes, 1));
  const int64_t floor = Pool_GetMemoryStats().peakBytes;
  make();
  const int64_t extra = Pool_GetMemoryStats().peakBytes - floor;
  Pool_Free(ballast);
  return extra;
}

// What D_SetImage counts for the analysis of a page is what automatic zoning holds at its height, at each class of
// resolution. At 100 dpi the working images are the page's own size: the zoning's run tags once took a byte for each
// pixel of the half image and the zone label map was held beside the reduced images, past what the page was let in
// for. The page spans several bands of tags, and the gaps between its columns run through them.
TEST_F(PageAnalysisTest, AutomaticZoningHoldsNoMoreThanThePageWasTakenFor) {
  constexpr int kSide = 2600;
  const Picture text = Scanned(TextSheet());
  Picture page(kSide, kSide);
  for (int top = 0; top < kSide; top += text.height) {
    for (int left = 0; left < kSide; left += text.width) page.Stamp(text, left, top);
  }
  constexpr ModeBits kZoning = {ModeBit::kAutoZone, ModeBit::kSkipLayout, ModeBit::kFindPictures,
                                ModeBit::kUseSeparationMask};
  for (const int dpi : {100, 200, 300}) {
    SCOPED_TRACE(dpi);
    ASSERT_EQ(LoadImage(page, dpi, dpi), kOk);
    int status = kErrBadArgument;
    const int64_t extra = PeakExtraOf([&] { status = D_SetMode(kZoning); });
    EXPECT_EQ(status, kOk);
    EXPECT_GT(Rgn_CountInList(kTextZones), 0);
    EXPECT_LE(extra, Img_AnalysisBytes(kSide, kSide, dpi, dpi));
    ASSERT_EQ(D_EndPage(), kOk);
  }
}

// Hairlines every third pixel both ways are one component whose runs the rule masks follow over the whole page.
// Their nodes once came from the system past any budget; now the page is refused for memory within it.
TEST_F(PageAnalysisTest, AGridOfHairlinesStaysWithinTheBudget) {
  constexpr int kSide = 2400;
  Picture page(kSide, kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) page.Set(x, y, x % 3 == 0 || y % 3 == 0);
  }
  constexpr ModeBits kZoning = {ModeBit::kAutoZone, ModeBit::kSkipLayout, ModeBit::kFindPictures,
                                ModeBit::kUseSeparationMask};
  ASSERT_EQ(LoadImage(page, 100, 100), kOk);
  // Ballast up to the peak so far, so that the peak moves with the analysis alone.
  const MemoryStats loaded = Pool_GetMemoryStats();
  void* ballast = Pool_AllocUnfilled(std::max<int64_t>(loaded.peakBytes - loaded.usedBytes, 1));
  const int64_t floor = Pool_GetMemoryStats().peakBytes;
  const int64_t room = int64_t{24} << 20;
  ASSERT_EQ(Pool_SetLimits(static_cast<int>(floor + room), kDefaultLimit), kOk);
  const int status = D_SetMode(kZoning);
  const int64_t extra = Pool_GetMemoryStats().peakBytes - floor;
  EXPECT_EQ(Pool_SetLimits(kDefaultLimit, kDefaultLimit), kOk);
  Pool_Free(ballast);
  EXPECT_TRUE(status == kOk || status == kErrOutOfMemory) << status;
  EXPECT_LE(extra, room) << status;
  EXPECT_EQ(D_EndPage(), kOk);
}

// A filling of page-size operands that are no longer needed works on them as they are: the gaps of a page at a low
// resolution fill bitmaps of several times the page, after most of the budget is spent.
TEST_F(PageAnalysisTest, ReconstructionOfOperandsNoLongerNeededTakesOnlyItsResult) {
  constexpr int kSide = 2048;
  const Picture picture = Picture::Random(kSide, kSide, 45, 7);
  const BitmapPtr image = ToBitmap(picture);
  const int64_t bitmapBytes = image->BufferBytes();
  for (const FillMode mode : {FillMode::kEightConnected, FillMode::kFourConnected, FillMode::kVerticalRuns}) {
    const morph::Mask expected = morph::Reconstruct(morph::ErodeH(image.get(), 5), image.get(), mode);
    ASSERT_TRUE(expected);
    for (const ByteOrder order : {ByteOrder::kLibrary, ByteOrder::kEngine}) {
      morph::Mask marker = morph::Copy(morph::ErodeH(image.get(), 5), order);
      morph::Mask mask = morph::Copy(image.get(), order);
      morph::Mask filled;
      const int64_t extra = PeakExtraOf([&] { filled = morph::Reconstruct(std::move(marker), std::move(mask), mode); });
      ASSERT_TRUE(filled);
      EXPECT_EQ(ToPicture(*filled), ToPicture(*expected)) << static_cast<int>(order);
      // In the order of the filling only the result is new; in the other, the operands are copied as before.
      const bool inOrder = (order == ByteOrder::kLibrary) == (mode != FillMode::kVerticalRuns);
      if (inOrder) {
        EXPECT_LT(extra, bitmapBytes * 3 / 2) << static_cast<int>(mode);
      }
    }
  }
}

// Results stay in the order in which their operations made them, and the next operations read them as they are: the
// pixels never depend on the orders of the operands, and a result reached through Mask is in the engine's order.
TEST_F(PageAnalysisTest, MaskOperationsGiveTheSamePixelsFromOperandsInEitherByteOrder) {
  for (const int width : {65, 147}) {
    const Picture picture = Picture::Random(width, 23, 45, width);
    const BitmapPtr image = ToBitmap(picture);
    const morph::Mask swapped = morph::Copy(image.get(), ByteOrder::kLibrary);
    ASSERT_EQ(swapped.InEitherOrder()->byteOrder, ByteOrder::kLibrary);
    for (const auto& [name, recipe] : kRecipes) {
      const morph::Mask fromEngine = recipe(image.get());
      const morph::Mask fromLibrary = recipe(swapped);
      ASSERT_TRUE(fromEngine && fromLibrary) << name;
      EXPECT_EQ(fromLibrary->byteOrder, ByteOrder::kEngine) << name;
      EXPECT_EQ(ToPicture(*fromLibrary), ToPicture(*fromEngine)) << name << " " << width;
    }

    const Picture otherPicture = Picture::Random(width, 23, 45, width + 1);
    const BitmapPtr other = ToBitmap(otherPicture);
    const BitmapPtr narrow = ToBitmap(Picture::Random(width - 30, 17, 45, width + 2));
    const morph::Mask otherSwapped = morph::Copy(other.get(), ByteOrder::kLibrary);
    const morph::Mask narrowSwapped = morph::Copy(narrow.get(), ByteOrder::kLibrary);
    Picture ored(width, 23);
    for (int y = 0; y < ored.height; ++y) {
      for (int x = 0; x < width; ++x) ored.Set(x, y, picture.At(x, y) || otherPicture.At(x, y));
    }
    for (const morph::View left : {morph::View(image), morph::View(swapped)}) {
      for (const morph::View right : {morph::View(other), morph::View(otherSwapped)}) {
        EXPECT_EQ(ToPicture(*(left | right)), ored);
        EXPECT_EQ(ToPicture(*(left & right)), ToPicture(*(morph::View(image) & other)));
        EXPECT_EQ(ToPicture(*(left - right)), ToPicture(*(morph::View(image) - other)));
      }
      EXPECT_EQ(ToPicture(*(left - narrowSwapped)), ToPicture(*(morph::View(image) - narrow)));
    }

    // Into a bitmap of the engine's order, which keeps it.
    const BitmapPtr destination = ToBitmap(otherPicture);
    *destination |= swapped;
    EXPECT_EQ(ToPicture(*destination), ored);
    ASSERT_EQ(morph::Store(swapped, *destination), kOk);
    EXPECT_EQ(destination->byteOrder, ByteOrder::kEngine);
    EXPECT_EQ(ToPicture(*destination), picture);
  }
}

// The gaps and lines that the masks measure by their runs count from their full length.
TEST_F(PageAnalysisTest, LongRunsKeepThoseOfExactlyTheLengthAsked) {
  const BitmapPtr image = ToBitmap(Picture::FromRows({"##.###.####", "#..#...#..#", "...#...#..#"}));
  EXPECT_EQ(ToPicture(*morph::LongRunsH(image.get(), 3)),
            Picture::FromRows({"...###.####", "...........", "..........."}));
  EXPECT_EQ(ToPicture(*morph::LongRunsV(image.get(), 3)),
            Picture::FromRows({"...#...#..#", "...#...#..#", "...#...#..#"}));
}

// The six reducers: how much each shrinks the page to its working image, and the levels of the halvings by which the
// other images are made from the page (or from workImageThin where that is the page itself) and from workImage.
struct ReducerCase {
  int xDpi, yDpi, xFactor, yFactor;
  std::vector<int> thin, half, low, high;
};
const ReducerCase kReducerCases[] = {{100, 100, 1, 1, {}, {2}, {1, 3}, {2, 4}},
                                     {200, 100, 2, 1, {}, {2}, {1, 3}, {2, 4}},
                                     {100, 200, 1, 2, {}, {2}, {1, 3}, {2, 4}},
                                     {200, 200, 2, 2, {4}, {2, 2}, {2, 4}, {4, 4}},
                                     {300, 300, 4, 4, {3, 4}, {3, 2, 2}, {2, 3}, {4, 4}},
                                     {600, 600, 8, 8, {3, 3, 4}, {3, 3, 2, 2}, {2, 3}, {4, 4}},
                                     // The other pairs that lose two halvings on both axes.
                                     {200, 400, 4, 4, {3, 4}, {3, 2, 2}, {2, 3}, {4, 4}},
                                     {400, 200, 4, 4, {3, 4}, {3, 2, 2}, {2, 3}, {4, 4}},
                                     {400, 400, 4, 4, {3, 4}, {3, 2, 2}, {2, 3}, {4, 4}}};

TEST_F(PageAnalysisTest, BandedReductionsEqualThoseOfTheWholePage) {
  for (const int height : {512, 1030, 1100}) {
    Picture page(150, height);
    for (int band = 0; band < 5; ++band)
      page.Stamp(Picture::Random(32, height, 2 + band * band * 5, band), 32 * band, 0);
    Picture padded(160, Page_RoundUp(height, 32));
    padded.Stamp(page, 0, 0);
    for (const ReducerCase& c : kReducerCases) {
      SCOPED_TRACE(::testing::Message() << c.xDpi << " x " << c.yDpi << " dpi, " << height << " rows");
      const PageImageSet& images = Reduce(page, c.xDpi, c.yDpi);
      const Picture work = Shrunk(padded, c.xFactor, c.yFactor, 1);
      const Picture base = c.thin.empty() ? Shrunk(padded, c.xFactor, c.yFactor, c.xFactor * c.yFactor) : padded;
      EXPECT_TRUE(ToPicture(*images.workImage) == work);
      EXPECT_TRUE(ToPicture(*images.workImageThin) == Halved(base, c.thin));
      EXPECT_TRUE(ToPicture(*images.halfImage) == Halved(base, c.half));
      EXPECT_TRUE(ToPicture(*images.quarterImageLow) == Halved(work, c.low));
      EXPECT_TRUE(ToPicture(*images.quarterImageHigh) == Halved(work, c.high));
    }
  }
}

// The reduced images that the bands write whole are made without the zero fill. On pages of a row, of a column, or
// ending a few rows past a band, in memory that held black and then white, every byte of every image must agree, and
// the pixels must be the whole page's.
TEST_F(PageAnalysisTest, BandedReductionsWriteEveryWordOfPagesOfAnySize) {
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 70}, {200, 1}, {40, 3}, {90, 33}, {130, 545}};
  for (const auto& [width, height] : sizes) {
    const Picture page = Picture::Random(width, height, 40, width + height);
    for (const ReducerCase& c : kReducerCases) {
      SCOPED_TRACE(::testing::Message() << c.xDpi << " x " << c.yDpi << " dpi, " << width << " x " << height);
      std::array<std::vector<uint8_t>, 2> bytes;
      for (const uint8_t fill : {0x00, 0xFF}) {
        Page_FreeReducedImages();
        Page_FreeMaskImages();
        ASSERT_EQ(LoadImage(page, c.xDpi, c.yDpi), kOk);
        Seg_Parameters().noiseFilterPending = false;
        const int pageWidth = 8 * Img_State().page.bytesPerRow;
        const int rows = Page_RoundUp(height, 32);
        for (const int scale : {1, 2, 4}) {
          LeaveInkBehind(pageWidth / c.xFactor / scale, rows / c.yFactor / scale, fill);
        }
        ASSERT_EQ(Page_BuildReducedImages(Img_MakeView()), kOk);
        const PageImageSet& images = Page_ImageSet();
        std::vector<uint8_t>& kept = bytes[fill == 0 ? 0 : 1];
        for (const Bitmap* image : {images.workImage, images.workImageThin, images.halfImage, images.quarterImageLow,
                                    images.quarterImageHigh}) {
          kept.insert(kept.end(), image->data, image->data + image->BufferBytes());
        }
      }
      EXPECT_TRUE(bytes[0] == bytes[1]);

      const PageImageSet& images = Page_ImageSet();
      Picture padded(8 * Img_State().page.bytesPerRow, Page_RoundUp(height, 32));
      padded.Stamp(page, 0, 0);
      const Picture work = Shrunk(padded, c.xFactor, c.yFactor, 1);
      const Picture base = c.thin.empty() ? Shrunk(padded, c.xFactor, c.yFactor, c.xFactor * c.yFactor) : padded;
      EXPECT_TRUE(ToPicture(*images.workImage) == work);
      EXPECT_TRUE(ToPicture(*images.workImageThin) == Halved(base, c.thin));
      EXPECT_TRUE(ToPicture(*images.halfImage) == Halved(base, c.half));
      EXPECT_TRUE(ToPicture(*images.quarterImageLow) == Halved(work, c.low));
      EXPECT_TRUE(ToPicture(*images.quarterImageHigh) == Halved(work, c.high));
    }
  }
}

TEST_F(PageAnalysisTest, LeavesACleanPageAloneAndStillDefinesTheMaskRegions) {
  const Picture page = Scanned(TextSheet());
  ASSERT_EQ(LoadImage(page), kOk);
  ASSERT_EQ(D_Prepare(1), kOk);
  EXPECT_TRUE(EnginePage() == page);
  EXPECT_NE(Rgn_Find(kSeparationMaskRegion), nullptr);
  EXPECT_TRUE(Rgn_Find(kGraphicsMaskRegion)->runList->IsEmpty());
  EXPECT_EQ(Rgn_GetHRulings(), nullptr);
  EXPECT_EQ(Rgn_GetVRulings(), nullptr);
  EXPECT_NE(Prop_GetStatus(StatusField::kRunLengthClass), 0);
}

TEST_F(PageAnalysisTest, RemovesSpecksAndKeepsLetters) {
  tools::Sheet sheet(1500, 1200);
  sheet.Paragraph(Prose(14), {.font = "LiberationSans-Regular.ttf"}, 150, 150, 1200);
  const Picture clean = Scanned(sheet);
  Picture speckled = clean;
  for (int y = 0; y < clean.height; y += 20) {
    for (int x = 0; x < clean.width; x += 20) {
      if (InkInBox(clean, x - 1, y - 1, 3, 3) == 0) speckled.Set(x, y);
    }
  }
  ASSERT_EQ(LoadImage(speckled), kOk);
  ASSERT_EQ(D_Prepare(1), kOk);
  Picture filtered = EnginePage();
  EXPECT_GT(filtered.InkCount(), clean.InkCount() * 0.998);
  filtered.Stamp(clean, 0, 0);
  EXPECT_EQ(filtered.InkCount(), clean.InkCount());
}

// The filter is switched on where the first band has a speck for every 2000 of its pixels, and then the whole page
// is filtered; below that, or with specks only further down, none is.
TEST_F(PageAnalysisTest, DecidesOnSpecksByTheFirstBandAlone) {
  constexpr int kWidth = 1536;  // Rows of whole words, so the band is as wide as the page.
  constexpr int kHeight = 1200;
  constexpr int leastSpecks = (kWidth * kPageBandRows + 1999) / 2000;
  for (const int firstBandSpecks : {0, leastSpecks - 1, leastSpecks}) {
    SCOPED_TRACE(firstBandSpecks);
    Picture page(kWidth, kHeight);
    for (int speck = 0; speck < firstBandSpecks; ++speck) page.Set(10 + speck % 36 * 40, 10 + speck / 36 * 40);
    // More than enough further down to switch it on there.
    for (int y = 600; y < 1000; y += 20) {
      for (int x = 10; x < kWidth; x += 20) page.Set(x, y);
    }
    ASSERT_EQ(LoadImage(page), kOk);
    ASSERT_EQ(8 * Img_State().page.bytesPerRow, kWidth);
    ASSERT_EQ(D_Prepare(1), kOk);
    EXPECT_EQ(EnginePage().InkCount(), firstBandSpecks < leastSpecks ? page.InkCount() : 0);
    ASSERT_EQ(D_EndSession(), kOk);
    ASSERT_EQ(D_ResetPage(), kOk);
  }
}

// A page is of thick strokes where more than 57 % of the black runs across it reach the histogram's last bin, which is
// xdpi / 100 + 2 pixels long and takes all longer runs too.
TEST_F(PageAnalysisTest, ClassesStrokesByTheShareOfRunsThatReachTheLastBin) {
  struct Case {
    int dpi, shortRun, longRun, longRuns, strokeClass;
  };
  const Case cases[] = {{300, 3, 5, 57, kThinStrokePage},  {300, 3, 5, 58, kThickStrokePage},
                        {300, 3, 9, 58, kThickStrokePage}, {300, 2, 4, 100, kThinStrokePage},
                        {600, 3, 8, 58, kThickStrokePage}, {600, 3, 7, 100, kThinStrokePage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, " << c.longRuns << " % of " << c.longRun);
    // Lines of strokes, too short to be rules, each line as many rows high.
    constexpr int kBars = 100;
    constexpr int kGap = 15;
    constexpr int kBarRows = 30;
    Picture page(kBars * (c.longRun + kGap) + 40, 600);
    for (int top = 20; top + kBarRows < page.height; top += 2 * kBarRows) {
      for (int bar = 0; bar < kBars; ++bar) {
        page.Fill(20 + bar * (c.longRun + kGap), top, bar < c.longRuns ? c.longRun : c.shortRun, kBarRows);
      }
    }
    ASSERT_EQ(LoadImage(page, c.dpi, c.dpi), kOk);
    ASSERT_EQ(D_Prepare(1), kOk);
    EXPECT_EQ(Prop_GetStatus(StatusField::kRunLengthClass), c.strokeClass);
    ASSERT_EQ(D_EndSession(), kOk);
    ASSERT_EQ(D_ResetPage(), kOk);
  }
}

// The wide white areas as their rule builds them: the white runs of every page row, with vertical rules counted as
// white, taken pixel by pixel at the masks' width; those of the shortest level begin where such a run of its length
// begins, and at the page's edges they go on into the margins. The longer levels are trimmed from it, each is joined
// down over ink of its height and smeared back to the right.
GapMasks NaiveGapLevels(const Bitmap& page, const Picture& vRules, int dpi, int workingShift) {
  const int shift = workingShift + 1;
  const int workingDpi = dpi >> workingShift;
  const int lengths[] = {3 * dpi >> shift, 2 * dpi >> shift, dpi >> shift, dpi / 2 >> shift};
  const int heights[] = {workingDpi * (72 * 5 / 4) / 2 / 72, dpi / 2 >> shift, dpi / 4 >> shift, dpi / 8 >> shift};
  const int factor = 1 << shift;
  const int width = (page.width + factor - 1) / factor;
  const int margin = (lengths[0] + 7) / 8 * 8;
  Picture starts(width + 2 * margin, vRules.height);
  const Picture pagePixels = ToPicture(page);
  for (int y = 0; y < std::min<int>(page.height, vRules.height << shift); ++y) {
    std::vector<bool> white(width);
    for (int x = 0; x < width; ++x) {
      bool ink = false;
      for (int dx = 0; dx < factor; ++dx) ink = ink || pagePixels.At(x * factor + dx, y);
      white[x] = !ink || vRules.At(x, y >> shift);
    }
    for (int start = 0; start < width;) {
      int end = start;
      if (!white[start]) {
        ++start;
        continue;
      }
      while (end + 1 < width && white[end + 1]) ++end;
      const int left = start == 0 ? 0 : start + margin;
      const int right = end == width - 1 ? width + 2 * margin - 1 : end + margin - (lengths[3] - 1);
      for (int x = left; x <= right; ++x) starts.Set(x, y >> shift);
      start = end + 1;
    }
  }
  std::array<morph::Mask, 4> levels;
  levels[3] = ToBitmap(starts);
  for (int i = 2; i >= 0; --i) levels[i] = morph::TrimRuns(levels[i + 1], lengths[i] - lengths[i + 1] + 1);
  const morph::Mask wide = morph::BlankLike(levels[0]);
  const morph::Mask widest = morph::BlankLike(levels[0]);
  for (int i = 0; i < 4; ++i) {
    Bmp_SmearRunsRight(*morph::FillGapsV(levels[i], heights[i], true), i > 0 ? *wide : *widest, lengths[i] - 1);
  }
  return {.wide = morph::Crop(wide, margin, 0, vRules.width, vRules.height),
          .widest = morph::Crop(widest - wide, margin, 0, vRules.width, vRules.height)};
}

// The gap levels read the page a row at a time, eight pixels to a byte at 300 dpi, and skip rows that repeat.
TEST_F(PageAnalysisTest, GapLevelsAreThoseOfTheWhiteRunsOfEveryRow) {
  struct Case {
    int dpi, workingShift, width, height;
  };
  const Case cases[] = {{300, 2, 1213, 700}, {300, 2, 1536, 640}, {600, 3, 2411, 1300}, {200, 1, 901, 500}};
  std::mt19937 random(7);
  const auto below = [&](int limit) { return static_cast<int>(random() % limit); };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, " << c.width << " wide");
    Picture page(c.width, c.height);
    // Blocks of lines, some reaching an edge, a column of ink at each edge in part of the page, and specks.
    for (int block = 0; block < 12; ++block) {
      const int left = below(c.width) - c.width / 8;
      const int top = below(c.height);
      const int width = 20 + below(c.width / 2);
      for (int line = 0; line < 1 + below(6); ++line) page.Fill(left, top + line * c.dpi / 12, width, c.dpi / 30);
    }
    page.Fill(0, c.height / 3, 3, c.height / 3);
    page.Fill(c.width - 2, c.height / 2, 2, c.height / 4);
    for (int speck = 0; speck < 40; ++speck) page.Set(below(c.width), below(c.height));
    PageImageSet& images = Reduce(page, c.dpi, c.dpi);
    ASSERT_EQ(Eng_ResolutionClasses().x.shift, c.workingShift);
    Picture vRules(images.vRuleMask->width, images.vRuleMask->height);
    vRules.Fill(vRules.width / 3, 0, 2, vRules.height);
    vRules.Fill(vRules.width - 1, vRules.height / 4, 1, vRules.height / 2);
    const BitmapPtr rows = Page_WrapWholeRows();
    const GapMasks found = Seg_BuildGapLevels(*rows, *ToBitmap(vRules));
    const GapMasks expected = NaiveGapLevels(*rows, vRules, c.dpi, c.workingShift);
    ASSERT_TRUE(found.wide && found.widest);
    EXPECT_TRUE(ToPicture(*found.wide) == ToPicture(*expected.wide));
    EXPECT_TRUE(ToPicture(*found.widest) == ToPicture(*expected.widest));
  }
}

// Up to 50 rulings are rules; on a page of more, the thick ones are the bars of a chart and go to the graphics, so
// that the rulings are found again without them and their runs are no strokes of the page's print. The same page
// keeps its inches at 600 dpi.
TEST_F(PageAnalysisTest, MoreThanFiftyThickRulingsAreTheBarsOfAChart) {
  struct Case {
    int dpi, bars, rulings, strokeClass;
  };
  const Case cases[] = {{300, 50, 50, kThickStrokePage},
                        {300, 51, 0, kThinStrokePage},
                        {600, 50, 50, kThickStrokePage},
                        {600, 51, 0, kThinStrokePage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bars << " bars at " << c.dpi << " dpi");
    const int scale = c.dpi / 300;
    constexpr int kBarWidth = 8;  // At 300 dpi; a rule is at most 1/25 inch thick, a bar of 1/8 inch is not.
    constexpr int kPitch = 24;
    Picture page(scale * (c.bars * kPitch + 200), scale * 1600);
    for (int bar = 0; bar < c.bars; ++bar)
      page.Fill(scale * (100 + bar * kPitch), scale * 50, scale * kBarWidth, scale * 1500);
    ASSERT_EQ(LoadImage(page, c.dpi, c.dpi), kOk);
    ASSERT_EQ(D_Prepare(1), kOk);
    int rulings = 0;
    for (const Ruling* ruling = Rgn_GetVRulings(); ruling != nullptr; ruling = ruling->next) ++rulings;
    EXPECT_EQ(rulings, c.rulings);
    EXPECT_EQ(Prop_GetStatus(StatusField::kRunLengthClass), c.strokeClass);
    ASSERT_EQ(D_EndSession(), kOk);
    ASSERT_EQ(D_ResetPage(), kOk);
  }
}

TEST_F(PageAnalysisTest, StoresRulesAtTheirCentreLinesAndMarksWhereTheyCross) {
  Picture page(1200, 1200);
  page.Fill(200, 150, 600, 3);
  page.Fill(1000, 300, 3, 600);
  ASSERT_EQ(LoadImage(page), kOk);
  ASSERT_EQ(D_SetMode(ModeBit::kMeasureSkew), kOk);
  const Ruling* const across = Rgn_GetHRulings();
  const Ruling* const down = Rgn_GetVRulings();
  ASSERT_TRUE(across != nullptr && down != nullptr);
  EXPECT_EQ(std::tuple(across->y0, across->thickness, across->next), std::tuple(151, 3, nullptr));
  EXPECT_EQ(std::tuple(down->x0, down->thickness, down->next), std::tuple(1001, 3, nullptr));
  EXPECT_NEAR(across->x1, 799, 8);
  EXPECT_NEAR(down->y0, 300, 8);
  EXPECT_EQ(Rgn_Find(kRuleJunctionRegion), nullptr);

  page.Fill(500, 600, 650, 3);
  ASSERT_EQ(LoadImage(page), kOk);
  ASSERT_EQ(D_SetMode(ModeBit::kMeasureSkew), kOk);
  EXPECT_NE(Rgn_Find(kRuleJunctionRegion), nullptr);
}

tools::Sheet SheetWithPhotograph() {
  tools::Sheet sheet(1800, 1800);
  sheet.Paragraph(Prose(8), {}, 150, 150, 1500);
  sheet.Halftone(400, 800, 900, 700);
  return sheet;
}

TEST_F(PageAnalysisTest, ErasesAPhotographAndNoText) {
  const Picture page = Scanned(SheetWithPhotograph());
  ASSERT_EQ(LoadImage(page), kOk);
  ASSERT_EQ(D_SetMode(ModeBit::kEraseGraphics), kOk);
  EXPECT_EQ(InkInBox(EnginePage(), 420, 820, 860, 660), 0);
  EXPECT_GT(InkInBox(EnginePage(), 0, 0, 1800, 750), InkInBox(page, 0, 0, 1800, 750) * 0.99);
}

TEST_F(PageAnalysisTest, SeparatesALineDrawingButNotAHeadline) {
  tools::Sheet sheet(2000, 2000);
  sheet.Line("Harbour news today", {.points = 40}, 150, 250);
  sheet.Paragraph(Prose(8), {}, 150, 450, 1700);
  Picture page = Scanned(sheet);
  for (int i = 0; i < 700; ++i) {
    for (int offset = 0; offset <= 300; offset += 60) {
      page.Fill(400 + i + offset, 1100 + i, 4, 2);
      page.Fill(1100 - i + offset, 1100 + i, 4, 2);
    }
  }
  PageImageSet& images = Reduce(page);
  MasksFound found;
  EXPECT_EQ(Seg_SeparateTextGraphics(images, true, found).pictures, 1);
  EXPECT_TRUE(found.graphics);
  EXPECT_GT(Coverage(*images.graphicsMask, 800, 1350, 200, 200), 90);
  EXPECT_EQ(Coverage(*images.graphicsMask, 0, 0, 2000, 1000), 0);
  EXPECT_TRUE(EnginePage() == page);
}

TEST_F(PageAnalysisTest, TextMaskCoversEveryParagraphHoweverEnclosedAndLeavesTheGutters) {
  constexpr int kColumns[] = {150, 870, 1590};
  constexpr int kParagraphs[] = {150, 750, 1350};
  tools::Sheet sheet(2400, 2000);
  for (const int x : kColumns) {
    for (const int y : kParagraphs) sheet.Paragraph(Prose(4), {}, x, y, 660);
  }
  PageImageSet& images = Reduce(Scanned(sheet));
  morph::Store(morph::Reduce2(images.workImage), *images.halfWorkImage);
  Seg_PrepareZoningImage(images);
  bool textFound = false;
  ASSERT_EQ(Seg_BuildPageMasks(images, false, textFound), kOk);
  for (const int x : kColumns) {
    for (const int y : kParagraphs) EXPECT_GT(Coverage(*images.textMask, x + 30, y, 450, 300), 95) << x << ", " << y;
    EXPECT_EQ(Coverage(*images.textMask, x - 32, 0, 16, 2000), 0);
  }
}

// Columns of vertical runs, `count` of each `length`, one run a column, in an image as high as the longest.
Picture VerticalRuns(const std::vector<std::pair<int, int>>& runs) {
  int columns = 1;
  int height = 1;
  for (const auto& [length, count] : runs) {
    columns += 2 * count;
    height = std::max(height, length);
  }
  Picture picture(columns, height);
  int x = 0;
  for (const auto& [length, count] : runs) {
    for (int run = 0; run < count; ++run, x += 2) picture.Fill(x, 0, 1, length);
  }
  return picture;
}

// The line gap is the most prominent length of the vertical runs, that of 2 raised by a tenth of those of 1 and then
// damped to 2/3; the stroke length is the one that 92 % of the runs reach; the later length wins a tie, so a blank
// image gives the longest.
TEST_F(PageAnalysisTest, RunMeasuresTakeTheirPeaksAndPercentileAsWeighted) {
  struct Case {
    std::vector<std::pair<int, int>> runs;
    int mode, percentile;
  };
  const Case cases[] = {{{}, 18, 1},
                        {{{1, 100}, {2, 30}, {9, 25}}, 2, 9},
                        {{{1, 100}, {2, 30}, {9, 27}}, 9, 9},
                        {{{2, 30}, {9, 25}}, 9, 9},
                        {{{3, 92}, {10, 8}}, 3, 3},
                        {{{3, 91}, {10, 9}}, 3, 10}};
  for (const Case& c : cases) {
    const BitmapPtr image = ToBitmap(VerticalRuns(c.runs));
    EXPECT_EQ(Seg_VerticalRunMode(*image), c.mode) << c.runs.size();
    EXPECT_EQ(Seg_VerticalRunPercentile(*image), c.percentile) << c.runs.size();
  }
  // Across, the counts of each length and its neighbours are summed.
  EXPECT_EQ(Seg_HorizontalRunMode(*ToBitmap(Picture(40, 3))), 15);
  EXPECT_EQ(Seg_HorizontalRunMode(*ToBitmap(Picture::FromRows({"#######.#######.#######"}))), 8);
  EXPECT_EQ(Seg_HorizontalRunMode(*ToBitmap(Picture::FromRows({"#######.####.####.####"}))), 5);
}

// Runs of ink down each column, mostly short, some longer than a tag can count, and blocks as wide as the runs down
// them are long, crossing any band boundary.
Picture ColumnsOfRuns(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> shortRun(1, 12);
  std::uniform_int_distribution<int> longRun(200, 700);
  Picture picture(width, height);
  for (int x = 0; x < width; ++x) {
    bool ink = random() % 2 == 0;
    for (int y = 0; y < height; ink = !ink) {
      const int length = random() % 4 == 0 ? longRun(random) : shortRun(random);
      if (ink) picture.Fill(x, y, 1, length);
      y += length;
    }
  }
  std::uniform_int_distribution<int> blockWidth(20, 280);
  std::uniform_int_distribution<int> blockHeight(100, 600);
  for (int block = 0; block < height / 100; ++block) {
    picture.Fill(static_cast<int>(random() % width), static_cast<int>(random() % height), blockWidth(random),
                 blockHeight(random));
  }
  return picture;
}

// The length of the run through each pixel, down or across, counted to 255 as a tag of a byte holds it; 0 on white.
std::vector<int> RunLengths(const Picture& picture, bool down) {
  std::vector<int> lengths(picture.pixels.size());
  const int lines = down ? picture.width : picture.height;
  const int along = down ? picture.height : picture.width;
  const auto index = [&](int line, int step) {
    return down ? step * picture.width + line : line * picture.width + step;
  };
  for (int line = 0; line < lines; ++line) {
    for (int start = 0; start < along;) {
      int end = start;
      while (end < along && picture.pixels[index(line, end)] != 0) ++end;
      for (int step = start; step < end; ++step) lengths[index(line, step)] = std::min(end - start, 255);
      start = std::max(end, start + 1);
    }
  }
  return lengths;
}

// Zoning tags the runs of the gaps a band of rows at a time; the directions must be those that tags of the whole page
// give, for runs that cross bands and runs too long to count, on pages of one row, a few rows or several bands.
TEST_F(PageAnalysisTest, GapDirectionsTaggedInBandsAreThoseOfTheWholePage) {
  const std::pair<int, int> sizes[] = {{1, 1}, {45, 5}, {300, 300}, {45, 513}, {330, 1100}};
  for (const auto& [width, height] : sizes) {
    const Picture gaps = ColumnsOfRuns(width, height, width * height);
    Picture open = gaps;
    for (int x = 0; x < width; x += 97) open.Fill(x, 0, 2, height, false);  // Rules that the runs across stop at.
    const std::vector<int> down = RunLengths(gaps, true);
    const std::vector<int> across = RunLengths(open, false);
    Picture horizontal(width, height);
    Picture vertical(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const size_t at = static_cast<size_t>(y) * width + x;
        // 8/10 of the run down, scaled as the image library scales by a ratio: in 16.16 fixed point, a little under.
        horizontal.Set(x, y, (down[at] * ((8 << 16) / 10) >> 16) < across[at]);
        vertical.Set(x, y, across[at] < 2 * down[at]);
      }
    }
    const BitmapPtr gapImage = ToBitmap(gaps);
    const BitmapPtr openImage = ToBitmap(open);
    for (const int bandRows : {512, 37, height}) {
      SCOPED_TRACE(::testing::Message() << width << " x " << height << " in bands of " << bandRows);
      const GapDirections directed = Seg_DirectGaps(gapImage.get(), openImage.get(), bandRows);
      ASSERT_TRUE(directed.horizontal && directed.vertical);
      EXPECT_TRUE(ToPicture(*directed.horizontal) == horizontal);
      EXPECT_TRUE(ToPicture(*directed.vertical) == vertical);
    }
  }
}

TEST_F(PageAnalysisTest, AFrameAlongTheEdgesLeavesTheGraphicsAndGivesTheRestToTheHalfImage) {
  PageImageSet& images = Reduce(Picture(2048, 2048));
  Picture graphics(256, 256);
  graphics.Fill(4, 4, 248, 248);
  graphics.Fill(8, 8, 240, 240, false);
  graphics.Fill(100, 100, 60, 60);
  const BitmapPtr mask = ToBitmap(graphics);
  Seg_RefineZoningGraphics(*mask, *images.halfWorkImage);
  EXPECT_EQ(Bmp_BlackBox(*mask), (Rect{100, 100, 159, 159}));
  // Everything but the frame, the solid block too, becomes content.
  EXPECT_EQ(Bmp_BlackBox(*images.halfWorkImage), (Rect{100, 100, 159, 159}));
}

TEST_F(PageAnalysisTest, FindsWhiteTextOnBlackButNotAPlainBlackBox) {
  tools::Sheet banner(1200, 300);
  banner.Paragraph(Prose(2), {.font = "LiberationSans-Regular.ttf", .points = 12}, 50, 90, 1100);
  Picture page(1500, 1200);
  page.Stamp(Inverted(Scanned(banner)), 152, 152);
  page.Fill(152, 700, 1200, 300);
  PageImageSet& images = Reduce(page);
  EXPECT_TRUE(Seg_DetectPictureMask(*Page_WrapImage(), images, *morph::Reduce2(images.workImage), nullptr));
  EXPECT_GT(Coverage(*images.pictureMask, 152, 152, 1200, 300), 95);
  EXPECT_EQ(Coverage(*images.pictureMask, 152, 700, 1200, 300), 0);
}

TEST_F(PageAnalysisTest, WinsLinesOfTextBackFromTheGraphicsMask) {
  const PageImageSet& images = Reduce(Scanned(SheetWithPhotograph()));
  Picture swallowed(images.graphicsMask->width, images.graphicsMask->height);
  swallowed.Fill(15, 12, 195, 50);
  swallowed.Fill(50, 100, 112, 87);
  const TextBlockMasks blocks = Seg_FindTextBlocksInGraphics(*ToBitmap(swallowed));
  ASSERT_NE(blocks.solid, nullptr);
  EXPECT_EQ(Bmp_BlackBox(*blocks.solid), (Rect{15, 12, 209, 61}));
  EXPECT_EQ(blocks.sparse, nullptr);
}

TEST_F(PageAnalysisTest, TellsUprightFromSidewaysText) {
  ASSERT_EQ(LoadImage(Scanned(TextSheet())), kOk);
  ASSERT_EQ(D_SetMode(ModeBit::kTestDirection), kOk);
  EXPECT_EQ(Prop_GetStatus(StatusField::kTextDirection), 1);
  ASSERT_EQ(D_SetMode({ModeBit::kTurnClockwise, ModeBit::kTestDirection}), kOk);
  EXPECT_EQ(Prop_GetStatus(StatusField::kTextDirection), -1);
}

// Past 1200 dpi the working image is finer than the 100 dpi or so that the vote is made for; enlarged exactly, its
// pixels are those of the 300 dpi page, whose letter stems once read as lines running down.
TEST_F(PageAnalysisTest, TellsUprightFromSidewaysTextOnAPageFinerThanTheReductionsReach) {
  constexpr int kFactor = 8;
  tools::Sheet sheet(600, 400, 300, 300);
  sheet.Paragraph(Prose(3), {}, 50, 50, 500);
  const Picture page = Scanned(sheet);
  Picture enlarged(page.width * kFactor, page.height * kFactor);
  for (int y = 0; y < enlarged.height; ++y) {
    for (int x = 0; x < enlarged.width; ++x) enlarged.Set(x, y, page.At(x / kFactor, y / kFactor));
  }
  ASSERT_EQ(LoadImage(enlarged, 300 * kFactor, 300 * kFactor), kOk);
  ASSERT_EQ(D_SetMode(ModeBit::kTestDirection), kOk);
  EXPECT_EQ(Prop_GetStatus(StatusField::kTextDirection), 1);
  ASSERT_EQ(D_SetMode({ModeBit::kTurnClockwise, ModeBit::kTestDirection}), kOk);
  EXPECT_EQ(Prop_GetStatus(StatusField::kTextDirection), -1);
}

TEST_F(PageAnalysisTest, RecognisesDotMatrixPrintAndForgetsItWithTheNextImage) {
  Picture dotted(1500, 1500);
  for (int letter = 0; letter < 44 * 26; ++letter) {
    for (int dot = 0; dot < 5 * 7; ++dot) {
      const bool onOutline = dot % 5 == 0 || dot / 5 % 3 == 0;
      if (onOutline) dotted.Fill(90 + letter % 44 * 30 + dot % 5 * 4, 100 + letter / 44 * 50 + dot / 5 * 4, 3, 3);
    }
  }
  for (const auto& [page, expected] : {std::pair{dotted, true}, {Scanned(TextSheet()), false}}) {
    ASSERT_EQ(LoadImage(page), kOk);
    ASSERT_EQ(D_SetMode(ModeBit::kDetectDotMatrix), kOk);
    EXPECT_EQ(Seg_IsDotMatrixPage(), expected);
  }
}

TEST_F(PageAnalysisTest, TakesAMagnifiedPageForOneOfLowResolution) {
  // Soft optics, so that curves step by single pixels as on a scan made at this resolution. A page drawn as sharply
  // as the default scanner draws measures right at the border of the low-resolution class.
  const Picture fine = Scanned(TextSheet(), {.blur = 0.8f});
  Picture coarse = fine;
  for (int y = 0; y < fine.height; ++y) {
    for (int x = 0; x < fine.width; ++x) coarse.Set(x, y, fine.At(x / 2 * 2, y / 3 * 3));
  }
  for (const auto& [page, expected] : {std::pair{fine, false}, {coarse, true}}) {
    ASSERT_EQ(LoadImage(page), kOk);
    ASSERT_EQ(D_SetMode(ModeBit::kTestPageQuality), kOk);
    EXPECT_EQ(Eng_IsLowResolutionMode(), expected) << Seg_GetPageClassValue();
  }
}

TEST_F(PageAnalysisTest, FindsAFaxHeaderOnlyAtTheTop) {
  for (const int baseline : {45, 260}) {
    tools::Sheet sheet(1728, 1200, 200, 200);
    sheet.Line("12/03 14:05 FAX 555 0100 HARBOUR OFFICE, NORTH QUAY, PAGE 001 OF 003", {}, 60, baseline);
    sheet.Paragraph(Prose(8), {}, 200, 400, 1300);
    ASSERT_EQ(LoadImage(Scanned(sheet), 200, 200), kOk);
    ASSERT_EQ(D_SetMode(ModeBit::kFaxPage), kOk);
    EXPECT_NEAR(std::max(Word_GetBandLow(), 0), baseline == 45 ? 48 : 0, 6);
  }
}

TEST_F(PageAnalysisTest, SurvivesHostilePagesInEveryMode) {
  constexpr ModeBits kModes[] = {
      {ModeBit::kAutoZone, ModeBit::kSkipLayout, ModeBit::kFindPictures, ModeBit::kUseSeparationMask},
      {ModeBit::kWideAnalysis, ModeBit::kSparePictures, ModeBit::kEraseGraphics, ModeBit::kFindTopBand},
      {ModeBit::kDeskew, ModeBit::kTurnIfSideways, ModeBit::kDetectDotMatrix, ModeBit::kFaxPage, ModeBit::kSmooth}};
  constexpr std::pair<int, int> kResolutions[] = {{1, 1},     {30, 7},    {100, 100}, {204, 98},   {100, 200},
                                                  {200, 400}, {300, 300}, {600, 600}, {9000, 9000}};
  std::mt19937 random(1);
  const auto below = [&](int limit) { return static_cast<int>(random() % limit); };
  for (int round = 0; round < 54; ++round) {
    const int width = 1 + below(round % 4 == 0 ? 40 : 700);
    const int height = 1 + below(round % 5 == 0 ? 40 : 700);
    Picture page = Picture::Random(width, height, round % 7 * (round % 11), round);
    for (int box = 0; box < round % 12; ++box) {
      const int edges[] = {below(700) - 50, below(700) - 50, 1 + below(box % 2 ? 700 : 5),
                           1 + below(box % 3 ? 700 : 5)};
      page.Fill(edges[0], edges[1], edges[2], edges[3], box % 4 < 3);
    }
    const auto [xDpi, yDpi] = kResolutions[round % std::size(kResolutions)];
    ASSERT_EQ(LoadImage(page, xDpi, yDpi), kOk);
    EXPECT_EQ(D_SetMode(kModes[round / std::size(kResolutions) % std::size(kModes)]), kOk) << round;
    EXPECT_EQ(Page_CropAndDeskew(), kOk) << round;
  }
}

}  // namespace
}  // namespace lumorix::test
