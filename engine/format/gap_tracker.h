// Follows white channels down the lines of a zone. Every margin and significant gap of a line opens a channel; it
// narrows to what the next lines leave white, and is finished at the line that closes it. The channels come from
// format analysis memory and belong to the list that holds them; a channel that cannot be had is not tracked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "engine/format/line_measures.h"

namespace lumorix {

struct GapColumn {
  LineRange lines;
  int left = 0;
  int right = 0;
  bool isMargin = false;   // It has not run between two words yet.
  FlagSet<GapFlag> flags;  // Collected from the gaps that it runs through.
  std::array<uint8_t, 2> leader = {};
  uint32_t placedIn = 0;  // The upward step that continued it onto its first line; it is no part of the channel.

  int Width() const { return right - left; }
  bool Overlaps(const GapColumn& other) const { return left < other.right && other.left < right; }
  bool LiesBefore(const DocLine& line) const { return right <= line.left; }
  bool LiesBeside(const DocLine& line) const { return LiesBefore(line) || left >= line.right; }
  // The same channel over the same lines; the links do not count.
  bool IsCopyOf(const GapColumn& other) const;

  GapColumn* next = nullptr;  // In the list that holds it.
  GapColumn* prev = nullptr;
};

// Told of what GapColumns::Replace puts into its list, and of what it takes out besides the source before freeing it.
class ReplacementLog {
 public:
  virtual void Placed(GapColumn& column) = 0;
  virtual void Dropping(GapColumn& column) = 0;

 protected:
  ~ReplacementLog() = default;
};

// Channels sorted by their left edges, in a list that owns them.
class GapColumns {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = GapColumn;
    using difference_type = std::ptrdiff_t;
    using pointer = GapColumn*;
    using reference = GapColumn&;

    Iterator() = default;
    explicit Iterator(GapColumn* column) : column_(column) {}
    GapColumn& operator*() const { return *column_; }
    GapColumn* operator->() const { return column_; }
    Iterator& operator++() {
      column_ = column_->next;
      return *this;
    }
    Iterator operator++(int) {
      const Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(Iterator, Iterator) = default;

   private:
    GapColumn* column_ = nullptr;
  };

  GapColumns() = default;
  GapColumns(GapColumns&& other) noexcept;
  GapColumns& operator=(GapColumns&& other) noexcept;
  GapColumns(const GapColumns&) = delete;
  GapColumns& operator=(const GapColumns&) = delete;
  ~GapColumns() { Clear(); }

  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(); }
  bool empty() const { return first_ == nullptr; }
  int size() const { return count_; }

  // A copy of the channel after those that start where it starts or before. None when the list holds the same
  // channel already, or when there is no memory for it; false then.
  bool Insert(const GapColumn& channel);
  // As Insert, looking for the place from `near`, a channel of the list or null, which then holds the copy.
  bool InsertNear(const GapColumn& channel, GapColumn*& near);
  // A copy of the channel right after `after`, or first for null, where the caller has found that Insert would put
  // it and that the list holds no copy. Null when there is no memory for it.
  GapColumn* InsertAfter(GapColumn* after, const GapColumn& channel);
  // Puts the channels of `continued`, which continue `source` onto the line above, where copies would go if the list
  // were filled again in its order with them in place of `source`, and frees `source`. `step` differs from that of
  // every earlier replacement in the list.
  void Replace(GapColumn& source, GapColumns& continued, uint32_t step, class ReplacementLog* log = nullptr);
  // The first channel, unlinked; the caller frees it with Tab_FreeColumn. Null when the list is empty.
  GapColumn* TakeFirst();
  template <typename Test>
  void FreeIf(Test test) {
    for (GapColumn* column = first_; column;) {
      GapColumn* const next = column->next;
      if (test(*column)) Free(Unlink(*column));
      column = next;
    }
  }
  void Clear();

 private:
  void LinkAfter(GapColumn* after, GapColumn& column);
  GapColumn* Unlink(GapColumn& column);
  static void Free(GapColumn* column);

  GapColumn* first_ = nullptr;
  GapColumn* last_ = nullptr;
  int count_ = 0;
};

void Tab_FreeColumn(GapColumn* column);

// Whether a change of the line spacing ends a run.
enum class SpacingTest { kOff, kOn };
// A probe only looks ahead for a full run, and starts no probe itself.
enum class TrackingMode { kProbe, kFull };

struct GapTracker {
  explicit GapTracker(SpacingTest test) : spacingTest(test) {}

  SpacingTest spacingTest;
  bool spacingKnown = false;  // The run has passed from one line to a second.
  uint32_t upwardSteps = 0;   // Lines onto which the finished channels have been extended upward.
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

// While one lives, the covering gaps of a long line of the zone are looked up in an index of its spaces, which is built
// when a walk along one of the zone's lines first grows long. No space of the zone may be added, removed or moved
// meanwhile; their flags may change. Without memory for the index the spaces are walked as they are without one.
class CoveringGapIndex {
 public:
  explicit CoveringGapIndex(const DocZone& zone);
  ~CoveringGapIndex();
  CoveringGapIndex(const CoveringGapIndex&) = delete;
  CoveringGapIndex& operator=(const CoveringGapIndex&) = delete;

  // Whether the covering gaps of the zone's lines are looked up in an index now.
  static bool IsCurrentFor(const DocZone& zone);

  // The walk stops at the first space that starts right of the channel, and returns the first before it that reaches
  // its right edge; so each space stands in the index for the furthest start and the furthest end up to it, which rise
  // along the line whatever order the gaps themselves are in.
  struct Line {
    const DocLine* line = nullptr;  // Null for a line that is walked.
    WhiteMarkup* const* spaces = nullptr;
    const int16_t* furthestStarts = nullptr;
    const int16_t* furthestEnds = nullptr;
    const int32_t* buckets = nullptr;  // The first space of each; one more closes the last.
    int32_t count = -1;
    int32_t bucketCount = 0;
    int16_t base = 0;   // The least furthest start, where the first bucket begins.
    uint8_t shift = 0;  // A bucket spans 1 << shift columns of furthest starts.
  };

 private:
  friend WhiteMarkup* Tab_CoveringGap(const GapColumn& channel, const DocLine& line, bool* markerMet);
  // Null for a line that is walked; the second builds the index first where it is not built yet.
  static const Line* BuiltLineOf(const DocLine& line);
  static const Line* IndexedLineOf(const DocLine& line);
  void Build();

  const DocZone& zone_;
  CoveringGapIndex* outer_;
  bool built_ = false;
  int lineCount_ = 0;
  // By line number; the lines' spaces, furthest edges and buckets follow in the same block, the edges apart so that a
  // search reads few cache lines.
  Line* lines_ = nullptr;
};

}  // namespace lumorix
