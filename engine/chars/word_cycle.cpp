// What the word driver does with one word: a cycle through the table of passes, the decision how long a word that is
// not accepted must wait, and the last touches before a word leaves.
#include <algorithm>
#include <array>
#include <string_view>

#include "engine/chars/chunk.h"
#include "engine/chars/chunk_recognition.h"
#include "engine/chars/template_cache.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_driver.h"
#include "engine/chars/word_script.h"
#include "engine/chars/word_source.h"
#include "engine/core/char_filter.h"
#include "engine/core/interaction.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/status.h"
#include "engine/format/word_style.h"
#include "engine/words/charset.h"
#include "engine/words/lexicon_search.h"
#include "engine/words/upside_down.h"
#include "engine/words/word_context.h"
#include "engine/words/word_finishing.h"
#include "engine/words/word_passes.h"
#include "engine/words/word_repair.h"

namespace lumorix {
namespace {

// A word is tried again when this many glyphs have been learnt, or, once, when this many lines have been read.
constexpr uint32_t kGlyphsBeforeRetry = 32;
constexpr uint32_t kLinesBeforeRetry = 6;
constexpr int kConfidentCharacter = 600;

// One row of the table: the pass runs when the word has all `required` flags and none of the
// `forbidden` ones, and `clearedAfter` is cleared on whichever word it leaves behind. A pass may
// replace the word or set it to null.
struct WordPass {
  void (*run)(WordChunk*& word, WordMode mode);
  WordFlags required;
  WordFlags forbidden;
  WordFlags clearedAfter;
};

void VoteStyle(WordChunk*& word, WordMode mode) { Font_VoteWordStyle(word, ModeIndex(mode)); }

using enum WordFlag;
// The order matters. Segmentation voids earlier verdicts, so the rows right after the context
// pass, which need kLexiconChecked, are skipped on a fresh reading unless that flag has been set
// again. The per-word pass therefore stands a second time after the lexicon check, where
// kWordPassDone bars a repeat. The second context row serves confirmed words even when
// kContextChecked is set. Only the style row ignores kFinal.
constexpr std::array<WordPass, 8> kWordPasses = {{
    {Chunk_SegmentWord, {}, {kFinal, kSegmented}, {kLexiconChecked, kContextChecked, kConfirmed}},
    {Word_ContextPass, {}, {kFinal, kContextChecked}, {}},
    {Word_RunPerWordPass, kLexiconChecked, {kFinal, kWordPassDone}, {}},
    {Line_TestUpsideDown, kLexiconChecked, {kFinal, kUpsideDownTested}, {}},
    {Lex_CheckWordInPlace, {}, {kFinal, kLexiconChecked}, {}},
    {Word_RunPerWordPass, kLexiconChecked, {kFinal, kWordPassDone}, {}},
    {Word_ContextPass, kConfirmed, kFinal, {}},
    {VoteStyle, {}, kStyleCollected, {}},
}};

struct CycleState {
  int passLimit = 4;
  const WordChunk* shownWord = nullptr;  // On the interaction display, where showing a box again removes it.
};
CycleState state;

void Show(const WordChunk& word) {
  if (state.shownWord == &word) return;
  if (state.shownWord) Eng_InteractShowRect(InteractKind::kWordInWork, state.shownWord->box);
  Eng_InteractShowRect(InteractKind::kWordInWork, word.box);
  state.shownWord = &word;
}

// Forgets the passes whose results the wait may have outdated.
void BeginCycle(WordChunk& word, WordMode mode) {
  // A word in its last cycle keeps its verdicts and its hold state, by which Hold then emits it.
  if (word.holdState != HoldState::kLastCycle) {
    const bool needsNewReading =
        mode == WordMode::kLast || (word.holdState == HoldState::kRetryLater && !word.flags.Has(kConfirmed));
    // Drop-cap pairs that are not ready keep their verdicts. After a wait for the line only the
    // context, per-word and upside-down tests are repeated; clearing kSegmented goes further,
    // since the segmentation row then voids the lexicon, context and confirmed flags too.
    if (Chunk_IsWordReady(word)) {
      if (word.holdState == HoldState::kWaitForLine)
        word.flags.Clear({kContextChecked, kWordPassDone, kUpsideDownTested});
      if (needsNewReading) word.flags.Clear({kSegmented, kWordPassDone});
    }
    Chunk_SetHoldState(word, HoldState::kRunnable);
  }
  if (mode == WordMode::kLast) word.flags.Clear(kDoubtful);
  ++word.passCount;
}

// A pass that merges words clears kSegmented, and so asks for another sweep.
void SweepPassTable(WordChunk*& word, WordMode mode) {
  // The sweep repeats until the word is segmented or final, so a pass that drops kSegmented must
  // leave a state from which segmentation can set it again.
  do {
    for (const WordPass& pass : kWordPasses) {
      if (!word->flags.HasAll(pass.required) || word->flags.HasAny(pass.forbidden)) continue;
      Show(*word);
      pass.run(word, mode);
      if (!word) return Chunk_ResetShownWord();
      word->flags.Clear(pass.clearedAfter);
    }
  } while (!word->flags.HasAny({kSegmented, kFinal}));
}

void EndCycle(WordChunk& word) {
  // The mark is turned into a cleared flag only here, after the sweep, so the new segmentation
  // waits for the next cycle instead of prolonging this one.
  if (word.marks.Has(WordMark::kSegmentAgain)) word.flags.Clear(kSegmented);
  word.marks.Clear(WordMark::kSegmentAgain);
  word.retryStamp = Mpd_LearnStamp() + kGlyphsBeforeRetry;
}

// With a limit of 4, a word whose first cycle ran in kFirst waits for its line, is put off as
// kRetryLater after cycles 2 and 3, and is given up after cycle 4.
PassResult Hold(WordChunk& word, WordMode mode) {
  if (word.holdState == HoldState::kLastCycle) return PassResult::kEmit;
  if (mode == WordMode::kFirst) {
    Chunk_SetHoldState(word, HoldState::kWaitForLine);
  } else if (word.passCount < state.passLimit) {
    Chunk_SetHoldState(word, HoldState::kRetryLater);
    // Zero marks a word not put off before. With 10 groups handed out it may run again at 16; the
    // next time the maximum is stored, which in effect leaves waking it to the template cache.
    word.retryLine = word.retryLine == 0 ? Chunk_GroupsHandedOut() + kLinesBeforeRetry : UINT32_MAX;
  } else {
    Chunk_SetHoldState(word, HoldState::kGivenUp);
  }
  return PassResult::kHeld;
}

PassResult Accept(WordChunk& word) {
  if (Prop_GetStatus(StatusField::kCodePage) == kCodePageGreek) Word_StripUpperAccents(word);
  Prop_SetStatus(StatusField::kWordsFinished, 1);
  Chunk_UpdateProgress();
  return PassResult::kEmit;
}

// A line with an estimate and a successor counts as complete; otherwise nothing may be pending in
// the region above the bottom of the line, or of the word when it has no line.
bool IsLineComplete(const WordChunk& word) {
  const TextLine* line = word.line;
  if (line && line->estimate && line->next) return true;
  return !Chunk_HasPendingAbove(word.region, line ? line->box.bottom : word.box.bottom);
}

// False for a word without chunks, so a negated call holds for it: Chunk_ReduceToBestGuess reports
// such a word as only rejects.
template <typename Predicate>
bool AnyChunk(const WordChunk& word, Predicate holds) {
  const Chunk* chunk = word.chunks;
  while (chunk && !holds(*chunk)) chunk = chunk->next;
  return chunk != nullptr;
}

// Null when there is none, or when a guess vouched for by the template cache comes first.
Guess* UnopposedReject(const Chunk& chunk, GuessFlags vouching) {
  for (Guess* guess = chunk.guesses; guess; guess = guess->next) {
    if (guess->Code() == kRejectCode) return guess;
    if (guess->flags.HasAny(vouching)) break;
  }
  return nullptr;
}

void KeepOnly(Chunk& chunk, Guess* kept) {
  // Taken out first, or freeing the list would free the guess to be kept. With null the chunk ends
  // up without guesses.
  if (kept) Chunk_UnlinkGuess(chunk, *kept);
  Chunk_FreeGuesses(chunk);
  chunk.guesses = kept;
}

// Bars and punctuation are found in any noise, so they are no evidence of text.
bool IsTelling(char code) {
  return std::string_view("Ii1l").find(code) == std::string_view::npos && !Cset_HasClass(code, CharClass::kPunctuation);
}

void AddToCounter(StatusField counter, int count) {
  if (count != 0) Prop_SetStatus(counter, count);
}

// Chunks "a" at 700, an unsure "fi" at 650 and one without a guess give 1 + 1 + 2 + 1 = 5
// characters, 1 + 1 = 2 unmarked ones and 1 confident one, since the 'i' disqualifies all of "fi".
// Rejects add nothing.
void CountCharacters(const WordChunk& word) {
  int characters = 1;  // The space after the word.
  int sureCharacters = 1;
  int confidentCharacters = 0;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    const Guess* best = chunk->guesses;
    if (!best) ++characters;
    if (!best || best->Code() == kRejectCode) continue;
    const std::string_view text = best->Text();
    const int length = static_cast<int>(text.size());
    characters += length;
    if (!chunk->flags.Has(ChunkFlag::kUnsure)) sureCharacters += length;
    if (best->confidence >= kConfidentCharacter && std::all_of(text.begin(), text.end(), IsTelling)) {
      confidentCharacters += length;
    }
  }
  AddToCounter(StatusField::kCharacters, characters);
  AddToCounter(StatusField::kUnmarkedCharacters, sureCharacters);
  AddToCounter(StatusField::kConfidentCharacters, confidentCharacters);
}

void SettleBaseline(WordChunk& word) {
  for (const WordChunk* neighbour : {word.next, word.prev}) {
    if (word.baselineRow == 0 && neighbour) word.baselineRow = neighbour->baselineRow;
  }
  if (word.baselineRow == 0) word.baselineRow = static_cast<uint16_t>(word.box.bottom);
}

}  // namespace

void Chunk_SetupWordPassLimit() { state.passLimit = Eng_IsLowResolutionMode() ? 5 : 4; }

void Chunk_ForgetShownWord(const WordChunk& word) {
  if (state.shownWord != &word) return;
  Eng_InteractShowRect(InteractKind::kWordInWork, word.box);
  Chunk_ResetShownWord();
}

void Chunk_ResetShownWord() { state.shownWord = nullptr; }

void Chunk_SetRestartWord(WordChunk& word) {
  Chunk_SetHoldState(word, HoldState::kRunnable);
  // Assigned, not set: kSegmented, kFinal and the verdicts all go, so the table starts afresh,
  // except that the upside-down test counts as done.
  word.flags = kUpsideDownTested;
}

PassResult Chunk_RunWordPasses(WordChunk*& word, WordMode mode) {
  Rgn_SelectForWord(*word);
  // What was learnt while the word waited may be enough, by the standard of its previous cycle.
  const WordMode standard =
      word->holdState == HoldState::kWaitForLine ? WordMode::kFirst : std::min(mode, WordMode::kRetry);
  if (Word_FinishWord(word, standard)) return Accept(*word);
  if (!word) return PassResult::kFailed;

  BeginCycle(*word, mode);
  SweepPassTable(word, mode);
  if (!word) return PassResult::kFailed;
  EndCycle(*word);

  if (Word_FinishWord(word, mode)) return Accept(*word);
  return !word || mode == WordMode::kLast ? PassResult::kFailed : Hold(*word, mode);
}

// A head whose chunks show no retry gets one retry cycle first; unless that emits it, the last
// cycle follows at once and its result is ignored. Null means an empty queue or a word that the
// passes consumed.
WordChunk* Chunk_FlushQueueHead() {
  WordChunk* word = Chunk_QueueHead();
  if (!word) return nullptr;
  const bool hasHadRetry = AnyChunk(*word, [](const Chunk& chunk) {
    return chunk.flags.HasAny({ChunkFlag::kClassifiedRetry, ChunkFlag::kSkipRetry});
  });
  if (!hasHadRetry && Chunk_RunWordPasses(word, WordMode::kRetry) == PassResult::kEmit) return word;
  if (word) Chunk_RunWordPasses(word, WordMode::kLast);
  return word;
}

void Chunk_EmitWord(WordChunk& word) {
  if (!word.flags.Has(kConfirmed) || Prop_GetStatus(StatusField::kLexiconsUsable) == 0) Chunk_UnifyScript(word);
  SettleBaseline(word);
  // Leaves at most one guess per chunk, so whatever chooses between guesses must come before it.
  const bool holdsOnlyRejects = Chunk_ReduceToBestGuess(word);
  Chunk_UnqueueWordChunk(word);
  Eng_InteractShowRect(InteractKind::kWordEmitted, word.box);
  Eng_InteractShowWord(word);
  if (state.shownWord == &word) Chunk_ResetShownWord();

  if (!holdsOnlyRejects) return CountCharacters(word);
  AddToCounter(StatusField::kWordsPulled, -1);
  AddToCounter(StatusField::kWordsFinished, -1);
}

HoldState Chunk_WordHoldState(const WordChunk& word) {
  bool isOver = word.holdState == HoldState::kLastCycle;
  if (word.holdState == HoldState::kWaitForLine) isOver = IsLineComplete(word);
  if (word.holdState == HoldState::kRetryLater) {
    isOver = Mpd_LearnStamp() >= word.retryStamp || Chunk_GroupsHandedOut() >= word.retryLine;
  }
  return isOver ? HoldState::kRunnable : word.holdState;
}

bool Chunk_IsWordReady(const WordChunk& word) {
  if (!word.flags.HasAny(kDropCapPair)) return true;
  // The second word of a pair is never ready; the first is ready while one of its chunks has no
  // guess.
  return word.flags.Has(kDropCap) && AnyChunk(word, [](const Chunk& chunk) { return !chunk.guesses; });
}

bool Chunk_ReduceToBestGuess(WordChunk& word) {
  GuessFlags vouching = GuessFlag::kCacheTrusted;
  // Between two neighbours any guess from the cache opposes a reject; at either end of the line
  // only a trusted one does.
  if (word.prev && word.next) vouching.Set(GuessFlag::kFromCache);
  const bool isGraphic = word.flags.Has(kConfirmed) &&
                         !AnyChunk(word, [&](const Chunk& chunk) { return !UnopposedReject(chunk, vouching); });
  for (Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    KeepOnly(*chunk, isGraphic ? UnopposedReject(*chunk, vouching) : chunk->guesses);
  }
  return !AnyChunk(word, [](const Chunk& chunk) { return Chunk_BestCode(&chunk) != kRejectCode; });
}

// The share of the words that is finished, times the share of the page that they have come from.
void Chunk_UpdateProgress() {
  const int bottom = Chunk_MaxWordBottom();
  // In 64 bits: words times rows times 100 outgrows 32 on a long page.
  const int64_t done = int64_t{Prop_GetStatus(StatusField::kWordsFinished)} * std::max(bottom, 1);
  // With 50 of 100 words finished and the lowest word at row 1000 of 2000, 50000 / 200000 gives 25
  // percent. Without a bottom both factors are 1 and only the words count.
  const int64_t whole = int64_t{Prop_GetStatus(StatusField::kWordsPulled)} * (bottom >= 1 ? Img_State().height : 1);
  Prop_SetStatus(StatusField::kProgressPercent,
                 whole < 1 ? 0 : static_cast<int>(std::min<int64_t>(100 * done / whole, 100)));
}

}  // namespace lumorix
