// Delivers the black runs of one zone, or of a sequence of zones, row by row from the zones' run lists.
// The iterator may own the open zone's list: end with Run_FreeZoneRuns(iterator.zoneRuns).
#pragma once

#include <cstdint>

#include "engine/bitmap/run_list.h"

namespace lumorix {

// Stores the next zone's id and answers true, or answers false when there is none.
using NextZoneFn = bool (*)(void* context, int& zoneId);

enum class ZoneRunStatus { kRunning = 0, kBadZoneId = -1, kExhausted = -2, kNotStarted = -3 };

struct ZoneRunIterator {
  RunList* zoneRuns = nullptr;  // The open zone's list when it was made for this iterator, else null.
  RunList open;                 // A borrowed view of the open zone's list.
  const PixelRun* currentRun = nullptr;
  int row = 0;  // Within `open`.
  NextZoneFn nextZone = nullptr;
  void* context = nullptr;
  int zoneId = -1;
  int runsLeft = 0;  // Of the current row.
  int runsInRow = 0;
  int y = -1;
  int shift = 0;  // Rows and runs are reduced by 2^shift.
  int scale = 1;  // 1 << shift.
  ZoneRunStatus status = ZoneRunStatus::kNotStarted;
};

// Resets the iterator and, given a callback, opens the first zone that has runs; -1 when there is none.
// A zone opens on its first row, which may have no runs.
int Run_InitZoneIterator(ZoneRunIterator& it, NextZoneFn nextZone, void* context);
// kRunning, or why no further zone could be opened. Leaves `it.status` alone.
ZoneRunStatus Run_OpenNextZone(ZoneRunIterator& it);
// -1 for a bad id or a zone without runs.
int Run_OpenZone(ZoneRunIterator& it, int zoneId);

// 0, or -1 at the end of the row.
int Run_NextRun(ZoneRunIterator& it, int& start, int& end);
void Run_RestartRow(ZoneRunIterator& it);
// Moves to the next row that has runs, in this zone or a later one, and returns their number; 0 at the end.
int Run_NextRow(ZoneRunIterator& it);

// The run that would be delivered next, without moving; -1 when there is none.
int Run_GetPosition(const ZoneRunIterator& it, int& start, int& end, int& y, int& zoneId);
// The next run across rows and zones; -1 at the end.
int Run_NextRunAll(ZoneRunIterator& it, int& start, int& end, int& y, int& zoneId);

}  // namespace lumorix
