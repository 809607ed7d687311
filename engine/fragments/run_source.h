// The engine's side of the image library's component labelling. A SpanAllocator holds the image to label and the
// memory of the labelling and of its fragments' runs; a RunSource says which part of that image is labelled and how
// it maps to page coordinates. Fragments point to their source, so both must outlive whatever still builds runs from
// them, counts their holes or cuts them.
#pragma once

#include <cstdint>

#include "engine/core/pool.h"
#include "engine/fragments/fragment.h"

namespace lumorix {

struct IpCcContext;

struct SpanAllocator {
  IpCcContext* labelling = nullptr;
  PoolId pool = kNoPool;  // Of the fragments' runs; without one they go to the current pool.
  const uint8_t* image = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  int xDpi = 0;  // 0 when unknown.
  int yDpi = 0;
  bool wordOrder = false;  // The rows are in the image library's byte order.
};

SpanAllocator& Frag_InitSpanAllocator(SpanAllocator& allocator, bool noPool);
void Frag_SetAllocatorImage(SpanAllocator& allocator, const uint8_t* firstRow, int stride, int width, int height,
                            int xDpi, int yDpi, bool wordOrder);
// Frees the runs that fragments built through it keep apart from their records, such as runs built again from the
// image: release those fragments first. A fragment labelled with its runs keeps them in its own block.
void Frag_FreeSpanAllocator(SpanAllocator& allocator);

// Image coordinate = (run-list coordinate + offset) << shift. For a box: page coordinate = image coordinate + offset.
struct RunPlacement {
  int xShift = 0;
  int yShift = 0;
  int dx = 0;
  int dy = 0;
};

struct RunSource {
  Box box = kEmptyFragmentBox;       // The area to label when there is no run list.
  const RunSource* owner = nullptr;  // The source that new fragments record.
  bool eightConnected = false;       // The labelling option: runs that touch only at a corner join too.
  SpanAllocator* allocator = nullptr;
  bool original = true;  // Not a copy.
  bool inverse = false;  // White components are labelled.
  bool ownsRunList = false;
  const RunList* runList = nullptr;
  RunPlacement placement;
};

// Without an owner, the source is its own.
void Frag_InitRunSource(RunSource& source, SpanAllocator& allocator, bool eightConnected, const RunSource* owner);
void Frag_SetRunSourceRuns(RunSource& source, const RunList* runList, bool ownsRunList, int xShift, int yShift, int dx,
                           int dy);
void Frag_SetRunSourceBox(RunSource& source, const Box& box, int dx, int dy);
void Frag_ClearRunSource(RunSource& source);
// The copy shares the run list and never frees it.
RunSource& Frag_CopyRunSource(RunSource& destination, const RunSource& source);

// The class memory of both records, from the general pools: value-initialised, or null when memory is out.
SpanAllocator* Frag_AllocSpanAllocatorMemory();
void Frag_FreeSpanAllocatorMemory(SpanAllocator* allocator);
RunSource* Frag_AllocRunSourceMemory();
void Frag_FreeRunSourceMemory(RunSource* source);

// A position among the image rows under a run list or inside a box.
struct RowCursor {
  const uint8_t* image = nullptr;
  int stride = 0;
  int imageWidth = INT16_MAX;  // What lies outside the image yields no runs.
  int imageHeight = INT16_MAX;
  bool wordOrder = false;
  int imageRow = 0;
  RunPlacement placement;
  const RunList* runList = nullptr;  // Null for a box.
  int listRow = 0;                   // Counted from the list's first row.
  int subRow = 0;                    // Which of the image rows under that row.
  Box box = kEmptyFragmentBox;
};

void Frag_InitRowCursor(const uint8_t* image, int stride, const RunList& runList, const RunPlacement& placement,
                        RowCursor& cursor, bool wordOrder);
void Frag_InitBoxCursor(const uint8_t* image, int stride, const Box& box, int dx, int dy, RowCursor& cursor,
                        bool wordOrder);

}  // namespace lumorix
