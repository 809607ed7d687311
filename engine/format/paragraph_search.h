// Chooses among the readings that undecided breaks have left in a zone: the sequence of paragraphs that agree best with
// each other and with the styles that the page has shown so far.
#pragma once

#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/format/paragraphs.h"

namespace lumorix {

// Candidates that cover the zone's text lines, in their order.
using ParagraphPath = PoolVector<ParaCandidate*>;

// Makes room for a path through the zone, whose candidates are at most its lines.
void FA_NewPath(const DocZone& zone, ParagraphPath& path);
void FA_FreePath(ParagraphPath& path);
void FA_CopyPath(ParagraphPath& destination, const ParagraphPath& source);

// Gives the candidates without a justification rule that of the decided paragraphs around them.
void FA_FillJustRules(DocZone& zone);

// Tries the zone as ragged and as justified text; the rule that wins goes to the path's undecided candidates.
ParagraphPath FA_SearchParagraphPaths(DocZone& zone);
// Frees every node and candidate that is not on the path.
void FA_KeepBestPath(DocZone& zone, const ParagraphPath& path);

// Afterwards every paragraph has a committed descriptor, and only first lines have a hanging indent.
void FA_CommitZonePpds(DocZone& zone);

}  // namespace lumorix
