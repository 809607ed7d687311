// Follows white channels down the lines of a zone. Every margin and significant gap of a line opens a channel; it
// narrows to what the next lines leave white, and is finished at the line that closes it.
#pragma once

#include <array>
#include <vector>

#include "engine/format/line_measures.h"

namespace lumorix {

struct GapColumn {
  LineRange lines;
  int left = 0;
  int right = 0;
  bool isMargin = false;   // It has not run between two words yet.
  FlagSet<GapFlag> flags;  // Collected from the gaps that it runs through.
  std::array<uint8_t, 2> leader = {};

  int Width() const { return right - left; }
  bool Overlaps(const GapColumn& other) const { return left < other.right && other.left < right; }
  bool LiesBefore(const DocLine& line) const { return right <= line.left; }
  bool LiesBeside(const DocLine& line) const { return LiesBefore(line) || left >= line.right; }
};

// Sorted by their left edges.
using GapColumns = std::vector<GapColumn>;

// Whether a change of the line spacing ends a run.
enum class SpacingTest { kOff, kOn };
// A probe only looks ahead for a full run, and starts no probe itself.
enum class TrackingMode { kProbe, kFull };

struct GapTracker {
  explicit GapTracker(SpacingTest test) : spacingTest(test) {}

  SpacingTest spacingTest;
  bool spacingKnown = false;  // The run has passed from one line to a second.
  LineRange lines;            // Those that the channels cover between them.
  GapColumns active;
  GapColumns finished;
};

// Finds the next run of lines with channels from `start` on, in place of the tracker's last. False when there is none,
// and for null. Uses the lines' marks.
bool Tab_TrackGapColumns(DocLine* start, GapTracker& tracker, TrackingMode mode);
void Tab_FreeFinishedColumns(GapTracker& tracker);

// The space of the line that holds the whole channel, or null. Reports whether a list marker's gap was met up to there.
WhiteMarkup* Tab_CoveringGap(const GapColumn& channel, const DocLine& line, bool* markerMet = nullptr);

}  // namespace lumorix
