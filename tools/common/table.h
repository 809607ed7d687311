// The builder's source tables in data/: UTF-8, one row a line, fields apart by blanks, '#' in the first column
// starts a comment.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumorix::tools {

struct TableRow {
  std::string place;  // "file:line"
  std::vector<std::string> fields;

  // These stop the builder, naming the place, when the field is missing or is no number.
  const std::string& Text(size_t index) const;
  std::u32string Characters(size_t index) const;
  int Number(size_t index) const;

  [[noreturn]] void Fail(const std::string& reason) const;
};

std::vector<TableRow> ReadTable(const std::filesystem::path& path);

}  // namespace lumorix::tools
