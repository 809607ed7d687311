/*
 * Converts between bytes and char32_t text, and reads and writes whole files. UTF-8 is decoded by
 * hand and other encodings go through iconv. A CodePage decodes the bytes 1 to 255 one at a time
 * when it is made, so that its later lookups are plain table reads in both directions.
 */
#include "tools/common/text.h"

#include <iconv.h>

#include <bit>
#include <fstream>
#include <sstream>

namespace lumorix::tools {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::u32string FromUtf8(std::string_view text) {
  std::u32string characters;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<uint8_t>(text[at++]);
    // The count of leading one bits is the length of the sequence: 0 for ASCII, 2 to 4 for a lead
    // byte. A count of 1 is a continuation byte with no lead before it.
    const int length = std::countl_one(lead);
    if (length == 1 || length > 4) {
      characters += kReplacement;
      continue;
    }
    char32_t character = lead & 0x7F >> length;
    int missing = length == 0 ? 0 : length - 1;
    // Stops at the first byte that is no continuation and leaves it unread, so a sequence cut
    // short costs one U+FFFD and the character after it survives.
    for (; missing > 0 && at < text.size() && (text[at] & 0xC0) == 0x80; --missing) {
      character = character << 6 | (text[at++] & 0x3F);
    }
    characters += missing == 0 ? character : kReplacement;
  }
  return characters;
}

std::string ToUtf8(std::u32string_view text) {
  std::string bytes;
  for (const char32_t character : text) {
    const int trailing = (character >= 0x80) + (character >= 0x800) + (character >= 0x10000);
    // Only the low byte outlasts the cast: for U+20AC trailing is 2, 0xFF80 >> 2 is 0x3FE0, and
    // the lead byte becomes 0xE0 | 0x2.
    const unsigned leadMarker = trailing == 0 ? 0 : 0xFF80 >> trailing;
    bytes += static_cast<char>(leadMarker | character >> 6 * trailing);
    for (int i = trailing - 1; i >= 0; --i) bytes += static_cast<char>(0x80 | (character >> 6 * i & 0x3F));
  }
  return bytes;
}

std::u32string Decode(std::string_view bytes, const std::string& encoding) {
  if (encoding == "UTF-8") return FromUtf8(bytes);
  // Naming the byte order keeps iconv from putting a byte-order mark before the text.
  const iconv_t converter = iconv_open("UTF-32LE", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) throw BuildError("unknown encoding " + encoding);
  std::u32string characters(bytes.size(), 0);
  char* in = const_cast<char*>(bytes.data());
  char* out = reinterpret_cast<char*>(characters.data());
  size_t inLeft = bytes.size();
  size_t outLeft = characters.size() * sizeof(char32_t);
  while (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) && inLeft > 0) {
    ++in;  // A byte that the encoding leaves undefined.
    --inLeft;
  }
  iconv_close(converter);
  characters.resize(characters.size() - outLeft / sizeof(char32_t));
  return characters;
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  // After the last piece `end` is npos: substr then takes the rest, and the next search answers
  // npos and ends the loop.
  for (size_t start = text.find_first_not_of(separators); start != text.npos;) {
    const size_t end = text.find_first_of(separators, start);
    pieces.push_back(text.substr(start, end - start));
    start = text.find_first_not_of(separators, end);
  }
  return pieces;
}

CodePage::CodePage(int number) : number_(number) {
  // Code 0 is left out because 0 is the answer for a character that the page lacks.
  for (int code = 1; code < 256; ++code) {
    const std::u32string character = Decode(std::string(1, static_cast<char>(code)), "CP" + std::to_string(number));
    if (character.empty()) continue;
    characters_[code] = character[0];
    codes_[character[0]] = static_cast<uint8_t>(code);
  }
}

uint8_t CodePage::Code(char32_t character) const {
  if (character < 0x80) return static_cast<uint8_t>(character);
  const auto found = codes_.find(character);
  return found == codes_.end() ? 0 : found->second;
}

std::string CodePage::Encode(std::u32string_view text) const {
  std::string bytes;
  for (const char32_t character : text) {
    const uint8_t code = Code(character);
    if (code == 0) return {};
    bytes += static_cast<char>(code);
  }
  return bytes;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw BuildError("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return std::move(bytes).str();
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  const std::filesystem::path partial = path.string() + ".partial";
  std::ofstream file(partial, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a disk that fills up at the last moment is still seen by the
  // check below.
  file.close();
  if (!file) {
    std::filesystem::remove(partial);
    throw BuildError("cannot write " + path.string());
  }
  std::filesystem::rename(partial, path);
}

}  // namespace lumorix::tools
