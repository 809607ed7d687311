/*
 * Keeps a list of boxes that mark where large graphics lie on the page. Frag_FilterAndMerge drops
 * unsuitable fragments, groups near neighbours of the chain, gives their Spans back and merges
 * each group's box into the list, which Frag_IsNearMergedBlob then queries. The margins come from
 * Frag_SetupMergeMargins, which must run first and after any earlier list has been freed.
 */
#include "engine/fragments/graphics_blobs.h"

#include <utility>

#include "engine/core/page_image.h"
#include "engine/core/region.h"
#include "engine/fragments/fragment_measures.h"
#include "engine/fragments/span_pool.h"
#include "engine/fragments/thresholds.h"

namespace lumorix {
namespace {

struct BlobState {
  SpanFragment* blobs = nullptr;
  int blobMargin = 0;
  int regionMargin = 0;
  int chainGap = 0;
} state;

// Bounds count as meeting, so with a margin of 0 the boxes have to share at least a row and a
// column.
bool Meets(const Box& a, const Box& b, int margin) {
  return b.bottom >= a.top - margin && b.top <= a.bottom + margin && b.right >= a.left - margin &&
         b.left <= a.right + margin;
}

bool Contains(const Box& outer, const Box& inner) {
  return outer.top <= inner.top && outer.bottom >= inner.bottom && outer.left <= inner.left &&
         outer.right >= inner.right;
}

// Made from differences, so a box of a single row or column has area 0. Widened before multiplying
// to avoid overflow.
int64_t Area(const Box& box) { return int64_t{box.bottom - box.top} * (box.right - box.left); }

bool IsSpeck(const Box& box) {
  return box.bottom - box.top < state.blobMargin && box.right - box.left < state.blobMargin;
}

// The lower box reaches well into the region's columns, and the upper one sticks out of them.
bool Parts(const Rect& region, const Box& lower, const Box& upper) {
  return lower.left < region.right - state.regionMargin && lower.right > region.left + state.regionMargin &&
         (upper.left < region.left || upper.right > region.right) && upper.top < lower.top;
}

bool AreSeparatedByRegion(const Box& a, const Box& b) {
  for (const int id : Rgn_Collect(kAllRegions)) {
    const Region& region = *Rgn_Find(id);
    if (region.list != kAuxiliaryRegions && (Parts(region.shape.box, a, b) || Parts(region.shape.box, b, a)))
      return true;
  }
  return false;
}

// Widens the blob by the box, unless their union would be mostly blank or would cross a region's side.
bool Frag_MergeTwoBlobs(SpanFragment& blob, const Box& box) {
  Box both = blob.box;
  Line_UnionBox(both, box);
  // Two boxes of 100 by 100 side by side with a gap of 20 add 12000 to either area and pass the
  // limit of 30000. Meeting only at a corner, they span 40000, add 30000 and fail.
  const bool isCompact = Area(both) - Area(box) < 3 * Area(blob.box) && Area(both) - Area(blob.box) < 3 * Area(box);
  // A speck on either side skips both tests. The walk through the regions comes last, being the
  // costliest.
  if (!IsSpeck(box) && !IsSpeck(blob.box) && (!isCompact || AreSeparatedByRegion(box, blob.box))) return false;
  blob.box = both;
  return true;
}

SpanFragment* Frag_UnlinkMerged(SpanFragment*& link) { return std::exchange(link, link->next); }

// Returns the record that is to join the list; null when a blob already covers it.
SpanFragment* Frag_MergeIntoBlobs(SpanFragment* record) {
  int margin = state.blobMargin;
  for (SpanFragment** link = &state.blobs; *link;) {
    SpanFragment& blob = **link;
    if (Contains(blob.box, record->box)) {
      Frag_FreeSpanFragment(record);
      return nullptr;
    }
    if (Contains(record->box, blob.box)) {
      // The link now holds the next blob, so the loop goes on without advancing.
      Frag_FreeSpanFragment(Frag_UnlinkMerged(*link));
    } else if (Meets(record->box, blob.box, margin) && Frag_MergeTwoBlobs(blob, record->box)) {
      // The widened blob leaves the list and becomes the record, while the old record is freed.
      Frag_FreeSpanFragment(std::exchange(record, Frag_UnlinkMerged(*link)));
      // The wider box may cover or meet blobs already passed, so the walk starts over. It ends
      // because every restart has shortened the list.
      link = &state.blobs;
      // From here on only real overlap merges, which keeps a growing blob from reaching out by the
      // margin again and again.
      margin = 0;
    } else {
      link = &blob.next;
    }
  }
  return record;
}

// Page edges, scanner shadows and the remains of frames say nothing about where pictures are.
bool IsWorthKeeping(const SpanFragment& fragment) {
  constexpr int kFrameSparseness = 11;
  const Box& box = fragment.box;
  const int halfInch = Frag_Thresholds().xDpi / 2;
  if (fragment.flags.Has(SpanFragmentFlag::kClosedByEnd)) return false;
  if (box.left < halfInch || box.right > Img_State().page.width - halfInch) return false;
  // A split-off piece must fill more than an eleventh of its box: with 11000 pixels of area, more
  // than 1000 black ones.
  return !fragment.flags.Has(SpanFragmentFlag::kSplitOff) ||
         box.Height() * box.Width() / kFrameSparseness < fragment.pixels;
}

SpanFragment* Filter(SpanFragment* chain) {
  // Walking by link lets the chain's first fragment be removed like any other.
  for (SpanFragment** link = &chain; *link;) {
    if (IsWorthKeeping(**link)) {
      link = &(*link)->next;
    } else {
      Frag_FreeSpanFragment(std::exchange(*link, (*link)->next));
    }
  }
  return chain;
}

}  // namespace

void Frag_SetupMergeMargins() {
  const int inch = Frag_Thresholds().xDpi;
  // At 300 dpi the margins are 10, 30 and 33 pixels. The assignment also sets the list to null
  // without freeing it.
  state = {.blobMargin = inch / 30, .regionMargin = inch / 10, .chainGap = inch / 9};
}

void Frag_FreeMergedList() { Frag_FreeSpanFragmentChain(std::exchange(state.blobs, nullptr)); }

const SpanFragment* Frag_MergedList() { return state.blobs; }

void Frag_FilterAndMerge(SpanFragment* chain) {
  chain = Filter(chain);
  while (chain) {
    SpanFragment* group = std::exchange(chain, chain->next);
    // Compared with the group's widened right edge, so each fragment taken in extends the reach to
    // the next. Only columns count here, and an overlap gives a negative gap, which joins too.
    while (chain && chain->box.left - group->box.right <= state.chainGap) {
      Line_UnionBox(group->box, chain->box);
      Frag_FreeSpanFragment(std::exchange(chain, chain->next));
    }
    // Only the box is needed from here on. The pointers are cleared so that the record no longer
    // refers to Spans it has given up.
    Span_ReleaseChain(std::exchange(group->firstSpan, nullptr), std::exchange(group->lastSpan, nullptr));
    // Also overwrites the old next pointer that the record still carries from its former chain.
    if (SpanFragment* blob = Frag_MergeIntoBlobs(group)) blob->next = std::exchange(state.blobs, blob);
  }
}

bool Frag_IsNearMergedBlob(const SpanFragment* chain) {
  if (!chain) return false;
  Box box = chain->box;
  // Tests one box around the whole chain, so a blob lying between two of its fragments counts as
  // near.
  for (; chain; chain = chain->next) Line_UnionBox(box, chain->box);
  const SpanFragment* blob = state.blobs;
  while (blob && !Meets(box, blob->box, state.blobMargin)) blob = blob->next;
  return blob != nullptr;
}

}  // namespace lumorix
