/*
 * Checks a word's guesses against the lines it stands on. The word is first given a line and
 * joined with a neighbour from which it is offset like a superscript or subscript, since the bands
 * must be measured on the joined word. Complete bands lead straight to the geometry check. With
 * incomplete ones the word is penalised by its marks alone, and in the last mode it may be checked
 * against a neighbour's bands.
 */
#include "engine/words/word_context.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/fragments/thresholds.h"
#include "engine/words/punctuation_position.h"
#include "engine/words/word_bands.h"
#include "engine/words/word_penalties.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

// The least confidence with which a penalised guess survives.
constexpr std::array<int, kWordModeCount> kFloorByMode = {120, 100, 90};

// Whether every chunk may be a superscript or subscript, and some a letter or digit.
bool MayBeScript(const WordChunk& word) {
  CharClasses inWord;
  for (const Chunk& chunk : ChunksOf(word)) {
    CharClasses inChunk;
    for (const Guess& guess : GuessesOf(chunk)) inChunk.Set(Cset_GetClass(guess.Code()));
    // A chunk without guesses doesn't rule the word out, but it doesn't help it either.
    if (!inChunk.IsEmpty() && !inChunk.Has(CharClass::kRaisable)) return false;
    inWord.Set(inChunk);
  }
  return inWord.Has(CharClass::kLetterOrDigit);
}

bool IsOffsetFrom(const WordChunk& neighbour, const Box& box, int height) {
  const TopAndBase lines = Word_MeasureTopAndBase(neighbour);
  if (!lines.IsMeasured()) return false;
  // A neighbour that was already joined across an offset gets lower thresholds, so further pieces
  // join more easily.
  if (neighbour.marks.Has(WordMark::kJoinedAcrossOffset)) height -= height / 4;
  const bool raised = lines.base - box.bottom > height / 4 && box.top < lines.top;
  const bool lowered = box.top - lines.top > height / 4 && lines.base < box.bottom;
  // The sums compare doubled centres, which avoids halving. With lines at 100 and 140 and a box
  // from 90 to 115 of height 25, the bottom is 25 rows above the base and the centres differ by
  // 35, at least 3 + 6, so the box is raised.
  return (raised || lowered) && std::abs(lines.top + lines.base - box.top - box.bottom) >= height / 8 + height / 4;
}

void Absorb(WordChunk& word, WordChunk* neighbour) {
  // A neighbour that is already placed has no ink left, and segmenting the joined word again would lose its text.
  if (neighbour->fragments == nullptr || neighbour->flags.Has(WordFlag::kNoFragments)) {
    word.flags.Set(WordFlag::kNoFragments);
  }
  Chunk_JoinWordChunks(word, neighbour);
  // IsOffsetFrom reads this mark when the word is later tested as someone's neighbour.
  word.marks.Set(WordMark::kJoinedAcrossOffset);
}

// Whether the word can be tested against `bands`, which may be a neighbour's afterwards.
bool MakeDoWithIncompleteBands(WordChunk& word, WordBands& bands, WordMode mode) {
  // A confirmed word with no checks pending needs no bands, so it is done in any mode.
  if (word.flags.Has(WordFlag::kConfirmed) && word.checkFlags.IsEmpty()) {
    word.flags.Set(WordFlag::kContextChecked);
    return false;
  }
  Word_PenalizeMarks(word, kFloorByMode[ModeIndex(mode)], bands);
  Word_DetectBullet(word);
  // In earlier modes the word isn't marked as checked, so a later pass can try again.
  if (mode != WordMode::kLast) return false;
  word.flags.Set(WordFlag::kContextChecked);
  return Word_BorrowNeighbourBands(word, bands);
}

}  // namespace

void Word_ContextPass(WordChunk*& word, WordMode mode) {
  if (!Word_PrepareContext(word)) return;
  WordBands bands;
  const bool complete = Word_MeasureBands(*word, true, bands);
  // Stored before incomplete bands can be replaced by a neighbour's, and kept from going negative
  // because the field is unsigned.
  if (bands.baseline.IsKnown()) word->baselineRow = static_cast<uint16_t>(std::max(0, bands.baseline.centre));
  if (!word->flags.HasAny({WordFlag::kContextChecked, WordFlag::kConfirmed})) Word_FixDotlessI(*word, bands);
  if (complete || MakeDoWithIncompleteBands(*word, bands, mode)) {
    Word_RunGeometryCheck(*word, kFloorByMode[ModeIndex(mode)], bands);
  }
}

bool Word_PrepareContext(WordChunk*& word) {
  if (word != nullptr && (word->line == nullptr || word->line->estimate == nullptr)) {
    Line_AssignWord(word, AssignMode::kIfReliable);
  }
  // Tested after the assignment, which takes the pointer by reference and may clear it.
  if (word == nullptr) return false;
  // A drop cap spans several lines, so the bands of one line don't apply: it keeps its capital
  // readings and skips the geometry check.
  if (word->flags.Has(WordFlag::kDropCap)) {
    word->flags.Set(WordFlag::kContextChecked);
    Word_KeepUpperCaseAlternatives(*word);
    return false;
  }
  Word_JoinAcrossGap(*word);
  return true;
}

// For a typical width of 24 the gap may be up to 12 + 3 + 1 = 16. The height is taken once, so the
// test against the next word still uses the height from before a join with the previous one.
void Word_JoinAcrossGap(WordChunk& word) {
  if (word.marks.HasAny({WordMark::kLeader, WordMark::kSplitProduct}) || !MayBeScript(word)) return;
  const int typicalWidth = GapStatsOf(word).typicalWidth;
  const int maxGap = typicalWidth / 2 + typicalWidth / 8 + 1;
  const int height = RowSpan(word.box);
  if (word.prev != nullptr && !word.prev->flags.Has(WordFlag::kDropCap) &&
      GapBetween(word.prev->box, word.box) <= maxGap && IsOffsetFrom(*word.prev, word.box, height)) {
    Absorb(word, word.prev);
  }
  if (word.next != nullptr && GapBetween(word.box, word.next->box) <= maxGap &&
      IsOffsetFrom(*word.next, word.box, height)) {
    Absorb(word, word.next);
  }
}

void Word_KeepUpperCaseAlternatives(WordChunk& word) {
  const auto isCapital = [](const Guess& guess) { return IsSingleCharOfClass(guess, CharClass::kUpper); };
  const int height = word.box.Height();
  // Takes the first chunk taller than three quarters of the word that has a capital among its
  // guesses. That capital survives the deletion below, so the chunk isn't left empty; guesses of
  // several characters stay too.
  Chunk* initial = ChunksOf(word).Find(
      [&](const Chunk& chunk) { return chunk.box.Height() > height - height / 4 && GuessesOf(chunk).Any(isCapital); });
  if (initial == nullptr) return;
  DeleteGuesses(*initial, [&](const Guess& guess) { return Guess_IsSingleChar(guess) && !isCapital(guess); });
}

// Accepts a lone dot or bullet between two words that are more than 1.5 and less than 3 times as
// tall: for a height of 20, from 31 to 59. It must also exceed three quarters of the minimum
// height, which keeps out ordinary full stops.
bool Word_DetectBullet(WordChunk& word) {
  if (word.marks.Has(WordMark::kLeader) || !IsOneChunk(word)) return false;
  if (!BestIs(word.chunks, '.') && !BestIs(word.chunks, kCharBullet)) return false;
  const int height = word.box.Height();
  const auto isTextBesideBullet = [&](const WordChunk* neighbour) {
    return neighbour != nullptr && 2 * neighbour->box.Height() > 3 * height && neighbour->box.Height() < 3 * height;
  };
  if (4 * height <= 3 * Frag_Thresholds().minHeight || !isTextBesideBullet(word.prev) ||
      !isTextBesideBullet(word.next)) {
    return false;
  }
  Guess_SetChar(*word.chunks->guesses, kCharBullet);
  word.flags.Set({WordFlag::kFinal, WordFlag::kConfirmed});
  return true;
}

bool Word_IsCloseToPrevious(const WordChunk& word) {
  // Without a line the word's own height stands in for the typical width. For 20 the gap must be
  // below 25.
  const int width = word.line != nullptr ? word.line->gaps.typicalWidth : word.box.Height();
  return word.prev != nullptr && GapBetween(word.prev->box, word.box) < width + width / 4;
}

}  // namespace lumorix
