// The host's zones as the module hands them to the engine.
#include "module/zones.h"

#include <gmock/gmock.h>

#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

using host::HostRect;

constexpr int kWidth = 1000;
constexpr int kHeight = 400;

constexpr char kTopLine[] = "Harbours and lighthouses";
constexpr char kBottomLine[] = "Seven ships came";
// The two halves meet at row 200 without overlapping, and each holds one baseline of TwoLines, 100
// or 300. A zone's words therefore tell which half was read.
constexpr HostRect kTop = {0, 0, kWidth, 200};
constexpr HostRect kBottom = {0, 200, kWidth, kHeight};

const Picture& TwoLines() {
  static const Picture page = [] {
    tools::Sheet sheet(kWidth, kHeight);
    sheet.Line(kTopLine, {.points = 12}, 50, 100);
    sheet.Line(kBottomLine, {.points = 12}, 50, 300);
    return Scanned(sheet);
  }();
  return page;
}

struct Reading {
  host::HostResult result;
  std::vector<std::string> words;
};

// Results are checked here with EXPECT because the ASSERT macros need a function that returns
// void. The result of recognize goes back unchecked, so that callers can report it under the name
// of their case.
Reading Read(std::vector<host::CZone> zones) {
  HostPage page(TwoLines());
  page.zones.zones = std::move(zones);
  const cli::LoadedModule module(LUMORIX_MODULE_PATH);
  EXPECT_EQ(module.init(), host::kSuccess);
  host::CLetterCont letters;
  const host::HostResult result = module.recognize(page.handle(), nullptr, nullptr, nullptr, &letters, 0, 0);
  return {result, Words(letters.PlainText())};
}

std::vector<std::string> WordsOf(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\n";
  return Words(text);
}

// The list replaces whatever the constructor made of kTop, so an empty list leaves a zone without
// rectangles.
host::CZone WithRectangles(std::vector<HostRect> rectangles) {
  host::CZone zone(kTop);
  zone.rectangles = std::move(rectangles);
  return zone;
}

// Such a zone holds no pixel to read, as a zone of white paper holds no letter; the page is read without it, and the
// zones after it keep their places in the reading order.
TEST(HostZones, AZoneWithNothingOnTheImageIsPassedOverAndTheOthersRead) {
  const std::pair<const char*, host::CZone> cases[] = {
      {"no rectangles", WithRectangles({})},
      {"an empty rectangle", host::CZone(HostRect{10, 10, 10, 100})},
      {"an inverted rectangle", host::CZone(HostRect{900, 150, 100, 50})},
      {"a rectangle beyond the right edge", host::CZone(HostRect{kWidth, 0, 3 * kWidth, kHeight})},
      {"a rectangle above the top", host::CZone(HostRect{0, -500, kWidth, 0})},
      {"only such rectangles", WithRectangles({{5, 5, 5, 5}, {-100, 0, 0, kHeight}, {0, kHeight, kWidth, 40000}})},
  };
  for (const auto& [name, nothing] : cases) {
    // The lower half comes first, so the expected words follow the order of the zones and not that
    // of the page. The empty zone stands between the two, where stopping at it would lose the top
    // line.
    const Reading reading = Read({host::CZone(kBottom), nothing, host::CZone(kTop)});
    EXPECT_EQ(reading.result, host::kSuccess) << name;
    EXPECT_EQ(reading.words, WordsOf({kBottomLine, kTopLine})) << name;
  }
  // With no other zone to read, success is still expected.
  EXPECT_EQ(Read({host::CZone(HostRect{0, 0, 0, 0})}).result, host::kSuccess);
}

// The engine's coordinates have 16 bits, which such edges would overflow.
TEST(HostZones, AZoneReachingFarBeyondTheImageReadsWhatLiesOnIt) {
  // The row -32769 is one below the least signed 16-bit value, and 70000 is past even the unsigned
  // range. The first case is 2^32 - 1 wide, too much for a signed 32-bit difference as well. In
  // the last, the middle rectangle covers exactly kTop of the image.
  const std::pair<const char*, host::CZone> cases[] = {
      {"every coordinate", host::CZone(HostRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX})},
      {"far above", host::CZone(HostRect{0, -32769, kWidth, kHeight})},
      {"beyond 16 bits", host::CZone(HostRect{-10, -10, 70000, 70000})},
      {"the usable part of a zone", WithRectangles({{0, 0, 0, 0}, {-40000, -40000, 40000, 200}, kBottom})},
  };
  for (const auto& [name, zone] : cases) {
    const Reading reading = Read({zone});
    EXPECT_EQ(reading.result, host::kSuccess) << name;
    EXPECT_EQ(reading.words, WordsOf({kTopLine, kBottomLine})) << name;
  }
}

}  // namespace
}  // namespace lumorix::test
