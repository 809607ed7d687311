// The typefaces of data/fonts.txt.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumorix::tools {

struct FontEntry {
  std::string fileName;
  bool italic = false;
  int weight = 0;  // How often it is drawn.
};

enum class FontUse { kTraining, kHeldOut };

// Throws BuildError, naming the row, for a font that is not installed.
std::vector<FontEntry> ReadFontList(const std::filesystem::path& dataFolder, FontUse use);

}  // namespace lumorix::tools
