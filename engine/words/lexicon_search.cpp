#include "engine/words/lexicon_search.h"

#include <algorithm>
#include <utility>

#include "engine/core/region.h"
#include "engine/words/lexicon_registry.h"
#include "engine/words/reading_search.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

constexpr uint32_t kSignatureWithoutLexicon = 1;
constexpr int kTurkishDottedCapitalI = 221;
constexpr int kLastPassWithSuspects = 2;

bool searchEnabled = false;

CheckFlags Lex_MarkWordShape(const WordChunk& word) {
  if (word.chunks == nullptr) return {CheckFlag::kNotAccepted, CheckFlag::kUnsearchable};
  CheckFlags flags = CheckFlag::kNotAccepted;
  CharClasses seen;
  for (const Chunk& chunk : ChunksOf(word)) {
    if (chunk.guesses == nullptr) return CheckFlag::kUnsearchable;
    for (char character : chunk.guesses->Text()) {
      const CharClasses classes = Cset_GetClass(character);
      if (classes.Has(CharClass::kUpper) && seen.Has(CharClass::kLower)) flags.Set(CheckFlag::kWrongCase);
      seen.Set(classes);
    }
  }
  flags.Assign(CheckFlag::kLettersAndDigits, seen.Has(CharClass::kLetter) && seen.Has(CharClass::kDigit));
  return flags;
}

ReadingContext Lex_InitCandidate(const WordChunk& word, const RegionLexiconSet& lexicons) {
  ReadingContext context;
  context.regionMask = lexicons.regionMask;
  context.strict = Rgn_GetAttr(word.region, RegionAttr::kStrictness) == kStrictLexicon;
  if (lexicons.mode == LexiconMode::kLanguagesAndUser) {
    context.acceptMask = WordCategory::kAcceptable;
    context.acceptMask.Assign(WordCategory::kPlausibleLetters, !context.strict && LexiconsUsable());
  }
  if (word.prev != nullptr) context.previousWord = Lex_LoadedCategories(word.prev->lexiconCategory);
  if (word.next != nullptr) context.nextWord = Lex_LoadedCategories(word.next->lexiconCategory);
  return context;
}

bool MayEndInHyphen(const WordChunk* word) {
  const Chunk* last = word != nullptr ? Chunk_WordLastChunk(*word) : nullptr;
  return last != nullptr && (last->guesses == nullptr || Cset_HasClass(BestLastCode(last), CharClass::kHyphen));
}

// Whether the word may be either half of one that is broken over two lines.
bool Lex_IsLineEndHyphenWord(const WordChunk& word) {
  if (word.line == nullptr) return false;
  if (word.prev == nullptr && word.line->prev != nullptr && MayEndInHyphen(word.line->prev->lastWord)) return true;
  return word.next == nullptr && MayEndInHyphen(&word);
}

// While it is linked in, an extra chunk lets the search read the word with or without a soft hyphen after the chunk
// that it follows.
class CompoundJoint {
 public:
  CompoundJoint() {
    Guess_SetChar(nothing_, kRejectCode);
    nothing_.confidence = kMaxConfidence;
    nothing_.marks = GuessMark::kSearchCandidate;
    nothing_.next = &hyphen_;
    Guess_SetChar(hyphen_, kCharSoftHyphen);
    hyphen_.confidence = 62;
    hyphen_.marks = {GuessMark::kSearchCandidate, GuessMark::kCompoundJoint};
    chunk_.guesses = &nothing_;
  }
  CompoundJoint(const CompoundJoint&) = delete;
  CompoundJoint& operator=(const CompoundJoint&) = delete;
  ~CompoundJoint() {
    if (before_ != nullptr) before_->next = chunk_.next;
  }

  void LinkAfter(Chunk& before) {
    before_ = &before;
    chunk_.next = std::exchange(before.next, &chunk_);
  }

  void RemoveFromPath(LexCandidate& reading) const {
    const auto end = std::remove_if(reading.steps.begin(), reading.steps.begin() + reading.stepCount,
                                    [&](const PathStep& step) { return step.chunk == &chunk_; });
    reading.stepCount = static_cast<int>(end - reading.steps.begin());
  }

 private:
  Chunk* before_ = nullptr;
  Chunk chunk_;
  Guess nothing_;
  Guess hyphen_;
};

// For a name like "MacArthur": the joint goes after the last chunk of the first part.
void Lex_InsertCompoundJoint(const WordChunk& word, CompoundJoint& joint) {
  int capitals = 0;
  int smallLetters = 0;
  Chunk* endOfFirstPart = nullptr;
  for (Chunk& chunk : ChunksOf(word)) {
    for (char character : BestText(&chunk)) {
      const CharClasses classes = Cset_GetClass(character);
      if (classes.Has(CharClass::kUpper) && (capitals == 0 || (capitals == 1 && smallLetters >= 2))) {
        ++capitals;
        smallLetters = 0;
      } else if (classes.Has(CharClass::kLower) && capitals > 0) {
        ++smallLetters;
        if (capitals == 1) endOfFirstPart = &chunk;
        if (capitals == 2 && smallLetters == 3) return joint.LinkAfter(*endOfFirstPart);
      } else if (classes.HasAny({CharClass::kDigit, CharClass::kPunctuation})) {
        smallLetters = 0;
      } else {
        return;
      }
    }
  }
}

LexCandidate FindBestReading(const WordChunk& word, const RegionLexiconSet& lexicons, const ReadingContext& context,
                             const SearchPlan& plan, WordMode mode) {
  CompoundJoint joint;
  if (mode == WordMode::kLast) Lex_InsertCompoundJoint(word, joint);
  LexCandidate reading = Lex_SearchRegionLexicons(word, lexicons, context, plan, mode);
  joint.RemoveFromPath(reading);
  // Without usable lexicons a word is taken as it reads; its path stays empty, which leaves its guesses as they are.
  if (!reading.IsFound() && !LexiconsUsable()) {
    reading.category = WordCategory::kWord;
    reading.signature = kSignatureWithoutLexicon;
  }
  return reading;
}

// A neighbour's call for a number ranks the readings, but casts no doubt on the winner.
void Lex_ClearNeighbourFlag(LexCandidate& reading, const ReadingContext& context) {
  if (Lex_MissesExpectedNumber(reading, context)) reading.flags.Clear(CheckFlag::kUnwantedCategory);
}

enum class Verdict { kNotFound, kDoubtful, kAccepted };

Verdict Lex_Verdict(const LexCandidate& reading, WordMode mode) {
  if (!reading.IsFound()) return Verdict::kNotFound;
  if (mode == WordMode::kLast) return Verdict::kAccepted;
  if (reading.coreLength < 2 && reading.cost != 0) return Verdict::kDoubtful;
  if (mode == WordMode::kRetry)
    return reading.flags.Has(CheckFlag::kWrongCase) ? Verdict::kDoubtful : Verdict::kAccepted;

  CheckFlags doubts = reading.flags;
  if (reading.coreLength > 3) doubts.Clear({CheckFlag::kLettersAndDigits, CheckFlag::kMixedSlant});
  return doubts.IsEmpty() && !reading.category.Has(WordCategory::kAnyNumber) ? Verdict::kAccepted : Verdict::kDoubtful;
}

bool WasFoundInLexicon(const WordChunk* word) {
  return word != nullptr && word->flags.HasAny({WordFlag::kConfirmed, WordFlag::kDoubtful});
}

// As in "Salem, OR 97301".
bool Lex_IsSentenceContinued(const LexCandidate& reading, const WordChunk& next) {
  if (HasCategory(next, WordCategory::kRegion)) {
    if (reading.category.Has(WordCategory::kTown)) return true;
    if (WasFoundInLexicon(next.next) && HasCategory(*next.next, WordCategory::kPostalCode)) return true;
  }
  return Lex_SearchParameters().commaBeforeLowerCase && reading.category == WordCategory::kWord &&
         Lex_LoadedCategories(next.lexiconCategory) == WordCategory::kWord && reading.coreLength >= 3 &&
         BestHasClass(next.chunks, CharClass::kLower);
}

// Turns a closing full stop into a comma when the next word carries on. Returns whether that word has yet to be found.
bool Lex_CheckStopBeforeWord(const WordChunk& word, LexCandidate& reading) {
  Chunk* last = Chunk_WordLastChunk(word);
  if (last == word.chunks || word.next == nullptr || !(BestIs(last, '.') || BestIs(last, ','))) return false;
  if (!WasFoundInLexicon(word.next)) return true;
  if (word.next->lexiconCategory == 0 || !Lex_IsSentenceContinued(reading, *word.next)) return false;

  Guess* comma = AddLeadingGuess(*last, ',', last->guesses->style, GuessFlag::kClassified);
  if (comma != nullptr && reading.stepCount > 0) reading.steps[reading.stepCount - 1].guess = comma;
  return false;
}

// The lexicon does not tell the Turkish capitals I apart, so it has no say between them.
bool AreTurkishCapitalIs(const Guess& one, const Guess& other) {
  const bool pair =
      (one.Is('I') && other.Is(kTurkishDottedCapitalI)) || (other.Is('I') && one.Is(kTurkishDottedCapitalI));
  return pair && IsCodePage(kCodePageTurkish);
}

void PromoteChosenGuess(Chunk& chunk, Guess& chosen) {
  bool reached = false;
  Guess* passed = TakeGuesses(chunk, [&](const Guess& guess) {
    reached |= &guess == &chosen;
    return !reached && !AreTurkishCapitalIs(guess, chosen);
  });
  for (Guess* after = &chosen; passed != nullptr; after = after->next) {
    Guess* guess = std::exchange(passed, passed->next);
    Guess_SetConfidence(*guess, std::max(0, chosen.confidence - 1));
    guess->next = std::exchange(after->next, guess);
  }
}

void Lex_ApplyPathToGuesses(const LexCandidate& reading) {
  for (const auto& [chunk, guess] : reading.Path()) {
    if (Lex_IsPlaceholder(*guess)) {
      AddLeadingGuess(*chunk, kRejectCode, chunk->guesses->style, GuessFlag::kCoversNextChunk);
    } else {
      PromoteChosenGuess(*chunk, *guess);
    }
  }
}

void AcceptReading(WordChunk& word, const LexCandidate& reading) {
  const bool added = !reading.addedCategory.IsEmpty();
  word.letterSignature = reading.signature;
  word.lexiconCategory = static_cast<int32_t>(added ? 0 - reading.addedCategory.bits() : reading.category.bits());
  word.flags.Assign(WordFlag::kConfirmed, added || reading.IsLexiconWord());
  word.flags.Assign(WordFlag::kNumeric, reading.category.Has(WordCategory::kAnyNumber));
  word.checkFlags = reading.flags;
}

// What a chunk reads in the reading that was found, or else at its best.
std::string_view TextInReading(const Chunk& chunk, const LexCandidate& reading) {
  const auto step = std::ranges::find(reading.Path(), &chunk, &PathStep::chunk);
  return step != reading.Path().end() ? step->guess->Text() : BestText(&chunk);
}

// The class that is rarer in the word, or both when neither is.
CharClasses MinorityClass(const WordChunk& word, const LexCandidate& reading, CharClass one, CharClass other) {
  int lead = 0;
  for (const Chunk& chunk : ChunksOf(word)) {
    const std::string_view text = TextInReading(chunk, reading);
    lead += CountOfClass(text, one) - CountOfClass(text, other);
  }
  if (lead == 0) return {one, other};
  return lead > 0 ? other : one;
}

CharClasses Lex_SuspectClassMask(const WordChunk& word, const LexCandidate& reading) {
  const CheckFlags flags = reading.IsFound() ? reading.flags : word.checkFlags;
  CharClasses suspects;
  if (flags.Has(CheckFlag::kLettersAndDigits) && !reading.IsFound()) {
    suspects.Set(MinorityClass(word, reading, CharClass::kLetter, CharClass::kDigit));
  }
  if (flags.Has(CheckFlag::kWrongCase))
    suspects.Set(MinorityClass(word, reading, CharClass::kLower, CharClass::kUpper));
  return suspects;
}

void Lex_MarkSuspectChunks(WordChunk& word, const LexCandidate& reading) {
  if (word.passCount > kLastPassWithSuspects || !reading.addedCategory.IsEmpty()) return;
  const auto mark = [&](Chunk& chunk, ChunkFlag flag) {
    chunk.flags.Set(flag);
    word.marks.Set(WordMark::kSegmentAgain);
  };
  const CharClasses suspects = Lex_SuspectClassMask(word, reading);
  for (Chunk& chunk : ChunksOf(word)) {
    if (!suspects.IsEmpty() && CountOfClass(TextInReading(chunk, reading), suspects) > 0) {
      mark(chunk, ChunkFlag::kRecognizeAgain);
    }
    // The two halves of a broken O.
    if (!reading.IsFound() && BestIs(&chunk, '(') && BestIs(chunk.next, ')')) mark(*chunk.next, ChunkFlag::kShapeJoin);
  }
}

void Lex_LeadWithMarkedGuess(Chunk& chunk) {
  const Guess* leader =
      GuessesOf(chunk).Find([](const Guess& guess) { return Cset_HasClass(guess.Code(), CharClass::kLeader); });
  if (leader == nullptr) return;
  const int loss = chunk.guesses->confidence - leader->confidence + 1;
  bool reached = false;
  Guess* passed = TakeGuesses(chunk, [&](const Guess& guess) { return !(reached |= &guess == leader); });
  for (Guess& guess : ListFrom(passed)) Guess_SetConfidence(guess, std::max(0, guess.confidence - loss));
  if (passed != nullptr) Guess_InsertSorted(chunk, passed);
}

}  // namespace

// The search's placeholder and the joint of a compound need no pool memory, so there is only the switch to throw.
void Lex_CreateWorkRecords() { searchEnabled = true; }

void Lex_FreeWorkRecords() { searchEnabled = false; }

void Lex_CheckWord(WordChunk& word, WordMode mode, bool update) {
  word.flags.Clear(kAcceptedFlags | WordFlag::kDoubtful);
  word.flags.Set(WordFlag::kLexiconChecked);
  word.lexiconCategory = 0;
  word.checkFlags = Lex_MarkWordShape(word);
  const RegionLexiconSet* lexicons = Lex_CurrentSet();
  if (!searchEnabled || lexicons == nullptr || word.checkFlags.Has(CheckFlag::kUnsearchable)) return;

  const ReadingContext context = Lex_InitCandidate(word, *lexicons);
  const std::optional<SearchPlan> plan = Lex_PrepareCandidates(word, context.strict);
  if (!plan || (mode == WordMode::kFirst && Lex_IsLineEndHyphenWord(word))) return;

  LexCandidate reading = FindBestReading(word, *lexicons, context, *plan, mode);
  Lex_ClearNeighbourFlag(reading, context);
  const Verdict verdict = Lex_Verdict(reading, mode);
  const bool awaitsNextWord = LexiconsUsable() && Lex_CheckStopBeforeWord(word, reading);
  if (verdict == Verdict::kDoubtful) {
    word.flags.Set(WordFlag::kDoubtful);
    word.lexiconCategory = static_cast<int32_t>(reading.category.bits());
  } else if (verdict == Verdict::kAccepted) {
    AcceptReading(word, reading);
    word.flags.Assign(WordFlag::kAwaitsNextWord, awaitsNextWord);
    if (update && plan->hasAlternatives) Lex_ApplyPathToGuesses(reading);
  }
  if (update) Lex_MarkSuspectChunks(word, reading);
}

void Lex_CheckWordInPlace(WordChunk& word, WordMode mode) {
  if (word.marks.Has(WordMark::kLeader) && word.chunks != nullptr && word.chunks->guesses != nullptr) {
    word.flags.Set({WordFlag::kConfirmed, WordFlag::kLexiconChecked});
    Lex_LeadWithMarkedGuess(*word.chunks);
  } else {
    Lex_CheckWord(word, mode, true);
  }
}

void Lex_CheckWordInPlace(WordChunk*& word, WordMode mode) {
  if (word != nullptr) Lex_CheckWordInPlace(*word, mode);
}

LexProbe Lex_ProbeWord(const WordChunk& word, WordMode mode) {
  if (!LexiconsUsable()) return {};
  WordChunk copy = word;
  Lex_CheckWord(copy, mode, false);
  return {copy.flags, copy.lexiconCategory, copy.checkFlags, copy.letterSignature};
}

}  // namespace lumorix
