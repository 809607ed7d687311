/*
 * Judges a word's characters, teaches the line estimate and the template cache from them, and
 * decides whether the word can be delivered. Word_FinishWord wraps Word_AcceptWord, which checks
 * the characters, feeds the estimate, stops while a later cycle is still needed, learns, and last
 * weighs unsure characters against the lexicon's verdict. The steps communicate through flags on
 * the word and its chunks, so their order matters: the character check writes kUnsure, which the
 * release step reads, and may confirm a final word. Marks on the best guess keep a character from
 * being counted or learnt again when the word comes round once more.
 */
#include "engine/words/word_finishing.h"

#include <algorithm>

#include "engine/chars/context_rescoring.h"
#include "engine/chars/line_estimate.h"
#include "engine/chars/template_cache.h"
#include "engine/chars/word_review.h"
#include "engine/core/parameters.h"
#include "engine/fragments/thresholds.h"
#include "engine/words/word_repair.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

// A character passes without a lexicon's help at this confidence, if no rival is within the margin.
constexpr int kSureConfidence = 600;
constexpr int kRivalMargin = 200;
// The template cache learns a character tentatively above this confidence, when it leads its rival by more than the
// margin.
constexpr int kTentativeLearningConfidence = 170;
constexpr int kTentativeLearningMargin = 80;

// One of these is enough. Without them the last mode turns a recognised character down, however
// high its confidence.
constexpr GuessFlags kVouchedFor{GuessFlag::kReviewed, GuessFlag::kCacheTrusted, GuessFlag::kCacheConfirmed};
// JudgeCharacters grants these to a final word in one go. Style collection is left out, so such a
// word still waits for kStyleCollected in NeedsAnotherCycle.
constexpr WordFlags kPassesBeforeStyle{WordFlag::kSegmented, WordFlag::kLexiconChecked, WordFlag::kContextChecked,
                                       WordFlag::kWordPassDone};
constexpr WordFlags kAllPasses = kPassesBeforeStyle | WordFlag::kStyleCollected;

LineEstimate* EstimateOf(const WordChunk& word) { return word.line != nullptr ? word.line->estimate : nullptr; }

bool IsConfirmed(const WordChunk& word) { return word.flags.Has(WordFlag::kConfirmed); }

// --- Learning ---

bool IsLearnable(const Guess* best) {
  return best != nullptr && best->Text().find(char{kRejectCode}) == std::string_view::npos &&
         !best->flags.Has(GuessFlag::kNotLearnable);
}

// The mark sits on the best guess and not on the chunk, so a chunk whose best guess is replaced is
// counted afresh. The chunk must have a guess.
void AddToEstimate(const WordChunk& word, const Chunk& chunk) {
  LineEstimate* estimate = EstimateOf(word);
  if (estimate == nullptr || word.flags.Has(WordFlag::kDropCap) || chunk.guesses->marks.Has(GuessMark::kInEstimate)) {
    return;
  }
  Est_AddChunk(word, chunk, *estimate);
  // Runs for each newly counted character, not once a word.
  if (word.marks.Has(WordMark::kLeader)) Est_AddWordSlopeSample(word, *estimate);
  chunk.guesses->marks.Set(GuessMark::kInEstimate);
}

// The first mode to reach a guess wins: while it carries kLearnt, a character learnt tentatively
// is not taught again, even if its word is confirmed later.
void TeachCache(const WordChunk& word, Chunk& chunk, LearnMode mode, uint32_t source) {
  Guess& best = *chunk.guesses;
  if (best.marks.Has(GuessMark::kLearnt)) return;
  Est_AddGuessStats(chunk, best, EstimateOf(word));
  Mpd_LearnChunk(chunk, best, mode, source);
  best.marks.Set(GuessMark::kLearnt);
  if (chunk.flags.Has(ChunkFlag::kCutOnRight)) Mpd_LearnChunkRun(chunk, mode, source);
}

void AdaptFromAcceptedWord(WordChunk& word) {
  Word_AdaptFromWord(word, word.letterSignature != 0 ? AdaptMode::kConfirmed : AdaptMode::kTentative);
}

// --- Accepting ---

bool IsCharacterAcceptable(Chunk& chunk, const WordChunk& word, WordMode mode) {
  // Confirming comes first because it can raise the confidence tested below. A character that is
  // already sure skips it, except in the last mode, where the cache's flags decide.
  Guess& best = *chunk.guesses;
  if (best.confidence < kSureConfidence || mode == WordMode::kLast) Guess_ConfirmFromCache(best);
  if (mode == WordMode::kLast && !best.flags.HasAny(kVouchedFor)) return false;
  return Chunk_CappedBestConfidence(chunk, mode) >= kSureConfidence ||
         (IsConfirmed(word) && !word.checkFlags.Has(CheckFlag::kAmbiguous));
}

// Whether all characters are acceptable; a final word then counts as having had its passes.
bool JudgeCharacters(WordChunk& word, WordMode mode) {
  // A final word with at least one recognised character skips Word_CheckCharacters, so its chunks
  // keep the kUnsure flags they had. A final word of nothing but rejects still has to pass.
  const bool allRejected = ChunksOf(word).All([](const Chunk& chunk) { return Chunk_BestCode(&chunk) == kRejectCode; });
  const bool isFinal = word.flags.Has(WordFlag::kFinal);
  const bool acceptable = (isFinal && !allRejected) || Word_CheckCharacters(word, allRejected, mode);
  if (acceptable && isFinal) word.flags.Set(kPassesBeforeStyle | WordFlag::kConfirmed);
  return acceptable;
}

// Whether something that a later cycle brings is still missing: a replacement for a look-alike, the other half of a
// hyphenated word, a pass, or a font. A word that only waits is learnt from meanwhile.
bool NeedsAnotherCycle(WordChunk& word, WordMode mode) {
  if (mode != WordMode::kLast) {
    // This call changes the word: it deletes guesses and clears the segmentation, so a true result
    // leaves a word that has to be segmented again.
    if (word.flags.HasAny(kAcceptedFlags) && Word_DropRemovedGuesses(word)) return true;
    if (word.line != nullptr && word.line->lastWord == &word && Word_EndsWithHyphenAtLineEnd(word)) return true;
  }
  if (mode == WordMode::kFirst) {
    if (EstimateOf(word) == nullptr) return true;
    // In the first mode a number is put off even if it is complete, but its characters are learnt
    // at once.
    if (word.flags.Has(WordFlag::kNumeric)) {
      Word_AdaptFromWord(word, AdaptMode::kTentative);
      return true;
    }
    if (!word.flags.HasAll(kAllPasses | WordFlag::kConfirmed)) return true;
  }
  // Without a style the word is held back in every mode; only kFinal exempts it.
  if (IsConfirmed(word) && !word.flags.Has(WordFlag::kFinal) && word.styleId == 0) {
    AdaptFromAcceptedWord(word);
    return true;
  }
  return !word.flags.HasAll(kAllPasses);
}

void LearnFromCompleteWord(WordChunk& word, WordMode mode) {
  // Before the last mode an unconfirmed word teaches nothing while lexicons are usable, since one
  // of them may still settle its spelling.
  if (IsConfirmed(word) || word.marks.Has(WordMark::kLeader)) {
    AdaptFromAcceptedWord(word);
  } else if (mode == WordMode::kLast ? HasCategory(word, WordCategory::kPlausibleLetters) : !LexiconsUsable()) {
    Word_LearnConfidentChunks(word);
  }
}

// Whether the lexicon's word makes up for characters that are not acceptable by themselves.
bool ExcusesUnsureCharacters(WordChunk& word, WordMode mode) {
  // Word_ReleasePendingChunks returns true when the word is blocked. A blocked word is still
  // excused if there is no lexicon to ask or, before the last mode, if it was segmented directly.
  if (!IsConfirmed(word)) return HasCategory(word, WordCategory::kPlausibleLetters);
  if (!Word_ReleasePendingChunks(word, mode) || !LexiconsUsable()) return true;
  return mode != WordMode::kLast && word.flags.Has(WordFlag::kSegmentedDirectly);
}

// Looks through the whole list, not just at the runner-up. With a best distance of 100, a rival at
// 119 is close and one at 120 is not.
bool HasCloseCacheRival(const Guess& best, WordMode mode) {
  return best.flags.Has(GuessFlag::kFromCache) && ListFrom(best.next).Any([&](const Guess& rival) {
    return rival.flags.Has(GuessFlag::kFromCache) && rival.distance < best.distance + 20 &&
           (mode == WordMode::kLast || Mpd_GuessHasAlter(rival));
  });
}

// Whether a word other than this one has taught the cache the guess's label.
bool IsKnownFromOtherWord(const Guess& guess, const WordChunk& word) {
  const MpdAlter* label = Guess_FindAlter(guess);
  return label != nullptr && label->source != word.letterSignature;
}

}  // namespace

bool Word_FinishWord(WordChunk*& word, WordMode mode) {
  if (word == nullptr) return false;
  const bool accepted = Word_AcceptWord(*word, mode);
  // An accepted word goes on to the review in any mode, an unaccepted one in the last mode only.
  // The result may therefore be true although Word_AcceptWord said no.
  if (!Prop_IsOn(EngineParam::kWordReview) || (!accepted && mode != WordMode::kLast) ||
      !Cls_RescoreWordGuesses(*word)) {
    return accepted;
  }
  if (Review_WantsRetry()) Review_ProcessHeldWord();
  Review_Word(word);
  if (word != nullptr) Word_AdaptFromWord(*word, AdaptMode::kVerified);
  return word != nullptr;
}

bool Word_AcceptWord(WordChunk& word, WordMode mode) {
  if (word.chunks == nullptr) return false;
  const bool lastAttempt = mode == WordMode::kLast;
  const bool charactersAcceptable = JudgeCharacters(word, mode);
  if (!lastAttempt && word.checkFlags.Has(CheckFlag::kAmbiguous)) word.flags.Clear(kAcceptedFlags);
  if (lastAttempt && !word.flags.HasAny(kAcceptedFlags)) Word_RepairWord(word);
  if (!word.flags.Has(WordFlag::kSegmented)) return false;

  // The estimate is fed even if the word is turned down below; kInEstimate stops the next attempt
  // from counting the same characters twice.
  Word_AdaptFromWord(word, AdaptMode::kEstimateOnly);
  if (NeedsAnotherCycle(word, mode)) return false;
  LearnFromCompleteWord(word, mode);

  if (word.flags.Has(WordFlag::kDoubtful)) return false;
  // A leader is delivered whatever its characters look like.
  if (word.marks.Has(WordMark::kLeader)) return true;
  if (!charactersAcceptable && !ExcusesUnsureCharacters(word, mode)) return false;
  // An unconfirmed word still has the cut graph to try.
  if (!IsConfirmed(word) && word.flags.Has(WordFlag::kSegmentedDirectly)) return false;

  // The last attempt has already repaired an unaccepted word above. Without usable lexicons every
  // word that gets this far is repaired.
  if ((!lastAttempt && !word.flags.HasAny(kAcceptedFlags)) || !LexiconsUsable()) Word_RepairWord(word);
  if (!word.flags.Has(WordFlag::kAwaitsNextWord)) return true;
  word.flags.Clear(kAcceptedFlags);
  // While this flag stands, later attempts stop at the test for doubtful words above.
  word.flags.Set(WordFlag::kDoubtful);
  return false;
}

bool Word_CheckCharacters(WordChunk& word, bool allRejected, WordMode mode) {
  bool allAcceptable = true;
  // Does not stop at the first failure, because each chunk needs its kUnsure flag brought up to
  // date.
  for (Chunk& chunk : ChunksOf(word)) {
    const bool acceptable = Chunk_BestCode(&chunk) == kRejectCode
                                ? Word_CheckRejectChunk(chunk, word, allRejected, mode)
                                : chunk.guesses != nullptr && IsCharacterAcceptable(chunk, word, mode);
    chunk.flags.Assign(ChunkFlag::kUnsure, !acceptable);
    allAcceptable &= acceptable;
  }
  return allAcceptable;
}

// With a best of 700 and a runner-up of 550, the difference of 150 is within the margin, so
// differing texts give 200, well below kSureConfidence. If both have the same text and no cache
// rival is close, 700 stands. A sole guess has no rival and is not capped.
int Chunk_CappedBestConfidence(const Chunk& chunk, WordMode mode) {
  const Guess* best = chunk.guesses;
  if (best == nullptr || best->next == nullptr) return Chunk_BestConfidence(&chunk);
  const bool closeRival =
      best->confidence - best->next->confidence <= kRivalMargin && best->Text() != best->next->Text();
  return closeRival || HasCloseCacheRival(*best, mode) ? std::min<int>(best->confidence, 200) : best->confidence;
}

// A reject that is small for its line passes in every mode. Before the last mode a large one
// passes too, unless the third guess is trusted by the cache at 200 or more. Then the reject is
// deleted, so that the next guess leads, and the chunk counts as unsure for now.
bool Word_CheckRejectChunk(Chunk& chunk, const WordChunk& word, bool allRejected, WordMode mode) {
  if (!Chunk_IsLargeForLine(chunk, word, allRejected)) return true;
  if (mode == WordMode::kLast) return false;
  Guess* reject = chunk.guesses;
  const Guess* third = reject != nullptr && reject->next != nullptr ? reject->next->next : nullptr;
  if (third == nullptr || !third->flags.Has(GuessFlag::kCacheTrusted) || third->confidence < 200) return true;
  Chunk_DeleteGuessAt(chunk, reject);
  return false;
}

bool Chunk_IsLargeForLine(const Chunk& chunk, const WordChunk& word, bool allRejected) {
  const TextLine* line = word.line;
  // Such a line's statistics describe nothing but the rejects themselves.
  if (line != nullptr && allRejected && line->firstWord == line->lastWord) line = line->next ? line->next : line->prev;
  const LineGapStats typical = line != nullptr ? line->gaps : LineGapStats{};
  if (typical.typicalHeight != 0 && typical.typicalWidth != 0) {
    // With a typical height of 40 and width of 24, a chunk is large when it is over 20 high or
    // over 18 wide.
    return chunk.box.Height() > typical.typicalHeight / 2 ||
           chunk.box.Width() > typical.typicalWidth - typical.typicalWidth / 4;
  }
  // Also reached when there is no line. At 300 dpi the limits are 4 pixels in height and 9 - 2 = 7
  // in width.
  const FragmentThresholds& page = Frag_Thresholds();
  return chunk.box.Height() > page.yDpi / 64 || chunk.box.Width() > page.xDpi / 32 - page.xDpi / 128;
}

MpdAlter* Guess_FindAlter(const Guess& guess) {
  if (guess.mpd == nullptr) return nullptr;
  return ListFrom(guess.mpd->labels).Find([&](const MpdAlter& label) {
    return label.style == guess.style && label.text == guess.Text();
  });
}

void Guess_ConfirmFromCache(Guess& guess) {
  const MpdAlter* label = Guess_FindAlter(guess);
  const auto raiseFrom = [&](int reliability, GuessFlag flag) {
    if (label == nullptr || label->reliability < reliability) return;
    Guess_SetConfidence(guess, Mpd_MatchConfidence(guess.distance, *label, guess.confidence), flag);
  };
  // Both steps can apply to one label; the second then starts from the confidence that the first
  // has set.
  raiseFrom(kFreshReliability, GuessFlag::kCacheConfirmed);
  raiseFrom(kTrustedReliability, GuessFlag::kCacheTrusted);
}

bool Word_ReleasePendingChunks(WordChunk& word, WordMode mode) {
  // What a lexicon that accepts the word has really checked.
  constexpr CharClasses kSpelt{CharClass::kLetter, CharClass::kInsideWord, CharClass::kHyphen, CharClass::kSymbol};
  bool blocked = false;
  for (Chunk& chunk : ChunksOf(word)) {
    if (!chunk.flags.Has(ChunkFlag::kUnsure)) continue;
    const Guess* best = chunk.guesses;
    // The last chunk may hold a character that spelling does not cover, such as closing
    // punctuation; further inside the word it blocks.
    if (best == nullptr ||
        (!Cset_HasClass(best->Code(), kSpelt) && best->Code() != kCharSoftHyphen && chunk.next != nullptr)) {
      blocked = true;
    } else if (mode != WordMode::kLast || best->flags.HasAny(kVouchedFor) || IsKnownFromOtherWord(*best, word)) {
      chunk.flags.Clear(ChunkFlag::kUnsure);
    }
  }
  if (blocked && mode == WordMode::kLast) word.flags.Clear(WordFlag::kConfirmed);
  return blocked;
}

bool Word_DropRemovedGuesses(WordChunk& word) {
  bool dropped = false;
  for (Chunk& chunk : ChunksOf(word)) {
    Guess* best = chunk.guesses;
    if (best == nullptr || !best->marks.Has(GuessMark::kToBeRemoved)) continue;
    chunk.flags.Set(ChunkFlag::kSkipCache);
    Chunk_DeleteGuessAt(chunk, best);
    dropped = true;
  }
  if (dropped) word.flags.Clear(kAcceptedFlags | WordFlag::kSegmented);
  return dropped;
}

bool Word_EndsWithHyphenAtLineEnd(const WordChunk& word) {
  // With a minWidth of 10, only words wider than 15 are considered. A last chunk without a guess
  // counts as a hyphen below, so its word waits.
  if (2 * word.box.Width() <= 3 * Frag_Thresholds().minWidth) return false;
  const Chunk* last = Chunk_WordLastChunk(word);
  return last == nullptr || last->guesses == nullptr || Cset_HasClass(BestLastCode(last), CharClass::kHyphen);
}

// "lid" passes at its "d". "Il1" is three bars and fails, while a lone "l" passes because the
// count is 1. A word without text fails with a count of 0.
bool Word_IsAdaptable(const WordChunk& word) {
  if (word.flags.Has(WordFlag::kNotLearnable) || HasCategory(word, WordCategory::kAnyAddress)) return false;
  int characters = 0;
  for (const Chunk& chunk : ChunksOf(word)) {
    for (char character : BestText(&chunk)) {
      const bool bar = character == 'i' || character == 'l' || character == 'I' || character == '1';
      if (!bar && Cset_HasClass(character, CharClass::kLetterOrDigit)) return true;
      ++characters;
    }
  }
  return characters == 1;
}

void Word_AdaptFromWord(WordChunk& word, AdaptMode mode) {
  if (!Word_IsAdaptable(word)) return;
  bool anyLearnable = false;
  for (Chunk& chunk : ChunksOf(word)) {
    if (!IsLearnable(chunk.guesses)) continue;
    anyLearnable = true;
    AddToEstimate(word, chunk);
    // The cast relies on the order of AdaptMode: values below kEstimateOnly must match those of
    // LearnMode.
    if (mode < AdaptMode::kEstimateOnly) TeachCache(word, chunk, static_cast<LearnMode>(mode), word.letterSignature);
  }
  LineEstimate* estimate = EstimateOf(word);
  if (anyLearnable && mode != AdaptMode::kEstimateWithoutGaps && estimate && !word.marks.Has(WordMark::kLeader)) {
    Est_AddWordGaps(word, *estimate);
  }
}

void Word_LearnConfidentChunks(WordChunk& word) {
  if (!Word_IsAdaptable(word)) return;
  for (Chunk& chunk : ChunksOf(word)) {
    const Guess* best = chunk.guesses;
    // Both limits are exclusive: 171 against a rival of 90 is learnt, 170 is not, nor is 171
    // against 91.
    if (best == nullptr || best->confidence <= kTentativeLearningConfidence) continue;
    if (best->next == nullptr || best->confidence - best->next->confidence > kTentativeLearningMargin) {
      TeachCache(word, chunk, LearnMode::kTentative, 0);
    }
  }
}

}  // namespace lumorix
