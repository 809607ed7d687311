// Lays out anew the sections whose columns are unsound. Several layouts are tried for each, and the one that leaves the
// least text outside its columns wins; that text becomes non-body text, stacks and tables. The section and column
// indices are cleared afterwards, for the next structure run to find them from the new types and merges.
#pragma once

#include <memory>

#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/layout/columns.h"

namespace lumorix {

struct LAOptions;

// Takes the structure options into the page, then treats headers, footers and captions as the page's options say.
void LA_AssignColumnsAndClassify(LAPage& page, const LAOptions& options);
void LA_AssignColumns(LAPage& page);

using LACandidates = PoolVector<PoolPtr<LASection>>;

// Best first: by the area of what they leave out, or mainly by its lines.
void LA_OrderCandidates(LACandidates& candidates, bool byArea);

}  // namespace lumorix
