/*
 * Reads single chunks and decides how a word is cut into them. Chunk_Recognize takes the
 * confidence of the present guesses and of the template cache, calls the classifier if that is too
 * low or a flag asks for it, and then runs the shape checks on the guess list. Chunk_SegmentWord
 * picks one of three ways to build a word's chunks: directly, through the cut graph or by refining
 * those it has. The word mode steers both, and flags on chunk and word carry what one attempt
 * leaves for the next.
 */
#include "engine/chars/chunk_recognition.h"

#include <algorithm>
#include <array>

#include "engine/chars/character_geometry.h"
#include "engine/chars/chunk.h"
#include "engine/chars/cut_graph.h"
#include "engine/chars/cyrillic_check.h"
#include "engine/chars/direct_chunking.h"
#include "engine/chars/reading_memo.h"
#include "engine/chars/rescoring.h"
#include "engine/chars/rule_words.h"
#include "engine/chars/template_cache.h"
#include "engine/chars/verification.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/parameters.h"
#include "engine/core/status.h"
#include "engine/page/dot_matrix.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

struct ModeRules {
  int cacheBaseConfidence;
  int sufficientInCoarsePrint;  // A cache answer of this confidence spares the classifier.
  ChunkFlag classified;
};
// Indexed by ModeIndex, so the rows must keep the order of the modes.
constexpr std::array<ModeRules, kWordModeCount> kModeRules = {{
    {110, 250, ChunkFlag::kClassifiedFirst},
    {100, 400, ChunkFlag::kClassifiedRetry},
    {100, 200, ChunkFlag::kClassifiedLast},
}};
constexpr int kSufficient = 400;
constexpr int kSufficientWithoutLexicons = 700;

constexpr int kWeakGuessMargin = 500;
constexpr int kUnreadable = 180;
constexpr int kBarelyReadable = 250;

int SufficientConfidence(const ModeRules& rules, bool hasLexicons) {
  // Asks more of a reading that no lexicon can correct, whatever the mode or resolution.
  if (!hasLexicons) return kSufficientWithoutLexicons;
  return Eng_IsLowResolutionMode() ? rules.sufficientInCoarsePrint : kSufficient;
}

// Whether something calls for the classifier however well the cache has answered.
bool IsClassifierRequested(const WordChunk& word, const Chunk& chunk, const ModeRules& rules, int cacheConfidence) {
  using enum ChunkFlag;
  const ChunkFlags flags = chunk.flags;
  // Applies only while no mode has classified the chunk, so the loss of all guesses does not by
  // itself cause a second run.
  if (flags.Has(kLostAllGuesses) && !flags.HasAny({kClassifiedFirst, kClassifiedRetry, kClassifiedLast})) return true;
  if (flags.HasAny({kRecognizeAgain, kSkipCache})) return true;
  // No lexicon would correct a wrong digit.
  if (Cset_HasClass(Chunk_BestCode(&chunk), CharClass::kDigit) && !flags.Has(rules.classified)) return true;
  // A cache confidence of 0 stands for no answer.
  if (flags.Has(kClassifyIfNotCached) && cacheConfidence == 0) return true;
  const bool isCaseInDoubt = flags.Has(kLostCapital) || word.flags.Has(WordFlag::kSmallCapitals);
  return isCaseInDoubt && !Eng_IsLowResolutionMode() && !Seg_IsDotMatrixPage();
}

int RunShapeChecks(Chunk& chunk, bool hasLexicons) {
  Chunk_ResolveBarShape(chunk, /*disfavourCapitalI=*/!hasLexicons);
  if (Cls_NeedsAccentCheck(chunk)) Cls_VerifyAccent(chunk);
  if (Cls_NeedsDigitCheck(chunk)) Cls_VerifyDigit(chunk);
  Cls_ResolveBhPair(chunk);
  // This confidence dates from before the dot was settled. On a Cyrillic page it is read anew from
  // the list, as one more check has followed.
  const int confidence = Chunk_ResolvePeriodComma(chunk);
  if (Prop_GetStatus(StatusField::kCodePage) != kCodePageCyrillic) return confidence;
  Cls_VerifyCyrillic(chunk);
  return Chunk_BestConfidence(&chunk);
}

}  // namespace

int Chunk_Recognize(const WordChunk& word, Chunk& chunk, WordMode mode, bool looksLikeCharacter, ReadingMemo* memo) {
  const ModeRules& rules = kModeRules[ModeIndex(mode)];
  const bool hasLexicons = Prop_GetStatus(StatusField::kLexiconsUsable) != 0;
  Chunk_MeasureStrokeWidth(chunk);

  // Read before the cache is asked, so that the earlier guesses count beside its answer.
  const int known = Chunk_BestConfidence(&chunk);
  const int cached =
      chunk.flags.Has(ChunkFlag::kSkipCache) ? 0 : Mpd_MatchChunk(chunk, word.box, rules.cacheBaseConfidence, mode);
  // With lexicons and at normal resolution, 380 known and 390 cached stay below 400 and are weak;
  // one of them at 400 is enough.
  const bool isWeak = std::max(known, cached) < SufficientConfidence(rules, hasLexicons);
  if ((looksLikeCharacter && isWeak) || IsClassifierRequested(word, chunk, rules, cached)) {
    if (memo) {
      Chunk_ReclassifyRemembering(*memo, chunk, word, mode);
    } else {
      Cls_ReclassifyChunk(chunk, &word, mode);
    }
    // Remembered per mode, so that a digit as best guess does not by itself call the classifier
    // again in this mode.
    chunk.flags.Set(rules.classified);
    chunk.flags.Clear({ChunkFlag::kLostCapital, ChunkFlag::kSkipCache, ChunkFlag::kClassifyIfNotCached});
  }
  // Cleared whether or not the classifier ran, but only after IsClassifierRequested has read it.
  chunk.flags.Clear(ChunkFlag::kLostAllGuesses);

  const int confidence = RunShapeChecks(chunk, hasLexicons);
  // With the best guess at 820, those below 320 go. At 500 or less, no guess with a confidence of
  // 0 or more could lie far enough behind.
  if (confidence > kWeakGuessMargin) Chunk_DropWeakGuesses(chunk, kWeakGuessMargin);
  return confidence;
}

void Chunk_SegmentWord(WordChunk*& word, WordMode mode) {
  if (word->flags.Has(WordFlag::kNoFragments)) return word->flags.Set(WordFlag::kSegmented);

  word->flags.Assign(WordFlag::kSegmentedDirectly, mode == WordMode::kFirst);
  // Tested first, because a word without chunks would not count as weak and would go to the
  // refinement with nothing to refine.
  if (Chunk_IsDirectBuildMode(*word, mode)) {
    Chunk_BuildDirect(*word, WordMode::kFirst);
  } else if (Chunk_IsWeakWord(*word, mode)) {
    Cut_SegmentWordChunks(*word, mode);
  } else {
    Chunk_RefineWord(*word, mode);
  }

  // The word may be gone after this call, so the pointer is tested before anything else touches
  // it. A word that remains is built anew.
  if (mode == WordMode::kLast && Chunk_RemoveRuleSegment(word)) {
    if (!word) return;
    Chunk_BuildDirect(*word, mode);
  }
  word->flags.Set(WordFlag::kSegmented);
  word->marks.Clear(WordMark::kSegmentAgain);
}

bool Chunk_IsWeakWord(const WordChunk& word, WordMode mode) {
  if (mode == WordMode::kLast) return true;
  if (word.flags.Has(WordFlag::kCutInRetry)) return false;
  bool isWeak = false;
  // The first chunk has no predecessor, so full confidence stands in and it can be weak only by
  // itself.
  int previous = kMaxConfidence;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    const bool awaitsRefinement = chunk->flags.HasAny({ChunkFlag::kRecognizeAgain, ChunkFlag::kShapeJoin});
    // Ends the search even if a weak chunk came earlier, which is why the loop does not stop at
    // the first weak one. A chunk with neither combs nor glyph has no ink to cut.
    if (awaitsRefinement || (!chunk->combs && !chunk->glyph)) return false;
    const int confidence = Chunk_BestConfidence(chunk);
    // One chunk below 180 is enough, or two neighbours below 250: 200 beside 240 makes the word
    // weak, 200 beside 600 does not.
    isWeak |= confidence < kUnreadable || std::max(confidence, previous) < kBarelyReadable;
    previous = confidence;
  }
  return isWeak;
}

bool Chunk_IsDirectBuildMode(const WordChunk& word, WordMode mode) {
  return mode == WordMode::kFirst || (mode != WordMode::kLast && !word.chunks);
}

}  // namespace lumorix
