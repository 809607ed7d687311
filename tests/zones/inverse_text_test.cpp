// Text printed white on black, read through the engine's interface.
#include <gtest/gtest.h>

#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

constexpr char kLine[] = "The boats that had come in during the night were drawn up along the quay.";

Picture Negative(Picture picture) {
  for (uint8_t& pixel : picture.pixels) pixel = pixel != 0 ? 0 : 1;
  return picture;
}

std::string ReadPage(const Picture& page, ContentMask content) {
  cli::DirectRoute route({.mode = {}});
  // The zone that the route defines over the page takes its attributes from the default region.
  const PropRecord attributes[] = {PropRecord::Int(RegionAttr::kContentMask, content)};
  EXPECT_EQ(D_DefineRegion(kDefaultRegion, attributes, nullptr), kDefaultRegion);
  route.Read(HostImage(page));
  return route.Text();
}

TEST(InverseTextTest, AZoneWithABuiltContentMaskReadsWhiteOnBlack) {
  tools::Sheet sheet(1600, 500);
  sheet.Paragraph(kLine, {.points = 12}, 200, 200, 1200);
  const Picture negative = Negative(Scanned(sheet));
  EXPECT_EQ(Words(ReadPage(negative, ContentMask::kBuilt)), Words(sheet.text()));
  EXPECT_NE(Words(ReadPage(negative, ContentMask::kNone)), Words(sheet.text()));
}

}  // namespace
}  // namespace lumorix::test
