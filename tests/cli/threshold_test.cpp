#include "cli/images/threshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/drawn_page.h"
#include "tests/support/grey_scan.h"
#include "tests/support/reading.h"
#include "tools/measure/alignment.h"

namespace lumorix::test {
namespace {

constexpr char kProse[] =
    "When the ferry stopped running in the winter of that year, the island had to learn again how to live on what "
    "it grew. The baker sent his son across the ice with a sledge of flour, and the schoolmaster counted the lamps "
    "in every house and wrote the number on the board: forty-two, then thirty-nine, then fewer. Nobody complained "
    "aloud, but the old pier was full of people each morning, looking at the grey line of the mainland and "
    "guessing when the boats would come back. ";

// Half an A4 page of body text in two sizes, at 300 dpi.
tools::Sheet ProseSheet() {
  tools::Sheet sheet(2480, 1750);
  float baseline = sheet.Paragraph(std::string(kProse) + kProse, {.points = 11}, 220, 260, 2040);
  sheet.Paragraph(kProse, {.font = "LiberationSans-Regular.ttf", .points = 9}, 220, baseline + 60, 2040);
  return sheet;
}

host::CImage Thresholded(const std::vector<uint8_t>& grey, int width, int height, int dpi = 300) {
  host::CImage page(width, height);
  page.info.xDpi = page.info.yDpi = dpi;
  cli::MemoryGreyRows rows(grey, width, height);
  cli::Threshold(rows, page);
  return page;
}

host::CImage Thresholded(const Picture& picture, const Lighting& lighting) {
  return Thresholded(GreyScan(picture, lighting), picture.width, picture.height);
}

std::string ReadPage(const host::CImage& page) {
  cli::DirectRoute route;
  route.Read(page);
  return route.Text();
}

// Per cent of the true text's characters, its words joined by single blanks.
double CharacterErrorRate(const std::string& read, const std::string& truth) {
  const auto joined = [](const std::string& text) {
    std::u32string characters;
    for (const std::string& word : Words(text)) {
      if (!characters.empty()) characters += U' ';
      characters.append(word.begin(), word.end());
    }
    return characters;
  };
  const std::u32string readCharacters = joined(read), trueCharacters = joined(truth);
  const int edits =
      tools::CountEdits(tools::AlignCharacters(readCharacters, trueCharacters), readCharacters, trueCharacters);
  return 100.0 * edits / static_cast<double>(trueCharacters.size());
}

int InkCount(const host::CImage& page) {
  int count = 0;
  for (int y = 0; y < page.info.height; ++y) {
    for (int x = 0; x < page.info.width; ++x) count += page.IsInk(x, y);
  }
  return count;
}

// As a reader hands over a page stored with few bits a sample: each level rounded to the nearest of `levels` spread
// evenly from 0 to 255 (at two bits 0, 85, 170 and 255).
std::vector<uint8_t> StoredWithLevels(std::vector<uint8_t> grey, int levels) {
  for (uint8_t& level : grey) {
    level = static_cast<uint8_t>(std::lround(std::lround(level * (levels - 1) / 255.0) * 255.0 / (levels - 1)));
  }
  return grey;
}

// The same with each level cut to the few bits that hold it, not rounded: at two bits 0 to 63 become 0, 64 to 127
// become 85.
std::vector<uint8_t> CutToTwoBits(std::vector<uint8_t> grey) {
  for (uint8_t& level : grey) level = static_cast<uint8_t>(level / 64 * 85);
  return grey;
}

TEST(Threshold, ReadsAnUnevenlyLitGreyPageAsWellAsItsCleanRendering) {
  const tools::Sheet sheet = ProseSheet();
  const Picture clean = Scanned(sheet);
  const double cleanErrors = CharacterErrorRate(ReadPage(HostImage(clean)), sheet.text());
  ASSERT_LT(cleanErrors, 2);
  for (const Lighting& lighting : {Lighting{}, Lighting{.fallAcross = 0.35f}, Lighting{.fallDown = 0.5f, .seed = 2},
                                   Lighting{.blur = 1.4f, .grain = 9, .fallAcross = 0.25f, .fallDown = 0.25f}}) {
    SCOPED_TRACE(testing::Message() << "blur " << lighting.blur << ", grain " << lighting.grain << ", falling "
                                    << lighting.fallAcross << " across and " << lighting.fallDown << " down");
    EXPECT_LE(CharacterErrorRate(ReadPage(Thresholded(clean, lighting)), sheet.text()), cleanErrors + 0.3);
  }
}

// Blank and nearly blank: the grain of the paper is never ink, even where a shadow darkens it.
TEST(Threshold, KeepsABlankGrainyPageWhite) {
  const Picture blank(1200, 1600);
  for (const Lighting& lighting :
       {Lighting{.grain = 6}, Lighting{.grain = 12}, Lighting{.fallAcross = 0.5f},
        Lighting{.grain = 12, .fallAcross = 0.5f}, Lighting{.grain = 10, .fallDown = 0.4f, .paper = 200}}) {
    SCOPED_TRACE(testing::Message() << "grain " << lighting.grain << ", paper " << lighting.paper);
    EXPECT_EQ(InkCount(Thresholded(blank, lighting)), 0);
  }

  tools::Sheet sheet(1200, 1600);
  sheet.Line("Page left blank", {.points = 12}, 400, 800);
  const Picture clean = Scanned(sheet);
  const host::CImage page = Thresholded(clean, {.grain = 12, .fallAcross = 0.5f});
  tools::SetGlyph line = sheet.glyphs().front();
  for (const tools::SetGlyph& glyph : sheet.glyphs()) {
    line.left = std::min(line.left, glyph.left);
    line.top = std::min(line.top, glyph.top);
    line.right = std::max(line.right, glyph.right);
    line.bottom = std::max(line.bottom, glyph.bottom);
  }
  int inkAwayFromTheLine = 0;
  for (int y = 0; y < clean.height; ++y) {
    for (int x = 0; x < clean.width; ++x) {
      constexpr int kBlurReach = 3;
      const bool nearTheLine = x >= line.left - kBlurReach && x <= line.right + kBlurReach &&
                               y >= line.top - kBlurReach && y <= line.bottom + kBlurReach;
      inkAwayFromTheLine += page.IsInk(x, y) && !nearTheLine;
    }
  }
  EXPECT_EQ(inkAwayFromTheLine, 0);
  EXPECT_EQ(Words(ReadPage(page)), Words(sheet.text()));
}

// Paper a little darker than white rounds to white at two bits, and the outer half of a letter's blurred edge, with
// specks of the paper's grain, to the light grey: that grey is ink only where the letter is.
TEST(Threshold, ReadsATwoBitPageAsWellAsItsEightBitForm) {
  const tools::Sheet sheet = ProseSheet();
  const Picture clean = Scanned(sheet);
  for (const Lighting& lighting :
       {Lighting{}, Lighting{.paper = 220, .ink = 60}, Lighting{.blur = 1.4f}, Lighting{.blur = 1.8f}}) {
    SCOPED_TRACE(testing::Message() << "blur " << lighting.blur << ", paper " << lighting.paper);
    const std::vector<uint8_t> grey = GreyScan(clean, lighting);
    const double eightBitErrors =
        CharacterErrorRate(ReadPage(Thresholded(grey, clean.width, clean.height)), sheet.text());
    EXPECT_LE(
        CharacterErrorRate(ReadPage(Thresholded(StoredWithLevels(grey, 4), clean.width, clean.height)), sheet.text()),
        eightBitErrors + 1);
  }
}

// Grey grainy paper stored as white at two bits under heavy blur, its specks on the light grey that also holds the
// letters' wide halo: the halo stays paper, so that letters are not joined into blots. Two bits lose too much of such a
// page for it to read as at 8 bits.
TEST(Threshold, ReadsMostOfATwoBitPageOfGreyPaperStoredAsWhite) {
  const tools::Sheet sheet = ProseSheet();
  const Picture clean = Scanned(sheet);
  for (const Lighting& lighting :
       {Lighting{.blur = 2.0f, .grain = 4, .paper = 220}, Lighting{.blur = 2.0f, .paper = 220}}) {
    SCOPED_TRACE(testing::Message() << "grain " << lighting.grain);
    const std::vector<uint8_t> grey = StoredWithLevels(GreyScan(clean, lighting), 4);
    EXPECT_LT(CharacterErrorRate(ReadPage(Thresholded(grey, clean.width, clean.height)), sheet.text()), 15);
  }
}

// At eight levels, grainy paper near the boundary of two falls on both, most neighbours sharing one: on a page of
// little text the darker is paper still, not the ink of a page of specks.
TEST(Threshold, ReadsAFewLevelPageWhosePaperFallsOnTwoLevels) {
  tools::Sheet sheet(2400, 2400);
  sheet.Paragraph(kProse, {.points = 10}, 300, 300, 1800);
  const Picture clean = Scanned(sheet);
  for (const Lighting& lighting :
       {Lighting{.blur = 1.4f, .grain = 3, .paper = 233}, Lighting{.blur = 1.4f, .grain = 4, .paper = 235}}) {
    SCOPED_TRACE(testing::Message() << "grain " << lighting.grain << ", paper " << lighting.paper);
    const std::vector<uint8_t> grey = GreyScan(clean, lighting);
    const double eightBitErrors =
        CharacterErrorRate(ReadPage(Thresholded(grey, clean.width, clean.height)), sheet.text());
    EXPECT_LE(
        CharacterErrorRate(ReadPage(Thresholded(StoredWithLevels(grey, 8), clean.width, clean.height)), sheet.text()),
        eightBitErrors + 1);
  }
}

// At sixteen levels the page's level of ink falls among the stored levels where it falls at 8 bits: on white paper
// under heavy blur, the level that holds the middle of a stroke's edge is ink as it is there.
TEST(Threshold, ReadsASixteenLevelPageAsWellAsItsEightBitForm) {
  tools::Sheet sheet(2400, 2400);
  float baseline = sheet.Paragraph("Harbour news of the winter", {.points = 28}, 200, 200, 2000);
  baseline = sheet.Paragraph(std::string(kProse) + kProse, {.points = 10}, 200, baseline + 60, 1000);
  sheet.Halftone(1300, 400, 900, 700);
  sheet.Paragraph(std::string(kProse) + kProse + kProse, {.points = 10}, 200, baseline + 60, 2000);
  const Picture clean = Scanned(sheet);
  for (const Lighting& lighting :
       {Lighting{.blur = 2.2f, .grain = 0, .paper = 255}, Lighting{.blur = 2.0f, .grain = 4, .paper = 255}}) {
    SCOPED_TRACE(testing::Message() << "blur " << lighting.blur << ", grain " << lighting.grain);
    const std::vector<uint8_t> grey = GreyScan(clean, lighting);
    const double eightBitErrors =
        CharacterErrorRate(ReadPage(Thresholded(grey, clean.width, clean.height)), sheet.text());
    const double sixteenLevelErrors =
        CharacterErrorRate(ReadPage(Thresholded(StoredWithLevels(grey, 16), clean.width, clean.height)), sheet.text());
    EXPECT_LE(sixteenLevelErrors, eightBitErrors + 1);
  }
}

// A drawn stroke and ring, blurred and stored with two bits: ink keeps within a pixel of the drawing, and the drawing
// but for its outermost pixels is ink.
TEST(Threshold, KeepsTheLightGreyEdgesOfATwoBitGlyphWhite) {
  const Picture glyph = Picture::FromRows({
      "..............................",
      "..............................",
      "......####..........######....",
      "......####........##########..",
      "......####.......####....####.",
      "......####.......###......###.",
      "......####.......###......###.",
      "......####.......###......###.",
      "......####.......####....####.",
      "......####........##########..",
      "......####..........######....",
      "..............................",
      "..............................",
  });
  for (const Lighting& lighting : {Lighting{.blur = 1.2f, .grain = 0, .paper = 220, .ink = 60},
                                   Lighting{.blur = 1.2f, .grain = 4, .paper = 225, .ink = 40}}) {
    SCOPED_TRACE(testing::Message() << "paper " << lighting.paper << ", ink " << lighting.ink);
    const host::CImage page = Thresholded(StoredWithLevels(GreyScan(glyph, lighting), 4), glyph.width, glyph.height);
    int inkAwayFromTheGlyph = 0;
    int whiteInsideTheGlyph = 0;
    for (int y = 0; y < glyph.height; ++y) {
      for (int x = 0; x < glyph.width; ++x) {
        bool nearInk = false;
        bool allInk = true;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            nearInk |= glyph.At(x + dx, y + dy);
            allInk &= glyph.At(x + dx, y + dy);
          }
        }
        inkAwayFromTheGlyph += page.IsInk(x, y) && !nearInk;
        whiteInsideTheGlyph += allInk && !page.IsInk(x, y);
      }
    }
    EXPECT_EQ(inkAwayFromTheGlyph, 0);
    EXPECT_EQ(whiteInsideTheGlyph, 0);
  }
}

// Cut rather than rounded to two bits, the light grey holds the thin parts of letters, crossbars, hairlines and the
// dots of i, whose neighbourhood is lighter than they are: they stay ink, so that letters do not break where a thin
// stroke meets a thick one.
TEST(Threshold, ReadsAPageCutToTwoBitsAsWellAsItsEightBitForm) {
  const tools::Sheet sheet = ProseSheet();
  const Picture clean = Scanned(sheet);
  for (const Lighting& lighting :
       {Lighting{.blur = 1.3f, .grain = 0, .paper = 255}, Lighting{.blur = 1.5f, .grain = 3, .paper = 245},
        Lighting{.blur = 1.5f, .grain = 2}}) {
    SCOPED_TRACE(testing::Message() << "blur " << lighting.blur << ", paper " << lighting.paper);
    const std::vector<uint8_t> grey = GreyScan(clean, lighting);
    const double eightBitErrors =
        CharacterErrorRate(ReadPage(Thresholded(grey, clean.width, clean.height)), sheet.text());
    const double cutErrors =
        CharacterErrorRate(ReadPage(Thresholded(CutToTwoBits(grey), clean.width, clean.height)), sheet.text());
    EXPECT_LE(cutErrors, eightBitErrors + 1);
  }
}

// A band of solid black and a photograph, under light falling across the page: the band stays black but for the
// blurred rows of its edges, and the photograph is still a picture, so that the text around it reads as on the clean
// page.
TEST(Threshold, KeepsSolidDarkAreasDark) {
  tools::Sheet sheet(2300, 1800);
  sheet.Paragraph(std::string(kProse) + kProse, {.points = 12}, 250, 250, 850);
  sheet.Halftone(1250, 210, 850, 500);
  sheet.Paragraph(kProse, {.points = 12}, 1250, 850, 850);
  sheet.FillRect(0, 1500, 2300, 200);
  const Picture clean = Scanned(sheet);
  const host::CImage page = Thresholded(clean, {.fallAcross = 0.4f});

  int bandInk = 0;
  for (int y = 1503; y < 1697; ++y) {
    for (int x = 0; x < 2300; ++x) bandInk += page.IsInk(x, y);
  }
  EXPECT_EQ(bandInk, 2300 * 194);
  EXPECT_LE(CharacterErrorRate(ReadPage(page), sheet.text()),
            CharacterErrorRate(ReadPage(HostImage(clean)), sheet.text()) + 0.3);
}

// A grey area whose levels lie a few apart about the page's level of ink, on even paper, at two resolutions.
TEST(Threshold, KeepsTheInsideOfAnEvenGreyAreaSolid) {
  constexpr int kSide = 600;
  constexpr int kAreaFrom = 200;
  constexpr int kAreaTo = 400;
  std::vector<uint8_t> grey(kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const bool isInArea = x >= kAreaFrom && x < kAreaTo && y >= kAreaFrom && y < kAreaTo;
      grey[y * kSide + x] = static_cast<uint8_t>((isInArea ? 90 : 225) + (y * kSide + x) % 7);
    }
  }
  for (const int dpi : {200, 300}) {
    const host::CImage page = Thresholded(grey, kSide, kSide, dpi);
    int whiteInside = 0;
    for (int y = kAreaFrom + 4; y < kAreaTo - 4; ++y) {
      for (int x = kAreaFrom + 4; x < kAreaTo - 4; ++x) whiteInside += !page.IsInk(x, y);
    }
    EXPECT_EQ(whiteInside, 0) << dpi << " dpi";
    EXPECT_EQ(InkCount(page), (kAreaTo - kAreaFrom) * (kAreaTo - kAreaFrom)) << dpi << " dpi";
  }
}

// Pages smaller than the window, and pages of one row or column.
TEST(Threshold, InksTheDarkPixelsOfPagesSmallerThanTheWindow) {
  for (const auto& rows : {Picture::FromRows({"#.", ".#"}), Picture::FromRows({"..##..#"}),
                           Picture::FromRows({"#", ".", "."}), Picture::Random(40, 30, 20, 3)}) {
    std::vector<uint8_t> grey;
    for (const uint8_t ink : rows.pixels) grey.push_back(ink ? 40 : 220);
    const host::CImage page = Thresholded(grey, rows.width, rows.height);
    EXPECT_EQ(page.bits, rows.Packed(page.info.bytesPerRow)) << rows;
  }
}

// A binary page saved as grey of two levels, with a halftone and a dark picture whose ink fills all but a screen of
// white dots: the darker level is ink wherever it lies, so that the page is cut as its binary form.
TEST(Threshold, CutsAPageOfTwoLevelsAsItsBinaryForm) {
  tools::Sheet sheet(1600, 1300);
  sheet.Paragraph(kProse, {.points = 10}, 150, 150, 1300);
  sheet.Halftone(150, 700, 600, 500);
  Picture clean = Scanned(sheet);
  clean.Fill(850, 700, 600, 500);
  for (int y = 700; y < 1200; ++y) {
    for (int x = 850; x < 1450; ++x) clean.Set(x, y, (3 * x + 7 * y) % 17 != 0);
  }
  for (const auto& [ink, paper] : {std::pair{0, 255}, {60, 200}, {120, 235}, {200, 235}}) {
    std::vector<uint8_t> grey;
    for (const uint8_t pixel : clean.pixels) grey.push_back(static_cast<uint8_t>(pixel ? ink : paper));
    const host::CImage page = Thresholded(grey, clean.width, clean.height);
    EXPECT_EQ(page.bits, clean.Packed(page.info.bytesPerRow)) << "ink " << ink << ", paper " << paper;
  }
}

// What a reader that decodes its file again for each pass must offer: every pass starts at the top and stops at the
// bottom.
TEST(Threshold, ReadsTheRowsTwiceFromTheTop) {
  class CountedRows final : public cli::GreyRows {
   public:
    explicit CountedRows(const std::vector<uint8_t>& grey) : rows_(grey, 300, 200) {}
    int Width() const override { return rows_.Width(); }
    int Height() const override { return rows_.Height(); }
    void Rewind() override {
      passes.push_back(0);
      rows_.Rewind();
    }
    std::span<const uint8_t> NextRow() override {
      EXPECT_FALSE(passes.empty());
      EXPECT_LT(passes.back()++, Height());
      return rows_.NextRow();
    }
    std::vector<int> passes;

   private:
    cli::MemoryGreyRows rows_;
  };
  const std::vector<uint8_t> grey = GreyScan(Picture::Random(300, 200, 10, 4), {.fallDown = 0.4f});
  CountedRows rows(grey);
  host::CImage page(300, 200);
  cli::Threshold(rows, page);
  EXPECT_EQ(rows.passes, (std::vector<int>{200, 200}));
}

}  // namespace
}  // namespace lumorix::test
