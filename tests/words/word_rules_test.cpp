/*
 * Tries the rules for words one at a time on hand-built lines, without recognising any image. A
 * typical test starts a line, appends words whose guesses hold a wrong best reading or a doubtful
 * gap, runs one rule or the per-word pass, and compares the text of the line with what should
 * remain. Boxes, flags and confidences are changed by hand between these steps to create the
 * condition a rule looks for. Most tables start a new line per case, so that earlier words do not
 * act as neighbours.
 */
#include <tuple>
#include <vector>

#include "engine/chars/cut_graph.h"
#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/fragments/rule_segments.h"
#include "engine/fragments/span.h"
#include "engine/words/graphic_words.h"
#include "engine/words/lexicon_registry.h"
#include "engine/words/lexicon_search.h"
#include "engine/words/punctuation_position.h"
#include "engine/words/symbol_rules.h"
#include "engine/words/upside_down.h"
#include "engine/words/word_context.h"
#include "engine/words/word_finishing.h"
#include "engine/words/word_merge.h"
#include "engine/words/word_passes.h"
#include "engine/words/word_penalties.h"
#include "engine/words/word_repair.h"
#include "engine/words/word_split.h"
#include "tests/words/word_fixture.h"

namespace lumorix::test {
namespace {

class WordRulesTest : public LanguageTest {
 protected:
  // Which words are missing matters as much: "mouse", "harden" and "hand" are unknown here, and
  // several expectations depend on that.
  WordRulesTest() { LoadEnglish({{"house", 1}, {"garden", 1}, {"recognise", 1}, {"gar", 1}}); }

  // The lookup comes before the pass, which splits and merges by what the lexicon says. Since
  // words may be divided or joined on the way, callers read the result from the line.
  static void RunWordPass(WordChunk& word, WordMode mode = WordMode::kRetry) {
    WordChunk* cursor = &word;
    Lex_CheckWordInPlace(cursor, mode);
    Word_RunPerWordPass(cursor, mode);
  }

  // Lays the rule four rows below the current baseline, so it belongs to the line started last and
  // has to be added before the next NewLine.
  void AddRule(int left, int right) const {
    const auto row = static_cast<int16_t>(baseline_ + 4);
    RuleSegment* rule = Pool_New<RuleSegment>();
    rule->x1 = static_cast<int16_t>(left);
    rule->x2 = static_cast<int16_t>(right);
    rule->y1 = rule->y2 = row;
    rule->thickness = 2;
    Rule_Insert(rule);
  }
};

TEST_F(WordRulesTest, PositionDecidesBetweenShapesThatLookAlike) {
  // The second text gives the glyphs their places and is also the expected result. In
  // "h<Oo>u<Ss>e" the capitals lead at 800, but the boxes have the height of small letters, so the
  // guesses at 750 must win.
  const std::pair<const char*, const char*> cases[] = {
      {"h<Oo>u<Ss>e", "house"}, {"<oO>ther", "Other"}, {"<sS>alad", "Salad"}, {"ha<Pp>en", "hapen"},
      {"<pP>ond", "Pond"},      {"don<,'>t", "don't"}, {"hand<',>", "hand,"}};
  for (const auto& [guesses, printed] : cases) {
    NewLine();
    WordChunk* word = &AddWord(guesses, printed);
    Word_ContextPass(word, WordMode::kFirst);
    EXPECT_EQ(TextOf(*line_), printed);
    EXPECT_TRUE(word->flags.Has(WordFlag::kContextChecked));
    EXPECT_EQ(word->baselineRow, baseline_);
  }
}

TEST_F(WordRulesTest, AWordOfAmbiguousLettersTakesItsLinesFromItsNeighbours) {
  // Neither S nor O tells its case by shape, so the second word cannot fix its own x line. The
  // tall and low letters of "hand" can, and as the lexicon lacks that word it is confirmed by
  // hand.
  AddWord("hand").flags.Set(WordFlag::kConfirmed);
  WordChunk* word = &AddWord("<Ss><Oo>", "so");
  Word_ContextPass(word, WordMode::kFirst);
  EXPECT_EQ(TextOf(*line_), "hand so");
}

TEST_F(WordRulesTest, ASuperscriptJoinsItsWordAndIsMarkedRaised) {
  AddWord("area");
  WordChunk* note = &AddWord("2", "", 4);
  // Raises the digit to 34 to 17 rows above the baseline, higher than the 30 rows of a tall
  // letter. Word and chunk each have a box, and both have to move.
  note->box = note->chunks->box = Box::FromEdges(baseline_ - 34, baseline_ - 17, note->box.left, note->box.right);
  Word_ContextPass(note, WordMode::kFirst);
  EXPECT_EQ(TextOf(*line_), "area2");
  EXPECT_TRUE(Chunk_WordLastChunk(*note)->guesses->marks.Has(GuessMark::kRaised));
}

TEST_F(WordRulesTest, APenaltyGrowsWithTheExcessUntilTheFloorDropsTheGuess) {
  struct Case {
    int excess;  // Rows by which the top of an 'o' read at 800 lies above the x line's lower limit.
    bool forbidden;
    int expected;  // 0: dropped by the floor.
  };
  // Each row of excess costs 200: three rows leave 800 - 600 = 200, above the floor of 90, while
  // four leave nothing. A forbidden line drops the guess without any excess.
  const Case cases[] = {{0, false, 800}, {1, false, 600}, {3, false, 200}, {4, false, 0}, {9, false, 0}, {0, true, 0}};
  for (const Case& test : cases) {
    NewLine();
    WordChunk& word = AddWord("o");
    Chunk& chunk = *word.chunks;
    WordBands bands;
    bands.xLine.height = 30;
    bands.xLine.tolerance = 4;
    bands.xLine.lower = chunk.box.top + test.excess;
    bands.xLine.forbidden = test.forbidden;
    Word_CheckCandidateGeometry(word, &chunk, 90, bands);
    EXPECT_EQ(Chunk_BestConfidence(&chunk), test.expected) << test.excess;
    EXPECT_EQ(chunk.flags.Has(ChunkFlag::kLostAllGuesses), test.expected == 0) << test.excess;
  }
}

TEST_F(WordRulesTest, SureCharactersDecideTheCaseAndDigitsOfTheirRun) {
  // The sure 1 turns the O beside it into a zero, but a lone "<O0>" has no sure neighbour and
  // keeps its best reading. In "<Hh>ouse" the small letters do not pull down the capital at the
  // start.
  const std::pair<const char*, const char*> cases[] = {
      {"1<O0><0O>", "100"}, {"<O0>", "O"}, {"<l1>234", "1234"}, {"<Hh>ouse", "House"}};
  for (const auto& [guesses, expected] : cases) {
    NewLine();
    Word_FixCaseAndDigits(AddWord(guesses));
    EXPECT_EQ(TextOf(*line_), expected);
  }
}

TEST_F(WordRulesTest, AnImpossibleMarkMakesWayForTheGuessBehindIt) {
  // A dash at the x line, and a descender that ends on the baseline, which keeps half its confidence.
  const std::tuple<const char*, const char*, int> cases[] = {{"ha<-r>d", "hard", 0}, {"ha<gn>d", "hand", 400}};
  for (const auto& [guesses, printed, rivalConfidence] : cases) {
    NewLine();
    WordChunk& word = AddWord(guesses, printed);
    CutGraph graph;
    graph.word = &word;
    // The check reads these bands, so the test stops here if they cannot be measured.
    ASSERT_TRUE(Word_MeasureBands(word, false, graph.bands));
    Chunk& chunk = *word.chunks->next->next;
    Word_CheckPunctuationPosition(graph, chunk);
    EXPECT_EQ(TextOf(*line_), printed);
    // The rejected mark stays in the list behind the winner. The dash falls to 0; the g falls from
    // 800 to 400, below the n at 750.
    EXPECT_EQ(chunk.guesses->next->confidence, rivalConfidence) << guesses;
  }
}

TEST_F(WordRulesTest, SplitsAndMergesOnlyWhereTheLexiconAgrees) {
  // Added as one word with a wider gap inside. The result has a blank only because the pass made
  // two words of it.
  RunWordPass(AddWord("house garden"));
  EXPECT_EQ(TextOf(*line_), "house garden");
  EXPECT_TRUE(line_->lastWord->flags.Has(WordFlag::kConfirmed));
  // The box of the new word must be measured again from its own chunks, not taken over from the
  // undivided word.
  EXPECT_EQ(line_->lastWord->box.left, line_->lastWord->chunks->box.left);

  NewLine();
  RunWordPass(AddWord("mouse harden"));
  EXPECT_EQ(TextOf(*line_), "mouseharden");

  // Two of three pieces are words: enough, unless the first piece is a lone letter.
  for (const auto& [run, expected] :
       {std::pair{"xy house garden", "xy house garden"}, std::pair{"a house garden", "ahousegarden"}}) {
    NewLine();
    RunWordPass(AddWord(run));
    EXPECT_EQ(TextOf(*line_), expected);
  }

  // The gap of 7 lies below the low word threshold of 8, so the spacing allows a merge and the
  // lexicon decides. "recognose" is unknown, and then not even two of the pieces may join.
  // Starting at either end must give the same text.
  for (const auto& [ending, expected] : {std::pair{"ise", "recognise"}, std::pair{"ose", "re cogn ose"}}) {
    for (bool fromEnd : {false, true}) {
      NewLine();
      AddWord("re");
      AddWord("cogn", "", 7);
      AddWord(ending, "", 7);
      for (WordChunk& word : WordsOf(*line_)) word.flags.Set(WordFlag::kSegmentedDirectly);
      RunWordPass(fromEnd ? *line_->lastWord : *line_->firstWord);
      EXPECT_EQ(TextOf(*line_), expected);
    }
  }
}

// Two equal gaps of 13 columns: only the first rule can split there, and only when each is at least half as wide as
// the gap before the word, which the table measures one column narrower than the placement.
TEST_F(WordRulesTest, AGapInsideAWordMustBeHalfAsWideAsTheGapBeforeIt) {
  // A placed gap of 27 measures 26, and half of that is 13, which the inner gaps just reach. At 28
  // it measures 27, half is 13.5, and the word stays whole.
  for (const auto& [gapBefore, expected] :
       {std::pair{27, "see house garden house"}, std::pair{28, "see housegardenhouse"}}) {
    NewLine();
    AddWord("see");
    RunWordPass(AddWord("house garden house", "", gapBefore));
    EXPECT_EQ(TextOf(*line_), expected) << gapBefore;
  }
}

// With a narrow word gap on the line, the gaps that digits may bridge are measured from the character width.
TEST_F(WordRulesTest, ANumberMergesAcrossAGapThatSeparatesWords) {
  // "ho" and "use" would make a known word, yet they stay apart: the exception is for digits.
  for (const auto& [left, right, expected] : {std::tuple{"12", "3", "123"}, std::tuple{"ho", "use", "ho use"}}) {
    NewLine().gaps.highWordThreshold = 2;
    WordChunk& first = AddWord(left);
    AddWord(right, "", 8);
    RunWordPass(first);
    EXPECT_EQ(TextOf(*line_), expected);
  }
}

TEST_F(WordRulesTest, ARefusedSplitLeavesTheWordAsItWas) {
  // The first piece is a word, but a doubtful word is split only when every piece is.
  constexpr WordFlags kFlags{WordFlag::kSegmented, WordFlag::kDoubtful, WordFlag::kConfirmed};
  // "house" is known and "harden" is not, so one piece of two is a word.
  WordChunk& word = AddWord("house harden");
  word.flags = kFlags;
  EXPECT_FALSE(Word_TrySplits(word, WordMode::kRetry));
  // A trial split has to be undone completely, with the flags as well as the chunks, because later
  // passes see the same word again.
  EXPECT_EQ(word.flags, kFlags);
  EXPECT_EQ(TextOf(*line_), "househarden");

  // With the doubt gone the same word splits, which shows that the doubt alone caused the refusal.
  word.flags.Clear(WordFlag::kDoubtful);
  EXPECT_TRUE(Word_TrySplits(word, WordMode::kRetry));
  EXPECT_EQ(TextOf(*line_), "house harden");
}

TEST_F(WordRulesTest, ARowOfDotsBecomesALeaderOfDots) {
  // Dots are no letters: their end gaps are measured between their centres.
  for (const auto& [gap, wide] : {std::pair{20, true}, std::pair{4, false}}) {
    NewLine();
    AddWord("see");
    WordChunk& dots = AddWord(".....", "", gap);
    AddWord("page", "", gap);
    const EndGaps ends = Word_EndGapFlags(dots);
    EXPECT_EQ(ends.wideBefore, wide) << gap;
    EXPECT_EQ(ends.wideAfter, wide) << gap;

    // Set by hand, as no pass has compared the dots with their neighbours here. The run counts as
    // a leader with wide and with narrow end gaps.
    dots.marks.Set(WordMark::kNearLargeWord);
    EXPECT_TRUE(Word_IsLeaderRun(dots));
    EXPECT_TRUE(dots.flags.HasAll({WordFlag::kFinal, WordFlag::kConfirmed}));
    EXPECT_TRUE(dots.marks.Has(WordMark::kReadAsLeader));
  }

  NewLine();
  WordChunk& mixed = AddWord("..,..");
  mixed.marks.Set(WordMark::kNearLargeWord);
  EXPECT_FALSE(Word_IsLeaderRun(mixed)) << "the comma ends the run after one pair";
  Word_MarkLeaders(mixed);
  EXPECT_EQ(TextOf(*line_), ".....");
  // The dot is put in front of the comma although its confidence is 0. The text follows the order
  // of the list, and the comma stays behind it as a rival.
  EXPECT_EQ(mixed.chunks->next->next->guesses->confidence, 0);
  EXPECT_EQ(mixed.chunks->next->next->guesses->next->Code(), ',');
}

TEST_F(WordRulesTest, JoinsAWordThatIsHyphenatedOverALineEnd) {
  // "recog" and "nise" give a known word, so the hyphen turns soft and both halves take the word's
  // category. "recognose" is unknown: the hyphen stays hard and both categories are 0.
  for (const auto& [tailText, hyphen] : {std::pair{"nise", '\xAD'}, std::pair{"nose", '-'}}) {
    NewLine();
    WordChunk& head = AddWord("recog-");
    NewLine();
    WordChunk& tail = AddWord(tailText);
    EXPECT_TRUE(Word_EndsWithHyphenAtLineEnd(head));
    RunWordPass(head);
    EXPECT_EQ(Word_CollectBestText(head), std::string("recog") + hyphen);
    EXPECT_EQ(head.lexiconCategory, hyphen == '-' ? 0 : 1);
    EXPECT_EQ(tail.lexiconCategory, head.lexiconCategory);
  }
}

TEST_F(WordRulesTest, LooksADropCapitalUpWithItsWord) {
  // C leads at 800, but only G completes "garden" with the next word. The two stay separate words
  // on the line, so the text keeps its blank.
  WordChunk& initial = AddWord("<CG>");
  initial.flags.Set(WordFlag::kDropCap);
  const WordChunk& rest = AddWord("arden");
  RunWordPass(initial);
  EXPECT_EQ(TextOf(*line_), "G arden");
  EXPECT_TRUE(rest.flags.HasAll({WordFlag::kConfirmed, WordFlag::kAfterDropCap}));
}

TEST_F(WordRulesTest, UnknownNamesAndNumbersSurviveAtLineEndsButSpecksDoNot) {
  WordChunk& name = AddWord("Zwicky");
  WordChunk& speck = AddWord(".", "", 200);
  WordChunk& number = AddWord("4711", "", 200);
  // AddWord reads every first guess at 800, so the speck has to be made weak here. It ends as the
  // code 1, while the unknown name and number keep their text.
  Guess_SetConfidence(*speck.chunks->guesses, 100);
  for (WordChunk* word : {&name, &speck, &number}) RunWordPass(*word, WordMode::kLast);
  EXPECT_EQ(TextOf(*line_), "Zwicky \1 4711");
}

TEST_F(WordRulesTest, AWordIsFinishedWhenALexiconOrItsOwnCharactersVouchForIt) {
  // "house" is finished despite its rival e, since the lexicon knows it, and "mouse" because no
  // character has a rival. "m<oe>use" has neither support and must wait.
  const std::pair<const char*, bool> cases[] = {{"h<oe>use", true}, {"mouse", true}, {"m<oe>use", false}};
  for (const auto& [guesses, finished] : cases) {
    NewLine();
    WordChunk& word = AddWord(guesses);
    AddWord("gar");
    for (Chunk& chunk : ChunksOf(word)) chunk.guesses->marks.Set(GuessMark::kLearnt);
    Lex_CheckWordInPlace(word, WordMode::kRetry);
    EXPECT_FALSE(Word_AcceptWord(word, WordMode::kRetry)) << "before its passes";
    // Stands in for the passes that normally set these flags. Without them the word is refused
    // even when its reading is good, as the check above shows.
    word.flags.Set({WordFlag::kContextChecked, WordFlag::kWordPassDone, WordFlag::kStyleCollected});
    word.styleId = 1;
    EXPECT_EQ(Word_AcceptWord(word, WordMode::kRetry), finished) << guesses;
  }
}

TEST_F(WordRulesTest, AMarkOnAFirstLineIsABulletOnlyWhereItsTextFollowsClosely) {
  struct Case {
    bool lineAbove;
    int gapToText;
    bool bullet;
  };
  // Four spacings of the test lines are 72 columns. Below a line, an unaligned mark counts when it reads as a bullet.
  const Case cases[] = {{false, 20, true}, {false, 100, false}, {true, 100, true}};
  for (const Case& test : cases) {
    // Each case starts a region of its own.
    if (NewLine().prev != nullptr) line_->prev = line_->prev->next = nullptr;
    if (test.lineAbove) {
      AddWord("garden");
      NewLine();
    }
    WordChunk& mark = AddWord("\x95");
    AddWord("house", "", test.gapToText);
    // Kept because the next NewLine moves line_ on, and the mark must still belong to this line
    // afterwards.
    TextLine* markLine = line_;
    NewLine();
    AddWord("garden");
    // Clears what an earlier case may have left behind, so each mark is judged by its own
    // surroundings.
    Word_ResetBulletMemory();
    Word_IsGraphicWord(mark, WordMode::kFirst);
    EXPECT_EQ(mark.chunks->guesses->flags.Has(GuessFlag::kKeptAsSymbol), test.bullet)
        << test.lineAbove << " " << test.gapToText;
    EXPECT_EQ(mark.line, markLine);
  }
}

TEST_F(WordRulesTest, ARivalWithinTwoHundredPointsCapsTheBestAtTwoHundred) {
  // The best reads 800. A rival at 600 is exactly 200 behind and still caps it; at 599 the
  // distance is 201 and the best keeps its value.
  const std::pair<int, int> cases[] = {{600, 200}, {599, 800}, {790, 200}};  // The rival's confidence, the result.
  for (const auto& [rival, expected] : cases) {
    NewLine();
    Chunk& chunk = *AddWord("<ab>").chunks;
    Guess_SetConfidence(*chunk.guesses->next, rival);
    EXPECT_EQ(Chunk_CappedBestConfidence(chunk, WordMode::kFirst), expected) << rival;
  }
  NewLine();
  EXPECT_EQ(Chunk_CappedBestConfidence(*AddWord("a").chunks, WordMode::kFirst), 800);
}

TEST_F(WordRulesTest, BarsAloneTeachTheCacheNothingUnlessTheyAreOneCharacter) {
  // A bar may be I, l, i or 1, so a word of nothing else cannot vouch for its own reading. The d
  // in "lid" is enough to change that, and so is standing alone.
  const std::pair<const char*, bool> cases[] = {{"ill1", false}, {"Il", false}, {"I", true}, {"lid", true}};
  for (const auto& [text, adaptable] : cases) {
    NewLine();
    EXPECT_EQ(Word_IsAdaptable(AddWord(text)), adaptable) << text;
  }
}

TEST(BandShiftTest, ABorrowedNeighbourLoosensTheLimitsByAPixelPerTwoHundredColumns) {
  // The drift is a whole-number division: 399 / 200 gives 1. The tolerance grows from 4 to 9 even
  // at distance 0, so borrowing itself costs 5 and the distance does not add to it.
  const std::tuple<int, int, int> cases[] = {{400, 2, 9}, {399, 1, 9}, {0, 0, 9}};  // Distance, drift, tolerance.
  for (const auto& [distance, drift, tolerance] : cases) {
    WordBands bands;
    bands.xLine.lower = 50;
    bands.xLine.upper = 60;
    bands.xLine.tolerance = 4;
    Word_ShiftBands(bands, distance);
    EXPECT_EQ(std::tuple(bands.xLine.lower, bands.xLine.upper, bands.xLine.tolerance),
              std::tuple(50 - drift, 60 + drift, tolerance))
        << distance;
  }
}

TEST_F(WordRulesTest, AVGetsAYAtNineTenthsAndNoRuleRunsWhenRepairsAreOff) {
  Chunk& chunk = *AddWord("v").chunks;
  Guess_SetConfidence(*chunk.guesses, 505);
  Word_TryVToY(*line_->lastWord);
  const Guess* y = Guess_FindChar(chunk, 'y');
  ASSERT_NE(y, nullptr);
  // Nine tenths of 505 is 454.5, and the fraction is cut off.
  EXPECT_EQ(y->confidence, 454);

  NewLine();
  Prop_SetEngineParam(EngineParam::kThoroughRecognition, 0);
  // These guesses become "1234" in the test of case and digits, so an unchanged "l234" shows that
  // the rule did not run.
  Word_RepairWord(AddWord("<l1>234"));
  Prop_SetEngineParam(EngineParam::kThoroughRecognition, 1);
  EXPECT_EQ(TextOf(*line_), "l234");
}

TEST_F(WordRulesTest, OnlyConfidentTellingCharactersVoteForUpright) {
  struct Case {
    const char* text;
    int weak;    // Chunks from the end that read at 350.
    int unread;  // Chunks from the end without readings.
    bool confirmed;
    int score;
  };
  // Each telling letter counts one and a confirmed word counts double: 3 becomes 6. The underscore
  // adds nothing. In "abcd" with two unread chunks the two letters left score 1, not 2, so missing
  // readings lower the result too.
  const Case cases[] = {{"abc", 0, 0, false, 3}, {"abc", 1, 0, false, 2},  {"abc", 0, 0, true, 6},
                        {"ab_", 0, 0, false, 2}, {"abcd", 0, 2, false, 1}, {"ab", 0, 2, false, 0}};
  for (const Case& test : cases) {
    NewLine();
    WordChunk& word = AddWord(test.text);
    std::vector<Chunk*> chunks;
    // Inserting at the front reverses the order, so index 0 is the last chunk and both counts run
    // from the end of the word.
    for (Chunk& chunk : ChunksOf(word)) chunks.insert(chunks.begin(), &chunk);
    for (int index = 0; index < test.unread; ++index) Chunk_FreeGuesses(*chunks[index]);
    for (int index = 0; index < test.weak; ++index) Guess_SetConfidence(*chunks[index]->guesses, 350);
    if (test.confirmed) word.flags.Set(WordFlag::kConfirmed);
    EXPECT_EQ(Word_UprightScore(word), test.score) << test.text << test.unread;
  }
}

TEST_F(WordRulesTest, QuotesFollowTheLanguage) {
  struct Case {
    std::initializer_list<int> parameters;
    const char* read;
    const char* expected;
  };
  // The order matters: the first case runs before any parameters are read, and each later set
  // replaces the one before. In the second set 147 and 148 are the codes \x93 and \x94 that
  // enclose the result, and 146 is the apostrophe \x92. With zeros in these places the text stays
  // as read.
  const Case cases[] = {{{}, "''it's\x94", "\"it's\""},
                        {{44, 46, 145, 146, 147, 148}, "\"it's''", "\x93it\x92s\x94"},
                        {{46, 44, 130, 145, 132, 147}, ",,ja\"\x82", "\x84ja\x93,"},
                        {{46, 44, 0, 0, 0, 0}, "''ja\"", "''ja\""}};
  for (const Case& test : cases) {
    if (test.parameters.size() > 0) {
      ASSERT_EQ(Lex_ReadSearchParameters(MemoryStream(SearchParameters(test.parameters))), 0);
    }
    NewLine();
    AddWord(test.read);
    Word_ApplySymbolRules(*line_);
    EXPECT_EQ(TextOf(*line_), test.expected);
  }
}

TEST_F(WordRulesTest, PiecesBecomePerCentSignsAndDashes) {
  Chunk& upper = *AddWord("5o/o").chunks->next;
  const Box slash = upper.next->box;
  // Moves the first o to the upper left of the slash, and the next statement moves the second to
  // its lower right. "0/0" keeps its ordinary boxes and must not become a sign.
  upper.box = Box::FromEdges(slash.top, slash.top + 12, slash.left - 5, slash.left + 5);
  upper.next->next->box = Box::FromEdges(slash.bottom - 12, slash.bottom, slash.right - 5, slash.right + 5);
  AddWord("0/0");
  Chunk& hyphen = *AddWord("a--b").chunks->next;
  // Stretches the first hyphen until it touches the second, so the two can pass for one dash.
  hyphen.box.right = hyphen.next->box.left;
  AddWord("unk-");
  Word_ApplySymbolRules(*line_);
  // The literal is divided after \x97 because a hex escape takes every hex digit that follows, and
  // the b would become part of it. The last hyphen turns soft because it ends the line.
  EXPECT_EQ(TextOf(*line_),
            "5% 0/0 a\x97"
            "b unk\xAD");
}

TEST_F(WordRulesTest, RulesBecomeUnderlinesOrUnderscores) {
  const WordChunk& underlined = AddWord("see");
  // The boxes are copied, since "snake" and "case" are about to be joined and the later checks
  // still need the old edges.
  const Box snake = AddWord("snake", "", 150).box;
  const Box after = AddWord("case", "", 24).box;
  // Three places, three results: a rule beneath a word underlines it, one that fills the gap
  // between two words joins them with an underscore, and one 60 columns past the text becomes a
  // word of underscores and widens the line.
  AddRule(underlined.box.left - 2, underlined.box.right + 2);
  AddRule(snake.right + 2, after.left - 2);
  AddRule(after.right + 60, after.right + 128);
  Word_ApplySymbolRules(*line_);
  EXPECT_EQ(TextOf(*line_), "see snake_case ___");
  EXPECT_TRUE(underlined.marks.Has(WordMark::kUnderlined));
  EXPECT_EQ(line_->box.right, after.right + 128);
}

TEST_F(WordRulesTest, ALineOfConfidentLettersProvesThePageUpright) {
  // Drops evidence gathered earlier, so that this one confirmed word has to settle the
  // orientation.
  Word_ResetUpsideDownTest();
  WordChunk* word = &AddWord("recognise");
  word->flags.Set(WordFlag::kConfirmed);
  Line_TestUpsideDown(word, WordMode::kRetry);
  EXPECT_EQ(Prop_GetStatus(StatusField::kPageOrientation), kPageUpright);
  EXPECT_EQ(TextOf(*line_), "recognise");
}

TEST(RotationTest, ATurnedWordKeepsItsRunsInRowOrder) {
  Span spans[] = {{.row = 10, .first = 20, .last = 21}, {.row = 11, .first = 20, .last = 25}};
  SpanFragment right, left;
  left.next = &right;
  // The spans are linked by address, so the array has to outlive the fragment.
  for (Span& span : spans) Span_Append(left.firstSpan, left.lastSpan, span);
  WordChunk word;
  word.fragments = &left;
  // Rows map to 12 - row and columns to 30 - column. Row 11 with columns 20 to 25 becomes row 1
  // with 5 to 10 and now comes first; row 10 becomes row 2. The ends of each run swap, and so does
  // the order of the fragments.
  Word_Rotate180(word, 30, 12);
  EXPECT_EQ(word.fragments, &right);
  EXPECT_EQ(std::tuple(left.firstSpan->row, left.firstSpan->first, left.firstSpan->last), std::tuple(1, 5, 10));
  EXPECT_EQ(std::tuple(left.lastSpan->row, left.lastSpan->first, left.lastSpan->last), std::tuple(2, 9, 10));
}

}  // namespace
}  // namespace lumorix::test
