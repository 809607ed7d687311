/*
 * Fills and releases the records that describe an image to label, the part of it to take and a
 * walk over its rows. Setting an image keeps the allocator's context and pool, so one allocator
 * can serve several images in turn. A source is first initialised with its allocator, then pointed
 * at a run list or a box. Both setters overwrite the list without freeing it, so an owned list has
 * to go through Frag_ClearRunSource first.
 */
#include "engine/fragments/run_source.h"

#include "engine/bitmap/run_list.h"
#include "engine/core/image_library.h"
#include "ipshared/src/i_label.h"

namespace lumorix {
namespace {

void* Frag_AllocatorAllocCb(const IpContext*, size_t bytes, int) { return Pool_Alloc(static_cast<PoolSize>(bytes)); }
void Frag_AllocatorFreeCb(const IpContext*, void* block, size_t) { Pool_Free(block); }

}  // namespace

SpanAllocator& Frag_InitSpanAllocator(SpanAllocator& allocator, bool noPool) {
  // The reset drops old handles without releasing them, so an allocator in use must go through
  // Frag_FreeSpanAllocator first.
  allocator = {};
  // Without a context, every labelling reports a bad argument.
  if (i_CreateCcContext(Eng_IpContext(), allocator.labelling, Frag_AllocatorAllocCb, Frag_AllocatorFreeCb) != kIpOk) {
    allocator.labelling = nullptr;
  }
  if (!noPool) allocator.pool = Pool_CreateVariable("spanalloc", PoolFlag::kHeap);
  return allocator;
}

void Frag_SetAllocatorImage(SpanAllocator& allocator, const uint8_t* firstRow, int stride, int width, int height,
                            int xDpi, int yDpi, bool wordOrder) {
  // The values are matched by position, so their order must follow the declaration of
  // SpanAllocator.
  allocator = {allocator.labelling, allocator.pool, firstRow, stride, width, height, xDpi, yDpi, wordOrder};
}

void Frag_FreeSpanAllocator(SpanAllocator& allocator) {
  if (allocator.labelling) i_DestroyCcContext(Eng_IpContext(), allocator.labelling);
  Pool_Destroy(allocator.pool);
  allocator.pool = kNoPool;
}

void Frag_InitRunSource(RunSource& source, SpanAllocator& allocator, bool eightConnected, const RunSource* owner) {
  source = {};
  source.owner = owner ? owner : &source;
  source.eightConnected = eightConnected;
  source.allocator = &allocator;
}

void Frag_SetRunSourceRuns(RunSource& source, const RunList* runList, bool ownsRunList, int xShift, int yShift, int dx,
                           int dy) {
  Frag_SetBoxEmpty(source.box);
  source.runList = runList;
  source.ownsRunList = ownsRunList;
  source.placement = {xShift, yShift, dx, dy};
}

void Frag_SetRunSourceBox(RunSource& source, const Box& box, int dx, int dy) {
  source.box = box;
  source.runList = nullptr;
  source.placement = {.dx = dx, .dy = dy};
}

void Frag_ClearRunSource(RunSource& source) {
  auto* owned = source.ownsRunList ? const_cast<RunList*>(source.runList) : nullptr;
  Run_FreeZoneRuns(owned);
  Frag_SetRunSourceRuns(source, nullptr, false, 0, 0, 0, 0);
}

RunSource& Frag_CopyRunSource(RunSource& destination, const RunSource& source) {
  // The owner is copied as well: fragments made through the copy still record the source's owner,
  // not the copy.
  destination = source;
  destination.original = false;
  destination.ownsRunList = false;
  return destination;
}

SpanAllocator* Frag_AllocSpanAllocatorMemory() { return Pool_New<SpanAllocator>(); }

void Frag_FreeSpanAllocatorMemory(SpanAllocator* allocator) { Pool_Free(allocator); }

RunSource* Frag_AllocRunSourceMemory() { return Pool_New<RunSource>(); }

void Frag_FreeRunSourceMemory(RunSource* source) { Pool_Free(source); }

void Frag_InitRowCursor(const uint8_t* image, int stride, const RunList& runList, const RunPlacement& placement,
                        RowCursor& cursor, bool wordOrder) {
  // The cursor keeps the list's address, so the list must outlive it. With firstRow 10, dy 2 and
  // yShift 1 the walk starts at image row 12 << 1 = 24.
  cursor = {.image = image,
            .stride = stride,
            .wordOrder = wordOrder,
            .imageRow = (runList.firstRow + placement.dy) << placement.yShift,
            .placement = placement,
            .runList = &runList};
}

void Frag_InitBoxCursor(const uint8_t* image, int stride, const Box& box, int dx, int dy, RowCursor& cursor,
                        bool wordOrder) {
  // A box is already in image coordinates, so the offset does not enter the starting row.
  cursor = {.image = image,
            .stride = stride,
            .wordOrder = wordOrder,
            .imageRow = Frag_BoxTop(box),
            .placement = {.dx = dx, .dy = dy},
            .box = box};
}

}  // namespace lumorix
