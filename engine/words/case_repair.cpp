// The repairs that need no lexicon: within a run of letters and digits, the sure characters decide what the unsure ones
// are.
#include <algorithm>
#include <optional>
#include <tuple>

#include "engine/words/lexicon_registry.h"
#include "engine/words/word_repair.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

// A lead has to exceed this: 200 is not enough, 201 is.
constexpr int kDominantLead = 200;

// A chunk without guesses ends a run just as a null pointer or a punctuation mark does, so loops
// can use this as their only condition.
bool BelongsToRun(const Chunk* chunk) {
  return chunk != nullptr && chunk->guesses != nullptr && Guess_AllOfClass(*chunk->guesses, CharClass::kLetterOrDigit);
}

// Looks only behind the best guess. A chunk with two rivals of the kind counts twice.
int CountAlternatives(const Chunk& chunk, CharClass kind) {
  return ListFrom(chunk.guesses->next).Count([&](const Guess& guess) { return Guess_AllOfClass(guess, kind); });
}

// The chunks of a run that read as one kind of character.
struct KindTally {
  int sure = 0;
  int weak = 0;          // The best guess, but with a rival of another kind.
  int alternatives = 0;  // Guesses of this kind in the chunks that read as another.

  int Read() const { return sure + weak; }
  int Possible() const { return Read() + alternatives; }
};

// Collects what DecideRun needs in a single pass over the run. Each chunk raises the length and at
// most one sure or weak count, while the alternatives record what the chunk could be turned into.
struct RunTally {
  int length = 0;
  KindTally digits;
  KindTally capitals;
  KindTally small;
  // Digit guesses behind weak small letters only. They tell DecideRunWithCapitals whether turning
  // the run into digits would also reach its small letters.
  int digitsBehindSmall = 0;
  bool startsWithSureCapital = false;
  bool startsWithWeakCapital = false;

  void Add(const Chunk& chunk) {
    const bool first = length++ == 0;
    if (Chunk_IsClassDominant(chunk, CharClass::kDigit)) {
      ++digits.sure;
    } else if (Chunk_IsClassDominant(chunk, CharClass::kUpper)) {
      ++capitals.sure;
      startsWithSureCapital |= first;
      if (!first && Guess_FindChar(chunk, 'l') != nullptr) ++small.alternatives;
    } else if (Chunk_IsClassDominant(chunk, CharClass::kLower)) {
      ++small.sure;
    } else {
      AddWeak(chunk, first);
    }
  }

  void AddWeak(const Chunk& chunk, bool first) {
    if (BestHasClass(&chunk, CharClass::kDigit)) {
      ++digits.weak;
      capitals.alternatives += CountAlternatives(chunk, CharClass::kUpper);
      small.alternatives += CountAlternatives(chunk, CharClass::kLower);
    } else if (BestHasClass(&chunk, CharClass::kUpper)) {
      ++capitals.weak;
      startsWithWeakCapital |= first;
      digits.alternatives += CountAlternatives(chunk, CharClass::kDigit);
      small.alternatives += CountAlternatives(chunk, CharClass::kLower);
    } else if (BestHasClass(&chunk, CharClass::kLower)) {
      ++small.weak;
      digitsBehindSmall += CountAlternatives(chunk, CharClass::kDigit);
      digits.alternatives += CountAlternatives(chunk, CharClass::kDigit);
      capitals.alternatives += CountAlternatives(chunk, CharClass::kUpper);
    }
  }

  // Says only that exactly one chunk is not read as small; the callers add the test that this one
  // is the leading capital. For "Word", 3 + 1 == 4.
  bool IsSmallAfterFirst() const { return small.Read() + 1 == length; }
  bool IsWeaklyCapitalised() const { return startsWithWeakCapital && capitals.weak == 1 && IsSmallAfterFirst(); }
  // Such a run needs no repair: either all its chunks are sure and of one kind, or a sure capital
  // leads letters that all read as small, weak ones included.
  bool IsConsistent() const {
    return std::max({digits.sure, capitals.sure, small.sure}) == length ||
           (startsWithSureCapital && IsSmallAfterFirst());
  }
  // The kind has the most sure chunks, and the whole run could be read as it.
  bool Prevails(const KindTally& kind, const KindTally& one, const KindTally& other) const {
    return kind.sure > std::max(one.sure, other.sure) && kind.Possible() >= length;
  }
};

// Word_ApplyCaseClass tries the fallback on a chunk where the wanted class could not be promoted;
// an empty fallback leaves that chunk as it is.
struct CaseDecision {
  CharClasses wanted;
  CharClasses fallback;
};
constexpr CaseDecision kAsDigits{CharClass::kDigit, {}};
constexpr CaseDecision kAsCapitals{CharClass::kUpper, {}};
constexpr CaseDecision kAsSmall{CharClass::kLower, {}};
constexpr CaseDecision kAsCode{CharClass::kUpper, CharClass::kDigit};

// Expects at least one sure capital. No result means undecided, and DecideRun then goes on to the
// rules for small letters.
std::optional<CaseDecision> DecideRunWithCapitals(const RunTally& run) {
  const bool digitsSeen = run.digits.sure > 0;
  if (digitsSeen && run.capitals.sure > run.digits.sure && run.small.Read() == 0) return kAsCode;
  // The division rounds down: a run of 5 needs more than 15 / 4 = 3 sure capitals, so 4. Runs of
  // up to 4 would need all of them, and IsConsistent has already settled those.
  if (run.capitals.sure > 3 * run.length / 4) return kAsCode;
  if (run.small.sure > 0) return std::nullopt;
  if (digitsSeen && (run.small.weak == 0 || run.digitsBehindSmall > 0)) return kAsDigits;
  return run.small.weak > 0 ? std::optional(kAsCode) : std::nullopt;
}

// Takes "Hel1o" with a sure H and a weak 1 that has 'l' as a rival: afterInitial is 4, the 3 sure
// small letters exceed 4 / 2, no digit is sure and one alternative is small, so the run becomes
// small.
std::optional<CaseDecision> DecideRunWithSmallLetters(const RunTally& run) {
  const auto& [digits, capitals, small] = std::tie(run.digits, run.capitals, run.small);
  const int afterInitial = run.length - (run.startsWithSureCapital ? 1 : 0);
  if (small.Read() >= 1 && digits.Read() >= 1 && capitals.Read() == 0 && small.sure <= 3 * afterInitial / 4) {
    return kAsDigits;
  }
  if (small.sure >= 1 && digits.sure >= 1 && capitals.sure == 0 && capitals.weak + digits.weak >= 1) return kAsDigits;
  const bool mostlySmall = small.sure > afterInitial / 2 && digits.sure == 0 && small.alternatives + small.weak > 0;
  return mostlySmall && !run.IsWeaklyCapitalised() ? std::optional(kAsSmall) : std::nullopt;
}

// The order matters: consistent runs are left alone, then a kind that prevails wins, and only
// unclear runs reach the finer rules. A weak capital before small letters is kept from being made
// small, since it may be a proper initial.
std::optional<CaseDecision> DecideRun(const RunTally& run) {
  if (run.IsConsistent()) return std::nullopt;
  if (run.Prevails(run.digits, run.small, run.capitals)) return kAsDigits;
  if (run.Prevails(run.capitals, run.small, run.digits)) return kAsCapitals;
  if (run.Prevails(run.small, run.digits, run.capitals) && !(run.IsWeaklyCapitalised() && run.digits.sure == 0)) {
    return kAsSmall;
  }
  const std::optional<CaseDecision> decision = run.capitals.sure > 0 ? DecideRunWithCapitals(run) : std::nullopt;
  return decision ? decision : DecideRunWithSmallLetters(run);
}

// Whether digits follow the apostrophe, and none that is looked at is surely one.
bool DigitsMayBeLetters(const Chunk& apostrophe) {
  const auto isLetters = [](const Guess& guess) { return Guess_AllOfClass(guess, CharClass::kLetter); };
  bool digitSeen = false;
  for (const Chunk& chunk : ListFrom(apostrophe.next)) {
    if (!BestHasClass(&chunk, CharClass::kDigit)) continue;
    Guess* second = chunk.guesses->next;
    if (second == nullptr || !isLetters(*second)) return false;
    digitSeen = true;
    // A digit that also has a guess other than letters ends the search, so later digits are not
    // checked, though Word_FixCaseAfterApostrophe still tries to change them.
    if (!ListFrom(second).All(isLetters)) break;
  }
  return digitSeen;
}

}  // namespace

// One chunk without guesses leaves the whole word untouched. The steps run in sequence on the same
// guess lists, so each sees the best guesses that the earlier ones put in front.
void Word_FixCaseAndDigits(WordChunk& word) {
  if (ChunksOf(word).Any([](const Chunk& chunk) { return chunk.guesses == nullptr; })) return;
  for (Chunk* chunk = word.chunks; chunk != nullptr;)
    chunk = BelongsToRun(chunk) ? Word_FixCaseRun(*chunk) : chunk->next;
  Word_FixDigitRuns(word);
  Word_FixCaseAfterApostrophe(word);
  if (IsCodePage(kCodePageGreek)) {
    Word_MergeTonos(word);
    Word_StripUpperAccents(word);
  }
}

// Returns the first chunk behind the run, or null at the end of the word. The first chunk must
// belong to a run, or the caller's loop would get the same chunk back and not advance.
Chunk* Word_FixCaseRun(Chunk& first) {
  RunTally run;
  Chunk* end = &first;
  for (; BelongsToRun(end); end = end->next) run.Add(*end);
  // A leading I may as well be an l or a 1, so it gives the run no direction.
  const std::optional<CaseDecision> decision = Chunk_BestCode(&first) == 'I' ? std::nullopt : DecideRun(run);
  if (decision) Word_ApplyCaseClass(first, decision->wanted, decision->fallback);
  return end;
}

void Word_ApplyCaseClass(Chunk& first, CharClasses wanted, CharClasses fallback) {
  for (Chunk* chunk = &first; BelongsToRun(chunk); chunk = chunk->next) {
    // Promotion also fails when it is refused for a mere change of case. A confident 'o' in a code
    // may thus stay an 'o' or, if '0' is among its guesses, become that.
    if (!Chunk_PromoteClassAlternative(wanted, *chunk) && !fallback.IsEmpty()) {
      Chunk_PromoteClassAlternative(fallback, *chunk);
    }
  }
}

// When the best guess itself is not of the class, it is its own rival with a lead of 0, so the
// answer is false. With 'O' at 700, a '0' at 480 leaves it dominant and one at 520 does not.
bool Chunk_IsClassDominant(const Chunk& chunk, CharClasses classes) {
  if (chunk.guesses == nullptr) return false;
  const Guess* rival = GuessesOf(chunk).Find([&](const Guess& guess) { return !Guess_AllOfClass(guess, classes); });
  return rival == nullptr || chunk.guesses->confidence - rival->confidence > kDominantLead;
}

// True means that the best guess is now of the class, even if nothing had to move.
bool Chunk_PromoteClassAlternative(CharClasses classes, Chunk& chunk) {
  // A guess that the position tests have blanked is of no class. A digraph that no lexicon took ('m' offered for "rn")
  // stays behind: in front, it would read the ink of the next Chunk twice.
  Guess* wanted = GuessesOf(chunk).Find([&](const Guess& guess) {
    const bool isSpareDigraph = &guess != chunk.guesses && guess.flags.Has(GuessFlag::kCoversNextChunk);
    return guess.Code() != 0 && !isSpareDigraph && Guess_AllOfClass(guess, classes);
  });
  if (wanted == nullptr) return false;
  const Guess& best = *chunk.guesses;
  if (wanted == &best) return true;
  const bool onlyCaseDiffers =
      Cset_HasClass(best.Code(), CharClass::kLetter) && wanted->Code() == Cset_GetCasePartner(best.Code());
  // The refusal looks to the caller like a missing alternative. At exactly 500, or without usable
  // lexicons, the case may still be changed.
  if (onlyCaseDiffers && best.confidence > 500 && LexiconsUsable()) return false;
  // The promoted guess is not marked as standing for the next chunk too: that mark is a digraph's, and the checks that
  // skip such guesses would blank a character that was only promoted.
  Guess_SetConfidence(*wanted, best.confidence);
  MoveGuessToFront(chunk, *wanted);
  return true;
}

// Counts the zeros at the end of the first guess that ends in one, but only if another guess ends
// in 'O'. "100" beside "1OO" gives 2; a zero without such a rival gives 0.
int Chunk_CountZeroRuns(const Chunk& chunk) {
  const auto endingIn = [&](char end) {
    return GuessesOf(chunk).Find([&](const Guess& guess) { return guess.Text().ends_with(end); });
  };
  const Guess* zeros = endingIn('0');
  if (zeros == nullptr || endingIn('O') == nullptr) return 0;
  const std::string_view text = zeros->Text();
  return static_cast<int>(std::find_if(text.rbegin(), text.rend(), [](char code) { return code != '0'; }) -
                          text.rbegin());
}

// Turns a digit, separator or doubtful zero followed by at least two doubtful zeros into digits.
// The starting chunk is not counted: "1OO" has 2 and is changed, "1O" has 1 and is not. Returns
// how many such runs were found.
int Word_FixDigitRuns(WordChunk& word) {
  int runs = 0;
  for (Chunk *chunk = word.chunks, *end = nullptr; chunk != nullptr; chunk = end) {
    end = chunk->next;
    const bool separator = BestIs(chunk, Lex_SearchParameters().thousandsSeparator);
    if (!separator && !BestHasClass(chunk, CharClass::kDigit) && Chunk_CountZeroRuns(*chunk) == 0) continue;
    int zeros = 0;
    for (; end != nullptr && Chunk_CountZeroRuns(*end) != 0; end = end->next) zeros += Chunk_CountZeroRuns(*end);
    if (zeros <= 1) continue;
    // A separator starts the run but must remain a separator, so promotion begins behind it.
    for (Chunk* digit = separator ? chunk->next : chunk; digit != end; digit = digit->next) {
      Chunk_PromoteClassAlternative(CharClass::kDigit, *digit);
    }
    ++runs;
  }
  return runs;
}

// Only the first apostrophe counts. In "it'5" with 's' as the second guess for the 5, the digit
// gives way and the word reads "it's".
void Word_FixCaseAfterApostrophe(WordChunk& word) {
  const Chunk* apostrophe = ChunksOf(word).Find([](const Chunk& chunk) { return BestIs(&chunk, '\''); });
  if (apostrophe == nullptr || !DigitsMayBeLetters(*apostrophe)) return;
  for (Chunk& chunk : ListFrom(apostrophe->next)) {
    if (BestHasClass(&chunk, CharClass::kDigit)) Chunk_PromoteClassAlternative(CharClass::kLetter, chunk);
  }
}

}  // namespace lumorix
