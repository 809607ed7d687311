/*
 * Runs a small trial of the engine on drawn pages and holds its figures to the shared limits, then
 * runs it twice to show that the seed settles the outcome. Both tests go through RunSmallTrial, so
 * they share one set of options.
 */
#include "tools/measure/page_trial.h"

#include <gtest/gtest.h>

#include "host/settings.h"

namespace lumorix::tools {
namespace {

PageTrialFigures RunSmallTrial() {
  host::HostSetDataPathU8(LUMORIX_DATA_DIR);
  const cli::LoadedModule module(LUMORIX_MODULE_PATH);
  return RunPageTrial(
      {.tables = LUMORIX_TABLES_DIR, .seed = 7, .pagesPerFamily = 8, .textsPerResolution = 3, .wordsPerPage = 90},
      module);
}

TEST(PageTrial, TheEngineKeepsItsFiguresOnTypefacesThatItNeverSaw) {
  const PageTrialFigures figures = RunSmallTrial();
  // The rates below mean something only over enough letters and words, so the size of the sample
  // is checked first.
  EXPECT_GT(figures.judgedLetters, 3000);
  EXPECT_GT(figures.judgedWords, 400);
  EXPECT_GE(figures.boxesWithinReach, kLeastBoxesWithinReach);
  EXPECT_GE(figures.stylesRight, kLeastStylesRight);
  EXPECT_GE(figures.sizesRight, kLeastSizesRight);
  EXPECT_GE(figures.misreadsAmongLeastCertain, kLeastMisreadsAmongLeastCertain);
  for (size_t r = 0; r < kTrialResolutions.size(); ++r) {
    SCOPED_TRACE(kTrialResolutions[r].yDpi);
    EXPECT_LE(figures.errorRates[r], kMostErrorRates[r]);
  }
}

TEST(PageTrial, OneSeedDrawsAndReadsTheSamePages) {
  const PageTrialFigures first = RunSmallTrial(), second = RunSmallTrial();
  EXPECT_EQ(first.judgedLetters, second.judgedLetters);
  EXPECT_EQ(first.boxesWithinReach, second.boxesWithinReach);
  EXPECT_EQ(first.stylesRight, second.stylesRight);
  EXPECT_EQ(first.misreadCharacters, second.misreadCharacters);
  // Compared exactly, without tolerance, because equal pages must give equal counts.
  EXPECT_EQ(first.errorRates, second.errorRates);
}

}  // namespace
}  // namespace lumorix::tools
