#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/chars/direct_chunking.h"
#include "engine/chars/line_estimate.h"
#include "engine/chars/prototype_classifier.h"
#include "engine/chars/rule_words.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/chars/word_driver.h"
#include "engine/chars/word_source.h"
#include "engine/core/parameters.h"
#include "engine/core/pull_codes.h"
#include "engine/core/region.h"
#include "engine/core/status.h"
#include "engine/fragments/line_segments.h"
#include "engine/words/lexicon_search.h"
#include "tests/chars/reading_fixture.h"

namespace lumorix::test {
namespace {

class LineTest : public ReadingTest {
 protected:
  explicit LineTest(int dpi = 300) : ReadingTest(dpi), scale_(dpi / 75) {
    if (dpi < 230) Prop_SetEngineParam(EngineParam::kResolutionMode, kLowResolutionMode);
    Lex_CreateWorkRecords();
  }

  // As the fragment stage would.
  void Deliver(const Picture& line, int zone, int top) const {
    LineStats stats;
    stats.valid = true;
    stats.top = top;
    stats.bottom = top + line.height - 1;
    stats.baseline = top + 7 * scale_ - 1;
    stats.typicalHeight = 5 * scale_;
    stats.strokeWidth = scale_ + 1;
    Line_NewFromSegment(FragmentsOf(line, 50, top, zone), /*noMerge=*/false, &stats);
    Line_RaiseReleasedRowsLimit(stats.bottom);
  }
  void Deliver(std::string_view text, int zone, int top) const { Deliver(BlockText(text, scale_), zone, top); }

  // The text of each zone; '?' stands for an unread character.
  static std::map<int, std::string> ReadPage() {
    std::map<int, std::string> texts;
    int region = 0;
    for (int code = kPullItem; code != kPullEndOfPage;) {
      WordChunk* word = nullptr;
      code = Line_NextWordChunk(word, region);
      // Each line ends once, after its last word.
      if (code == kPullEndOfLine && !texts[region].ends_with(' ')) ADD_FAILURE() << "a line end without a word";
      if (code == kPullEndOfLine && !texts[region].empty()) texts[region].back() = '\n';
      if (!word) continue;
      for (const Chunk* chunk = word->chunks; chunk; chunk = chunk->next) {
        texts[region] += chunk->guesses ? chunk->guesses->Text() : "?";
      }
      texts[region] += ' ';
      Chunk_FreeWordChunk(word);
    }
    return texts;
  }

  const int upper_ = DefineZone({{0, 0, kPageSide - 1, 499}});
  const int lower_ = DefineZone({{0, 500, kPageSide - 1, kPageSide - 1}});
  int scale_;
};

class PageReadingTest : public LineTest, public ::testing::WithParamInterface<int> {
 protected:
  PageReadingTest() : LineTest(GetParam()) {}
};

TEST_P(PageReadingTest, DeliversEveryReadableWordOnceAndInOrder) {
  Deliver("the job, then the ten-ton net.", upper_, 100);
  Deliver("join one ??? to the hinnie", upper_, 160);
  Deliver("not in the bin, bob.", upper_, 220);
  Deliver("to the one notion", lower_, 600);
  std::map<int, std::string> texts = ReadPage();
  EXPECT_THAT(texts[upper_], ::testing::MatchesRegex("the job, then the ten-ton net\\.\n"
                                                     "join one ([^ ]+ )?to the hinnie\nnot in the bin, bob\\.\n"));
  EXPECT_EQ(texts[lower_], "to the one notion\n");
}
INSTANTIATE_TEST_SUITE_P(Resolutions, PageReadingTest, ::testing::Values(300, 200));

class WordCuttingTest : public LineTest, public ::testing::WithParamInterface<int> {
 protected:
  WordCuttingTest() : LineTest(GetParam()) {}
};

// Words of bars of 3 to 10 hundredths of an inch, set with letter and word gaps that vary by a pixel.
TEST_P(WordCuttingTest, CutsALineIntoExactlyTheDrawnWords) {
  const int dpi = GetParam();
  const int height = dpi * 8 / 100;
  const int letterGap = dpi / 75;
  const int wordGap = dpi / 18;
  const int widths[] = {6, 7, 3, 6, 10, 5, 7};
  Picture line(kPageSide - 100, height);
  std::vector<std::pair<int, int>> drawnWords;
  int x = 0;
  int letter = 0;
  for (int letters : {3, 4, 5, 3, 4, 2}) {
    if (!drawnWords.empty()) x += wordGap + letter % 2;
    drawnWords.push_back({50 + x, 0});
    for (int i = 0; i < letters; ++i, ++letter) {
      if (i > 0) x += letterGap - letter % 2;
      const int width = widths[letter % std::size(widths)] * dpi / 100;
      line.Fill(x, 0, width, height);
      x += width;
    }
    drawnWords.back().second = 50 + x - 1;
  }
  ASSERT_LT(x, line.width);

  LineStats stats;
  stats.valid = true;
  stats.top = 100;
  stats.bottom = stats.baseline = 100 + height - 1;
  stats.typicalHeight = static_cast<int16_t>(height);
  Line_NewFromSegment(FragmentsOf(line, 50, 100, upper_), /*noMerge=*/false, &stats);
  TextLine* group = nullptr;
  ASSERT_EQ(Chunk_NextGroup(group), kPullItem);
  std::vector<std::pair<int, int>> cutWords;
  for (const WordChunk* word = group->firstWord; word; word = word->next) {
    cutWords.push_back({word->box.left, word->box.right});
    EXPECT_EQ(word->box.top, 100);
    EXPECT_EQ(word->box.bottom, 100 + height - 1);
  }
  EXPECT_EQ(cutWords, drawnWords);
  Line_FreeWithWords(group);
}
INSTANTIATE_TEST_SUITE_P(Resolutions, WordCuttingTest, ::testing::Values(200, 300, 600));

TEST_F(LineTest, ACancelEndsThePageAndLeavesNothingPending) {
  Deliver("the job", upper_, 100);
  Eng_SetStatusFlags(StatusFlag::kCancelRequested);
  EXPECT_TRUE(ReadPage().empty());
  Line_FreeAll();
  EXPECT_FALSE(Chunk_HasPendingAbove(upper_, 110));
}

// Lines are released, and what is left of the page freed, looking only at the zones that hold lines: two thousand
// empty zones beside them cost nothing, where a walk of the reading order for each line passes them all.
TEST_F(LineTest, ReleasingLinesLooksOnlyAtTheZonesThatHoldThem) {
  for (int i = 0; i < 2000; ++i) {
    const int left = kPageSide + 3 * (i % 100);
    const int top = 3 * (i / 100);
    DefineZone({Rect::FromEdges(left, top, left + 1, top + 1)});
  }
  Deliver("the job", upper_, 100);
  Deliver("not one", lower_, 600);
  Deliver("in ten", upper_, 200);
  const int64_t visitsBefore = Line_RegionVisits();
  std::map<int, std::string> texts = ReadPage();
  EXPECT_EQ(texts[upper_], "the job\nin ten\n");
  EXPECT_EQ(texts[lower_], "not one\n");
  EXPECT_LT(Line_RegionVisits() - visitsBefore, 100);
  EXPECT_EQ(Line_FirstOfRegion(upper_), nullptr);
  EXPECT_EQ(Line_FirstOfRegion(lower_), nullptr);
}

// A zone without queued words answers without a walk of the queue, where thousands of another zone's words wait; a
// word that a pass moves up once queued is still found above.
TEST_F(LineTest, AZoneWithoutQueuedWordsDoesNotWalkTheQueue) {
  Line_RaiseReleasedRowsLimit(kPageSide);
  std::vector<WordChunk*> queued;
  for (int i = 0; i < 3000; ++i) {
    WordChunk& word = *Chunk_NewWordChunk();
    word.region = static_cast<int16_t>(lower_);
    const int top = 900 + i % 200;
    word.box = Box::FromEdges(top, top + 5, 10, 20);
    Chunk_QueueWordChunk(queued.empty() ? nullptr : queued.back(), word);
    queued.push_back(&word);
  }
  const int64_t walksBefore = Line_QueueWalks();
  EXPECT_FALSE(Line_HasPendingAbove(upper_, 499));
  EXPECT_EQ(Line_QueueWalks(), walksBefore);

  // Naive answers: no word of the lower zone starts above row 900, until the last one is moved up to 550.
  EXPECT_FALSE(Line_HasPendingAbove(lower_, 900));
  queued.back()->box = Box::FromEdges(550, 560, 10, 20);
  EXPECT_TRUE(Line_HasPendingAbove(lower_, 600));
  EXPECT_EQ(Line_QueueWalks(), walksBefore + 2);

  // A word moved into the upper zone's rows counts there once it is queued, and no longer once it is freed.
  WordChunk& stray = *Chunk_NewWordChunk();
  stray.region = static_cast<int16_t>(upper_);
  stray.box = Box::FromEdges(300, 310, 10, 20);
  Chunk_QueueWordChunk(nullptr, stray);
  EXPECT_TRUE(Line_HasPendingAbove(upper_, 499));
  Chunk_FreeWordChunk(&stray);
  const int64_t walksAfterFree = Line_QueueWalks();
  EXPECT_FALSE(Line_HasPendingAbove(upper_, 499));

  for (WordChunk* word : queued) Chunk_FreeWordChunk(word);
  EXPECT_EQ(Chunk_QueueHead(), nullptr);
  EXPECT_FALSE(Line_HasPendingAbove(lower_, kPageSide));
  EXPECT_EQ(Line_QueueWalks(), walksAfterFree);
}

// The ends of a column of zones are reported in reading order, each once, and finding the next one goes on from the
// last: a walk from the first zone for each line passes every finished zone again, some 35 x 35 / 2 of them. A
// finished zone that goes meanwhile moves the others up the order, which the search must notice.
class ZoneEndTest : public LineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ZoneEndTest, ReportsTheEndsOfZonesInOrderWithoutPassingFinishedOnesAgain) {
  const bool removesAFinishedZone = GetParam();
  constexpr int kZoneHeight = 34;
  ASSERT_GE(Rgn_Delete(upper_), 0);
  ASSERT_GE(Rgn_Delete(lower_), 0);
  std::vector<int> zones;
  for (int top = 0; zones.size() < 35; top += kZoneHeight) {
    zones.push_back(DefineZone({Rect::FromEdges(0, top, kPageSide - 1, top + kZoneHeight - 1)}));
    Deliver("the job", zones.back(), top + 2);
  }

  std::vector<int> ended;
  const int64_t visitsBefore = Line_RegionVisits();
  int region = 0;
  bool isRemoved = false;
  for (int code = kPullItem; code != kPullEndOfPage;) {
    WordChunk* word = nullptr;
    code = Line_NextWordChunk(word, region);
    if (code == kPullEndOfRegion) ended.push_back(region);
    // While the eleventh zone's line is delivered, and that zone is the first one open.
    if (word && ended.size() == 10 && removesAFinishedZone && !std::exchange(isRemoved, true)) {
      ASSERT_GE(Rgn_Delete(zones[3]), 0);
    }
    Chunk_FreeWordChunk(word);
  }
  // The last zone reaches below the rows read so far.
  std::vector<int> expected(zones.begin(), zones.end() - 1);
  EXPECT_EQ(ended, expected);
  EXPECT_LT(Line_RegionVisits() - visitsBefore, 8 * 35);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutARemoval, ZoneEndTest, ::testing::Bool());

TEST_F(LineTest, ADotLeaderIsAWordOfItsOwnAndReadsAsOneDot) {
  Deliver("the note..........ten", upper_, 100);
  EXPECT_EQ(ReadPage()[upper_], "the note . ten\n");
}

TEST_F(LineTest, GroupsSideBySideBecomeOneLineAndSpecksNone) {
  Deliver("the job", upper_, 100);
  Line_NewFromSegment(FragmentsOf(BlockText("then one"), 400, 102, upper_), false, nullptr);
  Line_NewFromSegment(FragmentsOf(BlockText("-"), 400, 300, upper_), false, nullptr);
  Chunk_DropSmallGroups();
  EXPECT_EQ(ReadPage()[upper_], "the job then one\n");
}

TEST_F(LineTest, HalfALetterIsJoinedWithTheOtherHalfOnlyIfTheWholeCanBeRead) {
  const Picture whole = BlockText("n");
  Picture broken = whole;
  broken.Fill(8, 0, 1, broken.height, false);
  Picture leftHalf = whole;
  leftHalf.Fill(8, 0, leftHalf.width, leftHalf.height, false);
  for (bool knowsWhole : {true, false}) {
    LoadPrototypes({PrototypeOf(leftHalf, 'r', 30), PrototypeOf(leftHalf, kLeftPieceCode, 30),
                    PrototypeOf(knowsWhole ? whole : BlockText("t"), 'n', 30)});
    WordChunk& word = *Chunk_NewWordFromFragments(FragmentsOf(broken, 50, 100, upper_));
    Chunk_WordBoxFromFragments(word);
    Chunk_BuildDirect(word, WordMode::kRetry);
    EXPECT_EQ(Chunk_BestCode(word.chunks), knowsWhole ? 'n' : 'r');
    EXPECT_EQ(Chunk_CountChunks(word), knowsWhole ? 1 : 2);
    EXPECT_FALSE(word.chunks->flags.HasAny(kJoinRequests));
    Chunk_FreeWordChunk(&word);
  }
}

// Bars too far apart to join: each one is a chunk of its own, unless there are so many that the word is a picture.
TEST_F(LineTest, AWordOfMoreThan192FragmentsGetsOnlyItsFirstChunk) {
  for (const auto& [bars, chunks] : {std::pair{192, 192}, {193, 1}}) {
    Picture fence(3 * bars, 12);
    for (int bar = 0; bar < bars; ++bar) fence.Fill(3 * bar, 0, 2, fence.height);
    WordChunk& word = *Chunk_NewWordFromFragments(FragmentsOf(fence, 50, 100, upper_));
    Chunk_WordBoxFromFragments(word);
    Chunk_BuildDirect(word, WordMode::kFirst);
    int made = 0;
    for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) ++made;
    EXPECT_EQ(made, chunks) << bars;
    Chunk_FreeWordChunk(&word);
  }
}

TEST_F(LineTest, AWordThatIsOnlyAnUnderlineVanishesInTheLastAttempt) {
  Picture rule(300, 3);
  rule.Fill(0, 0, rule.width, rule.height);
  WordChunk* word = Chunk_NewWordFromFragments(FragmentsOf(rule, 50, 100, upper_));
  Chunk_WordBoxFromFragments(*word);
  Chunk_BuildDirect(*word, WordMode::kLast);
  ASSERT_EQ(word->chunks->guesses, nullptr);
  EXPECT_TRUE(Chunk_RemoveRuleSegment(word));
  EXPECT_EQ(word, nullptr);
}

// The stem test measures in strokes; a line that has none measured leaves it out, and the other shape rules still run.
TEST_F(LineTest, RefiningOnALineWithoutAStrokeValueSkipsTheStemTest) {
  WordChunk& word = *Chunk_NewWordFromFragments(FragmentsOf(BlockText("ib"), 50, 100, upper_));
  Chunk_WordBoxFromFragments(word);
  Chunk_BuildDirect(word, WordMode::kFirst);
  ASSERT_EQ(Chunk_BestCode(word.chunks), 'i');
  ASSERT_LT(2 * word.chunks->box.Width(), word.chunks->box.Height());
  TextLine& line = *Line_NewForWord(word);
  ASSERT_EQ(line.stats.strokeWidth, 0);
  Chunk_RefineWord(word, WordMode::kRetry);
  EXPECT_EQ(Chunk_CountChunks(word), 2);
  EXPECT_FALSE(word.chunks->flags.HasAny({ChunkFlag::kJoinNext, ChunkFlag::kJoinPrevious, ChunkFlag::kShapeJoin}));
  Line_FreeWithWords(&line);
}

// Lines placed in a region by hand, beside the list that placing them must give: each line goes before the first
// listed line whose row, its middle or a drop capital's top, is below its own middle.
class LinePlacingTest : public LineTest {
 protected:
  TextLine& Place(int top, int bottom, bool isDropCap = false) {
    WordChunk& word = *Chunk_NewWordChunk();
    word.region = static_cast<int16_t>(upper_);
    word.box = Box::FromEdges(top, bottom, 10, 20);
    if (isDropCap) word.marks.Set(WordMark::kDropCap);
    TextLine& line = *Line_NewForWord(word);
    const int middle = (top + bottom) / 2;
    const auto below = std::ranges::find_if(expected_, [&](const TextLine* other) { return RowOf(*other) > middle; });
    expected_.insert(below, &line);
    EXPECT_TRUE(Line_InsertInRegion(word));
    return line;
  }

  // The line's only word takes the new box.
  static void Reshape(TextLine& line, int top, int bottom) {
    line.firstWord->box = Box::FromEdges(top, bottom, 10, 20);
    Line_UpdateBox(line);
  }

  void Remove(TextLine& line) {
    std::erase(expected_, &line);
    Line_RemoveWord(line.firstWord);
  }

  static std::vector<const TextLine*> Listed(int region) {
    std::vector<const TextLine*> lines;
    for (const TextLine* line = Line_FirstOfRegion(region); line; line = line->next) lines.push_back(line);
    return lines;
  }

  static int RowOf(const TextLine& line) {
    return line.firstWord->marks.Has(WordMark::kDropCap) ? line.box.top : (line.box.top + line.box.bottom) / 2;
  }

  std::vector<const TextLine*> expected_;
};

// Lines that grow, shrink and go after they were placed leave the list out of order; later ones are still placed
// as a walk down the whole list would place them.
TEST_F(LinePlacingTest, PlacesEachLineWhereAWalkDownTheListWould) {
  std::vector<TextLine*> placed;
  for (int i = 0; i < 600; ++i) {
    const int top = (i * 7919) % 3000;
    placed.push_back(&Place(top, top + 8 + i % 5, /*isDropCap=*/i % 97 == 0));
    if (i % 7 == 3) Reshape(*placed[i * 5 % placed.size()], top / 2, top / 2 + 400);
    if (i % 11 == 5) Reshape(*placed[i * 3 % placed.size()], top + 1, top + 2);
    if (i % 13 == 0 && placed.size() > 2) {
      Remove(*placed[i % placed.size()]);
      placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(i % placed.size()));
    }
    ASSERT_EQ(Listed(upper_), expected_) << "after line " << i;
  }
  while (!placed.empty()) {
    Remove(*placed.back());
    placed.pop_back();
  }
  EXPECT_EQ(Line_FirstOfRegion(upper_), nullptr);
}

// A region of thousands of lines, as a page of noise leaves pending, takes a line among them after looking at a
// few more of them than a region of a few dozen.
TEST_F(LinePlacingTest, APlacementLooksAtAFewOfManyLines) {
  const auto sortingTestsOfPlacing = [&](int lineCount) {
    for (int i = 0; i < lineCount; ++i) Place(10 * i, 10 * i + 8);
    int64_t tests = 0;
    for (int i = 0; i < 100; ++i) {
      const int64_t before = Line_SortingTests();
      const int row = 10 * (i * 37 % lineCount) + 5;
      TextLine& line = Place(row, row);
      tests += Line_SortingTests() - before;
      EXPECT_EQ(Listed(upper_), expected_);
      Remove(line);
    }
    return tests / 100;
  };
  const int64_t amongFew = sortingTestsOfPlacing(30);
  Line_FreePage();
  expected_.clear();
  const int64_t amongMany = sortingTestsOfPlacing(3000);
  // A walk looks at half of them: 15 and 1,500.
  EXPECT_LE(amongMany, 4 * amongFew);
}

TEST_F(LineTest, AReviewedBreakSplitsAWordOnDelivery) {
  WordChunk* pending = Chunk_NewWordChunk();
  Line_NewForWord(*pending);
  Chunk* first = pending->chunks = &ChunkOf(BlockText("n"));
  Chunk* second = first->next = &ChunkOf(BlockText(" o"));
  Guess_Add(*first, "n", {}, 1000, GuessFlag::kReviewed)->marks.Set(GuessMark::kWordBreak);
  for (const Chunk* chunk : {first, second}) {
    const WordChunk* word = Line_TakeNextWord(pending);
    EXPECT_TRUE(word->chunks == chunk && !chunk->next && word->box == chunk->box);
  }
  EXPECT_EQ(pending, nullptr);
}

TEST_F(LineTest, AnEstimateFollowsASkewedLineAndLendsItsSlope) {
  TextLine& neighbour = *Line_New();
  Rgn_Find(upper_)->textLines = &neighbour;
  WordChunk word;
  word.region = static_cast<int16_t>(upper_);
  LineEstimate& estimate = *Est_New();
  for (int x = 0; x < 2000; x += 25) {
    const bool isTall = x % 75 == 0;
    Chunk chunk;
    chunk.box = Box::FromEdges(500 + x / 100 - (isTall ? 35 : 24), 500 + x / 100, x, x + 20);
    Guess_Add(chunk, isTall ? "h" : "n", {}, 900);
    Est_AddChunk(word, chunk, estimate);
  }
  EXPECT_EQ(estimate.slopeState, SlopeState::kStrong);
  for (int x : {100, 1000, 1900}) {
    int weight = 0;
    EXPECT_NEAR(Est_ValueAt(EstimateBand::kBaseline, estimate, x, weight), 500 + x / 100, 2);
    EXPECT_NEAR(Est_ValueAt(EstimateBand::kMeanLine, estimate, x, weight), 476 + x / 100, 2);
  }
  EXPECT_NEAR(Est_LineHeight(estimate), 36, 2);
  ASSERT_NE(neighbour.estimate, nullptr);
  EXPECT_NEAR(neighbour.estimate->slope, 100, 25);
}

// At 300 dpi a slope is strong over 1200 columns, samples need more than 150, and no slope is steeper than 4.
TEST_F(LineTest, SlopeSamplesAddUpAndNoSlopeIsSteeperThanTheSteepest) {
  const auto at = [](int x, int value) {
    EstimateEntry entry;
    entry.x0 = entry.x1 = static_cast<int16_t>(x);
    entry.value = static_cast<int16_t>(value);
    return entry;
  };
  LineEstimate& estimate = *Est_New();
  Est_AddSlopeSample(estimate, at(0, 500), at(300, 503));
  EXPECT_EQ(estimate.slope, 100);
  Est_AddSlopeSample(estimate, at(600, 506), at(0, 500));
  Est_AddSlopeSample(estimate, at(0, 500), at(150, 530));
  EXPECT_EQ(std::tuple(estimate.samples, estimate.sumDx, estimate.sumDy, estimate.slope, estimate.slopeState),
            std::tuple(2, 900, 9, 100, SlopeState::kWeak));
  Est_AddSlopeSample(estimate, at(0, 500), at(300, 503));
  EXPECT_EQ(estimate.slopeState, SlopeState::kStrong);

  for (const auto& [rise, slope] : {std::pair(100, 4), std::pair(-100, -4), std::pair(0, kLevelSlope)}) {
    LineEstimate& steep = *Est_New();
    Est_AddSlopeSample(steep, at(0, 500), at(300, 500 + rise));
    EXPECT_EQ(steep.slope, slope) << rise;
  }
}

TEST_F(LineTest, AnEstimateAnswersBetweenAndBeyondItsEntriesByWeightThenDistance) {
  LineEstimate& estimate = *Est_New();
  const auto add = [&](int x0, int x1, int value, int weight) {
    EstimateEntry** link = &estimate.Head(EstimateBand::kBaseline);
    while (*link) link = &(*link)->next;
    *link = Est_NewEntry();
    (*link)->x0 = static_cast<int16_t>(x0);
    (*link)->x1 = static_cast<int16_t>(x1);
    (*link)->value = static_cast<int16_t>(value);
    (*link)->weight = static_cast<uint16_t>(weight);
  };
  add(100, 200, 500, 4);
  add(300, 400, 510, 4);
  add(500, 600, 520, 3);
  struct Case {
    int x, value, weight;
  };
  for (const Case& wanted : {Case{50, 500, 2}, Case{150, 500, 4}, Case{249, 500, 2}, Case{250, 510, 2},
                             Case{450, 510, 2}, Case{700, 520, 2}}) {
    int weight = 0;
    EXPECT_EQ(Est_ValueAt(EstimateBand::kBaseline, estimate, wanted.x, weight), wanted.value) << wanted.x;
    EXPECT_EQ(weight, wanted.weight) << wanted.x;
  }
}

TEST_F(LineTest, ContradictingFirstEntriesArePruned) {
  struct Heads {
    int top, mean, descender;
    uint16_t topCount;
    bool keepsTop, keepsMean, keepsDescender;
  };
  // The baseline lies at row 500, every entry weighs 3.
  for (const Heads& heads : {Heads{480, 490, 510, 1, true, true, true}, Heads{489, 490, 510, 1, false, false, true},
                             Heads{489, 490, 510, 2, true, false, true}, Heads{480, 497, 501, 1, true, false, false},
                             Heads{495, 0, 0, 1, false, false, false}}) {
    LineEstimate& estimate = *Est_New();
    const auto set = [&](EstimateBand band, int value, uint16_t count) {
      if (value == 0) return;
      EstimateEntry* entry = estimate.Head(band) = Est_NewEntry();
      entry->value = static_cast<int16_t>(value);
      entry->weight = kWeightReliable;
      entry->count = count;
    };
    set(EstimateBand::kBaseline, 500, 1);
    set(EstimateBand::kTopLine, heads.top, heads.topCount);
    set(EstimateBand::kMeanLine, heads.mean, 1);
    set(EstimateBand::kDescenderLine, heads.descender, 1);
    Est_PruneBands(estimate);
    EXPECT_EQ(
        std::tuple(estimate.Head(EstimateBand::kTopLine) != nullptr, estimate.Head(EstimateBand::kMeanLine) != nullptr,
                   estimate.Head(EstimateBand::kDescenderLine) != nullptr),
        std::tuple(heads.keepsTop, heads.keepsMean, heads.keepsDescender))
        << heads.top << " " << heads.mean << " " << heads.topCount;
  }
}

}  // namespace
}  // namespace lumorix::test
