/*
 * Sorts words into text, graphics and undecided by a fixed order of tests: a table cell of its
 * own, a split-off piece, a symbol or bullet, the size and, in the last mode only, a final look at
 * position and readings. Judging a word also changes it, because a kept symbol becomes final and a
 * word found to be text is marked large. Rejecting a graphic word is the separate step
 * Word_MarkAsGraphic, which also updates the marks of its neighbours. The bullet test remembers
 * its last answer between calls, so the order in which words are judged can affect the result.
 */
#include "engine/words/graphic_words.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/core/page_image.h"
#include "engine/core/region.h"
#include "engine/format/font_table.h"
#include "engine/fragments/thresholds.h"
#include "engine/words/band_filter.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

// Up to this confidence a reading is no evidence of text.
constexpr int kNoiseConfidence = 170;

// Whether the last test for a bullet found one.
bool bulletMemory = false;

bool HasConfidentChunk(const WordChunk& word) {
  return ChunksOf(word).Any([](const Chunk& chunk) { return Chunk_BestConfidence(&chunk) > kNoiseConfidence; });
}

bool HasBothNeighbours(const WordChunk& word) { return word.prev != nullptr && word.next != nullptr; }

bool AreClose(const WordChunk& left, const WordChunk& right) {
  return GapBetween(left.box, right.box) < Frag_Thresholds().closeGap;
}

// Whether the word has a table cell to itself.
bool Word_IsInsideChildRegion(const WordChunk& word) {
  if (!Rgn_IsContainerKind(word.region)) return false;
  const int id = Rgn_FindChildContaining(word.region, word.box.top, word.box.bottom, word.box.left, word.box.right);
  const Region* child = id >= 1 ? Rgn_Find(id) : nullptr;
  // The cell is the word's own only if both neighbours lie wholly outside it; a missing neighbour
  // counts as outside.
  return child != nullptr && (word.prev == nullptr || word.prev->box.right < child->shape.box.left) &&
         (word.next == nullptr || word.next->box.left > child->shape.box.right);
}

// --- Bullets and other symbols ---

bool MayStartWithBullet(const WordChunk& word) {
  // Any guess of the first chunk will do, not just the best one, so this is only a first hint that
  // the placement tests must back up.
  return word.chunks != nullptr &&
         GuessesOf(*word.chunks).Any([](const Guess& guess) { return IsSingleCharOfClass(guess, CharClass::kBullet); });
}

bool IsLevelWithText(const WordChunk& word) {
  // Words lower than minHeight are skipped, so that a speck after the mark is not taken for the
  // text.
  const WordChunk* text = ListFrom(word.next).Find(
      [](const WordChunk& other) { return RowSpan(other.box) >= Frag_Thresholds().minHeight; });
  if (text == nullptr) return true;
  const int overlap = std::min(word.box.bottom, text->box.bottom) - std::max(word.box.top, text->box.top);
  // Half of the lower word must share rows with the other: with spans of 10 and 30, five rows are
  // enough. Without common rows the overlap is not positive.
  return overlap >= std::min(RowSpan(word.box), RowSpan(text->box)) / 2;
}

bool LinesUpWithAnotherBullet(const WordChunk& word) {
  const auto isAligned = [&](const TextLine& line) {
    return line.firstWord != nullptr &&
           std::abs(line.firstWord->box.left - word.box.left) <= word.line->gaps.typicalWidth;
  };
  int linesPassed = 0;
  for (const TextLine* above = word.line->prev; above != nullptr; above = above->prev, ++linesPassed) {
    if (!isAligned(*above)) continue;
    if (MayStartWithBullet(*above->firstWord)) return true;
    // An aligned line without a bullet ends the search only when more than ten lines lie between.
    // Lines that are not aligned are passed over but counted. The search below has no such limit.
    if (linesPassed > 10) break;
  }
  return ListFrom(word.line->next).Any([&](const TextLine& below) {
    return isAligned(below) && MayStartWithBullet(*below.firstWord);
  });
}

// The first line of a list: the text of the item follows closely, and the next line is indented as far.
bool StartsListAbove(const WordChunk& word, const TextLine& below, bool afterBullet) {
  if (afterBullet) return true;
  if (word.next == nullptr) return false;
  const int indent = 4 * word.line->gaps.typicalWidth;
  // With a typical width of 10 the text must follow within less than 40, and for a mark at 200 the
  // line below must start to the right of 160. There is no limit on how far right it starts.
  return GapBetween(word.box, word.next->box) < indent && below.box.left + indent > word.box.left;
}

// A lone line with a list item: a mark of a third of the text's height, set off by about twice its own.
bool StartsLoneListItem(const WordChunk& word) {
  const int height = word.box.Height();
  const int textHeight = word.next->box.Height();
  const int gap = GapBetween(word.box, word.next->box);
  // Whole-number products avoid rounding: the mark is between a quarter and half of the text's
  // height, and the gap between 1.5 and 3 times the mark. For text of height 40, a mark of 14
  // needs a gap of 22 to 41.
  return 4 * height > textHeight && 2 * height < textHeight && 2 * gap > 3 * height && gap < 3 * height;
}

// On a first line with a line below or text after the mark, its neighbours decide; elsewhere a mark that lines up
// with no other is a bullet only when it reads as one.
bool IsPlacedAsBullet(const WordChunk& word, bool afterBullet) {
  if (LinesUpWithAnotherBullet(word)) return true;
  const bool firstLine = word.line->prev == nullptr;
  if (firstLine && word.line->next != nullptr) return StartsListAbove(word, *word.line->next, afterBullet);
  if (firstLine && word.next != nullptr) return StartsLoneListItem(word);
  return BestIs(word.chunks, kCharBullet);
}

bool Word_IsBulletLike(const WordChunk& word) {
  // Taking the memory clears it, so each early return below also forgets the last bullet, and a
  // test sees only the answer of the one just before it.
  const bool afterBullet = std::exchange(bulletMemory, false);
  // The line must be checked first, since the height test and the placement tests read it without
  // asking again.
  if (word.line == nullptr || word.prev != nullptr || word.box.left <= Frag_Thresholds().minHeight ||
      !IsOneChunk(word) || !MayStartWithBullet(word) || RowSpan(word.box) > 2 * word.line->gaps.typicalHeight ||
      !IsLevelWithText(word)) {
    return false;
  }
  bulletMemory = IsPlacedAsBullet(word, afterBullet);
  return bulletMemory;
}

// The letters or digits may stand anywhere on the line, in front of the dash too.
bool Word_IsDashBeforeLetters(const WordChunk& word) {
  return word.line != nullptr && BestIs(word.chunks, '-') && WordsOf(*word.line).Any([](const WordChunk& other) {
    return AnyBestCharHasClass(other, CharClass::kLetterOrDigit);
  });
}

// The scanner leaves its dirt along the edges.
bool IsClearOfPageEdges(const Box& box) {
  const PageGeometry& page = Eng_PageGeometry();
  const int margin = Frag_Thresholds().minHeight;
  // The page size is turned into pixels, multiplying first so that no fraction is lost early: 850
  // hundredths at 300 dpi make 2550, and with a margin of 10 the box must end before 2540.
  return box.top > margin && box.left > margin && box.right < page.widthHundredths * page.xDpi / 100 - margin &&
         box.bottom < page.heightHundredths * page.yDpi / 100 - margin;
}

bool Word_IsGraphicSymbol(const WordChunk& word, const Guess& guess) {
  const int code = guess.Code();
  // A tiny shape needs a large word nearby, and a second chunk is allowed only when it reads as
  // the same character.
  const bool standsAsSymbol =
      Cset_HasClass(code, CharClass::kSymbol) && guess.confidence > kNoiseConfidence && IsClearOfPageEdges(word.box) &&
      (word.marks.Has(WordMark::kNearLargeWord) || !Cset_TestShapeFlags(code, ShapeFlag::kTiny)) &&
      (IsOneChunk(word) || BestIs(word.chunks->next, code));
  // The bullet test is skipped when the mark already stands as a symbol, and bulletMemory then
  // keeps its earlier answer.
  return standsAsSymbol || Word_IsBulletLike(word) || Word_IsDashBeforeLetters(word);
}

bool KeepAsSymbol(WordChunk& word) {
  if (Chunk_CountChunks(word) > 2) return false;
  // The first bullet or symbol among the guesses is the only one tried, wherever it stands in the
  // list.
  Guess* symbol = GuessesOf(*word.chunks).Find([](const Guess& guess) {
    return IsSingleCharOfClass(guess, {CharClass::kBullet, CharClass::kSymbol});
  });
  if (symbol == nullptr || !Word_IsGraphicSymbol(word, *symbol)) return false;
  Chunk_PromoteGuess(*word.chunks, *symbol, GuessFlag::kKeptAsSymbol);
  word.flags.Set({WordFlag::kFinal, WordFlag::kConfirmed});
  return true;
}

// --- Size ---

// The least that a word of this line measures.
struct TextSize {
  int height = 0;
  int width = 0;
};

// What the other words of a line show of its text.
struct LineEvidence {
  int acceptedChunks = 0;
  const WordChunk* acceptedWord = nullptr;
  uint32_t styleId = 0;

  // Each word that counts brings at least three chunks, so a single three-chunk word is not
  // enough. When this holds, acceptedWord is set.
  bool IsEnough() const { return acceptedChunks > 3; }
};

LineEvidence GatherEvidence(const WordChunk& word) {
  LineEvidence evidence;
  for (const WordChunk& other : ListFrom(word.line != nullptr ? word.line->firstWord : nullptr)) {
    if (evidence.IsEnough() && evidence.styleId != 0) break;
    if (&other == &word || other.flags.Has(WordFlag::kDropCap)) continue;
    if (const int chunks = Chunk_CountChunks(other); chunks > 2 && other.flags.HasAny(kAcceptedFlags)) {
      evidence.acceptedChunks += chunks;
      evidence.acceptedWord = &other;
    }
    // The first style found on the line counts, even from a word that was not accepted.
    if (evidence.styleId == 0) evidence.styleId = other.styleId;
  }
  return evidence;
}

TextSize SizeFromFont(const FontStatRecord& font) {
  const int small = font.smallHeight.average;
  const int tall = font.tallHeight.average;
  // An average of 0 means no measurement, and a taller or wider class stands in. Small letters of
  // 20 give a least height of 15, as do tall ones of 30; if both are 0, so is the result, and the
  // caller falls back.
  return {small != 0 ? small - small / 4 : tall - tall / 2,
          font.mediumWidth.average != 0 ? font.mediumWidth.average / 2 : font.wideWidth.average / 4};
}

TextSize Word_SizeFromNeighbours(const WordChunk& word) {
  const FragmentThresholds& least = Frag_Thresholds();
  const LineEvidence evidence = GatherEvidence(word);
  if (evidence.IsEnough()) {
    const int height = (20 * evidence.acceptedWord->box.Height() + 23) / 46;  // Divided by 2.3, rounded.
    // For an accepted word of height 46 the least height is 20. Without a style it may not exceed
    // minHeight, which makes the test milder.
    return {evidence.styleId != 0 ? height : std::min(height, least.minHeight), 2 * least.minWidth};
  }
  const FontStatRecord* font = Font_Record(static_cast<int>(evidence.styleId));
  TextSize size = font != nullptr ? SizeFromFont(*font) : TextSize{};
  const int fallback = HasNeighbour(word) ? GapStatsOf(word).typicalWidth / 2 : 0;
  // The thresholds are the floor here, and alone decide when neither font nor neighbours offer a
  // measure.
  return {std::max(size.height != 0 ? size.height : fallback, least.minHeight),
          std::max(size.width != 0 ? size.width : fallback, least.minWidth)};
}

// An I or a 1 is narrow and still a word.
bool Word_StartsWithShape512(const WordChunk& word) {
  return word.marks.Has(WordMark::kNearLargeWord) && GuessesOf(*word.chunks).Any([](const Guess& guess) {
    return Guess_IsSingleChar(guess) && Cset_TestShapeFlags(guess.Code(), ShapeFlag::kUprightBar);
  });
}

bool IsTooSmallForText(const WordChunk& word) {
  if (HasBothNeighbours(word) && HasConfidentChunk(word)) return false;
  const TextSize least = Word_SizeFromNeighbours(word);
  // One failing measure is enough. The upright bar is excused only from the width, never from the
  // height.
  return (ColumnSpan(word.box) < least.width && !Word_StartsWithShape512(word)) || RowSpan(word.box) < least.height ||
         !word.marks.HasAny({WordMark::kLarge, WordMark::kNearLargeWord});
}

// --- The last attempt ---

bool LiesLevelWithNeighbours(const WordChunk& word) {
  if (!word.marks.HasAll({WordMark::kLarge, WordMark::kNearLargeWord})) return false;
  Box band = kUnionStartBox;
  if (word.prev != nullptr && AreClose(*word.prev, word) && HasConfidentChunk(*word.prev)) {
    Word_UnionBox(band, word.prev->box);
  }
  if (word.next != nullptr && AreClose(word, *word.next) && HasConfidentChunk(*word.next)) {
    Word_UnionBox(band, word.next->box);
  }
  const int half = RowSpan(band) / 2;
  // The band is still inverted if no neighbour joined it, and the first test then fails. For a
  // band from row 100 to 140 the word must lie strictly between 80 and 160.
  return band.top <= band.bottom && word.box.top > band.top - half && word.box.bottom < band.bottom + half;
}

// Letters, digits, and the punctuation that belongs where the chunk is.
int CountTextCharacters(const Chunk& chunk, const WordChunk& word) {
  const bool first = &chunk == word.chunks;
  const bool last = chunk.next == nullptr;
  const auto isIn = [](std::string_view set, char character) { return set.find(character) != std::string_view::npos; };
  // Brackets count only on their own side of the word and a period only in an inner chunk: the one
  // in "3.14" counts, the one that ends a sentence does not. The chunk must have a guess, which
  // the caller checks.
  return static_cast<int>(std::ranges::count_if(chunk.guesses->Text(), [&](char character) {
    return Cset_HasClass(character, CharClass::kLetterOrDigit) || (first && isIn("([{", character)) ||
           (last && isIn(")]}", character)) || (!first && !last && character == '.');
  }));
}

bool ReadsAsText(const WordChunk& word) {
  GuessFlags provesText = GuessFlag::kCacheTrusted;
  // A guess from the cache proves text by itself only between two neighbours; a trusted one does
  // so anywhere.
  provesText.Assign(GuessFlag::kFromCache, HasBothNeighbours(word));
  int chunks = 0, unread = 0, onlyClassified = 0, characters = 0;
  for (const Chunk& chunk : ChunksOf(word)) {
    ++chunks;
    if (chunk.guesses == nullptr) {
      ++unread;
      continue;
    }
    if (chunk.guesses->flags == GuessFlag::kClassified) ++onlyClassified;
    if (chunk.guesses->confidence <= kNoiseConfidence) continue;
    if (chunk.guesses->flags.HasAny(provesText)) return true;
    characters += CountTextCharacters(chunk, word);
  }
  // Eight chunks need four text characters, but six when two are unread and the others only
  // classified, because two are then taken off.
  if (unread >= 2 && unread + onlyClassified == chunks) characters -= chunks / 4;
  return characters > (chunks + 1) / 3;
}

bool StartsWithClearSymbol(const WordChunk& word) {
  const Chunk& first = *word.chunks;
  // Any character may serve here, not just symbols, but '>' gets by with less confidence. The area
  // keeps specks out: 5 by 5 is too small, 5 by 6 is enough.
  return ColumnSpan(first.box) * RowSpan(first.box) > 25 &&
         Chunk_BestConfidence(&first) > (BestIs(&first, '>') ? 300 : 700);
}

enum class Finding { kGraphic, kText, kUndecided };

Finding Examine(WordChunk& word, WordMode mode) {
  // The order matters: a word alone in its cell is kept however small it is, and symbols are tried
  // before the size test, which many a bullet or dash would fail.
  if (Word_IsInsideChildRegion(word)) return Finding::kText;
  if (word.marks.Has(WordMark::kSplitOff) && IsOneChunk(word) && !word.marks.Has(WordMark::kNearLargeWord)) {
    return Finding::kGraphic;
  }
  if (KeepAsSymbol(word)) return Finding::kText;
  if (IsTooSmallForText(word)) return Finding::kGraphic;
  if (mode != WordMode::kLast) return Finding::kUndecided;
  const bool text = LiesLevelWithNeighbours(word) || ReadsAsText(word) || StartsWithClearSymbol(word);
  return text ? Finding::kText : Finding::kGraphic;
}

}  // namespace

void Word_ResetBulletMemory() { bulletMemory = false; }

bool Word_IsGraphicWord(WordChunk& word, WordMode mode) {
  const Finding finding = word.chunks != nullptr ? Examine(word, mode) : Finding::kUndecided;
  // An undecided word gets no mark and is not reported as graphic, so a later call can still judge
  // it.
  if (finding == Finding::kText) word.marks.Set(WordMark::kLarge);
  return finding == Finding::kGraphic;
}

void Word_MarkAsGraphic(WordChunk& word) {
  for (Chunk& chunk : ChunksOf(word)) {
    if (Guess* reject = Guess_AddChar(chunk, kRejectCode, {}, kMaxConfidence)) MoveGuessToFront(chunk, *reject);
  }
  word.flags.Set({WordFlag::kFinal, WordFlag::kConfirmed, WordFlag::kSegmented, WordFlag::kLexiconChecked,
                  WordFlag::kContextChecked, WordFlag::kStyleCollected, WordFlag::kWordPassDone});

  // The neighbours can lean on this word no longer.
  const auto isLarge = [](const WordChunk* other) { return other != nullptr && other->marks.Has(WordMark::kLarge); };
  // A neighbour keeps its mark only if the word on its far side is large and close. This word's
  // own kLarge mark plays no part.
  if (WordChunk* left = word.prev; left != nullptr && !(isLarge(left->prev) && AreClose(*left->prev, *left))) {
    left->marks.Clear(WordMark::kNearLargeWord);
  }
  if (WordChunk* right = word.next; right != nullptr && !(isLarge(right->next) && AreClose(*right, *right->next))) {
    right->marks.Clear(WordMark::kNearLargeWord);
  }
}

}  // namespace lumorix
