/*
 * Turns keys, numbers and short texts into lines for the character sink and splits such lines up
 * again. Reading runs from FA_ReadContentLine through FA_ReadLine down to single bytes, and
 * FA_ParseKeyLine then takes a line apart. Both directions share one set of limits, and in reading
 * the key decides how long a line may grow and how many numbers it may hold.
 */
#include "engine/format/keyed_lines.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/core/pool_containers.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/format/relation.h"
#include "engine/result/char_sink.h"

namespace lumorix {
namespace {

constexpr size_t kLongestToken = 15;
constexpr std::string_view kBlanks = " \t";

struct LineLimits {
  size_t length;
  size_t values;
};
constexpr LineLimits kOrdinaryLine{300, 51};
constexpr LineLimits kRelationList{4000, std::max(kMaxRelationTpds, kMaxRelationColumns) + 1};

std::string_view SkipBlanks(std::string_view text) {
  return text.substr(std::min(text.find_first_not_of(kBlanks), text.size()));
}

std::string_view KeyOf(std::string_view line) { return SkipBlanks(line.substr(0, line.find('='))); }

// The lists of a relation are written on one line however long they are.
LineLimits LimitsFor(std::string_view key) {
  return key == "reltpd" || key == "lfedge" || key == "rtedge" ? kRelationList : kOrdinaryLine;
}

// Stops without an error at the first token that is no number, so "3 4 x 5" gives 3 and 4.
// Trailing blanks leave an empty token, which ends the list too.
PoolVector<int64_t> ParseNumbers(std::string_view text, size_t most) {
  PoolVector<int64_t> values;
  for (text = SkipBlanks(text); values.size() < most;) {
    const std::string_view token = text.substr(0, text.find_first_of(kBlanks));
    int64_t value = 0;
    if (!FA_ParseNumber(token, value)) break;
    values.push_back(value);
    text = SkipBlanks(text.substr(token.size()));
  }
  return values;
}

}  // namespace

void FA_PutString(const char* text) {
  if (std::strlen(text) >= kOrdinaryLine.length) Util_Abort(FatalCode::kFormatTextTooLong);
  Out_PutText(text);
}

void FA_PutInt(int32_t value) { Out_PutInt(value); }

void FA_PutIndent(int level) {
  if (level > 0) FA_PutString(level <= 2 ? "  " : "    ");
}

int FA_ReaderGetc(const CIoCallbacks& stream) { return stream.getc ? stream.Getc() : -1; }

bool FA_ReadLine(const CIoCallbacks& stream, PoolString& line) {
  line.clear();
  // Below 300 bytes the key is not looked at; from there on only the key of a relation list lets
  // the line grow, up to 4000. What is left of a line that was cut comes back as the next line.
  while (line.size() < kOrdinaryLine.length || line.size() < LimitsFor(KeyOf(line)).length) {
    const int byte = FA_ReaderGetc(stream);
    if (byte < 0) return false;
    if (byte == '\n') {
      if (line.ends_with('\r')) line.pop_back();
      break;
    }
    line += static_cast<char>(byte);
  }
  return true;
}

bool FA_ReadContentLine(const CIoCallbacks& stream, PoolString& line) {
  while (FA_ReadLine(stream, line)) {
    if (!line.starts_with('#') && line.find_first_not_of(' ') != PoolString::npos) return true;
  }
  return false;
}

KeyedLine FA_ParseKeyLine(std::string_view line) {
  const std::string_view key = KeyOf(line);
  KeyedLine parsed;
  parsed.key = key.substr(0, kLongestToken);
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos || key.size() > kLongestToken) return parsed;
  const std::string_view rest = line.substr(equals + 1);
  if (key == "VERSION" && rest != kFormatTextVersion) Util_Abort(FatalCode::kForeignFormatTextVersion);
  if (key == "name") {
    parsed.text = rest;
    // The one dummy value lets Is("name", 1) match, since Is tests the key and the count together.
    parsed.values.resize(1);
  } else {
    parsed.values = ParseNumbers(rest, LimitsFor(key).values);
  }
  return parsed;
}

bool FA_ParseNumber(std::string_view token, int64_t& value) {
  const char* end = token.data() + token.size();
  const std::from_chars_result result = std::from_chars(token.data(), end, value);
  // The token must be used up to its end, so "12x" fails.
  return token.size() <= kLongestToken && result.ec == std::errc() && result.ptr == end;
}

}  // namespace lumorix
