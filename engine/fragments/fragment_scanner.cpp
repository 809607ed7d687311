/*
 * Builds connected components from runs that a SpanRowSource delivers one at a time. Each run is
 * compared with the fronts left by the row above; it extends a component, joins several, branches
 * off or starts a new one, and a component that loses its last front goes to the scanner's queue
 * as a SpanFragment. Frag_NextFragment scans on only when that queue is empty, and a queued marker
 * record carries the code that ended the scan. The page's scanner and the rescans draw on the same
 * pools, so Frag_InitPools has to come first, then Frag_InitScanner.
 */
#include "engine/fragments/fragment_scanner.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/core/pull_codes.h"
#include "engine/core/recognition.h"
#include "engine/core/status.h"
#include "engine/fragments/line_segments_internal.h"
#include "engine/fragments/rule_segments.h"
#include "engine/fragments/span_pool.h"
#include "engine/fragments/thresholds.h"
#include "engine/page/image_set.h"
#include "engine/zones/zone_fragments.h"

namespace lumorix {

// A component that is still growing.
struct PartialFragment {
  Span* firstSpan = nullptr;
  Span* lastSpan = nullptr;  // Where runs are appended.
  int pixels = 0;
  int spanCount = 0;
  int16_t left = 0;
  int16_t right = 0;
  uint16_t region = 0;
  uint16_t loops = 0;
  bool isCutPiece = false;
};

namespace {

// As a reach it lies so far left that no column touches it, even with a slack of 1. As a row it
// differs from those of a page, so the next run begins a new row.
constexpr int kNowhere = -32767;  // As a row or a reach.

struct ScannerState {
  RecordPool<ScanFront> fronts;
  RecordPool<PartialFragment> partials;
  RecordPool<SpanFragment> fragments;
  FragmentScanner pageScanner;
} state;

// A scan cannot go on without its records; the pool has already made the fatal-error report.
template <typename Record>
Record& NewRecord(const RecordPool<Record>& pool) {
  Record* record = pool.New();
  if (!record) throw std::bad_alloc();
  return *record;
}

// --- Components ---

void AppendRun(PartialFragment& component, Span& run) {
  Span_Append(component.firstSpan, component.lastSpan, run);
  component.pixels += run.Length();
  ++component.spanCount;
  component.left = std::min(component.left, run.first);
  component.right = std::max(component.right, run.last);
}

// The edges are set before AppendRun, which only widens them: from the default of 0, std::min
// would hold left at 0. The assignment clears the rest, so the record can be reused for the piece
// after a cut.
void StartComponent(PartialFragment& component, Span& run, int region, bool isCutPiece) {
  component = {.left = run.first, .right = run.last, .region = static_cast<uint16_t>(region), .isCutPiece = isCutPiece};
  AppendRun(component, run);
}

PartialFragment* Frag_NewPartialFragment(Span& run, int region, bool isCutPiece) {
  PartialFragment& component = NewRecord(state.partials);
  StartComponent(component, run, region, isCutPiece);
  return &component;
}

// Walks back from the newest runs, so it ends as soon as the younger of the two chains does.
void Frag_MergeSpanChains(PartialFragment& a, const PartialFragment& b) {
  Span* restOfA = a.lastSpan;
  Span* restOfB = b.lastSpan;
  Span* oldestMerged = nullptr;
  while (restOfA && restOfB) {
    // By row and then by last column, so that firstSpan and lastSpan stay in the top and bottom
    // rows, from which Frag_FinishPartial makes its box.
    const bool aIsLater = std::pair(restOfA->row, restOfA->last) >= std::pair(restOfB->row, restOfB->last);
    // The merged chain is built from its newest end. With a in rows 3 to 10 and b in rows 8 to 10,
    // b runs out first and rows 3 to 7 of a stay linked as they are.
    Span_Append(a.lastSpan, oldestMerged, Span_TakeEnd(aIsLater ? restOfA : restOfB));
  }
  // Both chains start with at least one Span, so something has been merged and exactly one chain
  // has a remainder to hook on. A remainder of b also brings the oldest Span with it.
  Span_ToggleLink(*oldestMerged, restOfA ? *restOfA : *restOfB);
  if (restOfB) a.firstSpan = b.firstSpan;
}

// Leaves b's record as it is; the caller still has to redirect its fronts and free it. A cut in
// either part marks the whole.
void Absorb(PartialFragment& a, const PartialFragment& b) {
  Frag_MergeSpanChains(a, b);
  a.pixels += b.pixels;
  a.spanCount += b.spanCount;
  a.left = std::min(a.left, b.left);
  a.right = std::max(a.right, b.right);
  a.region = std::max(a.region, b.region);
  a.loops += b.loops;
  a.isCutPiece |= b.isCutPiece;
}

// The tail is read only while queueHead is set, so taking out the last fragment need not clear it.
void Enqueue(FragmentScanner& scanner, SpanFragment& fragment) {
  (scanner.queueHead ? scanner.queueTail->next : scanner.queueHead) = &fragment;
  scanner.queueTail = &fragment;
}

// Passes the Spans on to a fragment or back to the pool, but leaves the component's record to the
// caller: Frag_CloseFront frees it, Frag_SplitTallComponent fills it anew.
void Frag_FinishPartial(const PartialFragment& component, FragmentScanner& scanner) {
  const Box box{component.firstSpan->row, component.lastSpan->row, component.left, component.right};
  // The differences are one less than the extents: with limits of 2, up to 2 rows by 2 columns are
  // dropped, while a piece 1 row high and 3 columns wide stays. Limits of 0 drop nothing.
  if (box.bottom - box.top < scanner.noiseHeight && box.right - box.left < scanner.noiseWidth) {
    Span_ReleaseChain(component.firstSpan, component.lastSpan);
    return;
  }
  SpanFragment& fragment = NewRecord(state.fragments);
  fragment.box = box;
  fragment.firstSpan = component.firstSpan;
  fragment.lastSpan = component.lastSpan;
  fragment.pixels = component.pixels;
  fragment.region = component.region;
  fragment.loops = component.loops;
  fragment.flags.Assign(SpanFragmentFlag::kCutPiece, component.isCutPiece);
  fragment.flags.Assign(SpanFragmentFlag::kCharacterSize, Frag_IsCharacterSize(box));
  Enqueue(scanner, fragment);
}

// Hands out what has grown so far and starts over with `run`, cutting off all other branches.
void Frag_SplitTallComponent(Span& run, ScanFront& front, FragmentScanner& scanner) {
  PartialFragment& component = *front.component;
  component.isCutPiece = true;
  Frag_FinishPartial(component, scanner);
  StartComponent(component, run, component.region, /*isCutPiece=*/true);
  // Each other front becomes a ring of one without a component. If a run continues it later,
  // GrowComponent starts a fresh piece there.
  while (front.ringNext != &front) {
    ScanFront& branch = *front.ringNext;
    front.ringNext = std::exchange(branch.ringNext, &branch);
    branch.component = nullptr;
  }
}

// --- Fronts ---

ScanFront& InsertFrontBefore(ScanFront& next, const Span& run) {
  ScanFront& front = NewRecord(state.fronts);
  // Head and sentinel guarantee a neighbour on either side. The front begins as a ring of one and
  // gets its component from the caller.
  front = {.next = &next, .previous = next.previous, .ringNext = &front, .first = run.first, .last = run.last};
  next.previous->next = &front;
  next.previous = &front;
  return front;
}

// Returns the front's component if this was its last front.
PartialFragment* FreeFront(ScanFront& front) {
  // Read before the links change: a ring of one means that no other front can still feed the
  // component.
  PartialFragment* orphan = front.ringNext == &front ? front.component : nullptr;
  ScanFront* before = &front;
  while (before->ringNext != &front) before = before->ringNext;
  before->ringNext = front.ringNext;
  front.previous->next = front.next;
  front.next->previous = front.previous;
  state.fronts.Free(&front);
  return orphan;
}

// Closes the current front and moves on to the next.
void Frag_CloseFront(FragmentScanner& scanner) {
  // Steps on first, because the front's next must not be read once FreeFront has given the record
  // back.
  ScanFront& front = *std::exchange(scanner.current, scanner.current->next);
  if (PartialFragment* component = FreeFront(front)) {
    Frag_FinishPartial(*component, scanner);
    state.partials.Free(component);
  }
}

void CloseRemainingFronts(FragmentScanner& scanner) {
  while (scanner.current != &scanner.sentinel) Frag_CloseFront(scanner);
}

void CloseAllFronts(FragmentScanner& scanner) {
  scanner.current = scanner.head.next;
  CloseRemainingFronts(scanner);
}

// Two neighbouring fronts meet in `row`; `a` holds the run that joins them.
void Frag_JoinFronts(ScanFront& a, ScanFront& b, int row) {
  constexpr int kLowestLoop = 3;
  PartialFragment* absorbed = b.component;
  // Fronts of one component enclose a gap when they meet. They must not reach the swap below,
  // which would break their common ring in two.
  if (absorbed == a.component) {
    const bool bIsLeft = a.previous == &b;
    // The gap has been open since the row noted in the left front's joinRow and the right front's
    // splitRow. Opened in row 10, it counts as a loop when closed in row 13, but not in row 12.
    const int partedAt = std::min((bIsLeft ? b : a).joinRow, (bIsLeft ? a : b).splitRow);
    if (std::abs(row - partedAt) >= kLowestLoop) ++a.component->loops;
    return;
  }
  Absorb(*a.component, *absorbed);
  // Ends on coming back to b, which has been redirected by then.
  for (ScanFront* front = &b; front->component == absorbed; front = front->ringNext) front->component = a.component;
  // Swapping one link of each of two separate rings makes them one: a to a and b to c to b become
  // a to c to b to a.
  std::swap(a.ringNext, b.ringNext);
  state.partials.Free(absorbed);
}

// --- One run ---

int Slack(const FragmentScanner& scanner) { return scanner.eightConnected ? 1 : 0; }

// Whether the run touches the run of the row above that its left neighbour has continued.
bool IsWithinReach(const FragmentScanner& scanner, const Span& run) {
  // With eight-connection, a run that starts in column 21 still touches one above that ends in
  // column 20.
  return run.first <= scanner.reach + Slack(scanner);
}

// Tests the run's right end only. It relies on ScanRun having closed the fronts that end left of
// the run.
bool TouchesCurrentFront(const FragmentScanner& scanner, const Span& run) {
  return scanner.current != &scanner.sentinel && scanner.current->first <= run.last + Slack(scanner);
}

// Returns the reach that the front leaves for the next run.
int GrowComponent(FragmentScanner& scanner, ScanFront& front, Span& run) {
  // Only a cut leaves a front without a component, so what starts here is a further piece.
  if (!front.component) {
    front.component = Frag_NewPartialFragment(run, scanner.region, /*isCutPiece=*/true);
    return kNowhere;
  }
  if (std::abs(run.row - front.component->firstSpan->row) > Frag_Thresholds().componentHeightLimit) {
    Frag_SplitTallComponent(run, front, scanner);
    return kNowhere;
  }
  AppendRun(*front.component, run);
  // Still the extent of the run above, as the caller updates the front afterwards. A run at 10 to
  // 20 above and one at 8 to 12 here leave a reach of 20, so a following run at 18 to 25 branches
  // off.
  return front.last;
}

void ContinueCurrentFront(FragmentScanner& scanner, Span& run) {
  ScanFront& front = *scanner.current;
  const int reach = GrowComponent(scanner, front, run);
  front.first = run.first;
  front.last = run.last;
  // The run touches this front's run above and also the one that the left neighbour has continued,
  // so it joins their components. In this row the two fronts remain separate runs, hence a new gap
  // is noted as opening here.
  if (ScanFront& left = *front.previous; IsWithinReach(scanner, run) && left.component) {
    Frag_JoinFronts(front, left, run.row);
    left.joinRow = front.splitRow = run.row;
  }
  scanner.current = front.next;
  scanner.reach = reach;

  // One run can cover several fronts of the row above, and each of them ends in it. Once joined,
  // they share a ring with this front, so closing them does not finish the component.
  while (TouchesCurrentFront(scanner, run)) {
    ScanFront& covered = *scanner.current;
    if (covered.component) {
      Frag_JoinFronts(front, covered, run.row);
      // The gap to the right of the covered front is now the gap to the right of this one.
      if (covered.joinRow != ScanFront::kNoRow) front.joinRow = covered.joinRow;
    }
    scanner.reach = covered.last;
    Frag_CloseFront(scanner);
  }
}

void Frag_JoinLeftComponent(ScanFront& branch, Span& run) {
  ScanFront& left = *branch.previous;
  branch.component = left.component;
  AppendRun(*branch.component, run);
  branch.ringNext = std::exchange(left.ringNext, &branch);
  branch.splitRow = run.row;
  // The gap that the left front had noted on its right now lies right of the branch, which takes
  // over that row. The left front notes the new gap between the two.
  branch.joinRow = std::exchange(left.joinRow, run.row);
}

void OpenFront(FragmentScanner& scanner, Span& run) {
  const bool branchesOff = IsWithinReach(scanner, run);
  // A dropped run leaves no front, so the run below it counts as isolated again: with a limit of
  // 1, a vertical line one pixel wide vanishes entirely.
  if (!branchesOff && run.Length() <= scanner.isolatedRunLimit) {
    // Undoes the addition in ScanRun, since no fragment will ever deliver these pixels.
    scanner.pendingPixels -= run.Length();
    Span_Release(&run);
    return;
  }
  ScanFront& front = InsertFrontBefore(*scanner.current, run);
  if (branchesOff && front.previous->component) {
    Frag_JoinLeftComponent(front, run);
  } else {
    front.component = Frag_NewPartialFragment(run, scanner.region, /*isCutPiece=*/false);
  }
}

void BeginRow(FragmentScanner& scanner, int row) {
  // Fronts left of current hold runs of the finished row and stay; those from current on were
  // continued by none and are closed. When row 12 follows row 10, current goes back to the start,
  // so that every front is closed.
  if (row > scanner.row + 1) scanner.current = scanner.head.next;
  CloseRemainingFronts(scanner);
  scanner.current = scanner.head.next;
  scanner.reach = kNowhere;
  scanner.row = row;
}

void ScanRun(FragmentScanner& scanner, Span& run) {
  scanner.pendingPixels += run.Length();
  if (run.row != scanner.row) BeginRow(scanner, run.row);
  // A run within reach has no front wholly to its left from current on, as current stands right of
  // the run above that it touches. Otherwise the sentinel's last column, INT16_MAX, ends the
  // closing loop.
  if (!IsWithinReach(scanner, run)) {
    while (run.first > scanner.current->last + Slack(scanner)) Frag_CloseFront(scanner);
  }
  if (TouchesCurrentFront(scanner, run)) {
    ContinueCurrentFront(scanner, run);
  } else {
    OpenFront(scanner, run);
  }
}

// --- The ends of a scan ---

// Hands out the large components in pieces, so that their consumer can give Spans back.
void Frag_FlushLargeComponents(FragmentScanner& scanner) {
  constexpr int kLargeSpanCount = 1000;
  for (ScanFront* front = scanner.head.next; front != &scanner.sentinel; front = front->next) {
    PartialFragment* component = front->component;
    // After a cut the component's other fronts hold null and are passed over here.
    if (!component || component->spanCount < kLargeSpanCount) continue;
    Span& newest = Span_TakeEnd(component->lastSpan);
    // The newest run starts the next piece, where StartComponent counts its pixels again.
    component->pixels -= newest.Length();
    Frag_SplitTallComponent(newest, *front, scanner);
  }
}

// A scan runs only while the queue is empty, so all that is in it now was finished by this end.
void Frag_EndScan(int code, int emptyRows, FragmentScanner& scanner) {
  switch (code) {
    // In this case and the next the fronts stay open, so that components can grow on across the
    // interruption.
    case kPullMemoryLow: Frag_FlushLargeComponents(scanner); break;
    case kPullEndOfStrip: break;
    case kPullEmptyRow:
    case kPullNextZone:
    case kPullEndOfPage:
    case kPullRowSourceEnded:
      scanner.row += emptyRows;
      CloseAllFronts(scanner);
      break;
    default: Util_Abort(FatalCode::kUnknownRowSourceStatus);
  }
  scanner.reach = kNowhere;
  if (&scanner == &state.pageScanner) {
    for (SpanFragment* queued = scanner.queueHead; queued; queued = queued->next) {
      queued->flags.Set(SpanFragmentFlag::kClosedByEnd);
    }
  }
  SpanFragment& marker = NewRecord(state.fragments);
  marker.flags = SpanFragmentFlag::kEndMarker;
  // The code travels in the pixel count, from which Frag_NextFragment reads it back.
  marker.pixels = code;
  Enqueue(scanner, marker);
}

// Every way out of the loop leaves at least one record queued, if only an end marker;
// Frag_NextFragment relies on that.
void Frag_ScanRows(FragmentScanner& scanner, SpanRowSource source) {
  ImageBlock* block = Eng_CurrentBlock();
  while (!scanner.queueHead) {
    if (Eng_IsCancelRequested() || !source) return Frag_EndScan(kPullEndOfPage, 0, scanner);
    Span* run = nullptr;
    int region = 0;
    int emptyRows = 0;
    int status = source(run, region, block);
    // With a retry limit of 3, four pulls in a row have to report an empty row before it ends the
    // scan.
    for (; status == kPullEmptyRow && emptyRows < Frag_Thresholds().emptyRowRetries; ++emptyRows) {
      status = source(run, region, block);
    }
    if (status != kPullItem) return Frag_EndScan(status, emptyRows, scanner);

    if (region != scanner.region && scanner.region != 0) {
      // Queues the old region's fragments and their marker ahead of the new run, which is still
      // scanned in this pass because it has already been taken from the source.
      Frag_EndScan(kPullNextZone, emptyRows, scanner);
      // Makes the run begin a row even if its number equals that of the old region's last row.
      scanner.row = kNowhere;
    }
    scanner.region = region;
    ScanRun(scanner, *run);
  }
}

}  // namespace

void Frag_InitPools() {
  Span_CreatePool();
  state.fronts.Create("front", kPagePoolFlags, 65);
  state.partials.Create("ifrag", kPagePoolFlags, 40);
  state.fragments.Create("fragment", kPagePoolFlags, 70);
  Line_ResetBuilder();
  Rgn_ForgetPageFragmentSource();
}

SpanFragment* Frag_AllocSpanFragment() { return state.fragments.New(); }

void Frag_FreeSpanFragmentRecord(SpanFragment* fragment) { state.fragments.Free(fragment); }

void Frag_InitScanner(FragmentScanner& scanner, bool eightConnected) {
  // Forgets fronts and queued fragments without freeing them.
  scanner = {};
  scanner.head.next = scanner.current = &scanner.sentinel;
  scanner.sentinel.previous = &scanner.head;
  scanner.sentinel.first = scanner.sentinel.last = INT16_MAX;
  scanner.eightConnected = eightConnected;
  scanner.isolatedRunLimit = Eng_IsLowResolution() ? 0 : 1;
  scanner.noiseHeight = scanner.noiseWidth = 2;
  scanner.row = scanner.reach = kNowhere;
}

void Frag_SetNoiseLimits(int width, int height, FragmentScanner& scanner) {
  scanner.noiseWidth = std::max(width, 0);
  scanner.noiseHeight = std::max(height, 0);
}

// FreeFront returns a component only with its last front, so one with several fronts is freed
// once.
void Frag_FreeScannerFronts(FragmentScanner& scanner) {
  while (scanner.head.next != &scanner.sentinel) state.partials.Free(FreeFront(*scanner.head.next));
  scanner.current = &scanner.sentinel;
}

int Frag_NextFragment(SpanFragment*& fragment, FragmentScanner& scanner, SpanRowSource source) {
  Frag_ScanRows(scanner, source);
  fragment = scanner.queueHead;
  scanner.queueHead = std::exchange(fragment->next, nullptr);
  if (fragment->flags.Has(SpanFragmentFlag::kEndMarker)) {
    const int code = fragment->pixels;
    Frag_FreeSpanFragment(std::exchange(fragment, nullptr));
    return code;
  }
  if (!scanner.eightConnected) fragment->flags.Set(SpanFragmentFlag::kFourConnected);
  if (!fragment->flags.Has(SpanFragmentFlag::kSplitOff)) scanner.pendingPixels -= fragment->pixels;
  return kPullItem;
}

void Frag_RescanChain(SpanChain chain, bool eightConnected, FragmentSink take, void* context) {
  Rule_StartChainSource(chain);
  FragmentScanner scanner;
  Frag_InitScanner(scanner, eightConnected);
  for (SpanFragment* piece = nullptr; Frag_NextFragment(piece, scanner, Rule_NextChainRun) == kPullItem;) {
    take(piece, context);
  }
  // A shortage of memory also ends the loop, and it leaves fronts open. The scanner is local, so
  // they have to be freed here.
  Frag_FreeScannerFronts(scanner);
  Span_ReleaseChain(chain.first, chain.last);
}

int Frag_LowestPendingRow(const FragmentScanner& scanner) {
  int lowest = INT16_MAX;
  if (const SpanFragment* first = scanner.queueHead) {
    for (const SpanFragment* queued = first; queued; queued = queued->next) {
      if (queued->region == first->region) lowest = std::min<int>(lowest, queued->box.top);
    }
  } else if (const PartialFragment* leftmost = scanner.head.next->component) {
    for (const ScanFront* front = scanner.head.next; front; front = front->next) {
      const PartialFragment* component = front->component;
      // Spans are chained in row order, so the first gives the top row. Visiting a component once
      // per front does not change the minimum.
      if (component && component->region == leftmost->region) lowest = std::min<int>(lowest, component->firstSpan->row);
    }
  }
  return lowest == INT16_MAX ? -1 : lowest;
}

void Frag_RequeueFragments(FragmentScanner& scanner, SpanFragment* chain) {
  if (!chain) return;
  SpanFragment* last = chain;
  while (last->next) last = last->next;
  // Has to be tested before the chain becomes the head. If fragments are already waiting, the last
  // of them stays the tail.
  if (!scanner.queueHead) scanner.queueTail = last;
  last->next = std::exchange(scanner.queueHead, chain);
}

FragmentScanner& Frag_PageScanner() { return state.pageScanner; }

bool Frag_PageIsEightConnected() {
  return Prop_GetStatus(StatusField::kRunLengthClass) == kThinStrokePage || Eng_IsLowResolutionMode();
}

void Frag_ResetPageScanner() {
  Frag_InitScanner(state.pageScanner, Frag_PageIsEightConnected());
  const FragmentThresholds& sizes = Frag_Thresholds();
  if (Eng_IsLowResolution() || Prop_GetStatus(StatusField::kRunLengthClass) == kThinStrokePage) {
    Frag_SetNoiseLimits(0, 0, state.pageScanner);
  } else {
    // At 300 dpi both limits are 1, which drops single pixels only; at 200 dpi they are 0, and
    // below that the negative results are raised to 0.
    Frag_SetNoiseLimits(sizes.xDpi / 100 - 2, sizes.yDpi / 100 - 2, state.pageScanner);
  }
  // The released-rows limit goes with the builder: it only rises within a page, and the next starts again at the top.
  Line_ResetBuilder();
}

}  // namespace lumorix
