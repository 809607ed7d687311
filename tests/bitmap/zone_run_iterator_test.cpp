/*
 * Walks the runs of zones row by row and zone by zone, and checks the runs delivered as well as
 * the status in which the walk ends. One test puts a run list into the iterator by hand; the
 * others define zones on a loaded page and feed their ids through a callback. The iterator keeps
 * its position between calls, so a row has to be opened before its runs are read.
 */
#include "engine/bitmap/zone_run_iterator.h"

#include "engine/bitmap/conversions.h"
#include "engine/core/error_codes.h"
#include "tests/bitmap/fixture.h"
#include "tests/support/engine_fixture.h"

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
    // One run has been read and thrown away. The restart has to bring it back, which is why {1, 0,
    // 0} is still the first run in the list.
    Run_RestartRow(it);
    while (Run_NextRun(it, start, end) == 0) runs.push_back({it.y, start, end});
  }
  EXPECT_EQ(runs, (std::vector<std::array<int, 3>>{{1, 0, 0}, {1, 2, 3}, {3, 1, 1}}));
  EXPECT_EQ(it.status, ZoneRunStatus::kBadZoneId);
  EXPECT_EQ(Run_OpenZone(it, 2501), -1);
  EXPECT_EQ(it.status, ZoneRunStatus::kExhausted);
}

// The zones' runs come from the region table, so these tests run in a session of their own. The folder's engine is
// stopped first and started again afterwards for the tests that follow.
struct FolderEngineStopped {
  FolderEngineStopped() { D_Shutdown(); }
  ~FolderEngineStopped() { EXPECT_GE(D_StartupIcr(), 0); }
};

// The order of the bases matters: the folder's engine stops before the session is set up, and
// starts again only after the session is gone.
class ZoneRunsTest : private FolderEngineStopped, public SessionTest {
 protected:
  ZoneRunsTest() { EXPECT_EQ(LoadImage(Picture(40, 20)), kOk); }
};

struct ZoneQueue {
  std::vector<int> ids;
  size_t next = 0;
};

bool NextQueuedZone(void* context, int& zoneId) {
  auto& queue = *static_cast<ZoneQueue*>(context);
  if (queue.next == queue.ids.size()) return false;
  zoneId = queue.ids[queue.next++];
  return true;
}

TEST_F(ZoneRunsTest, WalksOnIntoTheNextZoneThatHasRunsAndEndsWhenTheZonesRunOut) {
  const int first = DefineZone({{2, 1, 5, 2}});
  // This zone lies wholly inside the second box of `last`, which is defined after it and takes its
  // pixels. It is left without runs, and the walk has to pass over it.
  const int covered = DefineZone({{20, 10, 22, 11}});
  const int last = DefineZone({{10, 3, 30, 4}, {18, 8, 25, 12}});
  ZoneQueue queue{{first, covered, last}};
  ZoneRunIterator it;
  ASSERT_EQ(Run_InitZoneIterator(it, NextQueuedZone, &queue), kOk);
  EXPECT_EQ(it.status, ZoneRunStatus::kRunning);
  std::vector<std::array<int, 4>> runs;
  for (int start = 0, end = 0, y = 0, zone = 0; Run_NextRunAll(it, start, end, y, zone) == 0;) {
    runs.push_back({zone, y, start, end});
  }
  std::vector<std::array<int, 4>> expected = {{first, 1, 2, 5}, {first, 2, 2, 5}, {last, 3, 10, 30}, {last, 4, 10, 30}};
  for (int y = 8; y <= 12; ++y) expected.push_back({last, y, 18, 25});
  EXPECT_EQ(runs, expected);
  EXPECT_EQ(it.status, ZoneRunStatus::kExhausted);
  // The iterator is used again below, so the runs it holds from this walk are released first.
  Run_FreeZoneRuns(it.zoneRuns);

  ZoneQueue nothingLeft{{covered}};
  EXPECT_EQ(Run_InitZoneIterator(it, NextQueuedZone, &nothingLeft), kInnerFailure);
  EXPECT_EQ(it.status, ZoneRunStatus::kNotStarted);
}

}  // namespace
}  // namespace lumorix::test
