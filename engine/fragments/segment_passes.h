// The two passes of the row-scanning line source over the segments of the column bins, down to a row limit.
#pragma once

namespace lumorix {

// Rates and cleans the segments of every bin and merges those that belong to the same line.
void Line_RunBinPasses(int rowLimit);
// Links segments across bins and emits every complete chain; true when a line was made.
bool Line_LinkAndEmit(int rowLimit);

}  // namespace lumorix
