// An optional stage in which an outside verifier sees each doubtful word and may correct it. Words pass with a delay
// of one, so that the verifier can go back to the previous word.
#pragma once

#include <cstdint>

#include "engine/chars/review_image.h"

namespace lumorix {

struct CIoCallbacks;
struct WordChunk;

void Review_Init();
// Frees what the review keeps between words, which must happen before the pools go.
void Review_Release();
// Reviews and holds `word`, and replaces it by the word held before, finished, or by null. False for a word without
// chunks.
bool Review_Word(WordChunk*& word);
// Whether the verifier has asked to see the held word again.
bool Review_WantsRetry();
void Review_ProcessHeldWord();
// Finishes the held word and gives it up; null when there is none.
WordChunk* Review_FlushHeldWord();
void Review_DropHeldWord(bool freeWord);
WordChunk* Review_HeldWord();
bool Review_IsHeldWord(const WordChunk* word);

// --- For the verifier, from inside the hook's InteractCode::kReviewWaiting. At other times: kErrWrongState. ---

constexpr int kErrTooMuchText = -500;

// The focus is the run of chunks that the verifier is being asked about.
enum class ReviewCode : uint32_t {
  kNextUnsure = 0,
  kWordDone = 1,
  kWidenRight = 2,
  kWidenLeft = 3,
  kNextChunk = 4,
  kPreviousChunk = 5,
  kBack = 6,  // To the start of this word or, when nothing has been answered yet, to the previous word.
  kWordAccepted = 7,
  kCancelled = 8,
  kRewind = 9,  // No answer: both texts start over, and the wait goes on.
};

struct ReviewAnswer {
  ReviewCode code = ReviewCode::kCancelled;
  uint32_t argument = 0;
};

struct ReviewRectangle {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct ReviewBoxes {
  ReviewRectangle word;
  ReviewRectangle focus;
  int region = 0;
};

// ORed to the character codes of the outgoing text.
enum class ReviewTextFlag : uint32_t {
  kUnderReview = 0x8000000,
  kUnsure = 0x10000000,
  kInFocus = 0x20000000,
  kTiedToChunk = 0x40000000,
};

int Review_GetWordBox(ReviewBoxes& boxes);
// Makes the image that Review_WriteImage sends. Also kErrBadArgument or kErrOutOfMemory.
int Review_RenderWord(const ReviewImageRequest& request, ReviewImageHeader& header);
// These two go on where a full stream stopped them.
int Review_WriteImage(const CIoCallbacks& stream);
// The word and its neighbours as native 32-bit values: 512, a count, and that many characters.
int Review_WriteText(const CIoCallbacks& stream);
// Takes the text that is to replace the focus. Also kErrTooMuchText.
int Review_ReadText(const CIoCallbacks& stream);
// Ends the wait. ReviewCode::kBack is also taken between waits, and asks for the held word.
int Review_SetAnswer(const ReviewAnswer& answer);
// At any time; it does not end a wait.
int Review_Cancel();

}  // namespace lumorix
