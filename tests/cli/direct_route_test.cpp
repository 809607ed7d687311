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
    for (int x = 0; x < picture.width; ++x) turned.Set(picture.height - 1 - y, x, picture.At(x, y));
  }
  return turned;
}

TEST(DirectRoute, DISABLED_StraightensASkewedPageAndReadsItColumnByColumn) {
  constexpr int kTwoDegrees = 182;
  const tools::Sheet sheet = TwoColumns(2);
  cli::DirectRoute route;
  route.Read(HostImage(Scanned(sheet)));
  EXPECT_NEAR(std::abs(Prop_GetStatus(StatusField::kLastRotation)), kTwoDegrees, 15);
  EXPECT_EQ(Words(route.Text()), Words(sheet.text()));
}

TEST(DirectRoute, DISABLED_ReadsAPageWhicheverWayUpItLies) {
  const tools::Sheet sheet = TwoColumns(0);
  Picture picture = Scanned(sheet);
  for (int degrees = 0; degrees < 360; degrees += 90, picture = TurnedClockwise(picture)) {
    EXPECT_EQ(Words(ReadText(picture)), Words(sheet.text())) << degrees;
  }
}

TEST(DirectRoute, StopsWhenCancelled) {
  static bool interrupted;
  interrupted = false;
  const auto interruptTheRecognition = [] { return interrupted |= Eng_HasStatus(StatusFlag::kRecognizing); };
  EXPECT_THROW(ReadText(Scanned(TwoColumns(0)), {.isCancelled = interruptTheRecognition}), cli::Cancelled);
}

}  // namespace
}  // namespace lumorix::test
