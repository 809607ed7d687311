/*
 * Checks how a word's chunks, each with a list of guesses, are turned into the reading that the
 * lexicons support best. In the guess strings, letters in angle brackets are the alternatives of
 * one chunk, the best first. The tests load a small lexicon, add words to a line, run a check,
 * probe or repair, and then look at the line's text and the flags. The first test compares the
 * search with a brute-force listing of all readings, and the last one covers the cap that limits
 * their number.
 */
#include "engine/words/lexicon_search.h"

#include <cctype>
#include <random>

#include "engine/words/lexicon_registry.h"
#include "engine/words/reading_search.h"
#include "engine/words/word_repair.h"
#include "tests/words/word_fixture.h"

namespace lumorix::test {
namespace {

using LexiconSearchTest = LanguageTest;

// What a reading of letters costs beyond its lost confidence.
int PenaltyOf(const std::string& text) {
  // A capital in front is free, and so is a word all in capitals. "aBx" has one later capital
  // among small letters and fewer than four characters, so it costs 330 + 20 = 350; "aBBx" costs
  // 330 + 250 = 580.
  const int capitals = CountOfClass(text.substr(1), CharClass::kUpper);
  const int mixed = std::min(capitals, CountOfClass(text, CharClass::kLower));
  return (text.size() < 4 ? 20 : 0) + (mixed > 0 ? 330 + 250 * (mixed - 1) : 0);
}

// The cost plus penalty of every reading that is a word.
void ListReadings(const Chunk* chunk, const WordMap& words, std::string text, int cost,
                  std::map<std::string, int>& all) {
  if (chunk == nullptr) {
    std::string small = text;
    for (char& letter : small) letter = static_cast<char>(std::tolower(letter));
    if (words.contains(small)) all[text] = cost + PenaltyOf(text);
    return;
  }
  for (const Guess& guess : GuessesOf(*chunk)) {
    // Each step adds what the chosen guess lacks against the first guess of its chunk, so a
    // reading made of first guesses only has cost 0 before the penalty.
    ListReadings(chunk->next, words, text + guess.text, cost + chunk->guesses->confidence - guess.confidence, all);
  }
}

TEST_F(LexiconSearchTest, ChoosesTheReadingThatBruteForceChooses) {
  std::mt19937 random(3);
  WordMap words;
  // Ends for certain: four letters in lengths 2 to 5 allow 1360 different words.
  while (words.size() < 150) {
    std::string word(2 + random() % 4, ' ');
    for (char& letter : word) letter = "abcx"[random() % 4];
    words[word] = 1;
  }
  LoadEnglish(words);
  for (int round = 0; round < 400; ++round) {
    NewLine();
    WordChunk& word = AddWord(std::string(2 + random() % 4, '#'));
    for (Chunk& chunk : ChunksOf(word)) {
      // 'q' occurs in no word, so some guesses lead nowhere. The capitals bring in the penalty for
      // mixed case.
      for (int i = 0; i < 3; ++i)
        Guess_AddChar(
            chunk, "abcxABq" [random() % 7], {}, 500 + random() % 500);
    }
    std::map<std::string, int> readings;
    ListReadings(word.chunks, words, "", 0, readings);
    Lex_CheckWord(word, WordMode::kLast, true);

    ASSERT_EQ(word.flags.Has(WordFlag::kConfirmed), !readings.empty());
    // Prices are compared rather than texts, because two readings may cost the same. If the chosen
    // text is no listed reading at all, at() throws and the test fails.
    for (const auto& [text, price] : readings) ASSERT_LE(readings.at(Word_CollectBestText(word)), price) << text;
  }
}

TEST_F(LexiconSearchTest, AProbeFindsTheCorrectionWithoutMakingIt) {
  LoadEnglish({{"(the,", 1}});
  WordChunk& word = AddWord("(T<bh>e,");
  EXPECT_TRUE(Lex_ProbeWord(word, WordMode::kFirst).IsAccepted());
  EXPECT_EQ(TextOf(*line_), "(Tbe,");
  EXPECT_FALSE(word.flags.Has(WordFlag::kConfirmed));
  // The same word in the same mode as the probe, so the changed text and the flag can only come
  // from this call.
  Lex_CheckWordInPlace(word, WordMode::kFirst);
  EXPECT_EQ(TextOf(*line_), "(The,");
  EXPECT_TRUE(word.flags.Has(WordFlag::kConfirmed));
}

TEST_F(LexiconSearchTest, TheVerdictDependsOnTheDoubtsAndTheMode) {
  LoadEnglish(
      {{"word", 1}, {"cafe", 1}, {"paris", 0x8001}, {"ipod", 0x1000001}, {"etc,", 0x101}, {"bat", 1}, {"hat", 1}},
      "iPod\n");
  ASSERT_EQ(Lex_AddToUserLexicon("lumen", WordCategory::kWord), 0);
  // For each mode: c confirmed, d doubtful, - not found.
  const std::pair<const char*, std::string> cases[] = {
      {"word", "ccc"}, {"woRd", "ddc"}, {"caf\xE9", "ccc"}, {"Paris", "ccc"}, {"paris", "dcc"},
      {"iPod", "ccc"}, {"IPod", "ddc"}, {"etc,", "---"},    {"123", "dcc"},   {"<bh>at", "dcc"},
      {"a@b", "ccc"},  {"wor", "---"},  {"lu<nm>en", "dcc"}};
  // Doubt shows in the earlier modes: both readings of "<bh>at" are words, so kFirst is only
  // doubtful and the later modes confirm. "woRd" has to wait for kLast because of its inner
  // capital.
  for (const auto& [guesses, expected] : cases) {
    NewLine();
    const WordChunk& word = AddWord(guesses);
    std::string verdicts;
    for (WordMode mode : {WordMode::kFirst, WordMode::kRetry, WordMode::kLast}) {
      const LexProbe probe = Lex_ProbeWord(word, mode);
      verdicts += probe.IsAccepted() ? 'c' : probe.flags.Has(WordFlag::kDoubtful) ? 'd' : '-';
    }
    EXPECT_EQ(verdicts, expected) << guesses;
  }
}

TEST_F(LexiconSearchTest, WithoutLanguageLexiconsOnlyNumbersAreCorrected) {
  Select({});
  for (const char* guesses : {"T<bh>e", "1<O0>5"}) {
    WordChunk& word = AddWord(guesses);
    EXPECT_FALSE(Lex_ProbeWord(word, WordMode::kLast).IsAccepted());
    Lex_CheckWordInPlace(word, WordMode::kLast);
    // Set for both words although neither probe was accepted. The difference shows in the text
    // below, where only the number has changed.
    EXPECT_TRUE(word.flags.Has(WordFlag::kConfirmed));
  }
  EXPECT_EQ(TextOf(*line_), "Tbe 105");
}

TEST_F(LexiconSearchTest, ATooLongReadingIsNotSearchedButItsGuessesAreStillMarked) {
  LoadEnglish({{"word", 1}});
  WordChunk& word = AddWord("abcdefghijklm");
  // With 13 chunks and a five-letter guess on each, the longest reading has 65 characters.
  for (Chunk& chunk : ChunksOf(word)) ASSERT_NE(Guess_Add(chunk, "wordx", {}, 100), nullptr);
  Lex_CheckWordInPlace(word, WordMode::kLast);
  EXPECT_FALSE(word.flags.Has(WordFlag::kConfirmed));
  for (const Chunk& chunk : ChunksOf(word)) EXPECT_TRUE(chunk.guesses->marks.Has(GuessMark::kSearchCandidate));
}

TEST_F(LexiconSearchTest, AFullStopBetweenTownAndRegionBecomesAComma) {
  LoadEnglish({{"salem.", 0x1001}, {"or", 0x2001}});
  WordChunk& town = AddWord("Salem.");
  WordChunk& region = AddWord("OR");
  Guess_SetConfidence(*Chunk_WordLastChunk(town)->guesses, kMaxConfidence);
  Lex_CheckWordInPlace(town, WordMode::kRetry);
  EXPECT_TRUE(town.flags.Has(WordFlag::kAwaitsNextWord));

  // The first check of the town came before its neighbour was confirmed and could only leave it
  // waiting. The region's flag and category must be in place before the second check, which then
  // swaps the full stop.
  region.flags.Set(WordFlag::kConfirmed);
  region.lexiconCategory = 0x2000;
  Lex_CheckWordInPlace(town, WordMode::kRetry);
  EXPECT_EQ(TextOf(*line_), "Salem, OR");
  EXPECT_EQ(Chunk_BestConfidence(Chunk_WordLastChunk(town)), kMaxConfidence);
}

TEST_F(LexiconSearchTest, TheMinorityOfAMixedWordIsRecognisedAgain) {
  LoadEnglish({});
  WordChunk& word = AddWord("w0rd");
  Lex_CheckWordInPlace(word, WordMode::kFirst);
  EXPECT_TRUE(word.marks.Has(WordMark::kSegmentAgain));
  for (const Chunk& chunk : ChunksOf(word)) EXPECT_EQ(chunk.flags.Has(ChunkFlag::kRecognizeAgain), BestIs(&chunk, '0'));
}

TEST_F(LexiconSearchTest, RepairsWordsThatNoLexiconKnows) {
  LoadEnglish({{"home", 1}, {"very", 1}});
  const std::pair<const char*, const char*> cases[] = {
      {"horne", "hom\1e"}, {"verv", "very"},       {"19<l1>45", "19145"},  {"QU<5S>TX", "QUSTX"}, {"ab<Il>de", "ablde"},
      {"<Oo>pqr", "Opqr"}, {"7,<O0><O0>", "7,00"}, {"B<O0><O0>K", "BOOK"}, {"X'<1l><1l>", "X'll"}};
  // "rn" shrinks to 'm', but its second chunk stays and reads as \1, so the number of chunks is
  // unchanged. In the cases with brackets the neighbours decide: a digit between digits, a letter
  // between letters.
  for (const auto& [guesses, expected] : cases) {
    NewLine();
    WordChunk& word = AddWord(guesses);
    Word_RepairWord(word);
    EXPECT_EQ(TextOf(*line_), expected);
    // A second look must not blank a further character.
    Lex_CheckWordInPlace(word, WordMode::kLast);
    EXPECT_EQ(TextOf(*line_), expected);
  }
}

TEST_F(LexiconSearchTest, ADigraphThatNoLexiconTookIsNotPromoted) {
  LoadEnglish({{"home", 1}});
  WordChunk& word = AddWord("qu<1m>nxz");
  // Marks the 'm' as standing for the '1' and the 'n' after it. Choosing it for its own chunk
  // alone would leave the 'n' to be read a second time.
  word.chunks->next->next->guesses->next->flags.Set(GuessFlag::kCoversNextChunk);
  Word_FixCaseAndDigits(word);
  EXPECT_EQ(TextOf(*line_).find('m'), std::string::npos) << TextOf(*line_);
}

// "rn" proposed twice, from the 'n' and from the "nn" of the next chunk, must not outweigh the 'r' that was read.
TEST_F(LexiconSearchTest, ADigraphShiftThatNoLexiconTakesLeavesTheLettersInFront) {
  LoadEnglish({{"home", 1}});
  WordChunk& word = AddWord("corn");
  Chunk& left = *word.chunks->next->next;
  // Ten points more than the 'r' put "nn" in front of the plain 'n', which is why the text at the
  // end is "cornn" and not "corn".
  ASSERT_NE(Guess_Add(*left.next, "nn", {}, left.guesses->confidence + 10), nullptr);
  EXPECT_FALSE(Word_TryDigraphShift(word));
  EXPECT_TRUE(BestIs(&left, 'r')) << TextOf(*line_);
  EXPECT_NE(Guess_FindChar(left, 'm'), nullptr);
  EXPECT_EQ(TextOf(*line_), "cornn");
}

// The cap is what bounds the search of a hostile word: a run of dots that read as '.' or ',' after a letter with
// eight guesses is accepted by the lexicon in nearly every reading, and none of them can be cut off by cost.
TEST(ReadingCapTest, KeepsTheReadingsBelowTheLimitWithTheMostGuessesThatDoSo) {
  const auto counts = [](std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> all;
    for (const auto& [count, times] : runs) all.insert(all.end(), times, count);
    return all;
  };
  // 262144 readings. One chunk of 8 guesses and 15 of 2 give 8 * 32768, exactly that number, so
  // the cap drops to 7, which leaves 229376. With 11 chunks of 3 there are 177147 and nothing is
  // cut; a twelfth makes 531441 and forces the cap down to 2.
  constexpr int kLimit = 1 << 18;
  constexpr int kStrictLimit = 1 << 22;
  const struct {
    std::vector<int> guessCounts;
    int limit;
    int cap;
  } cases[] = {
      {{}, kLimit, 1},
      {counts({{1, 64}}), kLimit, 1},
      {counts({{8, 1}, {2, 15}}), kLimit, 7},  // exactly the limit is too many
      {counts({{7, 1}, {2, 15}}), kLimit, 7},
      {counts({{2, 17}}), kLimit, 2},
      {counts({{2, 18}}), kLimit, 1},  // one reading is all that is left
      {counts({{3, 11}}), kLimit, 3},
      {counts({{3, 12}}), kLimit, 2},
      {counts({{2, 21}}), kStrictLimit, 2},
      {counts({{2, 22}}), kStrictLimit, 1},
  };
  for (const auto& [guessCounts, limit, cap] : cases) {
    SCOPED_TRACE(testing::PrintToString(guessCounts));
    EXPECT_EQ(Lex_CapAlternatives(guessCounts, limit), cap);
    int64_t readings = 1;
    // Uses the cap from the table, so this also proves that the expected values themselves stay
    // below the limit.
    for (int count : guessCounts) readings *= std::min(count, cap);
    EXPECT_LT(readings, limit);
  }
}

}  // namespace
}  // namespace lumorix::test
