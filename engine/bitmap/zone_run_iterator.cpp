#include "engine/bitmap/zone_run_iterator.h"

#include "engine/core/error_codes.h"
#include "engine/core/region.h"
#include "engine/zones/region_runs.h"

namespace lumorix {
namespace {

bool IsZoneId(int id) { return id >= 1 && id <= kLastZoneId; }

void EnterRow(ZoneRunIterator& it, int row) {
  it.row = row;
  it.y = it.open.firstRow + row;
  it.runsInRow = static_cast<int>(it.open.Row(row).size());
  Run_RestartRow(it);
}

void CloseZone(ZoneRunIterator& it) {
  Run_FreeZoneRuns(it.zoneRuns);
  it.open = {.firstRow = it.open.firstRow};
  it.currentRun = nullptr;
  it.runsLeft = it.runsInRow = 0;
}

// False for a zone without runs.
bool TryOpenZone(ZoneRunIterator& it, int zoneId) {
  bool made = false;
  RunList* list = Zone_GetRegionRunList(zoneId, made, it.shift);
  it.scale = 1 << it.shift;
  if (made) it.zoneRuns = list;
  if (list == nullptr || list->IsEmpty()) {
    Run_FreeZoneRuns(it.zoneRuns);
    return false;
  }
  it.open = *list;
  it.zoneId = zoneId;
  EnterRow(it, 0);
  return true;
}

}  // namespace

int Run_InitZoneIterator(ZoneRunIterator& it, NextZoneFn nextZone, void* context) {
  it = {};
  if (nextZone == nullptr) return kOk;
  it.nextZone = nextZone;
  it.context = context;
  if (Run_OpenNextZone(it) != ZoneRunStatus::kRunning) return kInnerFailure;
  it.status = ZoneRunStatus::kRunning;
  return kOk;
}

ZoneRunStatus Run_OpenNextZone(ZoneRunIterator& it) {
  CloseZone(it);
  int zoneId = 0;
  do {
    if (it.nextZone == nullptr || !it.nextZone(it.context, zoneId)) return ZoneRunStatus::kExhausted;
    if (!IsZoneId(zoneId)) return ZoneRunStatus::kBadZoneId;
  } while (!TryOpenZone(it, zoneId));
  return ZoneRunStatus::kRunning;
}

int Run_OpenZone(ZoneRunIterator& it, int zoneId) {
  CloseZone(it);
  const bool opened = IsZoneId(zoneId) && TryOpenZone(it, zoneId);
  it.status = opened ? ZoneRunStatus::kRunning : ZoneRunStatus::kExhausted;
  return opened ? kOk : kInnerFailure;
}

int Run_NextRun(ZoneRunIterator& it, int& start, int& end) {
  if (it.runsLeft <= 0) return kInnerFailure;
  start = it.currentRun->start;
  end = it.currentRun->end;
  ++it.currentRun;
  --it.runsLeft;
  return kOk;
}

void Run_RestartRow(ZoneRunIterator& it) {
  if (it.open.IsEmpty()) return;
  it.currentRun = it.open.Row(it.row).data();
  it.runsLeft = it.runsInRow;
}

int Run_NextRow(ZoneRunIterator& it) {
  do {
    if (it.row < it.open.rowCount - 1) {
      EnterRow(it, it.row + 1);
    } else if (const ZoneRunStatus status = Run_OpenNextZone(it); status != ZoneRunStatus::kRunning) {
      it.status = status;
      return 0;
    }
  } while (it.runsInRow == 0);
  return it.runsInRow;
}

int Run_GetPosition(const ZoneRunIterator& it, int& start, int& end, int& y, int& zoneId) {
  // A row whose runs are used up has no current run: its pointer already lies past them.
  if (it.status != ZoneRunStatus::kRunning || it.runsLeft <= 0) return kInnerFailure;
  start = it.currentRun->start;
  end = it.currentRun->end;
  y = it.y;
  zoneId = it.zoneId;
  return kOk;
}

int Run_NextRunAll(ZoneRunIterator& it, int& start, int& end, int& y, int& zoneId) {
  if (it.runsLeft <= 0 && Run_NextRow(it) == 0) {
    it.status = ZoneRunStatus::kExhausted;
    return kInnerFailure;
  }
  y = it.y;
  zoneId = it.zoneId;
  Run_NextRun(it, start, end);
  if (it.runsLeft == 0) Run_NextRow(it);
  return kOk;
}

}  // namespace lumorix
