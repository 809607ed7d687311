/*
 * Keeps a chunk's guesses as a singly linked list in falling order of confidence. An addition
 * sorts that list, takes out the guesses that the new reading repeats, merges the evidence into
 * them and inserts them again, since a merge can change their rank. If nothing matches, a new
 * record goes in by the same insertion. The setters and the merge on a single guess leave its
 * links alone, so a caller that uses them directly has to restore the order with Guess_SortList.
 */
#include "engine/chars/guess.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

RecordPool<Guess> guessPool;

uint16_t ClampConfidence(int confidence) { return static_cast<uint16_t>(std::clamp(confidence, 0, kMaxConfidence)); }

// The chunk's list must already be sorted, as each guess stops before the first one of lower
// confidence.
void InsertChain(Chunk& chunk, Guess* chain) {
  while (chain) {
    Guess* guess = std::exchange(chain, chain->next);
    Guess** link = &chunk.guesses;
    while (*link && (*link)->confidence >= guess->confidence) link = &(*link)->next;
    guess->next = *link;
    *link = guess;
  }
}

bool IsSorted(const Chunk& chunk) {
  for (const Guess* guess = chunk.guesses; guess && guess->next; guess = guess->next) {
    if (guess->next->confidence > guess->confidence) return false;
  }
  return true;
}

bool AreOpposite(StyleVote a, StyleVote b) {
  return (a == StyleVote::kYes && b == StyleVote::kNo) || (a == StyleVote::kNo && b == StyleVote::kYes);
}

// An unknown vote opposes nothing, so one reading without votes can repeat both an italic and an
// upright guess of the same text.
bool Repeats(const Guess& guess, std::string_view text, GlyphStyle style, GuessMarks placement) {
  return guess.Text() == text && (guess.marks & kMisplacedMarks) == (placement & kMisplacedMarks) &&
         !AreOpposite(guess.style.serif, style.serif) && !AreOpposite(guess.style.italic, style.italic);
}

void AdoptKnownVotes(GlyphStyle& style, GlyphStyle given) {
  if (given.serif != StyleVote::kUnknown) style.serif = given.serif;
  if (given.italic != StyleVote::kUnknown) style.italic = given.italic;
}

bool HasSeveralFragments(const Chunk& chunk) { return chunk.combs && chunk.combs->next; }

}  // namespace

int Guess_CreatePool() {
  guessPool.Create("guess", kPagePoolFlags, 80);
  return kOk;
}

Guess* Guess_Alloc() { return guessPool.New(); }

Guess& Guess_Init(Guess& guess) { return guess = Guess{}; }

void Guess_Clear(Guess& guess) { Guess_Init(guess); }

void Guess_Free(Guess* guess) { guessPool.Free(guess); }

void Guess_SetConfidence(Guess& guess, int confidence, GuessFlags flags) {
  guess.confidence = ClampConfidence(confidence);
  guess.flags.Set(flags);
}

void Guess_SetText(Guess& guess, std::string_view text) {
  const size_t length = std::min<size_t>(text.size(), kMaxGuessLength);
  // The text may be a part of the guess's own.
  if (length > 0) std::memmove(guess.text, text.data(), length);
  // Clearing up to the end sets the terminator and leaves no tail of a longer earlier text.
  std::fill(guess.text + length, std::end(guess.text), '\0');
}

void Guess_SetChar(Guess& guess, int code) {
  const char character = static_cast<char>(code);
  Guess_SetText(guess, {&character, 1});
}

void Guess_MergeConfidence(Guess& guess, GuessFlags flags, int confidence) {
  const int known = guess.confidence;
  const int added = ClampConfidence(confidence);
  // Read before Guess_SetConfidence adds the flags, after which every producer would look known.
  const bool sameProducer = guess.flags.HasAll(flags);
  // From a new producer, 600 and 500 give 600 + 500 - 300 = 800; from a known one they give 600.
  Guess_SetConfidence(guess, sameProducer ? std::max(known, added) : known + added - known * added / kMaxConfidence,
                      flags);
  guess.marks.Clear({GuessMark::kPenalised, GuessMark::kPenaltySettled});
}

Guess* Guess_FindText(const Chunk& chunk, std::string_view text) {
  Guess* guess = chunk.guesses;
  while (guess && guess->Text() != text) guess = guess->next;
  return guess;
}

Guess* Guess_FindChar(const Chunk& chunk, int code) {
  const char character = static_cast<char>(code);
  return Guess_FindText(chunk, {&character, 1});
}

void Guess_RemoveFlagged(Chunk& chunk, GuessMarks marks) {
  for (Guess* cursor = nullptr; Chunk_NextGuess(chunk, cursor);) {
    if (cursor->marks.HasAny(marks)) Chunk_DeleteGuessAt(chunk, cursor);
  }
}

void Guess_SortList(Chunk& chunk) {
  // The chunk's list is emptied first, so that the insertion rebuilds it from nothing.
  if (!IsSorted(chunk)) InsertChain(chunk, std::exchange(chunk.guesses, nullptr));
}

void Guess_InsertSorted(Chunk& chunk, Guess* chain) {
  Guess_SortList(chunk);
  InsertChain(chunk, chain);
}

// The chain comes back in reverse list order and is out of the chunk until the caller inserts it
// again.
Guess* Guess_TakeMatching(Chunk& chunk, std::string_view text, GlyphStyle style, int confidence, GuessFlags flags,
                          GuessMarks placement) {
  Guess* taken = nullptr;
  for (Guess** link = &chunk.guesses; *link;) {
    Guess* guess = *link;
    if (!Repeats(*guess, text, style, placement)) {
      link = &guess->next;
      continue;
    }
    AdoptKnownVotes(guess->style, style);
    Guess_MergeConfidence(*guess, flags, confidence);
    *link = guess->next;
    guess->next = std::exchange(taken, guess);
  }
  return taken;
}

Guess* Guess_Add(Chunk& chunk, std::string_view text, GlyphStyle style, int confidence, GuessFlags flags) {
  // Stored texts are cut to this length too, so a longer one would never match its own earlier
  // guess.
  text = text.substr(0, kMaxGuessLength);
  if (text.size() == 1) {
    // Only single characters are checked; longer texts pass as they are.
    if (!Cset_IsEnabled(text[0])) return nullptr;
    // A separate dot or accent is itself evidence for a letter that has one.
    if (HasSeveralFragments(chunk) && Cset_TestShapeFlags(text[0], ShapeFlag::kMarkAbove)) confidence += confidence / 8;
  }
  Guess_SortList(chunk);
  Guess* added = Guess_TakeMatching(chunk, text, style, confidence, flags, {});
  if (!added) {
    // Nothing was taken out in this case, so a failed allocation loses no guess.
    added = Guess_Alloc();
    if (!added) return nullptr;
    added->style = style;
    Guess_SetConfidence(*added, confidence, flags);
    Guess_SetText(*added, text);
  }
  InsertChain(chunk, added);
  return added;
}

Guess* Guess_AddChar(Chunk& chunk, int code, GlyphStyle style, int confidence, GuessFlags flags) {
  const char character = static_cast<char>(code);
  return Guess_Add(chunk, {&character, 1}, style, confidence, flags);
}

// The record must not be in the chunk's list yet, or it would match itself and be freed while
// still in use. Neither the character set check nor the accent bonus of Guess_Add applies here.
Guess* Guess_AddRecord(Chunk& chunk, Guess* record) {
  Guess_SortList(chunk);
  Guess* added =
      Guess_TakeMatching(chunk, record->Text(), record->style, record->confidence, record->flags, record->marks);
  if (added) {
    Guess_Free(record);
  } else {
    added = record;
    // InsertChain would otherwise also insert whatever the record was linked to.
    added->next = nullptr;
  }
  InsertChain(chunk, added);
  return added;
}

}  // namespace lumorix
