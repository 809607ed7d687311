/*
 * Settles on one alphabet for a word and reorders the guesses of its chunks to match.
 * Chunk_MarkScript notes in the word's flags which readings are open; Chunk_UnifyScript acts on
 * them and lets the words before and after decide when both are. A chunk led by a guess with
 * letters of the other alphabet then gets a fitting guess moved to its head, if it has one. No
 * guess is dropped.
 */
#include "engine/chars/word_script.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/status.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

constexpr WordFlags kReadings{WordFlag::kNativeReading, WordFlag::kForeignReading};

// In code page 1251.
constexpr std::string_view kWithLatinTwin = "\xE0\xE5\xEE\xF0\xF1\xF3\xF5";
constexpr std::string_view kWithoutLatinTwin = "\xE2\xEA\xEC\xED\xF2";

using CodeTest = bool (*)(char code);

bool IsForeign(char code) { return Cset_IsForeignLetter(code); }
bool IsNative(char code) { return Cset_HasClass(code, CharClass::kLetter) && !IsForeign(code); }
// Digits block only the foreign reading: a chunk whose sole guess is "1" passes the native test,
// which rejects foreign letters alone, but fails the foreign one.
bool IsNativeOrDigit(char code) { return IsNative(code) || Cset_HasClass(code, CharClass::kDigit); }

bool Contains(const Guess& guess, CodeTest test) {
  const std::string_view text = guess.Text();
  return std::any_of(text.begin(), text.end(), test);
}

bool ConsistsOf(const Guess& guess, CodeTest test) {
  const std::string_view text = guess.Text();
  return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

bool IsSkipped(const Guess& guess) { return guess.flags.Has(GuessFlag::kCoversNextChunk); }

bool CanBeReadWithout(const WordChunk& word, CodeTest unwanted) {
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    const Guess* guess = chunk->guesses;
    while (guess && (IsSkipped(*guess) || Contains(*guess, unwanted))) guess = guess->next;
    if (!guess) return false;
  }
  return true;
}

WordFlags Readings(WordChunk& word) {
  // Kept once worked out. A word with neither reading has no flag to show for it and is examined
  // again on each call.
  if (!word.flags.HasAny(kReadings)) Chunk_MarkScript(word);
  return word.flags & kReadings;
}

bool IsOnlyForeign(WordChunk* word) { return word && Readings(*word) == WordFlag::kForeignReading; }

void ReplaceLetters(WordChunk& word, CodeTest unwanted, CodeTest wanted) {
  for (Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    if (!chunk->guesses || !Contains(*chunk->guesses, unwanted)) continue;
    Guess* substitute = chunk->guesses->next;
    while (substitute && (IsSkipped(*substitute) || !ConsistsOf(*substitute, wanted))) substitute = substitute->next;
    if (!substitute) continue;
    Chunk_UnlinkGuess(*chunk, *substitute);
    // One more than the former head, so that the new order and the confidences agree: a head at 70
    // puts the substitute at 71.
    Guess_SetConfidence(*substitute, chunk->guesses->confidence + 1);
    substitute->next = std::exchange(chunk->guesses, substitute);
  }
}

}  // namespace

void Chunk_MarkScript(WordChunk& word) {
  if (CanBeReadWithout(word, IsForeign)) word.flags.Set(WordFlag::kNativeReading);
  if (!CanBeReadWithout(word, IsNativeOrDigit)) return;
  const bool isCyrillic = Prop_GetStatus(StatusField::kCodePage) == kCodePageCyrillic && Chunk_LooksCyrillic(word);
  if (!isCyrillic) word.flags.Set(WordFlag::kForeignReading);
}

void Chunk_UnifyScript(WordChunk& word) {
  const bool followsNeighbours = Readings(word) == kReadings;
  if (IsOnlyForeign(&word) || (followsNeighbours && (IsOnlyForeign(word.prev) || IsOnlyForeign(word.next)))) {
    // From now on this word counts as only foreign, so the choice can pass on to an undecided word
    // beside it.
    word.flags.Clear(WordFlag::kNativeReading);
    ReplaceLetters(word, IsNative, IsForeign);
  } else {
    ReplaceLetters(word, IsForeign, IsNative);
  }
}

bool Chunk_LooksCyrillic(const WordChunk& word) {
  bool hasTwin = false;
  bool hasUnique = false;
  bool isFirst = true;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    for (const Guess* guess = chunk->guesses; guess; guess = guess->next) {
      for (char code : guess->Text()) {
        hasTwin |= kWithLatinTwin.find(code) != std::string_view::npos;
        // Only the very first code in the word's guesses is exempt here; the letter with a twin
        // may come before or after this one.
        hasUnique |= !isFirst && kWithoutLatinTwin.find(code) != std::string_view::npos;
        isFirst = false;
      }
    }
  }
  return hasTwin && hasUnique;
}

}  // namespace lumorix
