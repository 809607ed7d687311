// Just enough language data for the tests: an English character set, and lexicon images in every kind of encoding.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/stream.h"
#include "engine/words/char_info.h"

namespace lumorix::test {

using WordMap = std::map<std::string, uint32_t>;  // To category bits.

constexpr int kFiLigature = 256;
constexpr uint8_t kEAcute = 233;

std::string BigEndian(uint32_t number, int bytes);

// The body of an 's' section: ASCII, quotes, dashes, e acute and the fi ligature, but not the codes in `without`.
std::string CharsetSection(std::string_view without = "", bool acuteIsForeign = false);
PositionFlags PositionOfCharacter(int code);

// Both cases share a letter, and so do all digits; x, y and z are written with fillers.
std::string LexiconImage(const WordMap& words, bool jumpsCarryValues = false);

std::string SearchParameters(std::initializer_list<int> firstValues);
std::string LexiconSection(int language, const WordMap& words, std::string_view exceptionLines = "");

// Converts to the callbacks of a stream over its bytes.
class MemoryStream {
 public:
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {
    stream_.Attach(bytes_.data(), static_cast<int>(bytes_.size()), static_cast<int>(bytes_.size()), 64);
  }
  operator CIoCallbacks&() { return stream_.callbacks(); }
  std::string Unread() const { return {stream_.Unread().begin(), stream_.Unread().end()}; }

 private:
  std::string bytes_;
  CIoBufferObj stream_;
};

}  // namespace lumorix::test
