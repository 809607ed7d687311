// The index of finished channels that the gap tracker keeps while it follows channels down a zone; declared apart for
// its tests.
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

}  // namespace lumorix
