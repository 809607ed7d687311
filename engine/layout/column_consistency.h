// Checks whether the columns that the passes have found are sound.
#pragma once

namespace lumorix {

class LAPage;

// The number of overlapping column pairs and of side-by-side regions within a column; 0 when all is well.
int LA_ColumnConsistency(LAPage& page);

}  // namespace lumorix
