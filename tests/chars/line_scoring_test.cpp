/*
 * Places block-letter words in one page-wide zone and checks how they are grouped into lines,
 * merged or split. Assign builds a word and hands it to Line_AssignWord; Lines then walks the line
 * and word lists into a string that the tests compare. Words meet those placed before them, so the
 * order of calls sets up the merge and split cases.
 */
#include "engine/chars/line_scoring.h"

#include <gtest/gtest.h>

#include "engine/chars/word_driver.h"
#include "tests/chars/word_fixture.h"

namespace lumorix::test {
namespace {

class LineScoringTest : public ReadingTest {
 protected:
  LineScoringTest() { Line_UseSegmentSource(); }

  // Null when the word has been absorbed.
  WordChunk* Assign(std::string_view text, int left, int top, int scale = 4) const {
    WordChunk* word = &WordOf(BlockText(text, scale), zone_, left, top);
    ChunkByFragments(*word, text);
    EXPECT_TRUE(Line_AssignWord(word, AssignMode::kAlways));
    return word;
  }

  // The left edges of the words, line by line.
  std::string Lines() const {
    std::string lines;
    for (const TextLine* line = Line_FirstOfRegion(zone_); line; line = line->next) {
      for (const WordChunk* word = line->firstWord; word; word = word->next) {
        // A space separates words and a semicolon ends a line, so "220 300;100;" means two lines,
        // the first with two words.
        lines += std::to_string(word->box.left) + (word->next ? " " : ";");
      }
    }
    return lines;
  }

  const int zone_ = DefineZone({{0, 0, kPageSide - 1, kPageSide - 1}});
};

TEST_F(LineScoringTest, SortsWordsIntoLinesWhateverTheirOrder) {
  Assign("both", 200, 160);
  Assign("the", 300, 100);
  Assign("hot", 100, 160);
  Assign("bet", 220, 101);
  Assign("hen", 300, 159);
  EXPECT_EQ(Lines(), "220 300;100 200 300;");
}

TEST_F(LineScoringTest, AWordBetweenTwoPartsOfALineJoinsThem) {
  Assign("both", 100, 100);
  WordChunk& apart = WordOf(BlockText("both"), zone_, 300, 101);
  Line_InsertInRegion(apart);
  Assign("both", 200, 100);
  EXPECT_EQ(Lines(), "100 200 300;");
}

TEST_F(LineScoringTest, OverlappingWordsBecomeOne) {
  WordChunk* right = Assign("both", 140, 100);
  EXPECT_EQ(Assign("both", 100, 100), nullptr);
  EXPECT_EQ(Lines(), "100;");
  // The earlier word survives and takes in the later one: four letters each give 8 fragments.
  EXPECT_EQ(Chunk_CountWordFragments(*right), 8);
}

TEST_F(LineScoringTest, SplitsInkThatReachesIntoTwoLines) {
  const WordChunk* upper = Assign("both", 100, 100);
  const WordChunk* lower = Assign("both", 100, 140);
  Picture bar(10, 68);
  bar.Fill(0, 0, 10, 68);
  WordChunk* word = &WordOf(bar, zone_, 190, 100);
  ASSERT_TRUE(Line_AssignWord(word, AssignMode::kAlways));
  // Must stop the test on failure, because the checks below dereference the next pointers.
  ASSERT_EQ(Lines(), "100 190;100 190;");
  EXPECT_EQ(upper->next->box.bottom + 1, lower->next->box.top);
  // The bar's 10 x 68 = 680 pixels are shared out with none lost or counted twice.
  EXPECT_EQ(upper->next->fragments->pixels + lower->next->fragments->pixels, 680);
  EXPECT_TRUE(Chunk_IsQueued(*lower->next));
}

TEST_F(LineScoringTest, ALargeInitialGoesToTheFirstOfItsLines) {
  Assign("both", 200, 100);
  Assign("both", 200, 140);
  EXPECT_TRUE(Assign("b", 150, 100, 10)->flags.Has(WordFlag::kDropCap));
  EXPECT_EQ(Lines(), "150 200;200;");
}

}  // namespace
}  // namespace lumorix::test
