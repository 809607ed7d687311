#include "engine/zones/separator_parity.h"

#include <algorithm>

#include "engine/core/pool_containers.h"
#include "engine/fragments/zone_line.h"
#include "engine/zones/zone_fragments.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

// The right edges, ascending, of the chained regions that cross the line's middle row.
void Zone_CollectSeparators(int zone, PoolVector<int>& columns, int top, int baseline) {
  columns.clear();
  const int middle = (top + baseline) / 2;
  int link = Zone_RegionOrNone(zone).chain;
  // The caller of the engine builds the chains, and may have closed one into a ring.
  for (int steps = 0; link >= 1 && steps < kLastRegionId; ++steps) {
    const Region& separator = Zone_RegionOrNone(link);
    const Rect& box = separator.shape.box;
    if (box.top < middle && box.bottom > middle) columns.push_back(box.right);
    link = separator.chain;
  }
  std::ranges::sort(columns);
}

void MarkLine(ZoneLine& line, const PoolVector<int>& separators) {
  auto ahead = separators.begin();
  bool odd = false;
  bool isFirst = true;
  for (const OCR::SmartFragmentPointer& fragment : line.main) {
    const auto stillAhead = std::lower_bound(ahead, separators.end(), fragment->CentreColumn());
    if (stillAhead != ahead && !isFirst) odd = !odd;
    fragment->oddColumn = odd;
    ahead = stillAhead;
    isFirst = false;
  }
}

}  // namespace

void Zone_MarkSeparatorParity(int zone) {
  ZoneLineSet* const set = Zone_GetTextLines(zone);
  if (set == nullptr) return;
  PoolVector<int> separators;
  for (ZoneLine& line : set->lines) {
    Zone_CollectSeparators(zone, separators, Line_StatsTop(line.stats), Line_StatsBaseline(line.stats));
    MarkLine(line, separators);
  }
}

}  // namespace lumorix
