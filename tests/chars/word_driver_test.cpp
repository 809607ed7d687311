// The word driver's queue on a page where most words are given up and wait for the flush.
#include "engine/chars/word_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/pull_codes.h"
#include "engine/words/band_filter.h"
#include "tests/chars/word_fixture.h"

namespace lumorix::test {
namespace {

class WordDriverTest : public ReadingTest {};

// Rows of specks without ink, all given up and queued, as the flush at the end of a page finds them.
std::vector<WordChunk*> QueueGivenUpWords(int count) {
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
    word.holdState = HoldState::kGivenUp;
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

double SecondsToFlush(int count) {
  QueueGivenUpWords(count);
  const auto start = std::chrono::steady_clock::now();
  while (Chunk_QueueHead()) EXPECT_NE(NextWord(), nullptr);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each word that leaves costs a round over the words still waiting; the given-up ones, which cannot run, are
// passed once and not in every round.
TEST_F(WordDriverTest, FlushesGivenUpWordsInTimeProportionalToTheirCount) {
  constexpr int kFew = 4000;
  double few = 1e9;
  double many = 1e9;
  // The best of three, against a busy machine.
  for (int attempt = 0; attempt < 3; ++attempt) {
    few = std::min(few, SecondsToFlush(kFew));
    many = std::min(many, SecondsToFlush(4 * kFew));
  }
  // Four times the words take about four times as long; a round over all of them took fourteen.
  EXPECT_LT(many, 8 * few + 0.01) << few << " s for " << kFew << " words";
}

// A word given up and passed by a round still runs in its place once something makes it runnable again.
TEST_F(WordDriverTest, RetriesAWordThatIsNoLongerGivenUpBeforeTheFlushReachesIt) {
  const std::vector<WordChunk*> words = QueueGivenUpWords(3);
  EXPECT_EQ(NextWord(), words[0]);
  Chunk_SetHoldState(*words[2], HoldState::kLastCycle);
  EXPECT_EQ(NextWord(), words[2]);
  EXPECT_EQ(NextWord(), words[1]);
  EXPECT_EQ(Chunk_QueueHead(), nullptr);
}

}  // namespace
}  // namespace lumorix::test
