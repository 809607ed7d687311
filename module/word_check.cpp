/*
 * Asks about a copy of each word's characters, so the letters' own characters stay as they are.
 * CheckWordSplit and CheckWord call each other on ever shorter parts and report a verdict for each
 * letter, with blanks in the copy for splits. CheckLetters then carries both back to the letters
 * as flags and dictionary ids.
 */
#include "module/word_check.h"

#include <algorithm>
#include <array>
#include <string>

namespace lumorix {
namespace {

using host::LETTER;

constexpr char16_t kHyphen = u'-';
constexpr char16_t kSoftHyphen = 0xAD;
constexpr char16_t kSplitMark = u' ';
constexpr size_t kLongestWord = 127;  // With all its parts.
// Counted with its soft hyphens. A longer word is not asked for whole, but CheckWordSplit still
// tries its parts.
constexpr size_t kLongestPart = 63;

// 0 when there is none: a hyphen that opens a word joins nothing.
size_t LastPosition(std::span<const char16_t> word, char16_t hyphen) {
  const size_t position = std::u16string_view(word.data(), word.size()).rfind(hyphen);
  return position == std::u16string_view::npos ? 0 : position;
}

bool Accepts(const CheckContext& context, const std::u16string& spelling, std::span<int> verdicts) {
  const int dictionary = CheckWordOnce(context, spelling.c_str());
  std::ranges::fill(verdicts, dictionary);
  return dictionary != kNotInDictionary;
}

void MarkUnconfirmed(LETTER& letter) {
  letter.uncertainty |= LETTER::kUnconfirmed;
  letter.dictionary = letter.secondDictionary = LETTER::kNoDictionary;
  letter.checkBits = (letter.checkBits & ~LETTER::kCheckerField) | LETTER::kCheckedByModule;
}

void CheckLetters(CheckContext context, std::span<LETTER> letters) {
  // A word that does not fit the arrays stays unconfirmed.
  if (letters.size() > kLongestWord) return;
  std::array<char16_t, kLongestWord> word;
  std::array<int, kLongestWord> verdicts;
  std::ranges::transform(letters, word.begin(), [](const LETTER& letter) {
    // A hyphen at a line end may come from hyphenation alone; as a soft one it can be left out of
    // the spelling.
    return letter.character == kHyphen && letter.Has(LETTER::kLineEnd) ? kSoftHyphen : letter.character;
  });
  // Needs at least one letter, which RunWordCheck ensures by including the one that ends the word.
  context.zone = letters.back().zone;
  if (!CheckWordSplit(context, {word.data(), letters.size()}, {verdicts.data(), letters.size()})) return;

  for (size_t i = 0; i < letters.size(); ++i) {
    // The hyphen opens the second word: in "well-known" the blank is at 4, so the letter at 3 gets
    // the word end.
    if (word[i] == kSplitMark && i > 0) letters[i - 1].flags |= LETTER::kWordEnd;
    if (verdicts[i] == kNotInDictionary) continue;
    letters[i].uncertainty &= ~LETTER::kUnconfirmed;
    // Without a checker the letters count as confirmed but name no dictionary.
    if (verdicts[i] != kNoChecker) letters[i].dictionary = static_cast<int16_t>(verdicts[i]);
  }
}

}  // namespace

int CheckWordOnce(const CheckContext& context, const char16_t* word) {
  if (!context.checker) return kNotInDictionary;
  int32_t score = 0;
  const host::Dictionary* dictionary = nullptr;
  host::ChkZoneWord(context.page, context.zone, context.checker, host::kAnyDictionary, word, score, dictionary,
                    /*isWholeWord=*/true);
  if (!dictionary || score < host::kAcceptedScore) return kNotInDictionary;
  host::DictionaryDescription description;
  host::ChkGetDictDesc(dictionary, description);
  return description.id;
}

bool CheckWord(const CheckContext& context, std::span<char16_t> word, std::span<int> verdicts) {
  if (word.size() > kLongestPart) {
    std::ranges::fill(verdicts, kNotInDictionary);
    return false;
  }
  std::u16string joined(word.begin(), word.end());
  // With a soft hyphen at 2, "co-operate" is asked for as "cooperate", then as "co-operate", and
  // last in the parts "co" and "-operate".
  std::erase(joined, kSoftHyphen);
  if (Accepts(context, joined, verdicts)) return true;

  const size_t lineBreak = LastPosition(word, kSoftHyphen);
  if (lineBreak == 0) return false;
  std::u16string compound(word.begin(), word.end());
  std::ranges::replace(compound, kSoftHyphen, kHyphen);
  if (Accepts(context, compound, verdicts)) return true;
  if (LastPosition(word, kHyphen) != 0) return false;

  const bool head = CheckWordSplit(context, std::span(compound).first(lineBreak), verdicts.first(lineBreak));
  const bool tail = CheckWord(context, std::span(compound).subspan(lineBreak), verdicts.subspan(lineBreak));
  if (head || tail) word[lineBreak] = kSplitMark;
  return head || tail;
}

bool CheckWordSplit(const CheckContext& context, std::span<char16_t> word, std::span<int> verdicts) {
  if (!context.checker) {
    std::ranges::fill(verdicts, kNoChecker);
    return true;
  }
  if (CheckWord(context, word, verdicts)) return true;

  // Starts at 1 because a tail keeps the hyphen it was split at as its first character; finding
  // that one again would recurse without end.
  const size_t hyphen = std::u16string_view(word.data(), word.size()).find(kHyphen, 1);
  if (hyphen == std::u16string_view::npos) return false;
  const bool head = CheckWord(context, word.first(hyphen), verdicts.first(hyphen));
  const bool tail = CheckWordSplit(context, word.subspan(hyphen), verdicts.subspan(hyphen));
  if (head || tail) word[hyphen] = kSplitMark;
  return head || tail;
}

void RunWordCheck(CheckContext context, std::span<LETTER> letters) {
  // Done for all letters first, so that words not reached when the checker throws are already
  // marked.
  std::ranges::for_each(letters, MarkUnconfirmed);
  size_t wordStart = 0;
  for (size_t i = 0; i < letters.size(); ++i) {
    if (!letters[i].Has(LETTER::kWordEnd)) continue;
    // Splits set word ends only on letters already passed, so the loop does not meet the new
    // words.
    CheckLetters(context, letters.subspan(wordStart, i + 1 - wordStart));
    wordStart = i + 1;
  }
}

}  // namespace lumorix
