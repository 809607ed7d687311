// The runs of one wide fragment, each linked to the runs that it touches above and below, and sorted into those of
// a long horizontal stroke and those of the characters that touch it.
#pragma once

#include <optional>
#include <span>

#include "engine/core/pool_containers.h"
#include "engine/fragments/fragment_builders.h"

namespace lumorix {

enum class StrokeRunKind {
  kCharacter = 1,
  kStroke = 2,
  kOnStroke = 3,     // Short, and standing on a long run.
  kUnderStroke = 4,  // Short, and hanging from one.
  kLone = 5,         // Short, with no character run above or below.
  kShortChain = 6,   // These two mark character runs while stems are measured.
  kStem = 7,
};

// Consecutive runs of the table.
struct RunLinks {
  int first = 0;
  int count = 0;
};

struct StrokeRun {
  int row = 0;
  int start = 0;
  int end = 0;
  StrokeRunKind kind = StrokeRunKind::kCharacter;
  RunLinks above{};
  RunLinks below{};

  bool Covers(const StrokeRun& other) const { return other.start >= start && other.end <= end; }
};

struct StrokeRunTable {
  PoolVector<StrokeRun> runs;  // Row after row.
  PoolVector<RunLinks> rows;

  std::span<StrokeRun> Runs(RunLinks links) { return std::span(runs).subspan(links.first, links.count); }
  std::span<const StrokeRun> Runs(RunLinks links) const { return std::span(runs).subspan(links.first, links.count); }
};

// Gives back the table's memory.
void Line_FreeStrokeTable(StrokeRunTable& table);

// Whether runs longer than `longRun` (an edge difference) cover most of the fragment's width in one band of rows.
bool Line_HasLongStroke(OCR::Fragment& fragment, int longRun, int pixelsPerMillimetre);

// Nothing when the fragment looks like a solid shape and not like characters on a line.
std::optional<StrokeRunTable> Line_AnalyseStrokes(OCR::Fragment& fragment, int longRun, int pixelsPerMillimetre);

// Cuts the flare where a stem joins the stroke back to the stem, which then counts as part of the character.
void Line_NarrowToNeighbour(StrokeRunTable& table);

// The table for Frag_ExtractFromRunTable, with the kinds as tags.
PoolVector<TaggedRun> Line_TagStrokeRuns(const StrokeRunTable& table);

}  // namespace lumorix
