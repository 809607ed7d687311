#include "engine/page/text_blocks.h"

#include "engine/core/resolution.h"
#include "tests/page/page_fixture.h"

namespace lumorix::test {
namespace {

using TextBlocksTest = SessionTest;

constexpr int kMaskScale = 8;  // Page pixels to a pixel of the graphics mask, at 300 dpi.

// Lines of text one fifth of an inch apart on a page of 300 dpi, with the page's graphics mask covering them.
struct SwallowedText {
  Picture page{1200, 800};
  Picture mask{1200 / kMaskScale, 800 / kMaskScale};

  explicit SwallowedText(int lines) {
    tools::Sheet sheet(page.width, page.height);
    for (int line = 0; line < lines; ++line) {
      sheet.Line("The quick brown fox jumps over the lazy dog, and judges watch it", {}, 100, 100 + 60 * line);
    }
    page = Scanned(sheet);
    mask.Fill(80 / kMaskScale, 40 / kMaskScale, 1040 / kMaskScale, (60 * lines + 40) / kMaskScale);
  }

  TextBlockMasks Find() const {
    EXPECT_EQ(LoadImage(page), kOk);
    EXPECT_EQ(Eng_SetResolutionClasses(), kOk);
    return Seg_FindTextBlocksInGraphics(*ToBitmap(mask));
  }
};

TEST_F(TextBlocksTest, WinsBackFiveLinesButNotFour) {
  for (const int lines : {5, 4}) {
    const TextBlockMasks blocks = SwallowedText(lines).Find();
    EXPECT_EQ(blocks.solid != nullptr, lines == 5) << lines;
    EXPECT_EQ(blocks.sparse, nullptr) << lines;
  }
}

TEST_F(TextBlocksTest, AComponentThatLeavesMoreThanATenthOfItsBoxOpenGoesToTheSparseMask) {
  SwallowedText text(5);
  const Rect box = Bmp_BlackBox(*ToBitmap(text.mask));
  // A notch of 40 x 20 in a box of 130 x 45 leaves it 86 percent full.
  text.mask.Fill(box.right - 39, box.bottom - 19, 40, 20, false);
  const TextBlockMasks blocks = text.Find();
  EXPECT_EQ(blocks.solid, nullptr);
  ASSERT_NE(blocks.sparse, nullptr);
  EXPECT_EQ(ToPicture(*blocks.sparse), text.mask);
}

TEST_F(TextBlocksTest, WinsBackTextOnATintOfSingleDots) {
  SwallowedText text(5);
  for (int y = 40; y < 380; ++y) {
    for (int x = 80 + y % 3 * 2; x < 1120; x += 6) text.page.Set(x, y);
  }
  EXPECT_NE(text.Find().solid, nullptr);
}

TEST_F(TextBlocksTest, LeavesASolidBoxInTheGraphics) {
  SwallowedText box(0);
  box.page.Fill(200, 200, 400, 200);
  box.mask.Fill(180 / kMaskScale, 180 / kMaskScale, 440 / kMaskScale, 240 / kMaskScale);
  const TextBlockMasks blocks = box.Find();
  EXPECT_EQ(blocks.solid, nullptr);
  EXPECT_EQ(blocks.sparse, nullptr);
}

TEST(ProfilePeaksTest, CountsPeaksThatRiseAboveHighAndEndBelowLow) {
  struct Case {
    std::vector<uint32_t> profile;
    int maxGap;
    ProfilePeaks expected;
  };
  // high 5, low 2.
  const Case cases[] = {
      {{9}, 10, {}},
      // Starts inside a peak; the valleys before the second and third are 1 and 0.
      {{9, 9, 1, 1, 8, 2, 0, 12, 0}, 10, {3, (8 / 2.0 + 12 / 1.0) / 2, 29, 0}},
      // A value between low and high neither starts nor ends a peak; a peak still open at the end is not counted.
      {{0, 4, 6, 3, 7, 1, 0, 9}, 10, {1, 0, 7, 0}},
      // The second peak ends more than maxGap bins after the valley, which stays where it was first found.
      {{0, 10, 0, 0, 0, 0, 10, 0}, 4, {1, 0, 10, 20}},
  };
  for (const Case& test : cases) {
    const ProfilePeaks peaks = Seg_ProfilePeaks(test.profile, 5, 2, test.maxGap);
    EXPECT_EQ(peaks.count, test.expected.count) << test.profile.size();
    EXPECT_DOUBLE_EQ(peaks.meanRatio, test.expected.meanRatio) << test.profile.size();
    EXPECT_EQ(peaks.sum, test.expected.sum) << test.profile.size();
    EXPECT_EQ(peaks.gapMass, test.expected.gapMass) << test.profile.size();
  }
}

}  // namespace
}  // namespace lumorix::test
