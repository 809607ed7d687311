#include "engine/format/list_markers.h"

#include <algorithm>

#include "engine/format/line_measures.h"
#include "engine/result/line_walkers.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

using Word = std::span<const DocCell>;

constexpr size_t kLongestNumber = 15;  // In cells; a longer word is no number with separators.

constexpr std::string_view kDashes = "-\x97";                        // Hyphen and em dash.
constexpr std::string_view kLeadingBullets = "*>\x95\xB0";           // With the bullet and the degree sign.
constexpr std::string_view kLoneBullets = "oO0.,X-=`x\xB0\x95\x02";  // What a bullet is read as, or not read at all.
constexpr std::string_view kOpeners = "({[";
constexpr std::string_view kClosers = ")}]./\\";

// Hyphen and em dash among them.
bool IsLevelSeparator(uint8_t code) { return code == '.' || code == '>' || code == '-' || code == 0x97; }

bool IsRomanLetter(uint8_t code) {
  return code == 'i' || code == 'I' || code == 'v' || code == 'V' || code == 'x' || code == 'X' || code == 'l';
}

bool IsDigit(const DocCell& cell) { return Cset_HasClass(cell.code, CharClass::kDigit); }
bool IsDigitLike(const DocCell& cell) { return IsDigit(cell) || IsOneOf(cell.code, "iloO"); }
bool IsUpper(const DocCell& cell) { return Cset_HasClass(cell.code, CharClass::kUpper); }

// A currency sign or the like.
bool IsNumberSign(const DocCell& cell) {
  return Cset_HasClass(cell.code, CharClass::kNumeric) && Cset_HasClass(cell.code, CharClass::kSymbol);
}

bool ConsistsOf(Word word, std::string_view codes) {
  return std::ranges::all_of(word, [=](const DocCell& cell) { return IsOneOf(cell.code, codes); });
}

// "a)", "12.", "(12)"
bool IsClosedEnumerator(Word word) {
  if (!IsOneOf(word.back().code, kClosers)) return false;
  const bool opened = IsOneOf(word[0].code, kOpeners);
  if (word.size() == 3) return word[1].code == ')' || opened || (IsDigitLike(word[0]) && IsDigitLike(word[1]));
  if (word.size() == 4) return opened && IsDigitLike(word[1]) && IsDigitLike(word[2]);
  return word.size() == 2;
}

bool IsInitials(Word word) {
  return word.size() == 4 && IsUpper(word[0]) && IsOneOf(word[1].code, ".,") && IsUpper(word[2]) &&
         IsOneOf(word[3].code, ".,");
}

// "12.3.", "A-1"
bool IsDottedEnumerator(Word word) {
  size_t levelStart = 0;
  bool separatorSeen = false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (!IsLevelSeparator(word[i].code)) continue;
    separatorSeen = true;
    const Word level = word.subspan(levelStart, i - levelStart);
    const bool endsWord = i + 1 == word.size();
    if (level.empty() || level.size() > 2) return false;
    if (level.size() == 1 && !Cset_HasClass(level[0].code, CharClass::kLetterOrDigit)) continue;
    if (level.size() == 2 && !(IsDigitLike(level[0]) && (endsWord || IsDigitLike(level[1])))) return false;
    if (endsWord) return true;
    levelStart = i + 1;
  }
  const Word lastLevel = word.subspan(levelStart);
  return separatorSeen && lastLevel.size() <= 2 && std::ranges::all_of(lastLevel, IsDigit);
}

bool IsRomanEnumerator(Word word) {
  if (word.size() == 1 && word[0].code == 'I') return false;
  return FA_IsRomanNumeral(word) ||
         (FA_IsRomanNumeral(word.first(word.size() - 1)) && IsOneOf(word.back().code, kClosers));
}

// An amount with something else in it, a number of four digits or more, or a year.
bool IsNumberButNoMarker(Word word) {
  const uint8_t decimal = Res_DecimalSeparator();
  const uint8_t thousands = Res_ThousandsSeparator();
  const auto isWholePart = [=](const DocCell& cell) { return IsDigit(cell) || cell.code == thousands; };
  const auto isNumberPart = [=](const DocCell& cell) { return isWholePart(cell) || cell.code == decimal; };
  if (word.size() > 3 && IsNumberSign(word[0]) && !std::ranges::all_of(word, isNumberPart)) return true;

  const auto afterWhole = std::ranges::find_if_not(word, isWholePart);
  if (afterWhole - word.begin() > 3 && (afterWhole == word.end() || afterWhole->code == decimal)) return true;
  return (word.size() == 4 || word.size() == 5) && word[0].code == '1' && word[1].code == '9' && IsDigit(word[2]) &&
         IsDigit(word[3]);
}

bool IsNumberWithSeparators(Word word) {
  const auto fits = [](const DocCell& cell) { return IsDigit(cell) || IsOneOf(cell.code, ".-,+`*>\x97"); };
  const auto separates = [](const DocCell& cell) { return IsLevelSeparator(cell.code); };
  return std::ranges::all_of(word.subspan(IsNumberSign(word[0]) ? 1 : 0), fits) && std::ranges::any_of(word, separates);
}

// Every kind of marker of two cells or more ends in a closer or a colon, opens with an asterisk, a plus sign or a
// Roman letter, or holds a level separator: a dotted enumerator among its first three cells, a number with separators
// anywhere in its few cells. Ordinary words, and the long openings of lines, have none of these and are turned away
// here.
bool CannotBeMarker(Word word) {
  if (word.size() < 2) return false;
  const uint8_t first = word[0].code;
  const uint8_t last = word.back().code;
  if (first == '*' || first == '+' || IsRomanLetter(first) || last == ':' || IsOneOf(last, kClosers)) return false;
  const Word mayHoldSeparator = word.size() > kLongestNumber ? word.first(3) : word;
  return std::ranges::none_of(mayHoldSeparator, [](const DocCell& cell) { return IsLevelSeparator(cell.code); });
}

}  // namespace

ListMarker FA_ClassifyListMarker(Word word) {
  if (word.empty() || CannotBeMarker(word)) return ListMarker::kNone;
  if (ConsistsOf(word, "*")) return ListMarker::kAsterisks;
  if (ConsistsOf(word, "+")) return ListMarker::kPlusSigns;
  if (word.size() == 1 && ConsistsOf(word, kLoneBullets)) return ListMarker::kBullet;
  if (IsClosedEnumerator(word)) return ListMarker::kEnumerator;
  if (IsInitials(word)) return ListMarker::kNone;
  if (IsDottedEnumerator(word) || IsRomanEnumerator(word)) return ListMarker::kEnumerator;
  if (IsUpper(word[0]) && word.back().code == ':') {
    return std::ranges::count(word, ':', &DocCell::code) == 1 ? ListMarker::kLabel : ListMarker::kNone;
  }
  const bool numeric = word.size() <= kLongestNumber && IsNumberWithSeparators(word) && !IsNumberButNoMarker(word);
  return numeric ? ListMarker::kNumeric : ListMarker::kNone;
}

ListMarker FA_DashOrBulletKind(Word word) {
  if (word.empty()) return ListMarker::kNone;
  if (IsOneOf(word[0].code, kDashes)) return ListMarker::kDash;
  return IsOneOf(word[0].code, kLeadingBullets) ? ListMarker::kLeadingBullet : ListMarker::kNone;
}

bool FA_IsRomanNumeral(Word word) {
  return std::ranges::all_of(word, [](const DocCell& cell) { return IsRomanLetter(cell.code); });
}

ListMarker FA_LineMarkerKind(const DocLine* line) {
  if (!line) return ListMarker::kNone;
  const Word word = FirstWordOf(*line);
  const ListMarker kind = FA_ClassifyListMarker(word);
  return kind != ListMarker::kNone ? kind : FA_DashOrBulletKind(word);
}

bool FA_LineStartsWithListMarker(const DocLine& line) { return FA_LineMarkerKind(&line) != ListMarker::kNone; }

}  // namespace lumorix
