/*
 * Plays the verifier for the review of single words. The fixture installs a hook that is called
 * while a word waits for review; it notes the letters in focus, then sends the next scripted text
 * and code. The tests queue replies, pass a word to `Review_Word`, and compare the noted focuses
 * and the chunks' final texts.
 */
#include "engine/chars/word_review.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "engine/core/error_codes.h"
#include "engine/core/interaction.h"
#include "engine/core/parameters.h"
#include "tests/chars/word_fixture.h"

namespace lumorix::test {
namespace {

using namespace std::string_literals;

struct Reply {
  ReviewCode code;
  // Empty text leaves the letters in focus as they were read.
  std::string text = "";
};

class WordReviewTest : public ReadingTest {
 protected:
  WordReviewTest() {
    Prop_SetEngineParam(EngineParam::kWordReview, 1);
    Prop_SetEngineParam(EngineParam::kInteractionCallbacks, 1);
  }
  ~WordReviewTest() override { Eng_SetInteractHook(previousHook_); }

  static int Send(std::string text) {
    CIoBufferObj stream;
    const int size = static_cast<int>(text.size());
    stream.Attach(reinterpret_cast<uint8_t*>(text.data()), size, size, 0);
    return Review_ReadText(stream.callbacks());
  }

  static std::string Receive(int (*write)(const CIoCallbacks&)) {
    std::string bytes;
    CIoCallbacks stream = {};
    stream.context = &bytes;
    // Without captures the lambda converts to a plain function pointer, so the string travels
    // through `context`.
    stream.write = [](const void* data, int size, int count, void* context) {
      static_cast<std::string*>(context)->append(static_cast<const char*>(data), size * count);
      return count;
    };
    EXPECT_EQ(write(stream), kOk);
    return bytes;
  }

  static std::string FocusText() {
    const std::string bytes = Receive(Review_WriteText);
    std::string focus;
    // Entries of four bytes follow the first eight bytes; the low byte of each is its letter.
    for (size_t at = 8; at < bytes.size(); at += 4) {
      uint32_t entry = 0;
      bytes.copy(reinterpret_cast<char*>(&entry), 4, at);
      if (entry & static_cast<uint32_t>(ReviewTextFlag::kInFocus)) focus += static_cast<char>(entry);
    }
    return focus;
  }

  static void Answer(InteractCode code, void* context) {
    auto& test = *static_cast<WordReviewTest*>(context);
    if (code != InteractCode::kReviewWaiting) return;
    test.focuses_ += FocusText() + " ";
    if (test.onWait_) test.onWait_();
    // Once the script runs out, `kWordDone` ends the review, so a row shows one more focus than it
    // has replies unless its last reply ends the word.
    const Reply reply = test.replies_.empty() ? Reply{ReviewCode::kWordDone} : test.replies_.front();
    if (!test.replies_.empty()) test.replies_.pop_front();
    EXPECT_EQ(Send(reply.text), kOk);
    EXPECT_EQ(Review_SetAnswer({reply.code}), kOk);
  }

  // Its second chunk is unsure.
  WordChunk* NewWord(std::string_view text) const {
    // `text` needs two letters or more, as the second chunk is dereferenced.
    WordChunk& word = WordOf(BlockText(text), zone_);
    ChunkByFragments(word, text);
    word.chunks->next->flags.Set(ChunkFlag::kUnsure);
    return &word;
  }

  // `Review_Word` nulls this copy of the pointer when it holds the word; the caller's own pointer
  // still reaches it after the flush.
  static WordChunk& Reviewed(WordChunk* word) {
    EXPECT_TRUE(Review_Word(word));
    EXPECT_EQ(word, nullptr);
    return *Review_FlushHeldWord();
  }

  const int zone_ = DefineZone({{0, 0, kPageSide - 1, kPageSide - 1}});
  // Installed before the members below are constructed, so no review may start until the
  // constructor is done.
  const InteractHook previousHook_ = Eng_SetInteractHook({Answer, this, true});
  std::deque<Reply> replies_;
  std::function<void()> onWait_;
  std::string focuses_;
};

TEST_F(WordReviewTest, FitsTheVerifiersTextOntoTheChunks) {
  using enum ReviewCode;
  // In the second row, widening takes the focus from o to "on"; "w" replaces both letters and
  // moves on to e, which becomes "xy" in one chunk. In the third, `kBack` also undoes the "x". In
  // the last, "boe" is one letter short, and the chunk of the n gets \1.
  const struct {
    int dialogue;
    std::deque<Reply> replies;
    std::string focuses, chunks;
  } cases[] = {
      {0, {{kNextUnsure}}, "o ", "b|o|n|e"},
      {0, {{kWidenRight}, {kNextChunk, "w"}, {kPreviousChunk, "xy"}}, "o on e w ", "b|w|xy"},
      {0, {{kWidenLeft, "x"}, {kBack}}, "o bx o ", "b|o|n|e"},
      {1, {{kWordDone, "bane"}}, "bone ", "b|a|n|e"},
      {1, {{kWordDone, "boe"}}, "bone ", "b|o|\1|e"},
  };
  for (const auto& each : cases) {
    Prop_SetEngineParam(EngineParam::kReviewDialogue, each.dialogue);
    replies_ = each.replies;
    focuses_.clear();
    const WordChunk& word = Reviewed(NewWord("bone"));
    EXPECT_EQ(focuses_, each.focuses);
    EXPECT_EQ(ChunkTexts(word), each.chunks);
    EXPECT_EQ(word.chunks->next->guesses->confidence, kMaxConfidence);
  }
}

// Holding "no" would release "bet", but `kBack` reopens it first, hence the focuses e, o, e, o.
// The space gets no chunk; it becomes a mark on the a.
TEST_F(WordReviewTest, GoesBackToTheHeldWordAndBreaksItAtASpace) {
  WordChunk* const first = NewWord("bet");
  WordChunk* cursor = first;
  Review_Word(cursor);
  replies_ = {{ReviewCode::kBack}, {ReviewCode::kWordDone, "a "}};
  cursor = NewWord("no");
  Review_Word(cursor);
  EXPECT_EQ(focuses_, "e o e o ");
  ASSERT_EQ(cursor, first);
  EXPECT_EQ(ChunkTexts(*first), "b|a|t");
  EXPECT_TRUE(first->chunks->next->guesses->marks.Has(GuessMark::kWordBreak));
}

TEST_F(WordReviewTest, DoesNotWaitWithoutAVerifierAndLearnsNothingThen) {
  Eng_SetInteractHook({});
  WordChunk* word = NewWord("not");
  Chunk_FreeGuesses(*word->chunks);
  EXPECT_EQ(ChunkTexts(Reviewed(word)), "?|o|t");
  EXPECT_EQ(word->chunks->next->combs, nullptr);
  EXPECT_EQ(Review_SetAnswer({ReviewCode::kWordDone}), kErrWrongState);
}

TEST_F(WordReviewTest, RefusesBadRequestsAndDrawsTheWord) {
  onWait_ = [] {
    EXPECT_EQ(Send(std::string(21, 'x')), kErrTooMuchText);
    EXPECT_EQ(Review_SetAnswer({static_cast<ReviewCode>(10)}), kErrBadArgument);
    // The focus stays on o because an answer is not acted on inside the hook, and `Answer` sets
    // `kWordDone` afterwards.
    EXPECT_EQ(Review_SetAnswer({ReviewCode::kRewind}), kOk);
    EXPECT_EQ(FocusText(), "o");

    ReviewImageHeader header;
    EXPECT_EQ(Review_RenderWord({.width = 50}, header), kErrBadArgument);
    EXPECT_EQ(Review_RenderWord({.width = 300, .height = 7, .fill = ReviewFill::kHatched, .withRuler = true}, header),
              kOk);
    ASSERT_EQ(Review_RenderWord({}, header), kOk);
    // At one bit a pixel, 36 pixels need five bytes, padded to eight. With the highest bit first,
    // the row below has pixels 0-3, 12-15, 19-23 and 32-35 set.
    EXPECT_EQ(std::tuple(header.width, header.rows, header.bytesPerRow), std::tuple(36, 20, 8));
    // Through both stems of the n, the frame, and both sides of the o.
    EXPECT_EQ(Receive(Review_WriteImage).substr(10 * 8, 5), "\xF0\x0F\x1F\x00\xF0"s);
  };
  EXPECT_EQ(ChunkTexts(Reviewed(NewWord("no"))), "n|o");
}

}  // namespace
}  // namespace lumorix::test
