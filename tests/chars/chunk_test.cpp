/*
 * Checks how the guesses of a chunk are added, merged, ranked and corrected by its shape, and how
 * the chunk itself is measured and painted. Most tests draw a small picture, turn it into a chunk
 * with ChunkOf, add guesses and compare the whole list as text, in which each guess is its
 * characters followed by its confidence. The stroke width is compared with a plain count over
 * random pictures. The painting test depends on a scope object, within which views of an unchanged
 * chunk share one buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "engine/chars/character_geometry.h"
#include "engine/chars/confusables.h"
#include "engine/chars/cyrillic_check.h"
#include "engine/chars/verification.h"
#include "engine/core/error_codes.h"
#include "engine/fragments/span.h"
#include "tests/chars/reading_fixture.h"

namespace lumorix::test {
namespace {

using ChunkTest = ReadingTest;

TEST_F(ChunkTest, GuessesMergeByProducerAndStyle) {
  Chunk& chunk = ChunkOf(BlockText("o"));
  Guess_Add(chunk, "a", {.italic = StyleVote::kYes}, 600, GuessFlag::kFromCache);
  Guess_Add(chunk, "a", {}, 500, GuessFlag::kClassified);
  Guess_Add(chunk, "abcdef", {}, 800);
  Guess_Add(chunk, "a", {.italic = StyleVote::kNo}, 100);
  EXPECT_EQ(Guess_Add(chunk, "\x80", {}, 900), nullptr);
  // The first two guesses differ in producer and merge: 600 and 500 become 800, which is 1000 less
  // 400 * 500 / 1000. The opposite italic vote keeps its own entry, a text of six characters is
  // cut to five, and the refused code adds nothing.
  EXPECT_EQ(GuessesOf(chunk), "a800 abcde800 a100");
  // The classifier has had its say on this guess already, so its 900 replaces the 800 instead of
  // being combined with it, which would give 980.
  Guess_Add(chunk, "a", {.italic = StyleVote::kYes}, 900, GuessFlag::kClassified);
  EXPECT_EQ(GuessesOf(chunk), "a900 abcde800 a100");

  Chunk& dotted = ChunkOf(BlockText("i"));
  for (const char* text : {"i", "l"}) Guess_Add(dotted, text, {}, 950);
  EXPECT_EQ(GuessesOf(dotted), "i1000 l950");
}

TEST_F(ChunkTest, WeakGuessesGoButCAndEKeepEachOther) {
  Chunk chunk;
  for (auto [text, confidence] : {std::pair{"e", 900}, {"a", 400}, {"o", 399}, {"c", 100}}) {
    Guess_Add(chunk, text, {}, confidence);
  }
  // The limit is a distance from the best guess: 900 less 500 leaves 400, so the guess at 400
  // stays and the one at 399 goes. The 'c' at 100 stays only because 'e' does.
  Chunk_DropWeakGuesses(chunk, 500);
  EXPECT_EQ(GuessesOf(chunk), "e900 a400 c100");
}

// The preferred reading takes the other's confidence, and the other falls to four fifths of its own.
TEST_F(ChunkTest, APreferredReadingOvertakesTheOther) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, int>> guesses;
    char wanted;
    char other;
    int best;
    const char* expected;
  };
  const Case cases[] = {
      {"already ahead", {{".", 700}, {",", 500}}, '.', ',', 700, ".700 ,500"},
      {"behind", {{".", 500}, {",", 700}}, '.', ',', 700, ".700 ,560"},
      {"missing", {{",", 700}}, '.', ',', 700, ".700 ,560"},
      {"not allowed", {{",", 700}}, '\x80', ',', 560, ",560"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Chunk chunk;
    for (const auto& [text, confidence] : test.guesses) Guess_Add(chunk, text, {}, confidence);
    // This is null when the chunk has no such guess. Chunk_PreferGuess then adds one from the
    // character passed last, and where that character is not allowed the other guess falls to 560
    // all the same.
    Guess* wanted = Guess_FindChar(chunk, test.wanted);
    EXPECT_EQ(Chunk_PreferGuess(chunk, wanted, Guess_FindChar(chunk, test.other), test.wanted), test.best);
    EXPECT_EQ(GuessesOf(chunk), test.expected);
  }
}

TEST_F(ChunkTest, MeasuresStrokesAndCentroids) {
  EXPECT_EQ(ChunkOf(BlockText("e", 5)).strokeWidth, 5);
  EXPECT_EQ(ChunkOf(BlockText("-", 5)).strokeWidth, 5);
  EXPECT_EQ(Chunk_CentroidX10(ChunkOf(BlockText("o"))), 80);
  Chunk& dotted = ChunkOf(Picture::FromRows({"##", "..", "##"}));
  EXPECT_EQ(Chunk_CentroidX10(dotted), -10);
  EXPECT_EQ(dotted.inkCount, 4u);
}

// The stroke width counted the plain way: the median length of the runs in the box's middle rows that are no wider
// than the box, taken over the runs of up to about half the shorter side unless those are too few; the median
// leans to the shorter length when it falls between two, and the answer is at most the shorter side.
int PlainStrokeWidth(const Chunk& chunk) {
  const int width = chunk.box.Width();
  const int shorterSide = std::min(width, chunk.box.Height());
  if (shorterSide < 1) return 0;
  // An eighth of the height is left out at the top and at the bottom, rounded down, so a box of up
  // to 7 rows is counted whole.
  const int margin = chunk.box.Height() / 8;
  std::vector<int> allRuns(width + 1, 0);
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    for (const Span& span : comb->fragment->Spans()) {
      const bool isMiddleRow = span.row >= chunk.box.top + margin && span.row <= chunk.box.bottom - margin;
      if (isMiddleRow && span.Length() <= width) ++allRuns[span.Length()];
    }
  }
  // The bins run from 0 to half the shorter side and a sixteenth more: for a side of 32 they end
  // at length 18.
  const std::vector<int> shortRuns(allRuns.begin(), allRuns.begin() + shorterSide / 2 + shorterSide / 16 + 1);
  const auto total = [](const std::vector<int>& counts) { return std::accumulate(counts.begin(), counts.end(), 0); };
  const bool hasStrokes = total(shortRuns) > std::max(1, total(allRuns) / 16);
  const std::vector<int>& counts = hasStrokes ? shortRuns : allRuns;
  const int runs = total(counts);
  // The two sides of the comparison are equal only for no runs or one, whose targets become -1 and
  // 0. With no runs the count of 0 already passes -1 at length 0, and the result is 0. Eight runs
  // give a target of 4.
  const int target = (runs + 1) / 2 == runs ? runs - 1 : (runs + 1) / 2;
  int before = 0;
  for (int length = 0; length < width; ++length) {
    const int upTo = before + (length < std::ssize(counts) ? counts[length] : 0);
    if (upTo > target) {
      // Four runs of length 2 and four of length 3 have a target of 4. Length 2 only reaches it;
      // at length 3 `before` is 4 and `upTo` is 8, so the answer is 2. With three and five,
      // `before` is 3, which is not above 4 - 1, and the answer is 3.
      const bool nearerToShorter = upTo - target > target - before && before > target - target / 4;
      return std::min(nearerToShorter ? std::max(length - 1, 0) : length, shorterSide);
    }
    before = upTo;
  }
  // The loop stops short of runs as long as the box is wide, so getting here means that the median
  // is one of those.
  return std::min(width, shorterSide);
}

// Noise, solid blocks and letters, each measured on its whole box and on a random part of it, as the cut graph
// measures the pieces of a word; the part's box leaves runs that start above it or reach beyond its sides.
TEST_F(ChunkTest, StrokeWidthIsTheMedianMiddleRunOfAnyChunk) {
  std::mt19937 random(7);
  const auto below = [&](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // Some wider than the 255 columns that the measure counts on the stack.
    const int width = round % 25 == 0 ? 260 + below(40) : 1 + below(80);
    const int height = 1 + below(60);
    Picture picture = Picture::Random(width, height, std::array{5, 30, 60, 85, 97}[round % 5], round);
    if (round % 7 == 0) picture.Stamp(BlockText("bent", 1 + below(4)), below(width), below(height));
    // Low densities and small sizes can leave the picture blank, and a chunk needs some ink.
    if (std::ranges::count(picture.pixels, 1) == 0) picture.Set(below(width), below(height));
    Chunk& chunk = ChunkOf(picture);
    EXPECT_EQ(chunk.strokeWidth, PlainStrokeWidth(chunk));

    const Box whole = chunk.box;
    const int left = whole.left + below(whole.Width());
    const int top = whole.top + below(whole.Height());
    chunk.box = Box::FromEdges(top, top + below(whole.bottom - top + 1), left, left + below(whole.right - left + 1));
    Chunk_MeasureStrokeWidth(chunk);
    EXPECT_EQ(chunk.strokeWidth, PlainStrokeWidth(chunk));
    Chunk_FreeCombs(chunk);
  }
}

TEST_F(ChunkTest, ViewsInAPaintScopeShareOneRenderingWhileTheChunkStaysTheSame) {
  Chunk& chunk = ChunkOf(Picture::FromRows({"##.#", "#..#"}));
  const Picture whole = Picture::FromRows({"##.#", "#..#"});
  const Picture leftOnly = Picture::FromRows({"##..", "#..."});
  ScratchGlyph outside;
  {
    ChunkPaintScope scope(chunk);
    ScratchGlyph first;
    ScratchGlyph second;
    const ByteBitmap& seen = Cls_ViewChunkGlyph(chunk, first);
    // The count is spoiled on purpose: a view that reuses the rendering still has to set it back
    // to 5.
    chunk.inkCount = 0;
    EXPECT_EQ(&Cls_ViewChunkGlyph(chunk, second), &seen);
    EXPECT_EQ(PictureOf(seen), whole);
    EXPECT_EQ(chunk.inkCount, 5u);

    // Without its right stroke the chunk is painted again, in the same box.
    ASSERT_TRUE(Chunk_RemoveFragment(chunk, chunk.combs->next->fragment));
    EXPECT_EQ(PictureOf(Cls_ViewChunkGlyph(chunk, second)), leftOnly);
    EXPECT_EQ(chunk.inkCount, 3u);
  }
  // The scope has ended, so the chunk is painted into the caller's own buffer again.
  EXPECT_EQ(&Cls_ViewChunkGlyph(chunk, outside), &outside);
  EXPECT_EQ(PictureOf(outside), leftOnly);
}

TEST_F(ChunkTest, SerifsRankTheBars) {
  struct Case {
    bool topLeft, topRight, foot;
    int rowsPerColumn;
    bool withoutLexicons;
    const char* expected;
  };
  for (const Case& bar : {Case{false, false, false, 100, false, "I900 l800 1700"},
                          {false, false, false, 100, true, "I900 l720 1700"},
                          {true, false, true, 100, false, "1900 l700"},
                          {true, true, true, 100, false, "I900 1800 l700"},
                          {true, true, true, 3, false, "I900 1800 l700"}}) {
    Picture picture(40, 36);
    for (int y = 0; y < 36; ++y) {
      // With 100 rows per column the stem stays at column 20 for all 36 rows. With 3 it moves left
      // by one column every three rows and ends at column 9.
      const int stem = 20 - y / bar.rowsPerColumn;
      const int left = (y < 2 && bar.topLeft) || (y > 33 && bar.foot) ? 5 : 0;
      const int right = (y < 2 && bar.topRight) || (y > 33 && bar.foot) ? 5 : 0;
      picture.Fill(stem - left, y, left + 4 + right, 1);
    }
    Chunk& chunk = ChunkOf(picture);
    for (auto [text, confidence] : {std::pair{"1", 900}, {"I", 800}, {"l", 700}})
      Guess_Add(chunk, text, {}, confidence);
    Chunk_ResolveBarShape(chunk, bar.withoutLexicons);
    EXPECT_EQ(GuessesOf(chunk), bar.expected);
  }
}

TEST_F(ChunkTest, TheOutlineSettlesConfusedPairs) {
  const char* cases[][3] = {{",", ".", ",500 .400"}, {".", ",", ".500 ,400"}, {".", ".", ".500"},
                            {"h", "b", "h500 b400"}, {"b", "h", "b500 h400"}, {"b", "b", "b500"}};
  for (const auto& [drawn, read, expected] : cases) {
    Chunk& chunk = ChunkOf(BlockText(drawn));
    Guess_Add(chunk, read, {}, 500);
    Cls_ResolveBhPair(chunk);
    Chunk_ResolvePeriodComma(chunk);
    EXPECT_EQ(GuessesOf(chunk), expected);
  }
}

TEST_F(ChunkTest, ShapeChecksBearACarvedChunkWithoutCombs) {
  for (const char* text : {".", "l", "\xEF"}) {
    Chunk& chunk = ChunkOf(BlockText("n"));
    // The glyph has to be kept while the combs are still there, since it is painted from them.
    Cls_KeepChunkGlyph(chunk);
    Chunk_FreeCombs(chunk);
    Guess_Add(chunk, text, {}, 500);
    EXPECT_EQ(Chunk_ResolvePeriodComma(chunk), 500);
    EXPECT_EQ(Chunk_ResolveBarShape(chunk, false), 500);
    EXPECT_EQ(Cls_VerifyCyrillic(chunk), kOk);
  }
}

TEST_F(ChunkTest, TheCyrillicWinnerIsAddedInBothCases) {
  Chunk chunk;
  Guess_Add(chunk, "\xEF", {}, 800);
  Cls_RescoreCyrillicGuesses(chunk, {499, 0, -499, 0, 0, 0}, 0);
  // The strings are split because a hex escape takes in every hex digit after it, so the
  // confidence's digits would become part of the character.
  EXPECT_EQ(GuessesOf(chunk),
            "\xE8"
            "998 \xC8"
            "983 \xEF"
            "400");

  // Readings of several characters are neither blended nor reordered.
  Chunk words;
  for (const char* text : {"ab", "cd"}) Guess_Add(words, text, {}, 500);
  Cls_RescoreCyrillicGuesses(words, {0, 0, 0, 0, 0, 499}, 5);
  EXPECT_EQ(GuessesOf(words), "ab500 cd500");
}

TEST_F(ChunkTest, ACacheMatchBringsItsLookAlikes) {
  Chunk chunk;
  Cls_CheckConfusables(chunk, *Guess_Add(chunk, "S", {}, 500, GuessFlag::kFromCache), 500, 110);
  // The cached S at 500 brings in 5 at 440 and s at 110, so "5440" reads as 5 with 440.
  EXPECT_EQ(GuessesOf(chunk), "S500 5440 s110");
  EXPECT_TRUE(Guess_FindChar(chunk, '5')->marks.Has(GuessMark::kToBeRemoved));
}

}  // namespace
}  // namespace lumorix::test
