/*
 * Reads a text file into rows of string fields, each row keeping its path and line number. Fields
 * are converted only when asked for, and a missing or malformed one throws a BuildError that
 * begins with that place.
 */
#include "tools/common/table.h"

#include <charconv>
#include <sstream>

#include "tools/common/text.h"

namespace lumorix::tools {

const std::string& TableRow::Text(size_t index) const {
  if (index >= fields.size()) Fail("field " + std::to_string(index + 1) + " is missing");
  return fields[index];
}

std::u32string TableRow::Characters(size_t index) const { return FromUtf8(Text(index)); }

int TableRow::Number(size_t index) const {
  const std::string& text = Text(index);
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Parsing stops at the first character that does not fit, so "12x" yields 12 without an error;
  // only the end check refuses it.
  if (error != std::errc() || end != text.data() + text.size()) Fail("\"" + text + "\" is not a number");
  return number;
}

void TableRow::Fail(const std::string& reason) const { throw BuildError(place + ": " + reason); }

std::vector<TableRow> ReadTable(const std::filesystem::path& path) {
  std::istringstream text(ReadFile(path));
  std::vector<TableRow> rows;
  std::string line;
  for (int number = 1; std::getline(text, line); ++number) {
    const std::vector<std::string_view> fields = Split(line, " \t\r");
    // Only a '#' in the first column starts a comment. Skipped lines still count in `number`.
    if (fields.empty() || line[0] == '#') continue;
    rows.push_back({path.string() + ":" + std::to_string(number), {fields.begin(), fields.end()}});
  }
  return rows;
}

}  // namespace lumorix::tools
