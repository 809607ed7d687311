// Whatever a scanner delivers ends with text or an error code, soon and within the budget, and leaves no trace.
#include <ctime>
#include <random>
#include <string_view>

#include "engine/core/poison.h"
#include "tests/robustness/routes.h"
#include "tests/support/drawn_page.h"

namespace lumorix::test {
namespace {

// Seconds of processor time, as std::clock counts them, so waiting for other processes does not
// fail a test.
constexpr double kMostSeconds = 30;

// A4 at 300 dpi in the long form.
int Width() { return IsLongRun() ? 2480 : 420; }
int Height() { return IsLongRun() ? 3508 : 330; }

template <typename InkTest>
Page Pattern(InkTest isInk, int width = Width(), int height = Height()) {
  host::CImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (isInk(x, y)) image.SetInk(x, y);
    }
  }
  return {image};
}

// The seed is fixed, so a page is the same in every run. A percentage of 0 never sets ink and 100
// sets every pixel, which is how the white and black pages are made.
Page Noise(unsigned inkPercent, int width = Width(), int height = Height()) {
  std::mt19937 random(1);
  return Pattern([&](int, int) { return random() % 100 < inkPercent; }, width, height);
}

Page Checkerboard(int square) {
  return Pattern([=](int x, int y) { return (x / square + y / square) % 2 == 0; });
}

Page Halftone() {
  tools::Sheet sheet(Width(), Height());
  sheet.Halftone(0, 0, Width(), Height());
  return {HostImage(Scanned(sheet))};
}

// 20,000 of them on a full-size page.
Page Specks(int largest) {
  std::mt19937 random(1);
  const auto below = [&](int limit) { return static_cast<int>(random() % limit); };
  Picture picture(Width(), Height());
  // 2480 * 3508 / 434 is about 20,000; the short form gets 319 at the same density.
  for (int count = Width() * Height() / 434; count > 0; --count) {
    // The braces fix the order of the draws. As arguments of Fill they could be evaluated in any
    // order, and the page would depend on the compiler.
    const int speck[] = {below(Width()), below(Height()), 1 + below(largest), 1 + below(largest)};
    picture.Fill(speck[0], speck[1], speck[2], speck[3]);
  }
  return {HostImage(picture)};
}

// Print without margins, cut through its letters at every edge.
Page Wallpaper(int width, int height) {
  const host::CImage print = ProsePage(6).image;
  // Repeats a window of 900 by 360 pixels from inside the print, so letters run on to all four
  // edges.
  return Pattern([&](int x, int y) { return print.IsInk(100 + x % 900, 65 + y % 360); }, width, height);
}

// With print in two corners.
Page HugePage(int side) {
  const host::CImage print = ProsePage(6).image;
  host::CImage image(side, side);
  for (int y = 0; y < print.info.height; ++y) {
    // Copies whole bytes of eight pixels each. The second copy ends at the last whole byte of the
    // row, so for a side that is no multiple of eight a few columns at the right stay white. The
    // print must fit within the side.
    const int bytes = print.info.width / 8;
    std::copy_n(print.Row(y), bytes, image.Row(y));
    std::copy_n(print.Row(y), bytes, image.Row(side - print.info.height + y) + side / 8 - bytes);
  }
  return {image};
}

// Changes only the stated resolution; the pixels stay as they are, so the same letters claim to be
// tiny or huge.
Page AtResolution(Page page, int xDpi, int yDpi) {
  page.image.info.xDpi = xDpi;
  page.image.info.yDpi = yDpi;
  return page;
}

Page WithZones(std::vector<host::HostRect> zones) {
  Page page = Wallpaper(Width(), Height());
  page.zones = std::move(zones);
  return page;
}

// Lays zones edge to edge in rows of 50. The 52 rows hold 2600 zones, so that is the largest count
// that stays on the page.
Page Tiled(int count) {
  std::vector<host::HostRect> zones;
  const int width = Width() / 50;
  const int height = Height() / 52;
  for (int zone = 0; zone < count; ++zone) {
    zones.push_back({zone % 50 * width, zone / 50 * height, (zone % 50 + 1) * width, (zone / 50 + 1) * height});
  }
  return WithZones(zones);
}

Page Staggered(int count) {
  std::vector<host::HostRect> zones;
  // The differing moduli keep the zones from coinciding: the pair of left and top repeats only
  // after 97 * 89 = 8633 zones. Nearly all of them overlap over most of the page.
  for (int zone = 0; zone < count; ++zone)
    zones.push_back({zone % 97, zone % 89, Width() - zone % 83, Height() - zone % 79});
  return WithZones(zones);
}

// Pages marked kHostOnly differ only in their zones, so they are not run on the direct route.
// Pages marked kLongRunOnly take both routes, but only in a long run.
enum Limit { kAlways, kHostOnly, kLongRunOnly };

struct HostilePage {
  const char* name;
  // A plain function pointer, so listing the pages costs nothing and a large image exists only
  // while its own test runs.
  Page (*draw)();
  Limit limit = kAlways;
};

const HostilePage kPages[] = {
    {"White", [] { return Noise(0); }},
    {"Black", [] { return Noise(100); }},
    {"OneWhitePixel", [] { return Noise(0, 1, 1); }},
    {"OneBlackPixel", [] { return Noise(100, 1, 1); }},
    {"OneRow", [] { return Noise(50, Width(), 1); }},
    {"OneColumn", [] { return Noise(50, 1, Height()); }},
    {"LongestRow", [] { return Noise(50, kMaxImageSide, 1); }},
    {"LongestColumn", [] { return Noise(50, 1, kMaxImageSide); }},
    {"HalfNoise", [] { return Noise(50); }},
    {"ThinNoise", [] { return Noise(10); }},
    {"DenseNoise", [] { return Noise(30); }},
    {"PixelCheckerboard", [] { return Checkerboard(1); }},
    {"FineCheckerboard", [] { return Checkerboard(4); }},
    {"CoarseCheckerboard", [] { return Checkerboard(24); }},
    {"Halftone", Halftone},
    {"Dust", [] { return Specks(3); }},
    {"Specks", [] { return Specks(14); }},
    {"DotGrid", [] { return Pattern([](int x, int y) { return x % 10 < 5 && y % 12 < 6; }); }},
    {"BarGrid", [] { return Pattern([](int x, int y) { return x % 6 < 3 && y % 36 < 24; }); }},
    {"GraphPaper", [] { return Pattern([](int x, int y) { return x % 30 < 2 || y % 30 < 2; }); }},
    {"Combs", [] { return Pattern([](int x, int y) { return y % 50 < 3 || (y % 50 < 26 && x % 9 < 3); }); }},
    {"Stripes", [] { return Pattern([](int, int y) { return y % 6 < 2; }); }},
    {"Fence", [] { return Pattern([](int x, int) { return x % 6 < 2; }); }},
    {"InkAtEveryEdge", [] { return Wallpaper(Width(), Height()); }},
    {"Frame",
     [] { return Pattern([](int x, int y) {
            // The smallest of the four distances to an edge is below 2 on a border two pixels
            // wide.
            return std::min({x, y, Width() - 1 - x, Height() - 1 - y}) < 2;
          }); }},
    {"LowestResolution", [] { return AtResolution(Wallpaper(420, 330), 1, 1); }},
    {"HighestResolution", [] { return AtResolution(Wallpaper(420, 330), 32767, 32767); }},
    {"UnequalResolutions", [] { return AtResolution(Wallpaper(420, 330), 600, 72); }},
    {"WidestPrint", [] { return Wallpaper(kMaxImageSide, 200); }, kLongRunOnly},
    {"TallestPrint", [] { return Wallpaper(400, kMaxImageSide); }, kLongRunOnly},
    {"LargestWithinTheBudget", [] { return HugePage(24'500); }, kLongRunOnly},
    {"Largest", [] { return HugePage(kMaxImageSide); }, kLongRunOnly},
    {"NoZone", [] { return WithZones({}); }, kHostOnly},
    {"EmptyZones",
     [] {
       // One zone without any size, one without width and one without height.
       return WithZones({{0, 0, 0, 0}, {50, 50, 50, 90}, {50, 50, 90, 50}});
     },
     kHostOnly},
    {"InvertedZone",
     [] {
       return WithZones({{300, 200, 100, 50}});
     },
     kHostOnly},
    {"OnePixelZones",
     [] {
       // Right and bottom edges are exclusive, so these are exactly the first and the last pixel
       // of the page.
       return WithZones({{0, 0, 1, 1}, {Width() - 1, Height() - 1, Width(), Height()}});
     },
     kHostOnly},
    {"ZoneBeyondThePage",
     [] {
       return WithZones({{Width() + 10, Height() + 10, Width() + 500, Height() + 500}});
     },
     kHostOnly},
    {"ZoneBeforeThePage",
     [] {
       return WithZones({{-500, -500, -10, -10}});
     },
     kHostOnly},
    {"ZoneOverTheFarEdges",
     [] {
       return WithZones({{100, 100, Width() + 500, Height() + 500}});
     },
     kHostOnly},
    {"ZoneAroundThePage",
     [] {
       return WithZones({{-100, -100, Width() + 100, Height() + 100}});
     },
     kHostOnly},
    {"EndlessZone",
     [] {
       return WithZones({{0, 0, INT32_MAX, INT32_MAX}});
     },
     kHostOnly},
    {"BoundlessZone",
     [] {
       // The width of this zone does not fit into 32 signed bits, so subtracting its edges as int
       // would overflow.
       return WithZones({{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}});
     },
     kHostOnly},
    {"OverlappingZones", [] { return Staggered(IsLongRun() ? 2500 : 20); }, kHostOnly},
    {"SameZoneTwice",
     [] {
       return WithZones({{0, 0, 400, 300}, {0, 0, 400, 300}});
     },
     kHostOnly},
    {"AsManyZonesAsFit", [] { return Tiled(2500); }, kHostOnly},
    {"TooManyZones", [] { return Tiled(2600); }, kHostOnly},
};

struct Case {
  Route route;
  HostilePage page;
};

// This text becomes the last part of the test's name, so page names may hold only letters, digits
// and underscores and must differ from each other.
void PrintTo(const Case& test, std::ostream* out) { *out << test.page.name << ::testing::PrintToString(test.route); }

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const HostilePage& page : kPages) {
    if (page.limit == kLongRunOnly && !IsLongRun()) continue;
    cases.push_back({Route::kHost, page});
    if (page.limit != kHostOnly) cases.push_back({Route::kDirect, page});
  }
  return cases;
}

class HostilePageTest : public ::testing::TestWithParam<Case> {};

TEST_P(HostilePageTest, EndsInTimeAndLeavesNoTrace) {
  const Route route = GetParam().route;
  static const Page nextPage = ProsePage(1);
  // Read once for all cases, each on an engine of its own. The order must follow the values of
  // Route, which index the array below.
  static const Reading expected[] = {ReadOnFreshEngine(Route::kHost, nextPage),
                                     ReadOnFreshEngine(Route::kDirect, nextPage)};
  // Drawn before the clock starts, so the time for making a large image is not charged to the
  // reader.
  const Page page = GetParam().page.draw();

  const std::unique_ptr<Reader> reader = Reader::Start(route);
  const std::clock_t start = std::clock();
  const Reading reading = reader->Read(page);
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  // Taken before the next page is read, so that page cannot add to the peak.
  const int64_t peakBytes = Pool_GetMemoryStats().peakBytes;
  if (IsLongRun())
    std::printf("%s in %.2f s and %d MB\n", reading ? "read" : "refused", seconds,
                static_cast<int>(peakBytes / 1'000'000));

  // Poisoned pools waive the time limit, but the memory budget holds in either case.
  EXPECT_TRUE(kPoolsArePoisoned || seconds < kMostSeconds);
  EXPECT_LE(peakBytes, kDefaultMemoryBudget);
  // The same reader goes on to an ordinary page and must give exactly what a fresh engine gives.
  // Whether the hostile page itself was read or refused does not matter.
  EXPECT_EQ(reader->Read(nextPage), expected[static_cast<int>(route)]);
}

INSTANTIATE_TEST_SUITE_P(, HostilePageTest, ::testing::ValuesIn(Cases()), ::testing::PrintToStringParamName());

// 51 rows of 51 dots, too far apart for the fattest masks of automatic zoning to join them into as few zones as the
// region table holds.
Page ScatteredDots() {
  constexpr int kPitch = 100;
  constexpr int kDot = 6;
  // The half pitch added at the end leaves room for the last dot: they start at 50, 150 and so on
  // to 5050 on a side of 5150, which makes 51 each way.
  Picture picture(51 * kPitch + kPitch / 2, 51 * kPitch + kPitch / 2);
  for (int y = kPitch / 2; y + kDot < picture.height; y += kPitch) {
    for (int x = kPitch / 2; x + kDot < picture.width; x += kPitch) picture.Fill(x, y, kDot, kDot);
  }
  return {HostImage(picture, 100)};
}

// Counts pieces that do not overlap. The piece must not be empty, because the search would then
// never move on.
int CountOf(std::string_view text, std::string_view piece) {
  int count = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

using UnzonablePageTest = RouteTest;

TEST_P(UnzonablePageTest, APageOfMoreAreasThanZonesIsStillRead) {
  const Reading reading = ReadOnFreshEngine(GetParam(), ScatteredDots());
  ASSERT_TRUE(reading.has_value());
  // Counts only what stands before the end mark; without a mark, find gives npos and the whole
  // reading is taken.
  const std::string_view text = std::string_view(*reading).substr(0, reading->find(kEndOfText));
  EXPECT_GT(CountOf(text, "\u2022"), 2000);  // Of the 2,601 dots, read as bullets.
}

INSTANTIATE_TEST_SUITE_P(, UnzonablePageTest, BothRoutes(), ::testing::PrintToStringParamName());

}  // namespace
}  // namespace lumorix::test
