// Zones that a direct caller gives as outlines: the engine reads the text inside them as it reads rectangles.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/core/caller_zones.h"

namespace lumorix::test {
namespace {

TEST(OutlinedRegions, ReadTheTextInside) {
  const struct {
    const char* zone;
    std::function<int()> define;
  } cases[] = {
      {"a rectangle list round the page",
       [] {
         return DefineZone({{0, 0, kLinePageWidth - 1, kLinePageHeight - 1}});
       }},
      {"an outline of the page's edges",
       [] {
         return DefineOutline(
             {{0, 0}, {kLinePageWidth - 1, 0}, {kLinePageWidth - 1, kLinePageHeight - 1}, {0, kLinePageHeight - 1}});
       }},
      {"an outline round the line",
       [] {
         return DefineOutline({{20, 40}, {900, 40}, {900, 200}, {20, 200}});
       }},
  };
  cli::DirectSettings settings;
  settings.mode = {};
  cli::DirectRoute route(settings);
  const std::vector<std::string> expected = {"Upper", "words", "here"};
  for (const auto& [zone, define] : cases) {
    SCOPED_TRACE(zone);
    for (const bool zoneFirst : {false, true}) {
      SCOPED_TRACE(zoneFirst ? "zone before the image" : "zone after the image");
      EXPECT_EQ(ReadWithZone(route, define, zoneFirst), expected);
    }
  }

  // The outline, not its box, bounds what is read: a hook along the top and down the right edge spans the page but
  // leaves the line out.
  const auto hook = [] {
    return DefineOutline({{0, 0},
                          {kLinePageWidth - 1, 0},
                          {kLinePageWidth - 1, kLinePageHeight - 1},
                          {940, kLinePageHeight - 1},
                          {940, 30},
                          {0, 30}});
  };
  EXPECT_TRUE(ReadWithZone(route, hook, false).empty());
}

}  // namespace
}  // namespace lumorix::test
