// The page-wide store of Spans: a few large blocks whose Spans make one free list, handed out from its head in block
// order before any Span given back. The first block is threaded into the list only as far as it is needed, as most
// recognitions use a small part of it. The pool is set up when recognition is prepared and freed as a whole
// afterwards, so chains held elsewhere must be gone by then.
#pragma once

#include <cstdint>

#include "engine/fragments/span.h"

namespace lumorix {

// Engine start: creates the named pool that holds the blocks.
void Span_CreatePool();

// Allocates the first block and makes it the whole pool; false when memory is out, and the pool is then as it was.
[[nodiscard]] bool Span_InitPool();
void Span_FreePool();
// Extends the pool by a quarter of the first block; false when all extensions are in use or memory is out.
[[nodiscard]] bool Span_AddBlock();

// A lone Span off the free list; null when there is none.
Span* Span_Take();
void Span_Release(Span* span);
// Gives back the whole chain between its two ends; null is ignored.
void Span_ReleaseChain(Span* oneEnd, Span* otherEnd);

// For callers that take many Spans straight off the head of the free list: the head, chained through at least its
// first `walked` Spans (all of them when there are fewer); no further may be walked. The new head must already be cut
// loose, and what was taken must be reported before the pool is used again: the pool tells from the free count how far
// its list is chained.
Span* Span_FreeListHead(int walked);
void Span_SetFreeListHead(Span* head);
void Span_ReduceFreeCount(int taken);

// For a caller that fills `count` Spans in one sweep off the head of the free list, when those are neighbours in a
// block and have never been handed out: takes them off, and returns the first. The caller writes each one whole, its
// link too, as ThreadRun would and with the ends cut loose. Null, with nothing taken, when the head is not like that.
Span* Span_TakeFreshRun(int count);

int Span_FreeCount();
// Below this many free Spans the pull stages make room before they go on.
int Span_LowWaterMark();
// The Spans of all blocks, on the free list or not, and the bytes that they take.
uint32_t Span_TotalCount();
uint32_t Span_TotalBytes();

// Run before each pull step. False when the page has been cancelled. Otherwise `status` is kPullItem to go on, or
// kPullMemoryLow when the stage above should first output its queued words.
[[nodiscard]] bool Span_CheckMemory(int& status);
// Extends the pool, or reports that the Spans are exhausted and cancels the page.
[[nodiscard]] bool Span_GrowOrCancel();

}  // namespace lumorix
