// The word driver's queue on a page where most words are given up, or wait for a retry that never comes, until the
// flush.
#include "engine/chars/word_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/chars/template_cache.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/chars/word_source.h"
#include "engine/core/pull_codes.h"
#include "engine/words/band_filter.h"
#include "tests/chars/word_fixture.h"

namespace lumorix::test {
namespace {

class WordDriverTest : public ReadingTest {};

// How a queued word waits: given up, or for a retry after more glyphs or more lines than the page will see.
enum class Wait { kGivenUp, kForGlyphs, kForLines };

void HoldFor(WordChunk& word, Wait wait) {
  if (wait == Wait::kGivenUp) {
    word.holdState = HoldState::kGivenUp;
    return;
  }
  word.holdState = HoldState::kRetryLater;
  word.retryStamp = Mpd_LearnStamp() + 1'000'000;
  word.retryLine = wait == Wait::kForLines ? Chunk_GroupsHandedOut() + 1'000'000 : UINT32_MAX;
}

// Rows of specks without ink, all held and queued, as the flush at the end of a page finds them.
std::vector<WordChunk*> QueueHeldWords(int count, Wait wait = Wait::kGivenUp) {
  constexpr int kPerLine = 200;
  std::vector<WordChunk*> words;
  TextLine* line = nullptr;
  for (int i = 0; i < count; ++i) {
    const int left = 10 * (i % kPerLine);
    const int top = 10 * (i / kPerLine);
    WordChunk& word = *Chunk_NewWordChunk();
    word.box = Box::FromEdges(top, top + 5, left, left + 5);
    if (i % kPerLine == 0) {
      line = Line_NewForWord(word);
    } else {
      Line_SetWordLinks(line, word, line->lastWord, nullptr);
      line->lastWord = line->lastWord->next = &word;
      Word_UnionBox(line->box, word.box);
    }
    HoldFor(word, wait);
    Chunk_QueueWordChunk(words.empty() ? nullptr : words.back(), word);
    words.push_back(&word);
  }
  return words;
}

WordChunk* NextWord() {
  WordChunk* word = nullptr;
  EXPECT_EQ(Chunk_NextWord(word), kPullItem);
  return word;
}

double SecondsToFlush(int count, Wait wait) {
  QueueHeldWords(count, wait);
  const auto start = std::chrono::steady_clock::now();
  while (Chunk_QueueHead()) EXPECT_NE(NextWord(), nullptr);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each word that leaves costs a round over the words still waiting; those that cannot run yet, given up or waiting
// for what does not come, are passed once and not in every round.
TEST_F(WordDriverTest, FlushesHeldWordsInTimeProportionalToTheirCount) {
  constexpr int kFew = 4000;
  for (const Wait wait : {Wait::kGivenUp, Wait::kForGlyphs, Wait::kForLines}) {
    double few = 1e9;
    double many = 1e9;
    // The best of three, against a busy machine.
    for (int attempt = 0; attempt < 3; ++attempt) {
      few = std::min(few, SecondsToFlush(kFew, wait));
      many = std::min(many, SecondsToFlush(4 * kFew, wait));
    }
    // Four times the words take about four times as long; a round over all of them took fourteen.
    EXPECT_LT(many, 8 * few + 0.01) << few << " s for " << kFew << " words waiting as " << static_cast<int>(wait);
  }
}

// Words passed by a round as waiting run again, in a later round, once the glyphs or lines that they wait for have
// come, and those still waiting do not; the flush takes them all in queue order.
TEST_F(WordDriverTest, RunsAWaitingWordOnceItsWaitIsOver) {
  const std::vector<WordChunk*> words = QueueHeldWords(6, Wait::kForGlyphs);
  const uint32_t learnt = Mpd_LearnStamp();
  const unsigned handedOut = Chunk_GroupsHandedOut();
  // Words 1 and 4 wait for three glyphs, word 2 for lines that have come, word 5 for three lines and more glyphs.
  words[1]->retryStamp = words[4]->retryStamp = learnt + 3;
  words[2]->retryLine = handedOut;
  words[5]->retryLine = handedOut + 3;
  // The flush gives the head two cycles.
  EXPECT_EQ(NextWord(), words[0]);
  // Word 2 ran in that round, and runs again only when its fresh stamp is reached.
  std::vector<int> passes;
  for (const WordChunk* word : words) passes.push_back(word->passCount);
  EXPECT_EQ(passes, (std::vector<int>{2, 0, 1, 0, 0, 0}));

  Mpd_Cache().learnStamp += 3;
  EXPECT_EQ(NextWord(), words[1]);
  passes.clear();
  for (const WordChunk* word : words) passes.push_back(word->passCount);
  EXPECT_EQ(passes, (std::vector<int>{2, 3, 1, 0, 1, 0}));
  for (const int next : {2, 3, 4, 5}) EXPECT_EQ(NextWord(), words[next]);
  EXPECT_EQ(Chunk_QueueHead(), nullptr);
}

// A word given up and passed by a round still runs in its place once something makes it runnable again.
TEST_F(WordDriverTest, RetriesAWordThatIsNoLongerGivenUpBeforeTheFlushReachesIt) {
  const std::vector<WordChunk*> words = QueueHeldWords(3);
  EXPECT_EQ(NextWord(), words[0]);
  Chunk_SetHoldState(*words[2], HoldState::kLastCycle);
  EXPECT_EQ(NextWord(), words[2]);
  EXPECT_EQ(NextWord(), words[1]);
  EXPECT_EQ(Chunk_QueueHead(), nullptr);
}

}  // namespace
}  // namespace lumorix::test
