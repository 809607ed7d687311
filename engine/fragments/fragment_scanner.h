// Turns a stream of black runs into connected components, one row at a time and without holding the image: a front
// stands for each run of the last row, a partial component grows under every group of touching fronts, and a
// component is handed out as soon as no run of the next row continues it. The line-segment builder pulls from the
// page's scanner; rule removal and word cutting rescan Spans with scanners of their own.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/fragments/row_sources.h"
#include "engine/fragments/span.h"

namespace lumorix {

struct PartialFragment;

// One run of the last rows through which a component can still grow.
struct ScanFront {
  static constexpr int16_t kNoRow = INT16_MAX;

  ScanFront* next = nullptr;  // In column order.
  ScanFront* previous = nullptr;
  ScanFront* ringNext = nullptr;         // Through all fronts of the same component.
  PartialFragment* component = nullptr;  // Null after its component was cut.
  int16_t first = 0;
  int16_t last = 0;
  int16_t splitRow = kNoRow;  // Where this front branched off its left neighbour.
  int16_t joinRow = kNoRow;   // Where a branch split off to its right.
};

// Points into itself once initialised, so it must stay where it is.
struct FragmentScanner {
  ScanFront head;
  ScanFront sentinel;            // Lies right of every run.
  ScanFront* current = nullptr;  // Where the scan of the present row resumes.
  SpanFragment* queueHead = nullptr;
  SpanFragment* queueTail = nullptr;
  int pendingPixels = 0;  // Of runs taken and not yet handed out.
  bool eightConnected = false;
  int isolatedRunLimit = 0;  // A run that touches nothing above it and is no longer than this is dropped.
  int noiseHeight = 0;       // A component below both limits is dropped.
  int noiseWidth = 0;
  int row = 0;
  int reach = 0;   // Last column of the run of the row above that was consumed last.
  int region = 0;  // 0 before the first run.
};

// Engine start: creates the span pool and the pools of fronts, partial components and fragments.
void Frag_InitPools();

void Frag_InitScanner(FragmentScanner& scanner, bool eightConnected);
void Frag_SetNoiseLimits(int width, int height, FragmentScanner& scanner);
// Frees the fronts and their components, whose Spans go with the span pool's blocks.
void Frag_FreeScannerFronts(FragmentScanner& scanner);

// kPullItem and a fragment that now belongs to the caller, or null and the code that ended the scan. After
// kPullMemoryLow and kPullEndOfStrip the next call goes on with the same fronts.
[[nodiscard]] int Frag_NextFragment(SpanFragment*& fragment, FragmentScanner& scanner, SpanRowSource source);

// Spans of one region that are to be scanned again, in the order in which they are appended.
struct SpanChain {
  Span* first = nullptr;
  Span* last = nullptr;
  int region = 0;
};

using FragmentSink = void (*)(SpanFragment* fragment, void* context);

// Scans the chain's Spans, which pass to the scan, with a scanner of its own, and hands each component to `take`,
// which then owns it. What a cancel or a shortage of memory leaves unread goes back to the span pool with the fronts.
void Frag_RescanChain(SpanChain chain, bool eightConnected, FragmentSink take, void* context);

template <typename Take>
void Frag_RescanChain(SpanChain chain, bool eightConnected, Take&& take) {
  const FragmentSink sink = [](SpanFragment* fragment, void* context) {
    (*static_cast<std::remove_reference_t<Take>*>(context))(fragment);
  };
  Frag_RescanChain(chain, eightConnected, sink, &take);
}

// The smallest top row still to come in the region being scanned; -1 when nothing is pending.
int Frag_LowestPendingRow(const FragmentScanner& scanner);

// Puts a chain of finished fragments at the head of the scanner's queue, to be delivered again.
void Frag_RequeueFragments(FragmentScanner& scanner, SpanFragment* chain);

FragmentScanner& Frag_PageScanner();
// Page start: prepares the page's scanner and resets the line-segment builder.
void Frag_ResetPageScanner();
// Whether runs that touch only at a corner belong together on this page, as thin or broken print needs.
bool Frag_PageIsEightConnected();

}  // namespace lumorix
