// The lines of the format-analysis text: "key", "key=text" or "key=numbers", with comments after '#' and blank lines.
// They are written through the character sink and read from a stream.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "engine/core/pool_containers.h"

namespace lumorix {

struct CIoCallbacks;

constexpr char kFormatTextVersion[] = "FA.11.0";
constexpr char kUnnamedFont[] = "<UN-NAMED>";

// A text too long for a line is a fatal error.
void FA_PutString(const char* text);
void FA_PutInt(int32_t value);
void FA_PutIndent(int level);

// Texts and numbers, one after the other.
template <typename... Items>
void FA_Put(const Items&... items) {
  const auto put = [](const auto& item) {
    if constexpr (std::is_convertible_v<decltype(item), const char*>) {
      FA_PutString(item);
    } else {
      FA_PutInt(static_cast<int32_t>(item));
    }
  };
  (put(items), ...);
}

// A whole line; the values are set apart by blanks.
template <typename... Values>
void FA_PutKeyLine(int level, const char* key, const Values&... values) {
  FA_PutIndent(level);
  FA_PutString(key);
  [[maybe_unused]] const char* separator = "=";
  ((FA_Put(separator, values), separator = " "), ...);
  FA_PutString("\n");
}

struct KeyedLine {
  PoolString key;
  PoolVector<int64_t> values;  // The line "name" counts as having one.
  PoolString text;             // Of the line "name".

  bool Is(std::string_view wanted, size_t valueCount) const { return key == wanted && values.size() == valueCount; }
};

// The next byte, or -1.
int FA_ReaderGetc(const CIoCallbacks& stream);
// Both are false at the end of the stream. An overlong line is delivered in pieces.
bool FA_ReadLine(const CIoCallbacks& stream, PoolString& line);
bool FA_ReadContentLine(const CIoCallbacks& stream, PoolString& line);
// A line that names another version is a fatal error.
KeyedLine FA_ParseKeyLine(std::string_view line);
bool FA_ParseNumber(std::string_view token, int64_t& value);

}  // namespace lumorix
