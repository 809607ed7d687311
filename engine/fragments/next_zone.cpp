#include "engine/fragments/next_zone.h"

#include <algorithm>
#include <utility>

#include "engine/core/region.h"

namespace lumorix {
namespace {

struct ReaderPositions {
  int singleZone = 0;
  RegionCursors readingOrder{};  // Its own copy, since other walks of the table run between two calls.
} positions;

// At the end each callback both answers 0 and writes an id below 1: some readers stop on the one, some on the other.
int Frag_NextSingleZone(void* context, int& zoneId) {
  zoneId = std::exchange(*static_cast<int*>(context), 0);
  return zoneId > 0;
}

bool IsTableCell(int id) {
  const Region* region = Rgn_Find(id);
  return region && region->kind == RegionKind::kTableCell;
}

int Frag_NextReadingOrderZone(void* context, int& zoneId) {
  auto& cursors = *static_cast<RegionCursors*>(context);
  const RegionCursorScope keepEngineCursors;
  Rgn_RestoreCursors(cursors);
  do {
    zoneId = std::max(Rgn_Next(kReadingOrder), 0);
  } while (zoneId > 0 && IsTableCell(zoneId));
  Rgn_SaveCursors(cursors);
  return zoneId > 0;
}

}  // namespace

void Frag_MakeSingleZoneCallback(NextZoneCallback& callback, int zoneId) {
  positions.singleZone = zoneId;
  callback = {Frag_NextSingleZone, &positions.singleZone};
}

void Frag_MakeZoneSetCallback(bool enable, NextZoneCallback& callback) {
  callback = {};
  if (!enable) return;
  const RegionCursorScope rewound(kReadingOrder);
  Rgn_SaveCursors(positions.readingOrder);
  callback = {Frag_NextReadingOrderZone, &positions.readingOrder};
}

}  // namespace lumorix
