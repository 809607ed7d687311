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

}  // namespace lumorix
