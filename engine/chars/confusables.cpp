/*
 * Offers look-alikes of a cache match as further guesses of the chunk. Cls_CheckConfusables packs
 * the match into a Match, which works out the confidences to choose from, then runs the one
 * handler that the character set names for the text, and last adds the expansions of a single
 * character. Handlers weigh the chunk's shape against the learnt glyph. Their additions all pass
 * through Cls_AddConfusable, which turns away single characters that the character set does not
 * allow and hands on the cache entry.
 */
#include "engine/chars/confusables.h"

#include <algorithm>
#include <array>

#include "engine/chars/chunk.h"
#include "engine/chars/template_cache.h"
#include "engine/fragments/span.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

// A cache match, as its handler sees it.
struct Match {
  Chunk& chunk;
  const Guess& guess;
  int confidence;
  int base;
  // This and the next member are computed when the Match is built, from members declared before
  // them, so guesses added later do not shift them.
  int above = std::min(guess.confidence + 1, kMaxConfidence);
  int lowered = Cls_ConfusableConfidence(confidence, base);

  // The half is rounded down: at a height of 21 a width of 9 is narrow and 10 is not.
  bool IsNarrow() const { return chunk.box.Width() < chunk.box.Height() / 2; }
  bool WasLearntInOnePiece() const { return guess.mpd && guess.mpd->fragmentCount == 1; }
  // Both mean that the chunk contradicts the learnt glyph.
  bool HasGainedDot() const { return WasLearntInOnePiece() && chunk.fragmentCount >= 2; }
  // A guess without a cache entry also counts as not learnt in one piece, so any chunk of one
  // fragment passes here.
  bool HasLostDot() const { return !WasLearntInOnePiece() && chunk.fragmentCount == 1; }
  // False for every count when the chunk has no combs, so neither the e nor the c handler adds
  // anything then.
  bool HasLoops(int count) const { return chunk.combs && chunk.combs->fragment->loops == count; }

  Guess* Add(std::string_view text, int newConfidence) const {
    return Cls_AddConfusable(chunk, guess, text, newConfidence);
  }
  void AddBars(int newConfidence) const {
    for (std::string_view bar : {"l", "I", "1"}) Add(bar, newConfidence);
  }
};

void Cls_AltBarsForNarrow(const Match& match) {
  if (match.IsNarrow() && match.chunk.fragmentCount == 1) match.AddBars(match.HasLostDot() ? match.above : match.base);
}

// A bar learnt in one piece that now comes with a dot above it.
bool Cls_AddDottedI(const Match& match) {
  // Validity is tested here so that Cls_AltBarsOrDottedI falls back to the bars when the character
  // set has no i.
  if (!match.IsNarrow() || !match.HasGainedDot() || !Cset_IsValid('i')) return false;
  match.Add("i", match.above);
  return true;
}

void Cls_AltBarsOrDottedI(const Match& match) {
  if (!Cls_AddDottedI(match)) match.AddBars(match.lowered);
}

void Cls_AddExpansionAlternative(const Match& match, std::string_view text) { match.Add(text, match.lowered); }

void Cls_AltCaseAndFive(const Match& match) {
  // Keeps the other case behind the 5: with base 400, a lowered confidence of 640 gives it 400,
  // and one of 380 gives it 190.
  const int otherCase = match.lowered <= match.base ? match.lowered / 2 : match.base;
  if (match.guess.Code() == 'S') match.Add("s", otherCase);
  if (match.guess.Code() == 's') match.Add("S", otherCase);
  if (Guess* five = match.Add("5", match.lowered)) five->marks.Set(GuessMark::kToBeRemoved);
}

void Cls_AltComma(const Match& match) { match.Add(",", match.confidence - 1); }

void Cls_AltQuote(const Match& match) {
  constexpr char kLowQuote = static_cast<char>(kCharLowSingleQuote);
  match.Add("'", match.confidence - 1);
  match.Add({&kLowQuote, 1}, match.confidence - 1);
}

void Cls_AltFl(const Match& match) { match.Add("fl", match.HasLostDot() ? match.above : match.lowered); }
void Cls_AltFi(const Match& match) { match.Add("fi", match.HasGainedDot() ? match.above : match.lowered); }
void Cls_AltFfl(const Match& match) { match.Add("ffl", match.HasLostDot() ? match.above : match.lowered); }
void Cls_AltFfi(const Match& match) { match.Add("ffi", match.HasGainedDot() ? match.above : match.lowered); }

void Cls_AltLoopE(const Match& match) {
  if (match.HasLoops(1)) match.Add("e", std::min(match.lowered, match.base));
}

void Cls_AltOpenC(const Match& match) {
  if (!match.HasLoops(0)) return;
  for (std::string_view letter : {"c", "C"}) match.Add(letter, std::min(match.lowered, match.base));
}

void Cls_AltEGrave(const Match& match) {
  if (match.chunk.fragmentCount > 1) match.Add("\xE8", match.lowered);
}

void Cls_AltIAcute(const Match& match) {
  if (match.chunk.fragmentCount > 1) match.Add("\xED", match.lowered);
}

// A character record's shape handler counts from 1 in this table, so the order is part of the data format.
constexpr std::array kHandlers = {Cls_AltBarsForNarrow,
                                  Cls_AltBarsOrDottedI,
                                  Cls_AltCaseAndFive,
                                  Cls_AltComma,
                                  Cls_AltQuote,
                                  Cls_AltFl,
                                  Cls_AltFi,
                                  Cls_AltFfl,
                                  Cls_AltFfi,
                                  Cls_AltLoopE,
                                  Cls_AltOpenC,
                                  Cls_AltEGrave,
                                  Cls_AltIAcute};

}  // namespace

void Cls_CheckConfusables(Chunk& chunk, const Guess& guess, int confidence, int base) {
  const Match match{chunk, guess, confidence, base};
  const int handler = Cset_GetShapeHandler(guess.Text());
  if (handler >= 1 && handler <= std::ssize(kHandlers)) kHandlers[handler - 1](match);

  if (!Guess_IsSingleChar(guess) || !Cset_TestAliasFlags(guess.Code(), AliasFlag::kAfterCacheMatch)) return;
  Expansion expansion;
  // The loop has no step of its own: Cset_NextExpansion moves the iterator on and fills the
  // expansion until it returns false.
  for (int iterator = 0; Cset_NextExpansion(guess.Code(), AliasFlag::kAfterCacheMatch, expansion, iterator);) {
    Cls_AddExpansionAlternative(match, expansion.text);
  }
}

Guess* Cls_AddConfusable(Chunk& chunk, const Guess& match, std::string_view text, int confidence) {
  if (text.size() == 1 && !Cset_IsValid(text[0])) return nullptr;
  // Under an existing guess's own flags the look-alike is no new evidence, and cannot add to its confidence.
  const Guess* existing = chunk.guesses;
  while (existing && (existing->style != match.style || existing->Text() != text)) existing = existing->next;
  Guess* added = Guess_Add(chunk, text, match.style, confidence, existing ? existing->flags : GuessFlag::kFromCache);
  // A guess that has a cache entry keeps it, and one that did not come from the cache gets none.
  if (added && !added->mpd && added->flags.Has(GuessFlag::kFromCache)) {
    added->mpd = match.mpd;
    added->distance = match.distance;
  }
  return added;
}

// Takes off 60, but lifts a result under the base halfway back to it: with base 400, 700 gives
// 640, while 420 drops to 360 and ends at 380.
int Cls_ConfusableConfidence(int confidence, int base) {
  const int lowered = std::max(confidence - 60, 0);
  return lowered < base ? (lowered + base) / 2 : lowered;
}

}  // namespace lumorix
