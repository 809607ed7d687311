// Text for the data builder: UTF-8, the engine's single-byte code pages, and whole files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumorix::tools {

// Stops the builder; the text names the file, and the line where there is one.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A malformed byte becomes U+FFFD.
std::u32string FromUtf8(std::string_view text);
std::string ToUtf8(std::u32string_view text);

// From any encoding that iconv knows.
std::u32string Decode(std::string_view bytes, const std::string& encoding);

// The pieces between separators, empty ones left out.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators);

class CodePage {
 public:
  explicit CodePage(int number);

  int number() const { return number_; }
  // Both answer 0 for what the code page lacks.
  char32_t Character(uint8_t code) const { return characters_[code]; }
  uint8_t Code(char32_t character) const;
  // Empty when the code page lacks one of the characters.
  std::string Encode(std::u32string_view text) const;

 private:
  int number_;
  std::array<char32_t, 256> characters_{};
  std::unordered_map<char32_t, uint8_t> codes_;
};

std::string ReadFile(const std::filesystem::path& path);

// The file appears whole or not at all.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace lumorix::tools
