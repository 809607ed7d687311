// Gathers the non-body text that no column takes. Regions above one another grow into stacks; three or more aligned
// stacks side by side are a table. Each stack and each table ends as one region.
#pragma once

#include <cstdint>

#include "engine/layout/columns.h"

namespace lumorix {

void LA_BuildStacksAndTables(const LAColumn& collector);

// Leftmost first, then always the member nearest to those placed, so that no merge jumps over other text. Members that
// are not all connected keep their order.
void LAColumn_OrderByAdjacency(LAColumn& group);

// The tests that the stacking has made since the last call; for measuring.
struct LALooseTextSteps {
  int64_t links = 0;      // Whether a region may join a cluster.
  int64_t joins = 0;      // Whether two groups join.
  int64_t adjacency = 0;  // Whether a member touches one already ordered.
};
LALooseTextSteps LA_TakeLooseTextSteps();

// Marks the region's zone as a table, which is non-body text when it lies outside the columns. `zones` may be null.
void LA_MarkTable(LATextRgn& region, const ZoneAccessTable* zones, bool outsideColumns);

}  // namespace lumorix
