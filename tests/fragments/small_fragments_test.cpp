// Which dots and commas of a line the profile cut lets through among its characters.
#include "engine/fragments/line_profiler.h"
#include "tests/fragments/fixture.h"

namespace lumorix::test {
namespace {

using SmallFragmentsTest = EngineTest;

// Copies of a phrase of letter boxes, each with a dot above its third letter and a comma after its last, as on the
// line of a page; `gap` white columns after each copy.
Picture PhraseCopies(int copies, int letters, int gap) {
  const int phraseWidth = (letters + 1) * 26 + gap;
  Picture page(40 + copies * phraseWidth, 160);
  for (int copy = 0; copy < copies; ++copy) {
    const int left = 20 + copy * phraseWidth;
    DrawLetters(page, left, 60, letters);
    page.Fill(left + 2 * 26 + 7, 50, 6, 6);
    page.Fill(left + letters * 26 - 3, 84, 4, 10);
  }
  return page;
}

struct ProfiledLine {
  explicit ProfiledLine(const Picture& picture) : page(picture) {
    for (const auto& fragment : fragments) profiler.waiting.Add(fragment);
    Line_CutProfileLines(profiler);
  }

  LabellingSource page;
  OCR::FragmentVector fragments = page.Label();
  ZoneLineSet set;
  LineProfiler profiler = Line_InitProfiler(LineFindParams::ForResolution(300, 300), 0, 1, fragments, page.source, set);
};

// More than twelve dots above and twelve commas below crowd a line of ordinary length as noise would, and stay out
// of its characters; along a line as long as a poster's they are its punctuation.
TEST_F(SmallFragmentsTest, DotsAndCommasCrowdAnOrdinaryLineButNotAVeryLongOne) {
  struct Case {
    int copies;
    int letters;
    int gap;
    bool crowded;
  };
  for (const auto& [copies, letters, gap, crowded] :
       {Case{13, 5, 0, true}, Case{12, 5, 0, false}, Case{13, 20, 1500, false}}) {
    const ProfiledLine zone(PhraseCopies(copies, letters, gap));
    ASSERT_EQ(zone.set.lines.size(), 1U) << copies << " x " << letters;
    const ZoneLine& line = zone.set.lines.front();
    EXPECT_EQ(line.smallAtEdges, crowded) << copies << " x " << letters;
    EXPECT_EQ(line.main.Count(), copies * letters + (crowded ? 0 : 2 * copies)) << copies << " x " << letters;
  }
}

}  // namespace
}  // namespace lumorix::test
