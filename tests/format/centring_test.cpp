// What finding centred lines and searching the paragraphs cost on tall zones.
#include "engine/format/centring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>

#include "engine/format/line_measures.h"
#include "engine/format/paragraph_search.h"
#include "module/languages.h"
#include "tests/result/markup_fixture.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

class CentringTest : public MarkupTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(D_EndSession(), kOk);
    ASSERT_GE(LoadCharsetTable(), 0);
    ASSERT_TRUE(LoadLanguages(cli::EnableLanguages(HostPageSetup().languages), /*withLexicons=*/false));
    ASSERT_EQ(D_ResetPage(), kOk);
  }
};

// One-line paragraphs with blank lines between them, few enough that their baselines stay within reach.
std::string SeparateLines(int count) {
  std::string typed;
  for (int line = 0; line < count; ++line) typed += "a few short words\n\n";
  return typed;
}

// Past the reach of positions a line's right edge wraps round, and its centre may fall below 0, left of every line
// of the zone. Looking below such a line for one under its centre walked to the end of the zone from every
// paragraph. Marking a zone five times as tall may take a little longer a line, not five times.
TEST_F(CentringTest, MarksATallZoneOfWrappedLinesInATimeALineThatDoesNotGrowWithItsHeight) {
  const auto secondsPerLine = [&](int count) {
    NewSession();
    PutTyped(SeparateLines(count));
    EXPECT_EQ(D_FinishPageText(), kOk);
    DocZone& zone = FirstZone();
    int paragraphs = 0;
    for (const ParaNode& node : NodesOf(zone)) paragraphs += LinesOf(*node.candidates).Count() == 1;
    EXPECT_GT(paragraphs, count * 9 / 10);
    for (DocLine& line : LinesOf(zone)) {
      line.left = 1000;
      line.right = -3000;
    }
    double least = 1e9;
    for (int round = 0; round < 3; ++round) {
      const std::clock_t start = std::clock();
      for (int repeat = 0; repeat < 20; ++repeat) FA_FindCentredParagraphs(zone);
      least = std::min(least, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / count / 20);
    }
    return least;
  };
  const double shorter = secondsPerLine(75);
  const double longer = secondsPerLine(375);
  EXPECT_LT(longer, 2.5 * shorter + 1e-8) << shorter << " and " << longer << " seconds a line";
}

// Scoring a path asks of every one-line paragraph on it whether a line found centred is like it, and looking for
// those lines in the whole zone each time cost the square of a tall one. Searching a zone five times as tall may take
// a little longer a paragraph, not five times.
TEST_F(CentringTest, SearchesTheParagraphsOfATallZoneInATimeAParagraphThatDoesNotGrowWithItsHeight) {
  const auto secondsPerLine = [&](int count) {
    NewSession();
    PutTyped(SeparateLines(count));
    EXPECT_EQ(D_FinishPageText(), kOk);
    DocZone& zone = FirstZone();
    double least = 1e9;
    for (int round = 0; round < 3; ++round) {
      const std::clock_t start = std::clock();
      for (int repeat = 0; repeat < 5; ++repeat) EXPECT_FALSE(FA_SearchParagraphPaths(zone).empty());
      least = std::min(least, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / count / 5);
    }
    return least;
  };
  const double shorter = secondsPerLine(75);
  const double longer = secondsPerLine(375);
  EXPECT_LT(longer, 2.5 * shorter + 1e-8) << shorter << " and " << longer << " seconds a line";
}

// A zone's lines are placed from its own text left, so lines centred alike in it stay so when the zone is moved to the
// right-hand side of the page, as a caption in the second column is.
TEST_F(CentringTest, LinesCentredAlikeStaySoWhereverTheZoneStandsOnThePage) {
  NewSession();
  PutTyped(
      "a line of text that is as wide as the zone itself\n"
      "          a centred title\n"
      "       a longer centred line\n");
  ASSERT_EQ(D_FinishPageText(), kOk);
  DocZone& zone = FirstZone();
  const DocLine& title = *Res_NextLine(Res_FirstLine(&zone));
  const DocLine& below = *Res_NextLine(&title);
  for (const int shift : {0, 1500}) {
    zone.lineLeft = ToDocValue(zone.lineLeft + shift);
    zone.lineRight = ToDocValue(zone.lineRight + shift);
    EXPECT_TRUE(FA_CentredAlike(below, title)) << shift;
    EXPECT_FALSE(FA_CentredAlike(*Res_FirstLine(&zone), title)) << shift;
  }
}

// Whether a line is centred in its zone does not hang on where the zone stands on the page. The lines are placed from
// the zone's text left, and the zone's box is taken there too: measured from the page's edge, a zone 325 tenths from
// it took a line from 100 to 450 of its 1200 for centred.
TEST_F(CentringTest, ALineIsCentredInItsZoneWhereverTheZoneStandsOnThePage) {
  NewSession();
  PutTyped(
      "a line of text that is as wide as the whole zone\n"
      "                 a centred line\n"
      "    a line at left\n");
  ASSERT_EQ(D_FinishPageText(), kOk);
  DocZone& zone = FirstZone();
  const DocLine& centred = *Res_NextLine(Res_FirstLine(&zone));
  const DocLine& onTheLeft = *Res_NextLine(&centred);
  ASSERT_EQ((std::pair(centred.left + centred.right, zone.TextWidth())), (std::pair(1200, 1200)));
  ASSERT_EQ((std::pair<int, int>(onTheLeft.left, onTheLeft.right)), (std::pair(100, 450)));
  const DocRect extents = zone.extents;
  for (const int shift : {0, 325, 1500}) {
    zone.lineLeft = ToDocValue(shift);
    zone.lineRight = ToDocValue(shift + 1200);
    zone.extents.left = ToDocValue(extents.left + shift);
    zone.extents.right = ToDocValue(extents.right + shift);
    EXPECT_TRUE(FA_IsLineCentredInZone(centred)) << shift;
    EXPECT_FALSE(FA_IsLineCentredInZone(onTheLeft)) << shift;
  }
}

}  // namespace
}  // namespace lumorix::test
