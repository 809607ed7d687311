// The page trial: draws pages in the typefaces that training never saw, reads them through the module as a host
// would, and measures what the host is given besides the words: letter boxes, styles and sizes, whether confidences
// single out the misread characters, and the text at the resolutions of other scanners and of faxes. It is seeded,
// so that one seed always gives the same pages and, from one engine, the same figures.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "cli/routes/host_route.h"

namespace lumorix::tools {

struct PageTrialSetup {
  std::filesystem::path tables;  // The repository's data/: which faces are held out, and the words of the prose.
  uint64_t seed = 1;
  int pagesPerFamily = 24;  // At 300 dpi; the pages on which boxes, styles and sizes are judged.
  int textsPerResolution = 18;
  int wordsPerPage = 120;
};

struct Resolution {
  int xDpi;
  int yDpi;
};

inline constexpr std::array<Resolution, 5> kTrialResolutions = {
    {{200, 200}, {400, 400}, {600, 600}, {204, 196}, {204, 98}}};

// Shares are in percent.
struct PageTrialFigures {
  double boxesWithinReach = 0;  // Of the letters read where a glyph of one character was set.
  double stylesRight = 0;       // Of the words: bold, italic and fixed pitch all right in every letter.
  double sizesRight = 0;        // Of the words: within one point.
  // Of the characters misread or read where nothing was set: those among the least certain 5 % of all read.
  double misreadsAmongLeastCertain = 0;
  std::array<double, kTrialResolutions.size()> errorRates{};  // Character errors, by kTrialResolutions.
  int judgedLetters = 0;
  int judgedWords = 0;
  int readCharacters = 0;
  int misreadCharacters = 0;
};

// What the engine must reach on these pages.
inline constexpr double kLeastBoxesWithinReach = 98;
inline constexpr double kLeastStylesRight = 95;
inline constexpr double kLeastSizesRight = 90;
inline constexpr double kLeastMisreadsAmongLeastCertain = 50;
inline constexpr std::array<double, kTrialResolutions.size()> kMostErrorRates = {2, 2, 2, 2, 8};

// The module's data folder must be set (host::HostSetDataPathU8). Throws BuildError for a font that is not
// installed, and the failures of cli::ReadLetters.
PageTrialFigures RunPageTrial(const PageTrialSetup& setup, const cli::LoadedModule& module);

}  // namespace lumorix::tools
