// The columns of body text in each section of the page, found by walking the reading order. The export writes them to
// the zones, and the search for non-body text compares them.
#pragma once

#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/layout/layout_units.h"
#include "engine/zones/zone_layout.h"

namespace lumorix {

class LAPage;

// Its vectors free themselves, so the record is set up and released as a value (LA_InitColumnRecord,
// LA_FreeColumnArrays).
struct LAColumnRecord {
  int prevBottom = -1;  // These two: the previous section's.
  int prevWideBottom = -1;
  int sectionIndex = 0;
  int columnCount = 0;
  int topPictureId = 0;  // A wide picture that heads the section, or 0.
  bool regularColumns = false;
  bool fullColumns = false;
  bool ruledColumns = false;  // A long ruling stands in every gap.

  // One entry for each column.
  PoolVector<ColumnPair> columnPairs;
  PoolVector<int> columnTop2;
  PoolVector<int> columnTop;
  PoolVector<int> columnLines;
  PoolVector<bool> columnStyled;  // All its text is bold, italic or masked.

  int sectionTop = kLayoutUnset;
  int sectionBottom = 0;
  int sectionHeight = 0;
  int wideTop = kLayoutUnset;
  int wideBottom = 0;
};

void LA_BuildColumnRecords(LAPage& page);

}  // namespace lumorix
