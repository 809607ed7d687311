/*
 * Checks when Chunk_ReclassifyRemembering may answer from its memo and when it must classify
 * again. Each test reads a ring as 'o', swaps in prototypes that read it as 'c', frees the guesses
 * and reads once more: 'o' then comes from the memo, 'c' from the classifier. The size of
 * memo.readings confirms whether a new reading was stored.
 */
#include "engine/chars/reading_memo.h"

#include <gtest/gtest.h>

#include "engine/chars/rescoring.h"
#include "engine/chars/word_chunk.h"
#include "tests/chars/reading_fixture.h"

namespace lumorix::test {
namespace {

class ReadingMemoTest : public ReadingTest {
 protected:
  // Prototypes that read the ring as another letter than the block alphabet does, so that a second answer shows
  // whether the classifier was asked again.
  static void LoadOtherReadingOf(const Picture& ring) { LoadPrototypes({PrototypeOf(ring, 'c', 30)}); }
};

TEST_F(ReadingMemoTest, GivesTheFirstReadingsGuessesAndAsksTheClassifierOnlyOnce) {
  const Picture ring = BlockText("o");
  const WordChunk word;
  ReadingMemo memo;
  Chunk& chunk = ChunkOf(ring);
  Chunk& plain = ChunkOf(ring);
  EXPECT_EQ(Chunk_ReclassifyRemembering(memo, chunk, word, WordMode::kRetry),
            Cls_ReclassifyChunk(plain, &word, WordMode::kRetry));
  EXPECT_EQ(GuessesOf(chunk), GuessesOf(plain));
  const std::string first = GuessesOf(chunk);
  // If the first reading were not 'o', the swapped prototypes could not show where the second one
  // came from.
  ASSERT_EQ(first.substr(0, 1), "o");

  LoadOtherReadingOf(ring);
  Chunk_FreeGuesses(chunk);
  // Painting the fragments counts their ink, and a reading from the memo leaves the count that painting would.
  chunk.inkCount = 0;
  Chunk_ReclassifyRemembering(memo, chunk, word, WordMode::kRetry);
  EXPECT_EQ(GuessesOf(chunk), first);
  EXPECT_EQ(memo.readings.size(), 1U);
  // Keeps the next comparison from passing with two zeros.
  EXPECT_GT(plain.inkCount, 0U);
  EXPECT_EQ(chunk.inkCount, plain.inkCount);
}

TEST_F(ReadingMemoTest, ReadsAgainWhenTheInkOrTheModeDiffers) {
  const Picture ring = BlockText("o");
  const WordChunk word;
  struct Case {
    const char* name;
    void (*change)(Chunk& chunk);
    WordMode mode;
  };
  const Case cases[] = {
      {"same", [](Chunk&) {}, WordMode::kRetry},
      {"other mode", [](Chunk&) {}, WordMode::kLast},
      {"narrower box", [](Chunk& chunk) { --chunk.box.right; }, WordMode::kRetry},
      {"fewer fragments", [](Chunk& chunk) { Chunk_FreeCombs(chunk); }, WordMode::kRetry},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The previous case left the prototypes for 'c' loaded.
    LoadPrototypes({PrototypeOf(ring, 'o', 30)});
    ReadingMemo memo;
    Chunk& chunk = ChunkOf(ring);
    Chunk_ReclassifyRemembering(memo, chunk, word, WordMode::kRetry);
    LoadOtherReadingOf(ring);
    Chunk_FreeGuesses(chunk);
    // Applied after the first reading, so the memo holds the chunk as it was before the change.
    test.change(chunk);
    Chunk_ReclassifyRemembering(memo, chunk, word, test.mode);
    const bool isSame = std::string_view(test.name) == "same";
    EXPECT_EQ(memo.readings.size(), isSame ? 1U : 2U);
    // Freeing the combs leaves no fragments to classify, so that case is judged by the number of
    // readings alone.
    if (chunk.combs) {
      EXPECT_EQ(GuessesOf(chunk).substr(0, 1), isSame ? "o" : "c");
    }
  }
}

TEST_F(ReadingMemoTest, ComparesTheGlyphOfAChunkThatHasOne) {
  const Picture ring = BlockText("o");
  const WordChunk word;
  ReadingMemo memo;
  Chunk& chunk = ChunkOf(ring);
  // Must succeed, because the test writes to chunk.glyph further down.
  ASSERT_NE(Cls_KeepChunkGlyph(chunk), nullptr);
  Chunk_ReclassifyRemembering(memo, chunk, word, WordMode::kRetry);
  LoadOtherReadingOf(ring);
  Chunk_FreeGuesses(chunk);
  Chunk_ReclassifyRemembering(memo, chunk, word, WordMode::kRetry);
  EXPECT_EQ(GuessesOf(chunk).substr(0, 1), "o");

  // A speck erased from the glyph leaves box and fragments as they were.
  chunk.glyph->pixels[0] = chunk.glyph->pixels[0] == 0 ? 1 : 0;
  Chunk_FreeGuesses(chunk);
  Chunk_ReclassifyRemembering(memo, chunk, word, WordMode::kRetry);
  // Box, fragments and mode are unchanged, so only a comparison of the glyph's pixels can lead to
  // a second reading. The first stays in the memo beside it.
  EXPECT_EQ(memo.readings.size(), 2U);
  EXPECT_EQ(GuessesOf(chunk).substr(0, 1), "c");
}

}  // namespace
}  // namespace lumorix::test
