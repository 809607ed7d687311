// lumorix-measure-pages [SEED]
//
// Draws pages in the held-out typefaces, reads them through the module of this build tree as a host would, and
// prints how right the letter boxes, styles, sizes and confidences are, and the error rate at other resolutions.
// Fails when a figure misses what the engine must reach. The same seed draws the same pages.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/settings.h"
#include "tools/measure/page_trial.h"

namespace lumorix::tools {
namespace {

bool Report(const char* what, double figure, double bound, bool isLeast, const std::string& over) {
  const bool meets = isLeast ? figure >= bound : figure <= bound;
  std::printf("%-50s %6.2f %%  (%s %g %%)  %-4s %s\n", what, figure, isLeast ? ">=" : "<=", bound, meets ? "ok" : "LOW",
              over.c_str());
  return meets;
}

int Measure(uint64_t seed) {
  const auto start = std::chrono::steady_clock::now();
  host::HostSetDataPathU8(LUMORIX_DATA_DIR);
  const cli::LoadedModule module(LUMORIX_MODULE_PATH);
  const PageTrialFigures figures = RunPageTrial({.tables = LUMORIX_TABLES_DIR, .seed = seed}, module);

  bool meetsAll = Report("letter boxes within 2 pixels of the ink", figures.boxesWithinReach, kLeastBoxesWithinReach,
                         true, "of " + std::to_string(figures.judgedLetters) + " letters");
  const std::string words = "of " + std::to_string(figures.judgedWords) + " words";
  meetsAll &=
      Report("words whose bold, italic and pitch are right", figures.stylesRight, kLeastStylesRight, true, words);
  meetsAll &= Report("words whose size is within one point", figures.sizesRight, kLeastSizesRight, true, words);
  meetsAll &= Report(
      "misread characters among the least certain 5 %", figures.misreadsAmongLeastCertain,
      kLeastMisreadsAmongLeastCertain, true,
      "of " + std::to_string(figures.misreadCharacters) + " in " + std::to_string(figures.readCharacters) + " read");
  for (size_t r = 0; r < kTrialResolutions.size(); ++r) {
    const std::string what = "character errors at " + std::to_string(kTrialResolutions[r].xDpi) + " x " +
                             std::to_string(kTrialResolutions[r].yDpi) + " dpi";
    meetsAll &= Report(what.c_str(), figures.errorRates[r], kMostErrorRates[r], false, "");
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("seed %llu, %.1f seconds\n", static_cast<unsigned long long>(seed), seconds.count());
  return meetsAll ? 0 : 1;
}

}  // namespace
}  // namespace lumorix::tools

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && std::strtoull(argv[1], nullptr, 10) == 0)) {
    std::fputs("usage: lumorix-measure-pages [SEED]   (a whole number above 0; 1 when left out)\n", stderr);
    return 2;
  }
  try {
    return lumorix::tools::Measure(argc == 2 ? std::strtoull(argv[1], nullptr, 10) : 1);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lumorix-measure-pages: %s\n", error.what());
    return 2;
  }
}
