// The paragraphs of a zone. A node stands at each line that may start one and holds the readings of it that are still
// in the running; after the analysis its first candidate is the paragraph. Both come from FA_AllocMisc and belong to
// the zone.
#pragma once

#include <cstdint>

#include "engine/format/descriptors.h"

namespace lumorix {

struct ParaCandidate {
  ParaCandidate* next = nullptr;
  ParaNode* node = nullptr;
  DocLine* lastLine = nullptr;
  Ppd* ppd = nullptr;
  bool done = false;
  bool openEnd = false;          // No rule has put a break after the last line.
  int16_t flushScore = kUnset;   // Whether the next line continues it, if it is set flush right...
  int16_t raggedScore = kUnset;  // ...and if it is ragged.
};

struct ParaNode {
  ParaNode* next = nullptr;  // In the order of the first lines.
  DocLine* firstLine = nullptr;
  ParaCandidate* candidates = nullptr;
};

// The node that starts at the line; when there is none, a new one with a one-line candidate. Null without memory.
ParaNode* FA_GetLineParagraphNode(DocLine& line, ParagraphType type);
// Nodes passed over in looking for lines' nodes since the last call; for measuring.
int64_t FA_TakeNodeSearchSteps();

// Finds the zone's tab blocks, and the paragraphs of its other lines.
void FA_AnalyzeZoneParagraphs(DocZone& zone);

// Takes the next live line, which must exist, into the candidate and its measures into the descriptor.
void FA_ExtendCandidate(ParaCandidate& candidate);
// Unlinks the node from its zone and frees it.
void FA_RemoveParagraphNode(ParaNode* node);
// One paragraph fewer has this committed style; the style goes with the last.
void FA_DropPpdInstance(Ppd* ppd);

// The verdict that the next line belongs to the paragraph. A positive score leaves the question open.
constexpr int kContinues = -3;
// The verdict that a paragraph certainly ends after its last line.
constexpr int kDefiniteBreak = -4;
// The candidate's flush or ragged score, whichever counts for its justification rule.
int FA_ContinuationVerdict(const ParaCandidate& candidate);

bool FA_IsCentredNode(const ParaNode& node);

// A record in that slot of one of the zone's candidates that is not centred, else of a committed normal descriptor,
// which matches `record`. Null when there is none, and for a null record.
FzRecord* FA_FindMatchingFeature(const FzRecord* record, FzType slot, const DocZone& zone);
// The descriptor of an earlier candidate of the null-terminated path that is compatible with this one's, or null.
Ppd* FA_FindSimilarPathPpd(const ParaCandidate& candidate, const ParaCandidate* const* path);

}  // namespace lumorix
