// The character stages on a page of real type, from the image to the letters.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

TEST(WholePageCharacters, EveryReadableWordComesOnceAndInOrder) {
  for (const int dpi : {300, 200}) {
    SCOPED_TRACE(dpi);
    const auto pixels = [&](int at300) { return at300 * dpi / 300; };
    tools::Sheet sheet(pixels(1400), pixels(640), dpi, dpi);
    const auto setLine = [&](const char* text, int x, int baseline) {
      return static_cast<int>(sheet.Line(text, {.points = 12}, x, static_cast<float>(pixels(baseline))));
    };
    const int margin = pixels(60);
    setLine("In June, his major joy is fishing in the pond.", margin, 100);
    setLine("It is a well-known join of two quiet streams,", margin, 165);
    int x = setLine("just behind the ", margin, 430);
    // A word that is no writing: blocks with notches.
    for (int block = 0; block < 4; ++block, x += pixels(30)) {
      sheet.FillRect(x, pixels(406), pixels(24), pixels(8));
      sheet.FillRect(x + pixels(block % 2 * 12), pixels(414), pixels(12), pixels(16));
    }
    setLine(" mill, in a jungle of reeds.", x, 430);
    setLine("Nobody minds if he enjoys it till night.", margin, 495);

    const int border = pixels(300);
    const Picture page = Scanned(sheet);
    const HostPageSetup setup = {.zones = {{0, 0, page.width, border}, {0, border, page.width, page.height}},
                                 .dpi = dpi};
    std::vector<std::string> read = Words(ReadLetters(page, setup).PlainText());
    // Whatever the blocks were taken for lies between these two words.
    const auto behind = std::ranges::find(read, "behind");
    const auto mill = std::ranges::find(read, "mill,");
    if (mill != read.end() && mill - behind > 2) read.erase(behind + 2, mill);
    EXPECT_EQ(read, Words(sheet.text()));
  }
}

}  // namespace
}  // namespace lumorix::test
