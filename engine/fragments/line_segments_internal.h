// What the modules of the row-scanning line source share. A region is cut into horizontal strips; the fragments of a
// complete strip are grouped into segments, one set for each column bin of the page; segments are then merged and
// linked across the bins into lines.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/fragments/span.h"

namespace lumorix {

constexpr int kColumnBinCount = 55;
// As a row limit: everything.
constexpr int kNoRowLimit = INT16_MAX;
// Ink over box area: a fragment or a segment this sparse is no text.
constexpr float kSparsestText = 0.09F;

enum class SegmentFlag : uint16_t {
  kAwaitsLeftLink = 0x1,   // A segment of the bin to the left may still link to it.
  kCrossedByLines = 0x2,   // Spans several lines; kept out of merges and links.
  kPossibleInitial = 0x4,  // Starts near the region's top left corner.
  kTextShapes = 0x8,       // Its fragments look like characters.
  kTextWidth = 0x10,       // Its fragments fill enough of the bin for text.
  kCharacterSize = 0x20,   // Holds a fragment of character size.
  kCrowded = 0x40,         // Small or overlapped in a crowded bin.
};

struct LineSegment {
  Box box;
  LineSegment* next = nullptr;  // In its bin, whose list starts at the largest bottom.
  LineSegment* previous = nullptr;
  LineSegment* rightPartner = nullptr;  // Continues the line in a bin to the right.
  LineSegment* leftPartner = nullptr;
  SpanFragment* firstFragment = nullptr;  // Ordered by left column.
  SpanFragment* lastFragment = nullptr;
  int pixels = 0;
  float density = 0;
  int count = 0;
  int region = 0;
  int bin = 0;  // The bin whose list holds it, even after its box has grown into another.
  FlagSet<SegmentFlag> flags;

  // Differences of edges: one less than the number of rows.
  int Rise() const { return box.bottom - box.top; }
  int SharedRise(const LineSegment& other) const {
    return std::min(box.bottom, other.box.bottom) - std::max(box.top, other.box.top);
  }

  bool LooksLikeText() const { return flags.HasAny({SegmentFlag::kTextShapes, SegmentFlag::kTextWidth}); }
  bool IsCrossed() const { return flags.Has(SegmentFlag::kCrossedByLines); }
  bool MayJoin(const LineSegment& other) const { return region == other.region && !IsCrossed(); }
};

// The fragment sizes found in one inch-wide column band of a strip, by size class (log2 of the pixel count).
struct StripBand {
  static constexpr int kSizeClassCount = 11;

  bool allNoise = false;
  int noiseMask = 0;  // Fragments of at most this many pixels are noise.
  std::array<uint16_t, kSizeClassCount> pieces{};
  std::array<uint32_t, kSizeClassCount> pixels{};
};

enum class StripState { kCollecting, kBandsBuilt, kBandsClassified };

constexpr int kStripOpen = 0;
constexpr int kStripComplete = 1;

struct Strip {
  StripState state = StripState::kCollecting;
  int index = 0;  // From 1.
  int top = 0;
  int bottom = 0;
  int code = kStripOpen;                 // Or kStripComplete, or the pull code that closed it.
  SpanFragment* fragments = nullptr;     // In filing order.
  SpanFragment* lastFragment = nullptr;  // Whoever deletes fragments keeps it right.
  Strip* previous = nullptr;
  Strip* next = nullptr;
  StripBand* bands = nullptr;  // LineBuilder::lastBand + 1 of them.
};

// Watches the scanner's pending pixel total for the white valley between two strips.
struct StripSplitWatch {
  static constexpr int kNotWatching = -1;

  int maximum = 0;
  int valleyTotal = 0;
  int valleyRow = 0;
  int armedMaximum = kNotWatching;
  int lastReportedRow = 0;
  int halfRegionWidth = 0;
  int lowestPendingRow = 0;  // As noted at the last split.
};

struct LineBuilder {
  std::array<LineSegment*, kColumnBinCount> bins{};
  int region = 0;  // 0 while none is open.
  int previousRegion = 0;
  Box regionBox;
  int lastBand = 0;
  SpanFragment* heldFragment = nullptr;  // The next region's first, waiting until this region is finished.
  SpanFragment* splitOffFragments = nullptr;
  Strip* firstStrip = nullptr;
  Strip* lastStrip = nullptr;
  StripSplitWatch splitWatch;
  bool memoryLowReported = false;
  int filedFragments = 0;
  int releasedRowsLimit = 0;
};

LineBuilder& Line_Builder();
void Line_ResetBuilder();

int Line_BinOfBox(const Box& box);
int Line_BandOfColumn(int x);

// A new last strip from the bottom of `previous` (null: the region's top) to the region's bottom.
Strip* Line_AppendStrip(Strip* previous);
// Files a fragment into the segment of its column bin that it fits, or into a new one. What an underline found on
// the way leaves behind is pushed onto `rulePieces`.
void Line_FileIntoSegment(SpanFragment& fragment, SpanFragment*& rulePieces);
// Unlinks the segment from its bin, links its two partners to each other and frees it.
void Line_FreeSegment(LineSegment* segment, bool withFragments);
// Cuts the other segment's links and frees it; the host keeps its own.
void Line_MergeSegments(LineSegment& host, LineSegment& other);
// Consumes the segment and its right partners; true when they made a recognition line.
bool Line_EmitSegment(LineSegment* segment);

}  // namespace lumorix
