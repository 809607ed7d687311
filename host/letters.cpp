#include "host/letters.h"

#include "host/characters.h"

namespace host {
namespace {

// Words whose boxes touch come without a space; but the word check also ends a word at the hyphen of a compound.
int SpacesBetween(const LETTER& letter, const LETTER& next) {
  if (letter.spaceCount > 0) return letter.spaceCount;
  return letter.Has(LETTER::kWordEnd) && next.character != u'-' ? 1 : 0;
}

}  // namespace

void CLetterCont::AddSpace(int /*x*/, int count, bool /*isTab*/) {
  if (letters_.empty()) return;
  letters_.back().spaceCount += count;
  letters_.back().flags |= LETTER::kWordEnd;
}

void CLetterCont::AddLetter(const LETTER& letter) { letters_.push_back(letter); }

void CLetterCont::AddLineEnd() {
  if (!letters_.empty()) letters_.back().flags |= LETTER::kLineEnd | LETTER::kWordEnd;
}

void CLetterCont::insertAltern(LETTER& letter, std::u16string_view alternative) {
  // A letter's alternatives stand together, so its earlier ones move to the end.
  const std::span<const std::u16string> stored = Alternatives(letter);
  const std::vector<std::u16string> earlier(stored.begin(), stored.end());
  letter.firstAlternative = static_cast<uint32_t>(alternatives_.size());
  alternatives_.insert(alternatives_.end(), earlier.begin(), earlier.end());
  alternatives_.emplace_back(alternative);
  ++letter.alternativeCount;
}

std::span<const std::u16string> CLetterCont::Alternatives(const LETTER& letter) const {
  return std::span(alternatives_).subspan(letter.firstAlternative, letter.alternativeCount);
}

std::string CLetterCont::PlainText() const {
  std::u16string text;
  for (size_t i = 0; i < letters_.size(); ++i) {
    const LETTER& letter = letters_[i];
    text += letter.character;
    if (letter.Has(LETTER::kLineEnd) || i + 1 == letters_.size()) {
      text += u'\n';
    } else {
      text.append(SpacesBetween(letter, letters_[i + 1]), u' ');
    }
  }
  return ToUtf8(text);
}

}  // namespace host
