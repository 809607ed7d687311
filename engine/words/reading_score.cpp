/*
 * Turns one path of guesses into a penalty, or refuses it. Lex_ScorePath first has Lex_AnalysePath
 * spell out the path into a PathAnalysis, which gathers the text, the core without surrounding
 * punctuation, and the counts of letters, capitals and raised marks. The category is then trimmed
 * to the neighbouring words, doubts become flags on the reading, and the flags become a price. The
 * order matters, because flags are overwritten part of the way through and the later steps read
 * what the earlier ones left. The reading is changed in place, even when it is refused.
 */
#include "engine/words/reading_score.h"

#include <algorithm>

#include "engine/words/lexicon_registry.h"
#include "engine/words/word_text.h"

namespace lumorix {
namespace {

// The text of a reading and what its characters are.
struct PathAnalysis {
  // Left uninitialised: what lies beyond `length` must not be read, which is why At checks its
  // index. AddCharacter appends without a bounds check and relies on the room for a full-length
  // text at every step.
  std::array<char, (kMaxSearchedLength + 1) * kMaxGuessLength> characters;
  size_t length = 0;
  size_t coreStart = 0;
  size_t coreEnd = 0;  // Exclusive.

  int letters = 0;
  int innerCapitals = 0;
  int smallLetters = 0;
  int digits = 0;
  int raisedMarks = 0;
  int mixedCase = 0;  // How many letters would have to change their case.
  bool hyphenSeen = false;
  bool letterAfterHyphen = false;
  bool startsUpper = false;
  bool hasUpright = false;
  bool hasItalic = false;
  bool hasTwin = false;
  bool hasRuledOutShape = false;
  std::optional<size_t> joint;

  std::string_view Text() const { return {characters.data(), length}; }
  char At(size_t index) const { return index < length ? characters[index] : '\0'; }
  std::string_view Core() const {
    // Raised marks can be cut off the end because AddCharacter refuses an ordinary letter or digit
    // after one. A core "word2" with a raised 2 becomes "word". The difference is taken as a
    // signed number so that it stops at 0.
    return Text().substr(coreStart, std::max(0, static_cast<int>(coreEnd - coreStart) - raisedMarks));
  }
};

// The T of a trademark sign is so small that the sign often reads as a raised M.
void CompleteTrademark(Guess& guess) {
  // The guess itself is rewritten, so the completed sign stays in the chunk's list for later
  // readings. Doing it again changes nothing, as "TM" contains an M and is set to "TM".
  if (!guess.marks.Has(GuessMark::kRaised)) return;
  if (guess.Text().find('M') != std::string_view::npos) {
    Guess_SetText(guess, "TM");
  } else if (guess.Text().find('m') != std::string_view::npos) {
    Guess_SetText(guess, "tm");
  }
}

// False when the character refuses the reading.
bool AddCharacter(PathAnalysis& path, const Guess& guess, char character) {
  path.characters[path.length++] = character;
  const CharClasses classes = Cset_GetClass(character);
  if (!classes.Has(CharClass::kLetterOrDigit)) {
    path.hyphenSeen |= classes.Has(CharClass::kHyphen);
    return true;
  }
  // A digit after the hyphen sets this too, so the word is then judged part by part.
  path.letterAfterHyphen |= path.hyphenSeen;
  if (guess.marks.HasAny(kMisplacedMarks)) {
    ++path.raisedMarks;
    return true;
  }
  path.hasUpright |= guess.style.italic == StyleVote::kNo;
  path.hasItalic |= guess.style.italic == StyleVote::kYes;
  if (classes.Has(CharClass::kLetter)) {
    // The first letter alone is asked for a twin, as its case is the one that the rest of the word
    // does not settle.
    if (path.letters == 0) path.hasTwin = Lex_HasCaseTwin(guess);
    if (classes.Has(CharClass::kLower)) ++path.smallLetters;
    if (classes.Has(CharClass::kUpper) && path.letters > 0) ++path.innerCapitals;
    ++path.letters;
  } else {
    ++path.digits;
  }
  return path.raisedMarks == 0;
}

void FindCore(PathAnalysis& path) {
  // For "(Word)." the core ends up as characters 1 to 4. When everything is stripped the core is
  // empty, and At still gives a harmless answer for its first character.
  path.coreEnd = path.length;
  while (path.coreStart < path.coreEnd && Cset_HasClass(path.At(path.coreStart), CharClass::kOpensWord)) {
    ++path.coreStart;
  }
  while (path.coreEnd > path.coreStart && Cset_HasClass(path.At(path.coreEnd - 1), CharClass::kClosesWord)) {
    --path.coreEnd;
  }
  // Judged on the first character of the core: whatever is not a capital there, a digit or a mark too, counts as a
  // small first letter.
  path.startsUpper = Cset_HasClass(path.At(path.coreStart), CharClass::kUpper);
}

// Each part of a hyphenated word has a case of its own.
int Lex_CountMixedCase(const PathAnalysis& path) {
  // The cheaper way to a uniform case is counted: "WORd" has 2 inner capitals and 1 small letter,
  // so 1 letter would change. "Jean-Paul" would count 1 as a whole, for its P, but gives 0 when
  // each part is taken alone.
  if (!path.letterAfterHyphen) return std::min(path.innerCapitals, path.smallLetters);
  int mixed = 0;
  int letters = 0;
  int capitals = 0;
  int smallLetters = 0;
  for (char character : path.Core()) {
    const CharClasses classes = Cset_GetClass(character);
    if (classes.Has(CharClass::kHyphen)) {
      mixed += std::min(capitals, smallLetters);
      letters = capitals = smallLetters = 0;
    } else if (classes.Has(CharClass::kLetter)) {
      if (classes.Has(CharClass::kUpper) && letters > 0) ++capitals;
      if (classes.Has(CharClass::kLower)) ++smallLetters;
      ++letters;
    }
  }
  return mixed + std::min(capitals, smallLetters);
}

bool FitsCategory(const PathAnalysis& path, WordCategories category) {
  const char afterCore = path.At(path.coreEnd);
  if (category.Has(WordCategory::kAbbreviation) && afterCore != '.' &&
      Cset_HasClass(afterCore, CharClass::kPunctuation)) {
    return false;
  }
  return path.raisedMarks == 0 || !category.Has(WordCategory::kPlausibleLetters);
}

// False when the reading is refused.
bool Lex_AnalysePath(LexCandidate& reading, PathAnalysis& path) {
  for (const PathStep& step : reading.Path()) {
    Guess& guess = *step.guess;
    if (path.raisedMarks == 0) CompleteTrademark(guess);
    // Noted before the text is appended, so it is the index of the joint's own first character;
    // the test at the end looks one further.
    if (guess.marks.Has(GuessMark::kCompoundJoint)) path.joint = path.length;
    path.hasRuledOutShape |= guess.marks.Has(GuessMark::kShapeRuledOut);
    for (char character : guess.Text()) {
      if (!AddCharacter(path, guess, character)) return false;
    }
  }
  FindCore(path);
  reading.coreLength = static_cast<int>(path.Core().size());
  if (!FitsCategory(path, reading.category)) return false;
  path.mixedCase = Lex_CountMixedCase(path);
  // A compound joint needs capitals at the word's start and after the joint and none elsewhere, which is read as a
  // mixed-case count of 0.
  return !path.joint ||
         (path.mixedCase == 0 && path.startsUpper && Cset_HasClass(path.At(*path.joint + 1), CharClass::kUpper));
}

// A name needs its capital; a town is one only before a region, and a region only before a postal code.
void Lex_TrimCategoryByContext(WordCategories& category, WordCategories nextWord, bool startsUpper) {
  // An empty category tells nothing about the neighbour and clears nothing. Otherwise the
  // neighbour must have exactly the expected category; a region that could also be something else
  // does not count.
  const auto nextIsOtherThan = [&](WordCategory expected) { return !nextWord.IsEmpty() && nextWord != expected; };
  if (!startsUpper) category.Clear(WordCategory::kAnyName);
  if (nextIsOtherThan(WordCategory::kRegion)) category.Clear(WordCategory::kTown);
  if (nextIsOtherThan(WordCategory::kPostalCode)) category.Clear(WordCategory::kRegion);
}

CheckFlags DoubtsAboutLoadedWord(const PathAnalysis& path, WordCategories category) {
  const bool hasCapital = path.innerCapitals > 0 || path.startsUpper;
  CheckFlags flags;
  flags.Assign(CheckFlag::kAmbiguous, path.hasTwin);
  flags.Assign(CheckFlag::kRuledOutShape, path.hasRuledOutShape);
  flags.Assign(CheckFlag::kRaisedMarks, path.raisedMarks > 0);
  flags.Assign(CheckFlag::kMixedSlant, path.hasUpright && path.hasItalic);
  flags.Assign(CheckFlag::kLettersAndDigits, !category.Has(WordCategory::kWord) && path.digits > 0 && path.letters > 0);
  if (!path.letterAfterHyphen) {
    flags.Assign(CheckFlag::kMissingCapital, category.Has(WordCategory::kNeedsCapital) && !path.startsUpper);
    // Catches "Nato" for an all-capitals word, which the mixed-case count misses because its only
    // capital is the first letter. "nato" is not flagged here, as it has no capital at all.
    flags.Assign(CheckFlag::kWrongCase,
                 category.Has(WordCategory::kAllCapitals) && path.smallLetters > 0 && hasCapital);
  }
  return flags;
}

// Returns the penalty for the wrong letters beyond the first.
int JudgeCase(LexCandidate& reading, const PathAnalysis& path) {
  if (reading.category.Has(WordCategory::kExactSpelling)) {
    if (!Lex_FindExceptionWord(path.Core())) reading.flags.Set(CheckFlag::kWrongCase);
    return 0;
  }
  if (path.mixedCase == 0) return 0;
  reading.flags.Set(CheckFlag::kWrongCase);
  // The first wrong letter is paid for by the flag, in Lex_CandidatePenalty. For a loaded word
  // with 3 wrong letters that makes 330 + 500 = 830.
  return 250 * (path.mixedCase - 1);
}

bool IsRefused(const LexCandidate& reading, const PathAnalysis& path) {
  constexpr CheckFlags kInconsistent{CheckFlag::kWrongCase, CheckFlag::kLettersAndDigits, CheckFlag::kMixedSlant};
  // The comparison is with the whole category, so a reading that is also an ordinary word escapes
  // this rule.
  if (reading.category == WordCategory::kRomanNumeral &&
      (reading.coreLength == 1 || reading.flags.HasAny(kInconsistent))) {
    return true;
  }
  if (reading.category == WordCategory::kNeedsCapital && reading.coreLength < 3 && !path.startsUpper) return true;
  return reading.flags.Has(CheckFlag::kRefused);
}

int Lex_CandidatePenalty(const LexCandidate& reading, const PathAnalysis& path) {
  if (!reading.addedCategory.IsEmpty()) return 0;
  // A flat price that replaces the others instead of adding to them. Otherwise they add up: a
  // single digit read as a number costs 20 for being short and 100 for standing alone, 120 in all.
  if (reading.flags.Has(CheckFlag::kUnwantedCategory)) return 200;
  int penalty = 0;
  if (reading.flags.Has(CheckFlag::kWrongCase)) penalty += 330;
  if (reading.category.IsEmpty()) penalty += 1000;
  if (reading.coreLength < 4) penalty += 20;
  if (reading.flags.Has(CheckFlag::kRuledOutShape)) penalty += 500;
  if (reading.flags.Has(CheckFlag::kLettersAndDigits)) penalty += 500;
  if (reading.flags.Has(CheckFlag::kMissingCapital)) penalty += 250;
  if (reading.flags.Has(CheckFlag::kRaisedMarks)) penalty += 160;
  if (reading.category.Has(WordCategory::kNumber) && path.length == 1) penalty += 100;
  return penalty;
}

}  // namespace

std::optional<int> Lex_ScorePath(LexCandidate& reading, const ReadingContext& context) {
  PathAnalysis path;
  reading.flags = {};
  if (!Lex_AnalysePath(reading, path)) return std::nullopt;

  if (reading.addedCategory.IsEmpty()) {
    Lex_TrimCategoryByContext(reading.category, context.nextWord, path.startsUpper);
    reading.flags = DoubtsAboutLoadedWord(path, reading.category);
    if (reading.flags.Has(CheckFlag::kMixedSlant) && reading.category.Has(WordCategory::kPlausibleLetters)) {
      return std::nullopt;
    }
    // This assignment drops the doubts gathered above. JudgeCase has to come after it, or its
    // wrong-case flag would be lost as well.
    if (Lex_MissesExpectedNumber(reading, context)) reading.flags = CheckFlag::kUnwantedCategory;
  }
  const int casePenalty = JudgeCase(reading, path);
  if (!reading.category.HasAny(context.acceptMask) && !reading.addedCategory.HasAny(context.regionMask)) {
    reading.flags.Set(context.strict ? CheckFlag::kRefused : CheckFlag::kUnwantedCategory);
  }
  if (IsRefused(reading, path)) return std::nullopt;

  // Plausible letters get 0 because they are no particular word that could be compared with
  // another.
  reading.signature = reading.category.Has(WordCategory::kPlausibleLetters) ? 0 : Lex_LetterSignature(path.Core());
  return Lex_CandidatePenalty(reading, path) + casePenalty;
}

bool Lex_MissesExpectedNumber(const LexCandidate& reading, const ReadingContext& context) {
  return !reading.category.Has(WordCategory::kAnyNumber) && (context.nextWord.Has(WordCategory::kFollowsNumber) ||
                                                             context.previousWord.Has(WordCategory::kPrecedesNumber));
}

bool Lex_HasCaseTwin(const Guess& guess) {
  const Guess* twin = ListFrom(guess.next).Find([&](const Guess& other) {
    return other.Code() != guess.Code() && Cset_GetMatchKey(other.Code()) == Cset_GetMatchKey(guess.Code());
  });
  // The first twin in the list decides, even if a later one would match the mark. As the search
  // starts behind the guess, the last of a pair finds no twin.
  return twin != nullptr && twin->marks.Has(GuessMark::kPenalised) == guess.marks.Has(GuessMark::kPenalised);
}

uint32_t Lex_LetterSignature(std::string_view core) {
  uint32_t signature = 0;
  int count = 0;
  for (char character : core) {
    if (!Cset_HasClass(character, CharClass::kLetterOrDigit)) continue;
    // The keys go round four shifts, 16, 8, 0 and 24, so the fifth letter is folded onto the
    // first. Equal signatures therefore do not prove equal spellings: exchanging the first and
    // fifth letters gives the same value. Punctuation takes no place, so a hyphen makes no
    // difference.
    const int byte = ++count % 4;
    signature ^= uint32_t{Cset_GetMatchKey(character)} << 8 * (3 - byte);
  }
  return signature;
}

}  // namespace lumorix
