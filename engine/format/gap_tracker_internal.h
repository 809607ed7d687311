// The indexes of finished channels that the gap tracker keeps while it follows channels down a zone and extends them
// upward; declared apart for their tests.
#pragma once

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

}  // namespace lumorix
