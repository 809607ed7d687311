// The indexes that the gap tracker keeps while it follows channels down a zone and extends them upward: of finished
// channels, of a long line's spaces and of the channels that a line's gaps may open beside; declared apart for their
// tests.
#pragma once

#include <span>

#include "engine/core/pool.h"
#include "engine/format/gap_tracker.h"

namespace lumorix {

// Lists shorter than this are walked: building the index would cost more.
constexpr int kIndexedColumns = 64;

// A tall run finishes channels on every line, and scanning the finished list for each would cost the square of the
// page. Once the list is long, the index holds every channel of it: grouped by last line, the groups in the order of
// their lines and each in order of left edges; and the last channel of each left edge in the list, where a new one
// with that left edge or the next greater goes. Every answer is the list's own: a channel's copy has its last line,
// and one that covers it ends on its last line or below, within the group's widest channel of its left edge. Without
// memory, or when a group would come out of the order of lines, it stops and the list is walked.
class FinishedColumnIndex {
 public:
  FinishedColumnIndex() = default;
  ~FinishedColumnIndex();
  FinishedColumnIndex(const FinishedColumnIndex&) = delete;
  FinishedColumnIndex& operator=(const FinishedColumnIndex&) = delete;

  // As Tab_InsertColumnCopy into `finished`, which changes in no other way while the index lives.
  void Insert(const GapColumn& channel, GapColumns& finished);
  // As Tab_ColumnCovered over the finished list.
  bool Covered(const GapColumn& column, const GapColumns& finished) const;
  // As the lines that the finished list covers, united in its order after `lines`.
  LineRange UnitedWith(const GapColumns& finished, LineRange lines) const;

 private:
  struct Entry {
    int left;
    int right;
    const GapColumn* column;
  };
  struct Group {
    int lastNumber;
    int begin;  // Its first entry; the next group's begin closes it.
    int widest;
  };
  struct Run {
    int left;
    GapColumn* last;
  };

  template <typename Item>
  static bool Reserve(Item*& items, int& capacity, int count);
  void Build(GapColumns& finished);
  int GroupEnd(int group) const { return group + 1 < groupCount_ ? groups_[group + 1].begin : entryCount_; }
  // The first entry of the group whose left edge is `left` or greater.
  int FirstEntryFrom(int group, int left) const;
  void NoteLines(LineRange lines);

  bool built_ = false;
  bool usable_ = true;
  Entry* entries_ = nullptr;
  int entryCount_ = 0;
  int entryCapacity_ = 0;
  Group* groups_ = nullptr;
  int groupCount_ = 0;
  int groupCapacity_ = 0;
  Run* runs_ = nullptr;  // By left edges.
  int runCount_ = 0;
  int runCapacity_ = 0;
  // The lines that the channels cover between them. Two lines with one number at either end make the order of the
  // list matter, and the list is walked then.
  LineRange lines_;
  bool linesAmbiguous_ = false;
};

// Each line above a run asks for the finished channels that start on the line below it, and a walk of the list for
// each would cost the square of a tall run. They are taken from buckets by first lines instead, built from the list
// once and kept up to date through the log of replacements: a channel continued onto a line starts there, where
// nothing else asks for it until the next line up. Putting channels into the list or taking them out leaves the order
// of the others as it was, so that a line's channels are taken in the list's order by their left edges and, for equal
// edges, by a walk between them. The buckets hold only while each line's number is below that of the line after it,
// so that a continued channel starts on the line above; for short lists, for other numbers or without memory, the list
// is walked.
class ColumnsByFirstLine final : public ReplacementLog {
 public:
  ColumnsByFirstLine(const GapColumns& finished, const DocLine& start, const DocLine& last);
  ~ColumnsByFirstLine();
  ColumnsByFirstLine(const ColumnsByFirstLine&) = delete;
  ColumnsByFirstLine& operator=(const ColumnsByFirstLine&) = delete;

  // The channels that start at `below`, in the list's order, until the next call; false when the list must be walked.
  bool StartingAt(const DocLine& below, std::span<GapColumn* const>& starting);
  void Placed(GapColumn& column) override;
  void Dropping(GapColumn& column) override;

 private:
  static bool Grow(GapColumn**& items, int& capacity, int count);
  // The list's order, among channels whose left edges are equal, is found by walking from one to the other.
  static bool Precedes(const GapColumn* column, const GapColumn* other);

  bool usable_ = false;
  int lowest_ = 0;  // The least first-line number, that of the first bucket.
  int bucketCount_ = 0;
  int32_t* bucketStarts_ = nullptr;  // One more closes the last.
  GapColumn** bucketed_ = nullptr;   // Null where a channel has been taken out.
  GapColumn** placed_ = nullptr;     // In the last step, all on `placedOn_`.
  int placedCount_ = 0;
  int placedCapacity_ = 0;
  const DocLine* placedOn_ = nullptr;
  GapColumn** starting_ = nullptr;
  int startingCapacity_ = 0;
};

// The spaces that a channel meets on a long line, looked up by position and handed out in the line's order, which
// decides what the channel takes from them. Where a page's positions run past their range, a line's spaces lie in no
// order of position, and walking all of them for every channel costs the square of the line. The spaces are sorted by
// their starts, and a tree of their furthest ends over that order leads to those that reach the channel.
class SpacesByPosition {
 public:
  SpacesByPosition() = default;
  ~SpacesByPosition() {
    if (block_) Pool_Free(block_);
  }
  SpacesByPosition(const SpacesByPosition&) = delete;
  SpacesByPosition& operator=(const SpacesByPosition&) = delete;

  // Indexes the spaces, which must outlive it. False without memory.
  bool Build(std::span<const WhiteMarkup* const> spaces);
  // Those that start at `right` or left of it and end at `left` or right of it, in the order in which Build had them;
  // good until the next call.
  std::span<const WhiteMarkup* const> Meeting(int left, int right);

 private:
  void Collect(int node, int first, int width, int end, int left);

  const WhiteMarkup* const* spaces_ = nullptr;
  int count_ = 0;
  int leaves_ = 0;                   // A power of two, at least the count.
  int16_t* starts_ = nullptr;        // Rising.
  int16_t* furthestUpTo_ = nullptr;  // The furthest end of the spaces that start up to each start.
  int32_t* order_ = nullptr;         // The place in `spaces_` of each start.
  int16_t* furthestEnds_ = nullptr;  // Node 1 is the root, node n has 2n and 2n + 1 below it; leaves from `leaves_`.
  int32_t* found_ = nullptr;         // Places in `spaces_` met by the last call.
  int foundCount_ = 0;
  const WhiteMarkup** met_ = nullptr;
  void* block_ = nullptr;
};

// The spaces of a long line that can carry a channel without a leader: a space of at most four quarter characters
// with no leader of its own leaves such a channel as it was, for its narrowed copy is no wider. Where a page's
// positions run past their range, most of its spaces pile up there with no width, and every channel met each of them.
// The spaces that a channel meets are looked up by position once more than a few channels of its kind have asked.
class CarryingSpaces {
 public:
  explicit CarryingSpaces(const DocLine& line) : line_(line) {}
  ~CarryingSpaces() {
    if (long_) Release();
  }
  CarryingSpaces(const CarryingSpaces&) = delete;
  CarryingSpaces& operator=(const CarryingSpaces&) = delete;

  // The spaces of the line that the column may go on through, in the line's order; they include every one that it
  // meets. Null where all of the line's spaces are to be walked. Good until the next call.
  const std::span<const WhiteMarkup* const>* For(const GapColumn& column) {
    if (!counted_) Count();
    return long_ ? OnLongLine(column) : nullptr;
  }

  static constexpr std::array<uint8_t, 2> kNoLeader = {0, 0};

 private:
  static constexpr PoolSize kLongLine = 64;
  struct LongLine;
  struct Kind;

  void Gather();
  void Release();
  const std::span<const WhiteMarkup* const>* OnLongLine(const GapColumn& column);
  bool Index(Kind& kind);

  // Most lines are short, and cost no more than a count of their spaces, once a channel asks.
  void Count() {
    counted_ = true;
    for ([[maybe_unused]] const WhiteMarkup& space : line_.spaces) ++spaceCount_;
    if (spaceCount_ >= kLongLine) Gather();
  }

  const DocLine& line_;
  bool counted_ = false;
  PoolSize spaceCount_ = 0;
  LongLine* long_ = nullptr;  // From the pools, with the line's lists and indexes.
};

// Continues the column through the spaces of the line into the list: all of them for null, else those that `carrying`
// gives it, to the same effect. True when any one took it.
bool Tab_ContinueThroughGaps(GapColumn column, const DocLine& line, GapColumns& list, CarryingSpaces* carrying);

// Continues the column onto the line into the list, in its margins and through its spaces, as a run of channels does.
// True when any one took it. Marks the margins that it takes on the line.
bool Tab_ContinueOnto(const GapColumn& column, DocLine& line, GapColumns& list);

// Where a channel goes in a list that fills up while a line's channels are continued onto the next, and whether the
// list holds its copy already. A wide channel goes on through every gap of a noisy line, and the copies of many
// channels pile up at the same left edges: walking back from the end of the list, and along those that share the left
// edge, would cost the list for every copy. While one lives, the copies that the continuing rules put into the list,
// which must be empty then and change in no other way meanwhile, go where Insert would put them: after the last
// channel of the greatest left edge up to theirs, which a bit set over the edges finds, unless a table of the list's
// channels holds their copy. Without memory, or for a left edge outside the range, the list is walked from then on.
class ColumnPlaces {
 public:
  // Left edges from `low` to `high`.
  ColumnPlaces(GapColumns& list, int low, int high, int expected);
  ~ColumnPlaces();
  ColumnPlaces(const ColumnPlaces&) = delete;
  ColumnPlaces& operator=(const ColumnPlaces&) = delete;

  // The one that fills the list, or null.
  static ColumnPlaces* For(const GapColumns& list);
  // As GapColumns::Insert.
  bool Insert(const GapColumn& channel);

 private:
  static uint64_t HashOf(const GapColumn& channel);
  bool Index(int left) const { return usable_ && left >= low_ && left <= high_; }
  // The greatest left edge up to `offset` from the low one that the list holds, or -1.
  int HeldUpTo(int offset) const;
  bool GrowTable();

  GapColumns& list_;
  ColumnPlaces* outer_;
  bool usable_ = false;
  int low_ = 0;
  int high_ = 0;
  GapColumn** lastOf_ = nullptr;   // By left edge from the low one.
  uint64_t* held_ = nullptr;       // A bit for each left edge that the list holds.
  uint64_t* heldWords_ = nullptr;  // A bit for each word of `held_` that is not empty.
  GapColumn** table_ = nullptr;    // Open addressing; null where free.
  int tableSize_ = 0;              // A power of two.
  int tableCount_ = 0;
  void* block_ = nullptr;
};

// Whether a channel opened on a line overlaps one in the active list that holds the line. A long line whose positions
// have run past their range opens its channels beside many narrow ones and a few as wide as the zone, and a scan from
// the furthest place at which one could start would cost the list for every gap. The furthest right edge of the
// channels is kept over their left edges in order instead, in a tree that the channels opened on the line go into.
class OpenedColumnCover {
 public:
  OpenedColumnCover() = default;
  ~OpenedColumnCover() {
    if (lefts_) Pool_Free(lefts_);
  }
  OpenedColumnCover(const OpenedColumnCover&) = delete;
  OpenedColumnCover& operator=(const OpenedColumnCover&) = delete;

  // Takes in the list's channels that hold the line, with room for those that the line opens at its margins and
  // gaps. False without memory.
  bool Build(const GapColumns& active, const DocLine& line);
  // As Tab_ColumnCovered over the list, for a channel of the line alone.
  bool Covered(const GapColumn& column) const;
  // The channel has gone into the list. False, and the answers no longer hold, for a left edge that it has no room for.
  bool Add(const GapColumn& column);

 private:
  int32_t* lefts_ = nullptr;           // Rising, each once.
  int32_t* furthestRights_ = nullptr;  // A Fenwick tree of the furthest right edge over the lefts up to each.
  int count_ = 0;
};

}  // namespace lumorix
