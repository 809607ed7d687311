#include "engine/words/word_passes.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/core/interaction.h"
#include "engine/core/scope_guard.h"
#include "engine/words/graphic_words.h"
#include "engine/words/lexicon_search.h"
#include "engine/words/word_merge.h"
#include "engine/words/word_split.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

// --- Letters or digits ---

constexpr int kDecisiveLead = 121;

// The kind that leads the chunk clearly, or none.
CharClasses VoteOf(const Chunk& chunk) {
  std::optional<int> digit, letter;
  for (const Guess& guess : GuessesOf(chunk)) {
    if (!digit && Cset_HasClass(guess.Code(), CharClass::kDigitOrNumeric)) digit = guess.confidence;
    if (!letter && Cset_HasClass(guess.Code(), CharClass::kLetter)) letter = guess.confidence;
    if (digit.has_value() == letter.has_value()) break;
  }
  const int letterLead = letter.value_or(0) - digit.value_or(0);
  if (letterLead >= kDecisiveLead) return CharClass::kLetter;
  return -letterLead >= kDecisiveLead ? CharClass::kDigitOrNumeric : CharClasses{};
}

CharClasses KindOf(const WordChunk* word) {
  if (word == nullptr) return {};
  if (word->flags.HasAny({WordFlag::kNumeric, WordFlag::kLettersOrDigitsOpen})) return CharClass::kDigitOrNumeric;
  return word->flags.Has(WordFlag::kConfirmed) ? CharClass::kLetter : CharClasses{};
}

// The words in the same column count first, as in a table.
CharClasses KindOfNeighbours(const WordChunk& word) {
  const auto isDecisiveInColumn = [&](const WordChunk& other) {
    return std::min(word.box.right, other.box.right) > std::max(word.box.left, other.box.left) &&
           !KindOf(&other).IsEmpty();
  };
  for (const auto direction : {&TextLine::prev, &TextLine::next}) {
    for (const TextLine* line = word.line ? word.line->*direction : nullptr; line != nullptr; line = line->*direction) {
      if (const WordChunk* other = WordsOf(*line).Find(isDecisiveInColumn)) return KindOf(other);
    }
  }
  return KindOf(word.next).IsEmpty() ? KindOf(word.prev) : KindOf(word.next);
}

// --- Looking two words up as one ---

void TakeVerdict(WordChunk& word, const WordChunk& joined, WordFlags flags, CheckFlags checkFlags) {
  word.flags.Set(flags);
  word.checkFlags = checkFlags;
  word.letterSignature = joined.letterSignature;
  word.lexiconCategory = joined.lexiconCategory;
}

bool IsRead(const WordChunk* word) { return word != nullptr && word->chunks != nullptr && word->chunks->guesses; }

struct BrokenWord {
  WordChunk& head;  // Ends its line.
  WordChunk& tail;
};

std::optional<BrokenWord> PairAcrossLineBreak(WordChunk& word) {
  const TextLine* line = word.line;
  if (line == nullptr) return std::nullopt;
  if (line->firstWord == &word && line->prev != nullptr && IsRead(line->prev->lastWord)) {
    return BrokenWord{*line->prev->lastWord, word};
  }
  if (line->lastWord == &word && line->next != nullptr && IsRead(line->next->firstWord)) {
    return BrokenWord{word, *line->next->firstWord};
  }
  return std::nullopt;
}

bool IsSingleCharacter(const WordChunk& word) { return IsOneChunk(word) && BestIsSingleChar(word.chunks); }

// The last character of the first guess that ends in a hyphen, which is then the only such guess; or null.
char* SingleOutHyphen(Chunk& chunk) {
  const auto endsInHyphen = [](const Guess& guess) {
    return Cset_HasClass(Word_LastTextChar(guess), CharClass::kHyphen);
  };
  Guess* hyphen = GuessesOf(chunk).Find(
      [&](const Guess& guess) { return endsInHyphen(guess) || Word_LastTextChar(guess) == kCharSoftHyphen; });
  if (hyphen == nullptr) return nullptr;
  DeleteGuesses(chunk, [&](const Guess& guess) { return &guess != hyphen && endsInHyphen(guess); });
  return &hyphen->text[hyphen->Text().size() - 1];
}

bool Word_AroundJoinAreLetters(const WordChunk& joined, const Chunk& hyphen) {
  const Chunk* before = ChunksOf(joined).Find([&](const Chunk& chunk) { return chunk.next == &hyphen; });
  return BestHasClass(before, CharClass::kLetter) && BestHasClass(hyphen.next, CharClass::kLetter);
}

void AcceptBrokenWord(const BrokenWord& halves, const WordChunk& joined) {
  const bool oneHasFont = (halves.head.styleId == 0) != (halves.tail.styleId == 0);
  const uint32_t font = std::max(halves.head.styleId, halves.tail.styleId);
  for (WordChunk* half : {&halves.head, &halves.tail}) {
    TakeVerdict(*half, joined, joined.flags & WordFlags{WordFlag::kConfirmed, WordFlag::kSegmented}, joined.checkFlags);
    Chunk_SetHoldState(*half, HoldState::kLastCycle);
    if (!oneHasFont) continue;
    half->styleId = font;
    half->flags.Set(WordFlag::kStyleCollected);
  }
}

// --- The pass ---

bool MaySplit(const WordChunk& word) {
  if (word.flags.Has(WordFlag::kDoubtful) && Lex_LoadedCategories(word.lexiconCategory) == WordCategory::kPattern &&
      word.checkFlags == CheckFlag::kLettersAndDigits) {
    return true;
  }
  return !word.flags.HasAny(kDropCapPair | WordFlag::kConfirmed | WordFlag::kAwaitsNextWord) &&
         !HasCategory(word, {WordCategory::kUnsplitPattern, WordCategory::kUnsplitCode});
}

bool MayMerge(const WordChunk& word) {
  return !word.marks.Has(WordMark::kSplitProduct) && !word.flags.HasAny(kDropCapPair) &&
         (!word.flags.Has(WordFlag::kConfirmed) || word.flags.Has(WordFlag::kNumeric));
}

void MergeWithNeighbours(WordChunk& word, WordMode mode) {
  const EndGaps ends = Word_EndGapFlags(word);
  const MergeThresholds thresholds = Word_GapThresholds(word);
  if (!ends.wideAfter) Word_MergeWithNext(word, thresholds, mode);
  if (!ends.wideBefore) Word_MergeWithPrevious(word, thresholds, mode);
}

void JoinOrDiscard(WordChunk& word, WordMode mode) {
  if (word.flags.Has(WordFlag::kLettersOrDigitsOpen) && !word.flags.Has(WordFlag::kConfirmed)) {
    Word_DecideLettersOrDigits(word);
  }
  if (word.flags.Has(WordFlag::kDropCap)) Word_JoinPairWithNext(word, mode);
  if (word.flags.HasAny(kDropCapPair)) return;
  Word_JoinHyphenated(word, mode);
  if (!word.flags.HasAny({WordFlag::kConfirmed, WordFlag::kSegmentedDirectly}) && Word_IsGraphicWord(word, mode)) {
    Word_MarkAsGraphic(word);
  }
}

// The pass looks at the neighbours, so it waits until the driver has taken the whole line.
bool IsLineComplete(const WordChunk& word) {
  return word.line != nullptr && word.line->lastWord != nullptr && !word.line->lastWord->flags.Has(WordFlag::kRaw);
}

// One or two characters that are no wider than their neighbours.
bool IsSpacedCharacter(const WordChunk& word) {
  const auto isAsWide = [&](const WordChunk* other) {
    return other != nullptr && 3 * other->box.Width() > 2 * (word.box.Width() + 1);
  };
  const int chunks = Chunk_CountChunks(word);
  return chunks == 1 || (chunks == 2 && (isAsWide(word.prev) || isAsWide(word.next)));
}

}  // namespace

void Word_InitModule() {
  Word_InitLeaderRules();
  Word_ResetBulletMemory();
}

void Word_RunPerWordPass(WordChunk*& cursor, WordMode mode) {
  if (cursor != nullptr && (cursor->line == nullptr || cursor->line->estimate == nullptr)) {
    Line_AssignWord(cursor, AssignMode::kAlways);
  }
  if (cursor == nullptr || cursor->chunks == nullptr || !IsLineComplete(*cursor)) return;
  WordChunk& word = *cursor;
  word.flags.Set(WordFlag::kWordPassDone);
  if (word.marks.Has(WordMark::kLeader)) return;

  const bool triesSplit = MaySplit(word);
  const Box shown = word.box;
  bool wasSplit = false;
  if (triesSplit) {
    Eng_InteractShowRect(InteractKind::kWordInWork, shown);
    wasSplit = Word_TrySplits(word, mode);
  }
  if (mode != WordMode::kFirst && word.line->firstWord == &word) Word_CheckFirstLineWord(word);
  // By whether a split happened, not whether one was tried: a word left whole may still join its neighbours.
  if (!wasSplit && MayMerge(word)) MergeWithNeighbours(word, mode);
  if (word.chunks != nullptr) JoinOrDiscard(word, mode);
  if (triesSplit) Eng_InteractShowRect(InteractKind::kWordInWork, shown);
}

void Word_DecideLettersOrDigits(WordChunk& word) {
  CharClasses kind;
  for (const Chunk& chunk : ChunksOf(word)) kind.Set(VoteOf(chunk));
  if (kind != CharClass::kLetter && kind != CharClass::kDigitOrNumeric) kind = KindOfNeighbours(word);
  if (kind.IsEmpty()) return;
  if (kind == CharClass::kDigitOrNumeric) word.flags.Set(kAcceptedFlags);
  for (Chunk& chunk : ChunksOf(word)) {
    DeleteGuesses(chunk, [&](const Guess& guess) {
      const CharClasses classes = Cset_GetClass(guess.Code(), {CharClass::kLetter, CharClass::kDigitOrNumeric});
      return !classes.IsEmpty() && !classes.HasAny(kind);
    });
  }
}

void Word_JoinPairWithNext(WordChunk& word, WordMode mode) {
  WordChunk* rest = word.next;
  if (word.chunks == nullptr || rest == nullptr || rest->flags.Has(WordFlag::kDropCap) ||
      (word.prev != nullptr && word.prev->flags.Has(WordFlag::kDropCap))) {
    return;
  }
  Chunk* seam = Chunk_WordLastChunk(word);
  seam->next = rest->chunks;
  ScopeGuard part([&] { seam->next = nullptr; });

  WordChunk joined = word;
  if (rest->chunks != nullptr && Lex_ProbeWord(joined, mode).IsAccepted()) {
    Lex_CheckWordInPlace(joined, mode);
    constexpr WordFlags kPaired{WordFlag::kAfterDropCap, WordFlag::kConfirmed, WordFlag::kSegmented};
    TakeVerdict(word, joined, kPaired | WordFlag::kDropCap, {});
    TakeVerdict(*rest, joined, kPaired, {});
  } else if (mode != WordMode::kLast && !rest->flags.Has(WordFlag::kConfirmed)) {
    word.flags.Clear(WordFlag::kWordPassDone);
  }
}

void Word_JoinHyphenated(WordChunk& word, WordMode mode) {
  const std::optional<BrokenWord> halves = word.chunks != nullptr ? PairAcrossLineBreak(word) : std::nullopt;
  if (!halves || IsSingleCharacter(halves->head) || IsSingleCharacter(halves->tail)) return;
  Chunk& seam = *Chunk_WordLastChunk(halves->head);
  char* hyphen = SingleOutHyphen(seam);
  if (hyphen == nullptr) return;

  const char printed = std::exchange(*hyphen, static_cast<char>(kCharSoftHyphen));
  seam.next = halves->tail.chunks;
  ScopeGuard part([&] { seam.next = nullptr; });
  WordChunk joined;
  joined.region = word.region;
  joined.marks = word.marks;
  joined.chunks = halves->head.chunks;
  joined.prev = halves->head.prev;
  joined.next = halves->tail.next;
  if (Lex_ProbeWord(joined, mode).IsAccepted() && Word_AroundJoinAreLetters(joined, seam)) {
    Lex_CheckWordInPlace(joined, mode);
    AcceptBrokenWord(*halves, joined);
  } else {
    *hyphen = printed;
  }
}

bool Word_CheckFirstLineWord(WordChunk& word) {
  if (word.line == nullptr) return false;
  const bool spacedOut = WordsOf(*word.line).All(IsSpacedCharacter);
  word.line->kind = spacedOut ? LineKind::kSpacedOut : LineKind::kOrdinary;
  return spacedOut;
}

bool Word_MostlyDigits(const WordChunk& word) {
  const auto isDigit = [](const Chunk& chunk) { return BestHasClass(&chunk, CharClass::kDigitOrNumeric); };
  return 2 * ChunksOf(word).Count(isDigit) > ChunksOf(word).Count();
}

bool Word_FirstOrNextIsHyphenClass(const Chunk& chunk) {
  return BestHasClass(&chunk, CharClass::kHyphen) || BestHasClass(chunk.next, CharClass::kHyphen);
}

}  // namespace lumorix
