// A line that runs across a poster-wide page, read through the module as one zone.
#include <gmock/gmock.h>

#include <string>

#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

constexpr char kPhrase[] = "now examined each of them, and I am glad to say that the paper is in better condition";

// Copies of a phrase with a comma and five dotted letters, side by side on one line of a page just its height: more
// commas and dots than a noisy line of ordinary length may have, spread over a line as long as twenty.
TEST(WideLine, KeepsTheDotsAndCommasOfALongLineOfCleanPrint) {
  constexpr int kCopies = 14;
  constexpr int kPitch = 2000;
  tools::Sheet sheet(100 + kCopies * kPitch, 56);
  std::string text;
  for (int copy = 0; copy < kCopies; ++copy) {
    sheet.Line(kPhrase, {.points = 10.5f}, 50.0f + copy * kPitch, 34);
    text += std::string(kPhrase) + " ";
  }
  const host::CLetterCont letters = ReadLetters(Scanned(sheet));
  EXPECT_EQ(Words(letters.PlainText()), Words(text));
}

}  // namespace
}  // namespace lumorix::test
