// Small run-level operations that the fragment code shares with page segmentation and the bitmap library.
#pragma once

#include <cstdint>

#include "engine/core/pool.h"

namespace lumorix {

struct Bitmap;
struct Chunk;
struct Histogram;
struct IpNodePool;
struct IpRunNode;
struct LabelImage;
struct RowCursor;
struct RunList;

// A RunList's row index is 16 bits wide.
constexpr int kMaxRunsPerFragment = 65535;

// Fills `list` from a component's run chain, with arrays from `pool` (kNoPool: the current pool). kInnerOutOfMemory,
// and an empty list, when there are too many runs or no memory.
[[nodiscard]] int Frag_BuildRunList(RunList& list, const IpRunNode* chain, int rowCount, int runCount, int firstRow,
                                    PoolId pool);
// The same into a list whose counts, first row and arrays are set.
void Frag_FillRunList(RunList& list, const IpRunNode* chain);

// Hands one row of a run list, counted from its first, to the labelling: 0 or the node pool's status.
int Frag_NextRowRuns(const RunList& list, int rowIndex, IpRunNode* firstNode, IpNodePool* nodePool);

// Reads the cursor's image row and moves on. `runLengths` counts every black run by its length. The runs of
// `shortest` to `longest` pixels add their lengths to bin `bin` of `profile` and count the gap before them in `gaps`.
void Frag_ExtractRowRuns(RowCursor& cursor, int bin, Histogram& profile, Histogram& runLengths, Histogram& gaps,
                         int shortest, int longest);

// Give each black pixel's cell in the 8-bit image the length of its run. The bitmap must be in the library's word
// order.
void Frag_TagRowRunsH(const Bitmap& bitmap, LabelImage& tags);
void Frag_TagRowRunsV(const Bitmap& bitmap, LabelImage& tags);
// Sets the pixels where bWeight x b < aWeight x a.
void Frag_CompareTagImages(const LabelImage& a, const LabelImage& b, int aWeight, int bWeight, Bitmap& result);

// May change the run; true has it painted.
using RunRule = bool (*)(int& start, int& end, int firstColumn, int lastColumn, void* context);

// Hands every black run of the source rows (library word order) to `rule` and paints what it keeps into the
// destination rows (engine byte order). kOk, or kInnerFailure without memory.
[[nodiscard]] int Frag_TransformRowRuns(const uint8_t* source, int sourceStride, uint8_t* destination,
                                        int destinationStride, int rowCount, int firstColumn, int lastColumn,
                                        RunRule rule, void* context);
// Shorten or lengthen runs at their right end; the context points to the amount, an int.
bool Frag_TrimRunCb(int& start, int& end, int firstColumn, int lastColumn, void* amount);
bool Frag_SmearRunCb(int& start, int& end, int firstColumn, int lastColumn, void* amount);

// Gives `destination` a new list of those fragments of `source` that overlap its box.
void Frag_CollectOverlapping(Chunk& destination, const Chunk& source);

}  // namespace lumorix
