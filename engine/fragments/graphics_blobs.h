// Fragments judged to be graphics are not read. Only their boxes are kept, merged into blobs in one page-wide list,
// so that whatever comes near a blob can be taken for graphics too.
#pragma once

namespace lumorix {

struct SpanFragment;

// Derives the margins from the resolution and forgets the list.
void Frag_SetupMergeMargins();
void Frag_FreeMergedList();
// The merged-fragment list: records without Spans, newest first.
const SpanFragment* Frag_MergedList();

// Consumes a chain of fragments.
void Frag_FilterAndMerge(SpanFragment* chain);
bool Frag_IsNearMergedBlob(const SpanFragment* chain);

}  // namespace lumorix
