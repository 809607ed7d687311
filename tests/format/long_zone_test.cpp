// A zone of thousands of short paragraphs: finding them takes time in proportion to its lines.

#include <gtest/gtest.h>

#include <string>

#include "engine/format/continuation_rules.h"
#include "engine/format/line_measures.h"
#include "engine/format/paragraphs.h"
#include "module/languages.h"
#include "tests/result/markup_fixture.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

class LongZoneTest : public MarkupTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(D_EndSession(), kOk);
    ASSERT_GE(LoadCharsetTable(), 0);
    ASSERT_TRUE(LoadLanguages(cli::EnableLanguages(HostPageSetup().languages), /*withLexicons=*/false));
    ASSERT_EQ(D_ResetPage(), kOk);
  }

  struct Work {
    int paragraphs = 0;
    int64_t steps = 0;  // Nodes and candidates passed over by the searches.
  };

  // Short lines that end in a number, as in an index.
  static Work AnalyseLines(int count) {
    std::string typed = "\n";
    for (int line = 0; line < count; ++line) typed += "The cat sat on the mat, line " + std::to_string(line) + "\n";
    NewSession();
    PutTyped(typed);
    (void)FA_TakeNodeSearchSteps();
    (void)FA_TakeSpacingSteps();
    EXPECT_EQ(D_FinishPageText(), kOk);
    Work work{.steps = FA_TakeNodeSearchSteps() + FA_TakeSpacingSteps()};
    for (const DocZone* zone = Doc_CurrentPage().zones.first; zone; zone = zone->next) {
      for ([[maybe_unused]] const ParaNode& node : NodesOf(*zone)) ++work.paragraphs;
    }
    return work;
  }
};

// One paragraph a line. Walking the zone from its head at every line would take some n * n / 2 steps.
TEST_F(LongZoneTest, FindsManyOneLineParagraphsInTimeProportionalToTheLines) {
  const Work few = AnalyseLines(40);
  const Work many = AnalyseLines(400);
  ASSERT_EQ(few.paragraphs, 40);
  ASSERT_EQ(many.paragraphs, 400);
  EXPECT_LE(many.steps, 10 * few.steps + 2 * many.paragraphs) << few.steps << " " << many.steps;
}

}  // namespace
}  // namespace lumorix::test
