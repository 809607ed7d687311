// The command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/failure.h"
#include "cli/images/image_file.h"  // kStandardInput

namespace lumorix::cli {

enum class Format { kText, kLetters, kTrov, kHtml, kPdf, kPostScript };

constexpr char kWholePageZone[] = "page";

struct Options {
  std::vector<std::string> images;
  std::vector<std::string> languages = {"eng"};
  std::string zones;  // A zone file or kWholePageZone for the host's route; empty for the direct one.
  Format format = Format::kText;
  std::string outputPath;  // Empty: standard output.
  std::optional<int> dpi;
  std::string dataFolder;             // Empty: the program's own.
  std::vector<std::string> settings;  // NAME=VALUE.
};

// Whether --format html writes a file of this name in its folder, or removes one that an earlier run left there.
bool IsHtmlFolderFileName(std::string_view name);

// Nothing when the help or the version was asked for and has been printed. Throws UsageError.
std::optional<Options> ParseOptions(int argumentCount, char** arguments);

}  // namespace lumorix::cli
