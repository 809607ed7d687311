// Where the strips of the row-scanning line source end, and which of their fragments are noise.
#pragma once

namespace lumorix {

struct SpanFragment;
struct Strip;

// True when a new strip was started and the finished ones should be analysed.
bool Line_CheckStripSplit(const SpanFragment& fragment, int pendingPixels);
// True when at least one strip was classified. The last strip is closed with `code`.
bool Line_AnalyseStrips(int rowLimit, int code);
// Deletes the noise fragments of this strip and the following ones.
void Line_CleanStrip(Strip& first);

}  // namespace lumorix
