/*
 * Asks an outside verifier about one word at a time and holds the corrected reading back until the
 * next word has been reviewed or the driver takes it out. Review_Word runs a Dialogue, which fills
 * the shared Exchange, waits through the hook and moves its focus by the answer. During the wait
 * the hook calls the functions at the end, which work on that same Exchange. A reading reaches its
 * word only in Review_FlushHeldWord, so going back to a word can build its reading afresh.
 */
#include "engine/chars/word_review.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/review_reading.h"
#include "engine/chars/word_chunk.h"
#include "engine/chars/word_driver.h"
#include "engine/core/error_codes.h"
#include "engine/core/interaction.h"
#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
#include "engine/core/stream.h"
#include "engine/words/band_filter.h"

namespace lumorix {
namespace {

constexpr uint32_t kTextRecordTag = 512;
constexpr size_t kMaxOutgoingCharacters = 499;
constexpr size_t kMaxIncomingBytes = 2000;
constexpr size_t kMaxFocusBytes = 20;
constexpr int kWordsShown = 3;

// A word and what the verifier has made of it. The reading is empty when the word could not be shown.
struct ReviewedWord {
  WordChunk* word = nullptr;
  ReviewReading reading;
  ReviewAnswer answer;
};

// What the verifier sees and sends during one wait.
struct Exchange {
  const WordChunk* word = nullptr;
  Box focus;
  PoolVector<uint32_t> outgoingText;
  size_t textBytesSent = 0;
  // Resetting the Exchange does not free this block, so DropImage must run first.
  uint8_t* image = nullptr;  // Owned.
  size_t imageBytes = 0;
  size_t imageBytesSent = 0;
  PoolString incomingText;
  // Starts as kCancelled, which is therefore the result of a wait that ends without an answer.
  ReviewAnswer answer;
};

struct ReviewModule {
  Exchange exchange;
  ReviewedWord held;
  bool wantsRetry = false;
};
ReviewModule state;

bool IsWaiting() { return Eng_HasStatus(StatusFlag::kReviewWaiting); }
bool IsWholeWordDialogue() { return Prop_GetEngineParam(EngineParam::kReviewDialogue) == 1; }

void DropImage() {
  Pool_Free(std::exchange(state.exchange.image, nullptr));
  state.exchange.imageBytes = state.exchange.imageBytesSent = 0;
}

// Adds to `sent` what the stream took, so that the next call goes on from there: with 40 of 100
// bytes sent and 25 taken now, it starts at 65. The clamp turns a negative result into 0.
void SendRest(const CIoCallbacks& stream, std::span<const std::byte> bytes, size_t& sent) {
  const int rest = static_cast<int>(bytes.size() - sent);
  if (rest > 0) sent += std::clamp(stream.Write(bytes.data() + sent, 1, rest), 0, rest);
}

ReviewRectangle RectangleOf(const Box& box) { return {box.left, box.top, box.Width(), box.Height()}; }

// Only the word under review has a focus.
void AppendReading(PoolVector<uint32_t>& text, const ReviewReading& reading, std::optional<ReviewFocus> focus) {
  int chunkNumber = 0;
  for (const ReviewCharacter& character : reading) {
    // A character without a number belongs to the last numbered chunk before it. With numbers 2,
    // 0, 3 and the focus on chunk 2, the first two are in focus. Rejects are left out of the text
    // below, but still pass their number on.
    if (character.chunkNumber != 0) chunkNumber = character.chunkNumber;
    FlagSet<ReviewTextFlag> flags;
    flags.Assign(ReviewTextFlag::kUnderReview, focus.has_value());
    flags.Assign(ReviewTextFlag::kUnsure, character.isUnsure);
    flags.Assign(ReviewTextFlag::kInFocus, focus && chunkNumber >= focus->first && chunkNumber <= focus->last);
    flags.Assign(ReviewTextFlag::kTiedToChunk, character.chunkNumber != 0);
    if (character.code != kRejectCode) text.push_back(character.code | flags.bits());
  }
}

PoolVector<uint32_t> BuildOutgoingText(const ReviewedWord& reviewed, ReviewFocus focus) {
  const WordChunk* word = reviewed.word;
  // Goes back two words at most, then shows three from there. Words after the reviewed one are
  // thus included only when fewer than two stand before it.
  for (int before = 1; before < kWordsShown && word->prev; ++before) word = word->prev;
  PoolVector<uint32_t> text;
  for (int shown = 0; shown < kWordsShown && word; ++shown, word = word->next) {
    if (shown > 0) text.push_back(' ');
    if (word == reviewed.word) {
      AppendReading(text, reviewed.reading, focus);
    } else {
      // The held word's corrections are not in the word yet, so its kept reading is shown.
      AppendReading(text, Review_IsHeldWord(word) ? state.held.reading : Review_BuildReading(*word), std::nullopt);
    }
  }
  // Cut before the header is put in front, so that the count matches what follows: 600 characters
  // become 499, in a record of 501 values.
  text.resize(std::min(text.size(), kMaxOutgoingCharacters));
  text.insert(text.begin(), {kTextRecordTag, static_cast<uint32_t>(text.size())});
  return text;
}

// Without a verifier that answers, and on a cancelled page, the answer is ReviewCode::kCancelled.
void AwaitAnswer() {
  // Review_SetAnswer ends the loop by clearing the flag. After a rewind the flag is still set, and
  // the hook is called again.
  const StatusFlagScope waiting(StatusFlag::kReviewWaiting);
  while (IsWaiting() && Eng_CanWaitForAnswer() && !Eng_IsCancelRequested()) Eng_Interact(InteractCode::kReviewWaiting);
}

// The conversation about one word.
class Dialogue {
 public:
  explicit Dialogue(WordChunk& word)
      : chunks_(Review_ListChunks(word)), result_{&word, Review_BuildReading(word), {}} {}

  // Gives the result away, so a Dialogue runs once. An empty reading asks nothing.
  ReviewedWord Run() && {
    if (!result_.reading.empty()) IsWholeWordDialogue() ? AskAboutWholeWord() : Review_Navigate();
    return std::move(result_);
  }

 private:
  int ChunkCount() const { return static_cast<int>(chunks_.size()); }

  bool HasInk(int number) const {
    return number >= 1 && number <= ChunkCount() && (chunks_[number - 1]->combs || chunks_[number - 1]->glyph);
  }

  // Puts one question. The focus must lie within the chunk numbers, since it indexes them
  // unchecked. The incoming text goes into the reading before the code is acted on, so the next
  // focus is sought in the corrected reading.
  ReviewCode Review_AskHost() {
    Exchange& exchange = state.exchange;
    exchange = {};
    exchange.word = result_.word;
    exchange.focus = kUnionStartBox;
    for (int number = focus_.first; number <= focus_.last; ++number)
      Word_UnionBox(exchange.focus, chunks_[number - 1]->box);
    exchange.outgoingText = BuildOutgoingText(result_, focus_);
    AwaitAnswer();
    DropImage();
    Review_ReplaceFocus(result_.reading, focus_, exchange.incomingText.c_str());
    result_.answer = exchange.answer;
    return result_.answer.code;
  }

  static bool EndsWord(ReviewCode code) {
    return code == ReviewCode::kWordDone || code == ReviewCode::kWordAccepted || code == ReviewCode::kCancelled;
  }

  // The focus never moves here: a code that neither ends the word nor goes back repeats the
  // question.
  void AskAboutWholeWord() {
    focus_ = {1, ChunkCount()};
    for (;;) {
      const ReviewCode code = Review_AskHost();
      if (EndsWord(code) || code == ReviewCode::kBack) return;
    }
  }

  void Review_Navigate() {
    FocusOnFirstUnsure();
    // Tells whether the last code was something other than kBack. After kNextChunk, a first kBack
    // drops the corrections and starts this word over; a second one in a row leaves with kBack,
    // and the caller turns to the held word.
    for (bool hasAnswered = false;;) {
      const ReviewCode code = Review_AskHost();
      if (code != ReviewCode::kBack) {
        if (EndsWord(code) || !MoveFocus(code)) return;
      } else if (hasAnswered) {
        result_.reading = Review_BuildReading(*result_.word);
        FocusOnFirstUnsure();
        state.wantsRetry = false;
      } else {
        return;
      }
      hasAnswered = code != ReviewCode::kBack;
    }
  }

  // These three give chunk numbers, 0 for none.
  int UnsureChunkAfter(int number) const {
    for (const ReviewCharacter& character : result_.reading) {
      if (character.isUnsure && character.chunkNumber > number) return character.chunkNumber;
    }
    return 0;
  }

  // Gives the first chunk of the group before. With 2 and 3 corrected together the reading has
  // numbers 1, 2, 4, and the chunk before 4 is 2.
  int ChunkBefore(int number) const {
    int before = 0;
    for (const ReviewCharacter& character : result_.reading) {
      if (character.chunkNumber < number) before = std::max(before, character.chunkNumber);
    }
    return before;
  }

  // Chunks that have been corrected together stay together.
  int EndOfGroup(int number) const {
    // Relies on numbers that rise along the reading. With numbers 1, 2, 4 and five chunks, the
    // group of 2 ends at 3 and that of 4 at 5.
    for (const ReviewCharacter& character : result_.reading) {
      if (character.chunkNumber > number) return character.chunkNumber - 1;
    }
    return ChunkCount();
  }

  // Falls back on chunk 1 when nothing is unsure.
  void FocusOnFirstUnsure() { focus_.first = focus_.last = std::max(UnsureChunkAfter(0), 1); }

  bool FocusOn(int number) {
    if (number < 1 || number > ChunkCount()) return false;
    focus_ = {number, EndOfGroup(number)};
    return true;
  }

  // False when no unsure character is left to go to.
  bool MoveFocus(ReviewCode code) {
    // Both neighbours are taken from the focus as it was. A move past either end leaves the focus
    // alone, and the same question is put again; only kNextUnsure can end the dialogue here.
    const int before = ChunkBefore(focus_.first);
    const int after = focus_.last + 1;
    if (code == ReviewCode::kNextUnsure) return FocusOn(UnsureChunkAfter(focus_.last));
    if (code == ReviewCode::kWidenRight && HasInk(after)) focus_.last = EndOfGroup(after);
    if (code == ReviewCode::kWidenLeft && HasInk(before)) focus_.first = before;
    if (code == ReviewCode::kNextChunk) FocusOn(after);
    if (code == ReviewCode::kPreviousChunk) FocusOn(before);
    return true;
  }

  // Chunk number n is at index n - 1.
  PoolVector<Chunk*> chunks_;
  ReviewedWord result_;
  ReviewFocus focus_;
};

ReviewedWord Review_Run(WordChunk& word) { return Dialogue(word).Run(); }

}  // namespace

void Review_Init() { state = {}; }

void Review_Release() {
  // Must come before the reset, which would lose the pointer.
  DropImage();
  // Assigning a short string keeps the old block, so the text is swapped out to free it.
  PoolString().swap(state.exchange.incomingText);
  state = {};
}

bool Review_Word(WordChunk*& word) {
  if (!word || !word->chunks) return false;
  ReviewedWord reviewed = Review_Run(*word);
  // kBack at the start of this word reopens the held one, after which this word is reviewed from
  // the beginning.
  while (reviewed.answer.code == ReviewCode::kBack) {
    Review_ProcessHeldWord();
    // The review may have been switched off during the dialogue. The word then goes back to the
    // caller still queued and not held.
    if (!Prop_IsOn(EngineParam::kWordReview)) return true;
    reviewed = Review_Run(*word);
  }
  // A word that could not be shown is not held either; it stays with the caller, and the word held
  // before stays held.
  if (reviewed.reading.empty()) {
    for (Chunk* chunk = word->chunks; chunk; chunk = chunk->next) Chunk_FreeCombs(*chunk);
    return true;
  }
  // Off the queue, the word is no longer retried by the driver. The old held word must be taken
  // out before the new one overwrites it.
  Chunk_UnqueueWordChunk(*word);
  word = Review_FlushHeldWord();
  state.held = std::move(reviewed);
  return true;
}

bool Review_WantsRetry() { return state.wantsRetry; }

void Review_ProcessHeldWord() {
  // Cleared even when no word is held, or the driver would come back here every round.
  state.wantsRetry = false;
  if (!state.held.word) return;
  do {
    // Nothing older is kept, so kBack here only starts the same word again.
    state.held = Review_Run(*state.held.word);
  } while (state.held.answer.code == ReviewCode::kBack);
}

WordChunk* Review_FlushHeldWord() {
  if (!state.held.word) return nullptr;
  ReviewedWord held = std::exchange(state.held, {});
  Review_ApplyToWord(*held.word, std::move(held.reading),
                     {.isFreeText = IsWholeWordDialogue(), .wasCancelled = held.answer.code == ReviewCode::kCancelled});
  return held.word;
}

void Review_DropHeldWord(bool freeWord) {
  // The corrections are dropped without being applied.
  WordChunk* word = std::exchange(state.held, {}).word;
  if (freeWord) Chunk_FreeWordChunk(word);
}

WordChunk* Review_HeldWord() { return state.held.word; }

// Without the null test, a null word would match an empty hold.
bool Review_IsHeldWord(const WordChunk* word) { return word && word == state.held.word; }

int Review_GetWordBox(ReviewBoxes& boxes) {
  // Outside a wait the Exchange may still point to a word that has since gone.
  if (!IsWaiting()) return kErrWrongState;
  const Exchange& exchange = state.exchange;
  boxes = {RectangleOf(exchange.word->box), RectangleOf(exchange.focus), exchange.word->region};
  return kOk;
}

int Review_RenderWord(const ReviewImageRequest& request, ReviewImageHeader& header) {
  if (!IsWaiting()) return kErrWrongState;
  // A new image replaces one that was sent in part, and sending starts from its first byte.
  DropImage();
  Exchange& exchange = state.exchange;
  const int status = Review_DrawWord(*exchange.word, exchange.focus, request, header, exchange.image);
  if (status == kOk) exchange.imageBytes = header.Bytes();
  return status;
}

int Review_WriteImage(const CIoCallbacks& stream) {
  if (!IsWaiting()) return kErrWrongState;
  Exchange& exchange = state.exchange;
  SendRest(stream, std::as_bytes(std::span(exchange.image, exchange.imageBytes)), exchange.imageBytesSent);
  // Once sent in full the image is gone and must be rendered again. A partial write also returns
  // kOk.
  if (exchange.imageBytesSent == exchange.imageBytes) DropImage();
  return kOk;
}

int Review_WriteText(const CIoCallbacks& stream) {
  if (!IsWaiting()) return kErrWrongState;
  SendRest(stream, std::as_bytes(std::span(state.exchange.outgoingText)), state.exchange.textBytesSent);
  return kOk;
}

int Review_ReadText(const CIoCallbacks& stream) {
  if (!IsWaiting()) return kErrWrongState;
  PoolString& text = state.exchange.incomingText;
  char buffer[kMaxIncomingBytes];
  // The limit holds for all reads of one wait together: after 1500 bytes, 500 more fit. Text that
  // is refused as too long stays until a rewind clears it.
  const int room = static_cast<int>(kMaxIncomingBytes - text.size());
  text.append(buffer, std::clamp(stream.Read(buffer, 1, room), 0, room));
  const bool isTooLong = text.size() > kMaxFocusBytes && !IsWholeWordDialogue();
  return isTooLong || !stream.Eof() ? kErrTooMuchText : kOk;
}

int Review_SetAnswer(const ReviewAnswer& answer) {
  if (!IsWaiting()) {
    // Between waits only kBack has a meaning; the driver acts on it in its next round.
    if (answer.code != ReviewCode::kBack || !Prop_IsOn(EngineParam::kWordReview)) return kErrWrongState;
    state.wantsRetry = true;
  } else if (answer.code > ReviewCode::kRewind) {
    return kErrBadArgument;
  } else if (answer.code == ReviewCode::kRewind) {
    state.exchange.textBytesSent = 0;
    state.exchange.incomingText.clear();
  } else {
    state.exchange.answer = answer;
    Eng_ClearStatusFlags(StatusFlag::kReviewWaiting);
  }
  return kOk;
}

int Review_Cancel() {
  // An answer given later in the same wait replaces this.
  state.exchange.answer.code = ReviewCode::kCancelled;
  return kOk;
}

}  // namespace lumorix
