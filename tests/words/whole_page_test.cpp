// The rules for words as they act on pages of real type, with the shipped lexicons.
#include <gmock/gmock.h>

#include <algorithm>

#include "engine/core/status.h"
#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

using testing::HasSubstr;

constexpr char kProse[] =
    "It was the best of times for the people who lived in the small town by the river and worked in the fields from "
    "morning until night. They had never seen the sea and did not wish to see it. Each year the water rose and each "
    "year it fell again and left good soil behind. Nobody could remember another way of life and nobody asked for one "
    "until the railway came over the hills and brought strangers with it.";

// The baseline grows before it is used, so the lines stand at 125, 190, 255 and so on, and 140
// rows stay free below the last one. After two lines there is thus room for a third at 255, which
// a test can add by hand.
tools::Sheet SheetOf(std::initializer_list<const char*> lines) {
  tools::Sheet sheet(1400, 200 + 65 * static_cast<int>(lines.size()));
  float baseline = 60;
  for (const char* line : lines) sheet.Line(line, {.points = 12}, 60, baseline += 65);
  return sheet;
}

TEST(WholePageWords, ABrokenWordGetsASoftHyphenAndUnknownWordsSurviveAtLineEnds) {
  const tools::Sheet sheet =
      SheetOf({"The people of the town could not remem-", "ber the name of the stranger Brenthorp",
               "Valdrek who came to them in the year 1874", "3652 days after the old bridge fell."});
  const Picture page = Scanned(sheet);
  const std::string trov = ReadTrov(page, {.mode = {}, .parameters = {}});
  EXPECT_THAT(trov, HasSubstr("remem[H"));  // The tag of a soft hyphen.
  const std::string text = ReadText(page, {.mode = {}});
  // Substrings are checked, not the whole text, so "remem" and "ber the" are found whether or not
  // the plain text joins the two halves of the word.
  for (const char* word : {"remem", "ber the", "Brenthorp", "Valdrek", "1874", "3652 days"})
    EXPECT_THAT(text, HasSubstr(word));
}

TEST(WholePageWords, TwoWordsSetCloseAreSplitAtTheirGap) {
  tools::Sheet sheet =
      SheetOf({"They had never seen the sea and did not wish to", "see it, for the water rose in every spring and"});
  // Line returns the column where its text ends. The next piece starts 6 columns further on the
  // same baseline, and that narrow gap must still come out as a blank.
  const float end = sheet.Line("the people of the little", {.points = 12}, 60, 255);
  sheet.Line("town were afraid of it.", {.points = 12}, end + 6, 255);
  EXPECT_THAT(ReadText(Scanned(sheet), {.mode = {}}), HasSubstr("little town"));
}

TEST(WholePageWords, PlaceInTheLineTellsLookAlikesApart) {
  const tools::Sheet sheet =
      SheetOf({"Oscar opposes Sussex, so Peter's sons stop.", "Pass us Olive's soup, Simon, or POST our SOS.",
               "Our shops, Sophie's too, open on Process Street."});
  EXPECT_EQ(Words(ReadText(Scanned(sheet), {.mode = {}})), Words(sheet.text()));
}

TEST(WholePageWords, ADigitsOnlyPageLeavesNoTraceOnTheNext) {
  // One number serves as the slot of the character list and as the filter code of the zone; the
  // two uses below must agree for the zone to find its digits.
  constexpr int kDigitsOnly = 7;
  const cli::LoadedModule module(LUMORIX_MODULE_PATH);
  const Picture prose = Scanned(SheetOf({"\u201CThe first field isn\u2019t fine,\u201D said the officer,",
                                         "\u201Cand we can\u2019t find five fish in it.\u201D"}));
  // The letters O, l and S stand among the figures, so a reading that simply follows the print
  // would fail the check for letters.
  const Picture figures = Scanned(SheetOf({"1024 5870 3316 9001 2750", "8O15 4l27 6093 1188 7S42"}));
  for (const bool spelling : {false, true}) {
    host::sts_EnableSpell.Assign(spelling ? "1" : "0");
    // Each call builds a new page but shares the loaded module, so a difference between two
    // readings has to come from state kept outside the page.
    const auto readProse = [&] {
      HostPage page(prose);
      return cli::ReadLetters(module, page, nullptr).PlainText();
    };
    // Taken before the figures are read, as the reference for the last check. The substring makes
    // sure that two empty readings cannot pass as equal.
    const std::string before = readProse();
    EXPECT_THAT(before, HasSubstr("first field"));

    HostPage page(figures);
    page.filterCharacters[kDigitsOnly] = u"0123456789";
    page.zones.zones[0].filterCode = kDigitsOnly;
    const std::string digits = cli::ReadLetters(module, page, nullptr).PlainText();
    EXPECT_THAT(digits, HasSubstr("1024 5870"));
    EXPECT_TRUE(std::ranges::none_of(digits, [](unsigned char code) { return std::isalpha(code); })) << digits;

    EXPECT_EQ(readProse(), before);
  }
}

TEST(WholePageWords, OnlyATurnedPageIsReportedUpsideDown) {
  tools::Sheet sheet(1400, 1400);
  float baseline = 100;
  for (int paragraph = 0; paragraph < 2; ++paragraph)
    baseline = sheet.Paragraph(kProse, {.points = 12}, 60, baseline, 1280);
  Picture page = Scanned(sheet);
  cli::DirectRoute route({.mode = {}, .turnUpsideDownPages = false});
  route.Read(HostImage(page));
  EXPECT_NE(Prop_GetStatus(StatusField::kPageOrientation), kPageUpsideDown);
  // Reversing the whole sequence of pixels flips rows and columns together, which is a half turn
  // and not a mirror image. The same route reads both pages, so the second reading must replace
  // the status left by the first.
  std::ranges::reverse(page.pixels);
  route.Read(HostImage(page));
  EXPECT_EQ(Prop_GetStatus(StatusField::kPageOrientation), kPageUpsideDown);
}

}  // namespace
}  // namespace lumorix::test
