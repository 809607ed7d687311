// A whole page through each of the two line sources.
#include <gtest/gtest.h>

#include "engine/chars/text_line.h"
#include "engine/core/recognition.h"
#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

TEST(LineSourcesTest, ScanningTheRowsReadsWhatTheZonesLinesRead) {
  tools::Sheet sheet(1400, 500);
  sheet.Line("The morning train left the station quietly,", {}, 160, 120);
  sheet.Line("carrying apples, paper and nine people.", {}, 160, 185);
  sheet.Line("It was going north.", {}, 160, 250);
  const Picture page = Scanned(sheet);

  for (const bool scansRows : {true, false}) {
    cli::DirectSettings wholePage;
    wholePage.mode = {};
    cli::DirectRoute route(wholePage);
    // Both switches are set anew in each round, before the page is read.
    Eng_SetUseZoneFragmentSource(!scansRows);
    if (scansRows) Line_UseSegmentSource();
    route.Read(HostImage(page));
    // If both rounds had used the same source, the comparison of words would prove nothing. The
    // texts are compared as words, and with the sheet's own text, so two equally wrong readings
    // would fail as well.
    EXPECT_EQ(Line_UsesSegmentSource(), scansRows);
    EXPECT_EQ(Words(route.Text()), Words(sheet.text())) << scansRows;
  }
}

}  // namespace
}  // namespace lumorix::test
