#include "engine/bitmap/zone_run_iterator.h"

#include "engine/bitmap/conversions.h"
#include "tests/bitmap/fixture.h"

namespace lumorix::test {
namespace {

TEST(ZoneRunIterator, SkipsEmptyRowsAndEndsAtABadZoneId) {
  ZoneRunIterator it;
  Bmp_ToRunList(*ToBitmap(Picture::FromRows({"....", "#.##", "....", ".#..", "...."})), it.open);
  it.status = ZoneRunStatus::kRunning;
  it.nextZone = [](void*, int& zoneId) {
    zoneId = 0;
    return true;
  };
  std::vector<std::array<int, 3>> runs;
  while (Run_NextRow(it) > 0) {
    int start = 0;
    int end = 0;
    Run_NextRun(it, start, end);
    Run_RestartRow(it);
    while (Run_NextRun(it, start, end) == 0) runs.push_back({it.y, start, end});
  }
  EXPECT_EQ(runs, (std::vector<std::array<int, 3>>{{1, 0, 0}, {1, 2, 3}, {3, 1, 1}}));
  EXPECT_EQ(it.status, ZoneRunStatus::kBadZoneId);
  EXPECT_EQ(Run_OpenZone(it, 2501), -1);
  EXPECT_EQ(it.status, ZoneRunStatus::kExhausted);
}

}  // namespace
}  // namespace lumorix::test
