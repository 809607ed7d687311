/*
 * Searches the lexicons depth first for the cheapest reading of a word, one guess per chunk.
 * Lex_PrepareCandidates must run first: it marks the guesses that may be tried and turns down
 * words that are too long for the fixed arrays. Lex_SearchRegionLexicons then runs a LexSearch on
 * each lexicon and hands the best reading on as the one to beat. Inside a search, Lex_SearchChunk
 * and Follow call each other along the chunks, while the lexicon cursor is passed by value so that
 * each branch keeps its own place. Complete paths are priced by Lex_ScorePath.
 */
#include "engine/words/reading_search.h"

#include <algorithm>
#include <array>

#include "engine/core/interaction.h"
#include "engine/words/lexicon_automaton.h"
#include "engine/words/lexicon_registry.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

constexpr int kMaxReadings = 1 << 18;
constexpr int kMaxStrictReadings = 1 << 22;
constexpr int kStepsPerTick = 3000;

// Addresses and plausible letter sequences accept so much that only guesses this close to the best are tried on them.
constexpr int kSecondPassMargin = 200;

// What may correct a word when no language's lexicon is loaded.
constexpr WordCategories kLanguageNeutral{WordCategory::kNumber, WordCategory::kNumericPattern,
                                          WordCategory::kPostalCode};

// One object shared by all readings and recognised by its address, so it must not be copied into a
// path or changed through one.
Guess placeholder = {.flags = {}, .marks = {}, .style = {}, .text = {kRejectCode}};

bool StepCharOrBaseForm(uint8_t character, LexiconCursor& cursor) {
  const LexiconCursor start = cursor;
  if (Lex_StepChar(character, cursor)) return true;
  // The second attempt has to start where the first did. If both fail the cursor is of no more
  // use, which is why Lex_SearchChunk walks a copy for each guess.
  cursor = start;
  const uint8_t baseForm = Cset_TestAliasFlags(character, AliasFlag::kBaseForm) ? Cset_GetBaseForm(character) : 0;
  return baseForm != 0 && Lex_StepChar(baseForm, cursor);
}

bool Lex_WalkGuessText(const Guess& guess, LexiconCursor& cursor) {
  for (uint8_t character : guess.Text()) {
    const bool transparent = character == kRejectCode || character == kCharSoftHyphen;
    if (!transparent && !StepCharOrBaseForm(character, cursor)) return false;
  }
  return guess.Code() != 0;
}

// The search of one lexicon, which must beat the reading that it starts from.
class LexSearch {
 public:
  LexSearch(const LexCandidate& toBeat, const ReadingContext& context, bool secondPass)
      : context_(context), secondPass_(secondPass), best_(toBeat), current_(toBeat) {
    // The price to beat stays but the categories go, so that IsFound on the result tells whether
    // this search itself found something.
    best_.category = best_.addedCategory = {};
    current_.cost = current_.stepCount = 0;
  }

  const LexCandidate& best() const { return best_; }

  // `covered`: the previous guess is a digraph that stands for this chunk too.
  void Lex_SearchChunk(Chunk& chunk, LexiconCursor cursor, bool covered) {
    if (covered) return Follow({&chunk, &placeholder}, cursor, 0);
    for (Guess* guess = chunk.guesses; guess != nullptr && !unbeatable_; guess = guess->next) {
      if (!guess->marks.Has(GuessMark::kSearchCandidate)) continue;
      const int cost = std::max(0, chunk.guesses->confidence - guess->confidence);
      // Ending the loop here instead of skipping one guess relies on the guesses being sorted by
      // falling confidence. With a best of 900, a guess of 690 gives up 210 and ends the chunk.
      if (secondPass_ && cost > kSecondPassMargin) return;
      LexiconCursor after = cursor;
      // A misplaced mark is no part of the lexicon word, so it is taken without moving the cursor.
      if (guess->marks.HasAny(kMisplacedMarks) || Lex_WalkGuessText(*guess, after))
        Follow({&chunk, guess}, after, cost);
    }
  }

 private:
  void Follow(PathStep step, LexiconCursor cursor, int cost) {
    if (stepsToTick_-- <= 0) {
      stepsToTick_ = kStepsPerTick;
      Eng_Tick();
    }
    // Short words are searched to the end, to find out whether they are ambiguous.
    if (current_.cost + cost > best_.cost + best_.penalty && best_.coreLength >= 4) return;

    current_.steps[current_.stepCount++] = step;
    current_.cost += cost;
    if (step.chunk->next != nullptr) {
      // The reject that an earlier check has left on a covered chunk has the flag too, but covers nothing.
      const bool covers = step.guess->flags.Has(GuessFlag::kCoversNextChunk) && step.guess->Code() != kRejectCode;
      Lex_SearchChunk(*step.chunk->next, cursor, covers);
    } else if (const int32_t answer = Lex_WordCategories(cursor); answer != 0) {
      Judge(answer);
    }
    // Undoes the step exactly, so that the next guess finds the path as this one did.
    current_.cost -= cost;
    --current_.stepCount;
  }

  void Judge(int32_t answer) {
    current_.category = Lex_LoadedCategories(answer);
    // A negative answer stands for an added word, with the category bits in its absolute value: -5
    // gives the bits of 5. Subtracting as unsigned keeps even the lowest int32_t from overflowing.
    current_.addedCategory = WordCategories::FromBits(answer < 0 ? 0 - static_cast<uint32_t>(answer) : 0);
    const bool neutral =
        current_.coreLength > 1 && (current_.category | current_.addedCategory).HasAny(kLanguageNeutral);
    if (lexiconsUsable_ || neutral || current_.addedCategory.HasAny(context_.regionMask)) Lex_KeepBetterPath();
  }

  void Lex_KeepBetterPath() {
    const std::optional<int> penalty = Lex_ScorePath(current_, context_);
    if (!penalty) return;
    current_.penalty = *penalty;
    const bool cheaper = current_.cost + current_.penalty < best_.cost + best_.penalty;

    if (current_.category.Has(WordCategory::kPlausibleLetters)) {
      // Letter sequences may give up 330 for each character of the core: 1650 for five, and the
      // ceiling of 2000 from seven on.
      const int costLimit = std::min(2000, 330 * current_.coreLength);
      if (!best_.IsLexiconWord() && cheaper && current_.cost < costLimit) best_ = current_;
      return;
    }
    if (best_.IsLexiconWord() && !current_.flags.Has(CheckFlag::kWrongCase) && current_.signature != best_.signature) {
      current_.flags.Set(CheckFlag::kAmbiguous);
      // Both sides are flagged before either is chosen, because whichever survives must carry the
      // doubt. Spellings that differ in case or accents alone share a signature and raise none.
      best_.flags.Set(CheckFlag::kAmbiguous);
    }
    // An added word displaces a loaded one even when it is dearer. Among equal prices the earlier
    // reading stays.
    if (cheaper || (!current_.addedCategory.IsEmpty() && best_.addedCategory.IsEmpty())) {
      best_ = current_;
      unbeatable_ = best_.cost == 0 && best_.penalty == 0;
    }
  }

  const ReadingContext& context_;
  const bool secondPass_;
  const bool lexiconsUsable_ = LexiconsUsable();
  LexCandidate best_;
  LexCandidate current_;
  int stepsToTick_ = kStepsPerTick;
  bool unbeatable_ = false;
};

void Lex_SearchLexicon(Chunk& first, LexiconCursor root, const ReadingContext& context, bool secondPass,
                       LexCandidate& best) {
  LexSearch search(best, context, secondPass);
  search.Lex_SearchChunk(first, root, false);
  if (search.best().IsFound()) best = search.best();
}

// A stand-in that every real reading beats.
LexCandidate Lex_PrimeCandidate(const WordChunk& word, const SearchPlan& plan) {
  LexCandidate bound;
  // Higher than the confidence that a path can give up in total, at most kMaxConfidence for each
  // chunk.
  bound.cost = 1 + kMaxConfidence * plan.chunkCount;
  for (const Chunk& chunk : ChunksOf(word))
    bound.coreLength += CountOfClass(BestText(&chunk), CharClass::kLetterOrDigit);
  return bound;
}

}  // namespace

int Lex_CapAlternatives(std::span<const int> guessCounts, int limit) {
  const auto staysBelowLimit = [&](int cap) {
    int64_t readings = 1;
    // Stops at the first product that reaches the limit, which also keeps the 64-bit number from
    // overflowing. For counts of 10, 10 and 10 and a limit of 500, the cap becomes 7, as 343 is
    // below the limit and 512 is not.
    return std::ranges::all_of(guessCounts, [&](int count) { return (readings *= std::min(count, cap)) < limit; });
  };
  int cap = guessCounts.empty() ? 1 : std::ranges::max(guessCounts);
  while (cap > 1 && !staysBelowLimit(cap)) --cap;
  return cap;
}

std::optional<SearchPlan> Lex_PrepareCandidates(const WordChunk& word, bool strict) {
  SearchPlan plan;
  std::array<int, kMaxSearchedLength> guessCounts{};
  size_t longestReading = 0;
  for (const Chunk& chunk : ChunksOf(word)) {
    // Keeps the count array from being overrun. This return comes before the marks are touched,
    // unlike the one at the end.
    if (plan.chunkCount == kMaxSearchedLength) return std::nullopt;
    int& count = guessCounts[plan.chunkCount++];
    size_t longestText = 0;
    for (const Guess& guess : GuessesOf(chunk)) {
      ++count;
      longestText = std::max(longestText, guess.Text().size());
      plan.hasAtSign |= guess.Code() == '@';
    }
    longestReading += longestText;
    plan.hasAlternatives |= count > 1;
  }
  const int cap =
      Lex_CapAlternatives(std::span(guessCounts).first(plan.chunkCount), strict ? kMaxStrictReadings : kMaxReadings);
  for (const Chunk& chunk : ChunksOf(word)) {
    int rank = 0;
    for (Guess& guess : GuessesOf(chunk)) {
      guess.marks.Assign(GuessMark::kSearchCandidate, rank++ < cap);
      guess.marks.Clear(GuessMark::kCompoundJoint);
    }
  }
  // The marks are set all the same, as every check leaves them.
  if (longestReading >= kMaxSearchedLength) return std::nullopt;
  return plan;
}

LexCandidate Lex_SearchRegionLexicons(const WordChunk& word, const RegionLexiconSet& lexicons,
                                      const ReadingContext& context, const SearchPlan& plan, WordMode mode) {
  LexCandidate best = Lex_PrimeCandidate(word, plan);
  for (const LexiconHandle* lexicon : lexicons.lexicons) {
    // `best` goes from lexicon to lexicon, so a later one replaces the reading only if it beats
    // the price so far. The word must have at least one chunk.
    Lex_SearchLexicon(*word.chunks, lexicon->root, context, false, best);
  }
  // "Found" here counts the user's added words as well, as the main search does: a word the user added is not
  // looked up again as an address or in the letter sequences.
  if (!best.IsFound() && plan.hasAtSign) {
    const LexiconHandle* addresses = Lex_GetLexicon(kAddressLexiconId);
    if (addresses != nullptr) Lex_SearchLexicon(*word.chunks, addresses->root, context, true, best);
  }
  if (mode == WordMode::kLast && context.acceptMask.Has(WordCategory::kPlausibleLetters)) {
    for (const LexiconHandle* lexicon : lexicons.lexicons) {
      if (best.IsFound()) break;
      if (lexicon->hasSecondRoot) Lex_SearchLexicon(*word.chunks, lexicon->secondRoot, context, true, best);
    }
  }
  return best;
}

// Compares addresses, since a real guess can hold the reject code as well.
bool Lex_IsPlaceholder(const Guess& guess) { return &guess == &placeholder; }

}  // namespace lumorix
