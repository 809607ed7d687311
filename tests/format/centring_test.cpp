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

// Whether a line is centred in its zone, or centred alike with another, does not hang on where the zone stands on the
// page: the lines are placed from the zone's text left, and the zone's box and centre are taken from there too.
// Measured from the page's edge, a zone 325 tenths from it took a line from 100 to 450 of its 1200 for centred, and a
// zone in the right-hand column had no lines centred alike.
TEST_F(CentringTest, FindsCentredLinesWhereverTheirZoneStandsOnThePage) {
  NewSession();
  PutTyped(
      "a line of text that is as wide as the whole zone\n"
      "                 a centred line\n"
      "             a longer centred line\n"
      "    a line at left\n");
  ASSERT_EQ(D_FinishPageText(), kOk);
  DocZone& zone = FirstZone();
  const DocLine& centred = *Res_NextLine(Res_FirstLine(&zone));
  const DocLine& longer = *Res_NextLine(&centred);
  const DocLine& onTheLeft = *Res_NextLine(&longer);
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
    EXPECT_TRUE(FA_CentredAlike(longer, centred)) << shift;
    EXPECT_FALSE(FA_CentredAlike(onTheLeft, centred)) << shift;
  }
}

}  // namespace
}  // namespace lumorix::test
