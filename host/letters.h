// The container in which a module returns a page: one record for each letter. Spaces and line ends are no letters;
// they are noted on the letter before them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct LETTER {
  // Of `flags`.
  static constexpr uint16_t kLineEnd = 0x1;  // Without kWordEnd on a hyphen whose word goes on in the next line.
  static constexpr uint16_t kWordEnd = 0x4;
  static constexpr uint16_t kLastOfPage = 0x10;

  // Of `style`.
  static constexpr uint8_t kUpright = 0x1;
  static constexpr uint8_t kItalic = 0x2;
  static constexpr uint8_t kRegularWeight = 0x4;
  static constexpr uint8_t kBold = 0x8;
  static constexpr uint8_t kSansSerif = 0x10;
  static constexpr uint8_t kSerif = 0x20;
  static constexpr uint8_t kProportional = 0x40;
  static constexpr uint8_t kFixedPitch = 0x80;

  // Of `uncertainty`.
  static constexpr uint8_t kUnconfirmed = 0x80;  // No dictionary has accepted the word.
  static constexpr uint8_t kUnrecognised = 0xFF;

  // Of `checkBits`: the field that says who has checked the word.
  static constexpr uint32_t kCheckerField = 0x3E0;
  static constexpr uint32_t kCheckedByModule = 0x180;

  static constexpr int16_t kNoDictionary = -1;

  uint16_t left = 0;  // Pixels, as are the next five.
  uint16_t top = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t reservedAfterBox = 0;
  uint16_t fontHeight = 0;
  uint16_t baseline = 0;  // The first row below the letters that stand on it.
  uint16_t zone = 0;
  char16_t character = 0;
  alignas(2) uint8_t uncertainty = 0;  // 0 (sure) to 100.
  alignas(2) uint8_t alternativeCount = 0;
  uint32_t firstAlternative = 0;  // Index into the container's alternatives.
  uint16_t spaceCount = 0;        // In the container: the spaces that follow.
  alignas(4) uint16_t style = 0;
  uint32_t checkBits = 0;
  uint16_t flags = 0;
  uint16_t reservedAfterFlags[3] = {};
  int16_t dictionary = 0;
  int16_t secondDictionary = 0;
  uint32_t reservedAtEnd = 0;

  bool Has(uint16_t flag) const { return (flags & flag) != 0; }
  int RightEdge() const { return left + width; }
};
static_assert(sizeof(LETTER) == 56 && offsetof(LETTER, character) == 18 && offsetof(LETTER, alternativeCount) == 22 &&
              offsetof(LETTER, style) == 32 && offsetof(LETTER, flags) == 40 && offsetof(LETTER, dictionary) == 48);

class CLetterCont {
 public:
  // Out of line, as every call that changes the container: its storage belongs to the host's heap, never the module's.
  void AddLetter(const LETTER& letter);
  void AddSpace(int x, int count, bool isTab);
  void AddLineEnd();

  // Gives a letter, which need not have been added yet, one more alternative.
  void insertAltern(LETTER& letter, std::u16string_view alternative);
  std::span<const std::u16string> Alternatives(const LETTER& letter) const;

  std::span<LETTER> GetText() { return letters_; }
  std::span<const LETTER> GetText() const { return letters_; }

  // The letters with their spaces and line ends, in UTF-8.
  std::string PlainText() const;

 private:
  std::vector<LETTER> letters_;
  std::vector<std::u16string> alternatives_;
};

}  // namespace host
