/*
 * Draws pages whose text is known, turns them into pictures with Scanned, reads them and mostly
 * compares the words that come back, in order, with those the sheet recorded. The pages differ in
 * what makes reading hard: skew, orientation, pictures, frames, inverted text and captions. Some
 * tests look past the text, at the engine's status values, at glyph positions or at how much work
 * a read took. That work is counted through the cancel callback, which the engine's reading polls.
 */
#include <gtest/gtest.h>

#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

constexpr char kLeftColumn[] =
    "It was the best of times and the worst of times for the people who lived in the small town by the river and "
    "worked in the fields from morning until night. They had never seen the sea and did not wish to see it. ";
constexpr char kRightColumn[] =
    "Each year the water rose and each year it fell again and left good soil behind. Nobody could remember another "
    "way of life and nobody asked for one until the railway came over the hills and brought strangers with it. ";

// The columns span 200 to 1050 and 1200 to 2050, so a gutter of 150 pixels parts them. The text is
// repeated three times to give each column many lines.
tools::Sheet TwoColumns(float skewDegrees) {
  tools::Sheet sheet(2200, 1600, 300, 300, skewDegrees);
  for (const auto& [text, left] : {std::pair<std::string, float>{kLeftColumn, 200}, {kRightColumn, 1200}}) {
    sheet.Paragraph(text + text + text, {.points = 12}, left, 250, 850);
  }
  return sheet;
}

Picture TurnedClockwise(const Picture& picture) {
  Picture turned(picture.height, picture.width);
  for (int y = 0; y < picture.height; ++y) {
    // The top left pixel goes to the top right: on a page 1600 high, (0, 0) lands at (1599, 0).
    for (int x = 0; x < picture.width; ++x) turned.Set(picture.height - 1 - y, x, picture.At(x, y));
  }
  return turned;
}

TEST(DirectRoute, StraightensASkewedPageAndReadsItColumnByColumn) {
  constexpr int kTwoDegrees = 182;
  const tools::Sheet sheet = TwoColumns(2);
  cli::DirectRoute route;
  route.Read(HostImage(Scanned(sheet)));
  // Only the size of the angle is checked, not its sign; 167 to 197 passes.
  EXPECT_NEAR(std::abs(Prop_GetStatus(StatusField::kLastRotation)), kTwoDegrees, 15);
  EXPECT_EQ(Words(route.Text()), Words(sheet.text()));
}

// The page above itself turned half, so that its first lines read upside down whichever way it is turned.
Picture BelowItselfTurnedHalf(const Picture& page) {
  Picture both(page.width, 2 * page.height);
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      both.Set(page.width - 1 - x, page.height - 1 - y, page.At(x, y));
      both.Set(x, page.height + y, page.At(x, y));
    }
  }
  return both;
}

// The callback takes no arguments, so its count reaches WordTicksOfReading through this variable,
// which must be reset before each read.
int wordTicks;

// Counts the engine's ticks while it recognises, which come word by word.
bool CountWordTick() {
  wordTicks += Eng_HasStatus(StatusFlag::kRecognizing) ? 1 : 0;
  // False lets the read go on to its end.
  return false;
}

int WordTicksOfReading(const Picture& page, bool turnUpsideDownPages, std::string& text) {
  wordTicks = 0;
  text = ReadText(page, {.turnUpsideDownPages = turnUpsideDownPages, .isCancelled = CountWordTick});
  return wordTicks;
}

TEST(DirectRoute, ReadsAPageUpsideDownBothWaysAsGivenWithoutReadingItAgain) {
  const Picture page = BelowItselfTurnedHalf(Scanned(TwoColumns(0)));
  std::string asGiven;
  std::string turningIfUpsideDown;
  const int oneRead = WordTicksOfReading(page, false, asGiven);
  const int turningReads = WordTicksOfReading(page, true, turningIfUpsideDown);
  EXPECT_EQ(turningIfUpsideDown, asGiven);
  // Each read that the vote turns against ends within its first lines.
  EXPECT_LT(turningReads, oneRead * 5 / 4);
  // Nor do the reads given up leave their fonts in a document's session.
  EXPECT_EQ(ReadTrov(page, {.oneSession = true}), ReadTrov(page, {.turnUpsideDownPages = false, .oneSession = true}));
}

TEST(DirectRoute, ReadsAPageWhicheverWayUpItLies) {
  const tools::Sheet sheet = TwoColumns(0);
  Picture picture = Scanned(sheet);
  // The picture is turned after each read, so the four reads see it at 0, 90, 180 and 270 degrees.
  for (int degrees = 0; degrees < 360; degrees += 90, picture = TurnedClockwise(picture)) {
    EXPECT_EQ(Words(ReadText(picture)), Words(sheet.text())) << degrees;
  }
}

TEST(HostRoute, LeavesASkewedPageAsItLies) {
  tools::Sheet sheet(2200, 700, 300, 300, 2);
  sheet.Paragraph(kLeftColumn, {.points = 12}, 150, 150, 1900);
  const host::CLetterCont letters = ReadLetters(Scanned(sheet));
  ASSERT_FALSE(letters.GetText().empty());
  // Sheet glyph positions include the skew, so a page straightened before reading would move the
  // first letter away from its drawn place.
  EXPECT_NEAR(letters.GetText().front().top, sheet.glyphs().front().top, 2);
}

TEST(DirectRoute, ReadsRoundAPhotographAFrameAndDarkEdges) {
  tools::Sheet sheet(2300, 1500);
  sheet.Paragraph(std::string(kLeftColumn) + kLeftColumn + kLeftColumn, {.points = 12}, 250, 250, 850);
  sheet.Halftone(1250, 210, 850, 500);
  sheet.Paragraph(kRightColumn, {.points = 12}, 1250, 850, 850);
  // The four bars meet at the corners: the frame runs from 170 to 2180 across and from 130 to 1324
  // down.
  for (const int y : {130, 1320}) sheet.FillRect(170, y, 2010, 4);
  for (const int x : {170, 2176}) sheet.FillRect(x, 130, 4, 1194);
  // Dark edges as bands along the left side and the bottom, outside the frame.
  sheet.FillRect(0, 0, 70, 1500);
  sheet.FillRect(0, 1420, 2300, 80);
  EXPECT_EQ(Words(ReadText(Scanned(sheet))), Words(sheet.text()));
}

TEST(DirectRoute, FindsAndReadsWhiteTextOnBlack) {
  tools::Sheet sheet(1800, 1300);
  sheet.Paragraph(kLeftColumn, {.points = 12}, 200, 200, 1400);
  sheet.Paragraph(kRightColumn, {.font = "LiberationSans-Bold.ttf", .points = 12}, 260, 700, 1280);
  Picture page = Scanned(sheet);
  // The inverted block reaches 60 pixels past the second paragraph on the left and right, and
  // leaves the first paragraph black on white.
  for (int y = 580; y < 1080; ++y) {
    for (int x = 200; x < 1600; ++x) page.Set(x, y, !page.At(x, y));
  }
  EXPECT_EQ(Words(ReadText(page)), Words(sheet.text()));
}

TEST(DirectRoute, ReadsTheCaptionOfASingleColumnWhereItStands) {
  tools::Sheet sheet(1600, 2100);
  sheet.Paragraph(std::string(kLeftColumn) + kLeftColumn, {}, 200, 200, 1200);
  sheet.Halftone(200, 660, 1200, 600);
  sheet.Line("The old mill seen from the bridge", {.font = "LiberationSerif-Italic.ttf", .points = 10}, 520, 1325);
  sheet.Paragraph(std::string(kRightColumn) + kRightColumn, {}, 200, 1470, 1200);
  const Picture page = Scanned(sheet);
  EXPECT_EQ(Words(ReadText(page)), Words(sheet.text()));
  // With the option off, the caption follows the body text, so its last word ends the page.
  EXPECT_EQ(Words(ReadText(page, {.captionsInPlace = false})).back(), "bridge");
}

TEST(DirectRoute, StopsWhenCancelled) {
  static bool interrupted;
  interrupted = false;
  // The flag latches at the first poll during recognition, so the cancellation comes in the midst
  // of that stage and holds for later polls.
  const auto interruptTheRecognition = [] { return interrupted |= Eng_HasStatus(StatusFlag::kRecognizing); };
  EXPECT_THROW(ReadText(Scanned(TwoColumns(0)), {.isCancelled = interruptTheRecognition}), cli::Cancelled);
}

}  // namespace
}  // namespace lumorix::test
