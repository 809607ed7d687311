#include "engine/format/gap_tracker.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "engine/core/pool.h"
#include "engine/format/format_memory.h"
#include "engine/format/gap_tracker_internal.h"
#include "engine/format/list_markers.h"

namespace lumorix {

bool GapColumn::IsCopyOf(const GapColumn& other) const {
  return lines == other.lines && left == other.left && right == other.right && isMargin == other.isMargin &&
         flags == other.flags && leader == other.leader;
}

GapColumns::GapColumns(GapColumns&& other) noexcept
    : first_(std::exchange(other.first_, nullptr)),
      last_(std::exchange(other.last_, nullptr)),
      count_(std::exchange(other.count_, 0)) {}

GapColumns& GapColumns::operator=(GapColumns&& other) noexcept {
  if (this != &other) {
    Clear();
    first_ = std::exchange(other.first_, nullptr);
    last_ = std::exchange(other.last_, nullptr);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

inline GapColumn* GapColumns::InsertAfter(GapColumn* after, const GapColumn& channel) {
  GapColumn* copy = FA_NewMisc<GapColumn>();
  if (!copy) return nullptr;
  *copy = channel;
  LinkAfter(after, *copy);
  return copy;
}

// Every continued channel is offered again on each line, and the copies of one would double from line to line;
// so a channel that the list holds already is not added twice. Only these and Replace add to a list, which stays sorted
// by left edges, and a copy has the same left edge: the search runs back from the end, where channels taken over in
// order arrive, through those that start at the same column; a list filled from left to right costs no search.
bool GapColumns::Insert(const GapColumn& channel) {
  GapColumn* after = last_;
  while (after && after->left > channel.left) after = after->prev;
  for (GapColumn* column = after; column && column->left == channel.left; column = column->prev) {
    if (column->IsCopyOf(channel)) return false;
  }
  return InsertAfter(after, channel) != nullptr;
}

bool GapColumns::InsertNear(const GapColumn& channel, GapColumn*& near) {
  GapColumn* after = near;
  while (after && after->left > channel.left) after = after->prev;
  for (GapColumn* next = after ? after->next : first_; next && next->left <= channel.left; next = next->next) {
    after = next;
  }
  for (GapColumn* column = after; column && column->left == channel.left; column = column->prev) {
    if (column->IsCopyOf(channel)) return false;
  }
  GapColumn* const copy = InsertAfter(after, channel);
  if (copy) near = copy;
  return copy != nullptr;
}

inline void GapColumns::LinkAfter(GapColumn* after, GapColumn& column) {
  column.prev = after;
  column.next = after ? std::exchange(after->next, &column) : std::exchange(first_, &column);
  (column.next ? column.next->prev : last_) = &column;
  ++count_;
}

// A continued channel only narrows, so that it starts where its source starts or right of it. Filled again in order,
// the list would hold it after the channels that start further left, after those that start where it starts and come
// before its source, and after those that continue earlier sources and start where it starts; a copy of it before
// that place keeps it out, and it keeps out a copy after.
void GapColumns::Replace(GapColumn& source, GapColumns& continued, uint32_t step, ReplacementLog* log) {
  while (GapColumn* column = continued.TakeFirst()) {
    GapColumn* after = source.prev;
    if (column->left != source.left) {
      after = &source;
      for (GapColumn* next = after->next;
           next && (next->left < column->left || (next->left == column->left && next->placedIn == step));
           next = next->next) {
        after = next;
      }
    }
    bool held = false;
    for (GapColumn* other = after; other && other->left == column->left && !held; other = other->prev) {
      held = other->IsCopyOf(*column);
    }
    if (held) {
      Free(column);
      continue;
    }
    for (GapColumn* other = after ? after->next : first_; other && other->left == column->left; other = other->next) {
      if (other != &source && other->IsCopyOf(*column)) {
        if (log) log->Dropping(*other);
        Free(Unlink(*other));
        break;
      }
    }
    column->placedIn = step;
    LinkAfter(after, *column);
    if (log) log->Placed(*column);
  }
  Free(Unlink(source));
}

GapColumn* GapColumns::TakeFirst() { return first_ ? Unlink(*first_) : nullptr; }

GapColumn* GapColumns::Unlink(GapColumn& column) {
  (column.prev ? column.prev->next : first_) = column.next;
  (column.next ? column.next->prev : last_) = column.prev;
  column.next = column.prev = nullptr;
  --count_;
  return &column;
}

void GapColumns::Free(GapColumn* column) { Tab_FreeColumn(column); }

void GapColumns::Clear() {
  while (GapColumn* column = TakeFirst()) Free(column);
}

void Tab_FreeColumn(GapColumn* column) { Pool_Free(column); }

namespace {

// A margin of a line can carry channels that follow list markers or other channels, but not both. The line's mark
// tells which kind has taken it.
struct MarginUse {
  uint16_t byListChannel;
  uint16_t byOtherChannel;
};
constexpr MarginUse kLeftMarginUse{1, 2};
constexpr MarginUse kRightMarginUse{4, 8};

bool FollowsMarker(FlagSet<GapFlag> flags) { return flags.Has(GapFlag::kAfterListMarker); }

// A line with a marker of its own does not hang under another's.
void ResetMarginUse(DocLine& line) {
  line.mark = line.spaces.first && FollowsMarker(line.spaces.first->flags) ? kLeftMarginUse.byOtherChannel : 0;
}

std::array<uint8_t, 2> LeaderOf(const WhiteMarkup& space) { return {space.leader[0], space.leader[1]}; }

void Tab_InsertColumnCopy(const GapColumn& column, GapColumns& list) {
  if (ColumnPlaces* places = ColumnPlaces::For(list)) {
    places->Insert(column);
  } else {
    list.Insert(column);
  }
}

// The list is sorted by left edges, and none from the first that starts at the column's right edge on overlaps it.
bool Tab_ColumnCovered(const GapColumn& column, const GapColumns& list) {
  for (const GapColumn& other : list) {
    if (other.left >= column.right) return false;
    if (column.left < other.right && other.lines.Holds(column.lines)) return true;
  }
  return false;
}

LineRange UnitedLines(const GapColumns& list, LineRange lines) {
  for (const GapColumn& column : list) lines = lines.first ? lines.UnitedWith(column.lines) : column.lines;
  return lines;
}

}  // namespace

FinishedColumnIndex::~FinishedColumnIndex() {
  for (void* block : {static_cast<void*>(entries_), static_cast<void*>(groups_), static_cast<void*>(runs_)}) {
    if (block) Pool_Free(block);
  }
}

template <typename Item>
bool FinishedColumnIndex::Reserve(Item*& items, int& capacity, int count) {
  if (count <= capacity) return true;
  const int grown = std::max({64, 2 * capacity, count});
  auto* moved = static_cast<Item*>(Pool_AllocNoAbort(static_cast<PoolSize>(grown) * sizeof(Item)));
  if (!moved) return false;
  if (items) {
    std::copy(items, items + capacity, moved);
    Pool_Free(items);
  }
  items = moved;
  capacity = grown;
  return true;
}

int FinishedColumnIndex::FirstEntryFrom(int group, int left) const {
  const Entry* const begin = entries_ + groups_[group].begin;
  const Entry* const end = entries_ + GroupEnd(group);
  return static_cast<int>(std::partition_point(begin, end, [left](const Entry& entry) { return entry.left < left; }) -
                          entries_);
}

void FinishedColumnIndex::NoteLines(LineRange lines) {
  if (!lines_.first) {
    lines_ = lines;
    return;
  }
  const auto notes = [&](DocLine* line, DocLine*& end, bool further) {
    if (line->number == end->number) {
      linesAmbiguous_ |= line != end;
    } else if (further) {
      end = line;
    }
  };
  notes(lines.first, lines_.first, lines.first->number < lines_.first->number);
  notes(lines.last, lines_.last, lines.last->number > lines_.last->number);
}

void FinishedColumnIndex::Build(GapColumns& finished) {
  built_ = true;
  const int count = finished.size();
  if (!Reserve(entries_, entryCapacity_, count) || !Reserve(groups_, groupCapacity_, count) ||
      !Reserve(runs_, runCapacity_, count)) {
    usable_ = false;
    return;
  }
  for (GapColumn& column : finished) {
    entries_[entryCount_++] = {column.left, column.right, &column};
    if (runCount_ > 0 && runs_[runCount_ - 1].left == column.left) {
      runs_[runCount_ - 1].last = &column;
    } else {
      runs_[runCount_++] = {column.left, &column};
    }
    NoteLines(column.lines);
  }
  const auto lastNumber = [](const Entry& entry) { return entry.column->lines.last->number; };
  std::sort(entries_, entries_ + entryCount_, [&](const Entry& one, const Entry& other) {
    return lastNumber(one) != lastNumber(other) ? lastNumber(one) < lastNumber(other) : one.left < other.left;
  });
  for (int entry = 0; entry < entryCount_; ++entry) {
    if (groupCount_ == 0 || groups_[groupCount_ - 1].lastNumber != lastNumber(entries_[entry])) {
      groups_[groupCount_++] = {.lastNumber = lastNumber(entries_[entry]), .begin = entry, .widest = 0};
    }
    Group& group = groups_[groupCount_ - 1];
    group.widest = std::max(group.widest, entries_[entry].right - entries_[entry].left);
  }
}

void FinishedColumnIndex::Insert(const GapColumn& channel, GapColumns& finished) {
  if (!built_) {
    finished.Insert(channel);
    if (finished.size() >= kIndexedColumns) Build(finished);
    return;
  }
  const int lastNumber = channel.lines.last->number;
  const bool newGroup = groupCount_ == 0 || lastNumber > groups_[groupCount_ - 1].lastNumber;
  if (usable_ && !newGroup && lastNumber != groups_[groupCount_ - 1].lastNumber) usable_ = false;
  if (!usable_) {
    finished.Insert(channel);
    return;
  }
  if (!newGroup) {
    const int group = groupCount_ - 1;
    for (int entry = FirstEntryFrom(group, channel.left); entry < entryCount_ && entries_[entry].left == channel.left;
         ++entry) {
      if (entries_[entry].column->IsCopyOf(channel)) return;
    }
  }
  // Pointers into the arrays are stale once they have grown.
  const int runAt = static_cast<int>(
      std::partition_point(runs_, runs_ + runCount_, [&](const Run& run) { return run.left <= channel.left; }) - runs_);
  const bool sameLeft = runAt > 0 && runs_[runAt - 1].left == channel.left;
  if (!Reserve(entries_, entryCapacity_, entryCount_ + 1) ||
      (newGroup && !Reserve(groups_, groupCapacity_, groupCount_ + 1)) ||
      (!sameLeft && !Reserve(runs_, runCapacity_, runCount_ + 1))) {
    usable_ = false;
    finished.Insert(channel);
    return;
  }
  GapColumn* const copy = finished.InsertAfter(runAt > 0 ? runs_[runAt - 1].last : nullptr, channel);
  if (!copy) return;
  if (sameLeft) {
    runs_[runAt - 1].last = copy;
  } else {
    std::copy_backward(runs_ + runAt, runs_ + runCount_, runs_ + runCount_ + 1);
    runs_[runAt] = {channel.left, copy};
    ++runCount_;
  }
  if (newGroup) groups_[groupCount_++] = {.lastNumber = lastNumber, .begin = entryCount_, .widest = 0};
  Group& group = groups_[groupCount_ - 1];
  group.widest = std::max(group.widest, channel.Width());
  // Channels finish on a line in the order of their left edges, so that the entry most often goes last.
  int at = entryCount_;
  while (at > group.begin && entries_[at - 1].left > channel.left) --at;
  std::copy_backward(entries_ + at, entries_ + entryCount_, entries_ + entryCount_ + 1);
  entries_[at] = {channel.left, channel.right, copy};
  ++entryCount_;
  NoteLines(channel.lines);
}

bool FinishedColumnIndex::Covered(const GapColumn& column, const GapColumns& finished) const {
  if (!built_ || !usable_) return Tab_ColumnCovered(column, finished);
  const int lastNumber = column.lines.last->number;
  for (int group = groupCount_ - 1; group >= 0 && groups_[group].lastNumber >= lastNumber; --group) {
    const int end = GroupEnd(group);
    for (int entry = FirstEntryFrom(group, column.left - groups_[group].widest + 1);
         entry < end && entries_[entry].left < column.right; ++entry) {
      if (column.left < entries_[entry].right && entries_[entry].column->lines.Holds(column.lines)) return true;
    }
  }
  return false;
}

LineRange FinishedColumnIndex::UnitedWith(const GapColumns& finished, LineRange lines) const {
  if (!built_ || !usable_ || linesAmbiguous_) return UnitedLines(finished, lines);
  if (!lines_.first) return lines;
  return lines.first ? lines.UnitedWith(lines_) : lines_;
}

namespace {

int WidestOf(const GapColumns& list) {
  int widest = 0;
  for (const GapColumn& column : list) widest = std::max(widest, column.Width());
  return widest;
}

// The active list of a line is asked about columns from left to right while it fills up, and a long line would make
// each scan from its start cost the width of the page. None of its columns is wider than `widest`, so that one that
// starts that far left of a column cannot overlap it: each scan starts from the last place before that, which moves
// back where the columns asked about do. The list may grow meanwhile, but loses nothing.
class ActiveListScan {
 public:
  // Reaching this far, a scan starts from the list's first column, as it does over short lists.
  static constexpr int kUnbounded = 1 << 24;
  // Shorter lists are scanned from their start: working out their widest column would cost more.
  static constexpr int kLongList = 32;

  explicit ActiveListScan(int widest) : widest_(widest) {}

  // As Tab_ColumnCovered.
  bool Covered(const GapColumn& column, const GapColumns& list) {
    const int reach = column.left - widest_;  // Columns that start here or left of it end at its left edge at most.
    while (before_ && before_->left > reach) before_ = before_->prev;
    const GapColumn* other = before_ ? before_->next : list.empty() ? nullptr : &*list.begin();
    for (; other && other->left <= reach; other = other->next) before_ = other;
    for (; other && other->left < column.right; other = other->next) {
      if (column.left < other->right && other->lines.Holds(column.lines)) return true;
    }
    return false;
  }

 private:
  int widest_;
  const GapColumn* before_ = nullptr;  // Null, or a column that starts at the last reach or left of it.
};

// `waiting` are the active columns that have been taken out of the tracker and not yet dealt with.
void Tab_FinishColumn(const GapColumn& column, const GapColumns& waiting, GapTracker& tracker,
                      FinishedColumnIndex& index, ActiveListScan& active) {
  if (column.isMargin || Tab_ColumnCovered(column, waiting) || active.Covered(column, tracker.active) ||
      index.Covered(column, tracker.finished)) {
    return;
  }
  index.Insert(column, tracker.finished);
}

void Tab_TrackerRange(GapTracker& tracker) {
  tracker.lines = UnitedLines(tracker.finished, UnitedLines(tracker.active, {}));
}

void Tab_TrackerRange(GapTracker& tracker, const FinishedColumnIndex& index) {
  tracker.lines = index.UnitedWith(tracker.finished, UnitedLines(tracker.active, {}));
}

auto Tab_CountSpanningColumns(const GapColumns& columns, LineRange lines) {
  return std::ranges::count(columns, lines, &GapColumn::lines);
}

// Continuing a channel onto a line. Each rule adds what is left of it to the list.

// Where a line's margins end: at its edges, and short of each of its spaces. The spaces lie between the edges unless
// the line's positions have wrapped past their reach; a margin over them would carry a channel whole beside its copies
// through the gaps, and those copies, nested in it, would multiply on every line below. Measured once a channel asks.
class LineMargins {
 public:
  explicit LineMargins(const DocLine& line) : line_(line) {}

  int LeftEnd() {
    Measure();
    return leftEnd_;
  }
  int RightStart() {
    Measure();
    return rightStart_;
  }

 private:
  void Measure() {
    if (measured_) return;
    measured_ = true;
    leftEnd_ = std::min(line_.left, line_.right);
    rightStart_ = std::max(line_.left, line_.right);
    for (const WhiteMarkup& space : line_.spaces) {
      leftEnd_ = std::min({leftEnd_, space.gapStart, space.gapEnd});
      rightStart_ = std::max({rightStart_, space.gapStart, space.gapEnd});
    }
  }

  const DocLine& line_;
  bool measured_ = false;
  int16_t leftEnd_ = 0;
  int16_t rightStart_ = 0;
};

bool ContinueInMargin(const GapColumn& column, DocLine& line, MarginUse use, GapColumns& list) {
  const bool isList = FollowsMarker(column.flags);
  if (column.isMargin || (line.mark & (isList ? use.byOtherChannel : use.byListChannel)) != 0) return false;
  if (column.Width() <= 0 || InQuarterChars(column.Width(), line.font) < 5) return false;
  line.mark |= isList ? use.byListChannel : use.byOtherChannel;
  Tab_InsertColumnCopy(column, list);
  return true;
}

bool Tab_ContinueLeftMargin(GapColumn column, DocLine& line, LineMargins& margins, GapColumns& list) {
  column.right = std::min<int>(column.right, margins.LeftEnd());
  return ContinueInMargin(column, line, kLeftMarginUse, list);
}

bool IsLoneRomanMarker(const DocLine& line) {
  return line.spaces.IsEmpty() && FA_IsRomanNumeral(Res_LineCells(line)) &&
         FA_ClassifyListMarker(Res_LineCells(line)) == ListMarker::kEnumerator;
}

bool Tab_ContinueRightMargin(GapColumn column, DocLine& line, LineMargins& margins, GapColumns& list) {
  if (FollowsMarker(column.flags) && !IsLoneRomanMarker(line)) return false;
  column.left = std::max<int>(column.left, margins.RightStart());
  return ContinueInMargin(column, line, kRightMarginUse, list);
}

// Every space that overlaps the channel carries a narrowed copy of its own, so that a wide channel above two gaps
// goes on through both.
bool Tab_ContinueThroughSpace(GapColumn& column, const WhiteMarkup& space, const DocLine& line, GapColumns& list) {
  if (space.gapStart > column.right || space.gapEnd < column.left) return false;
  if (FollowsMarker(space.flags) != FollowsMarker(column.flags) || (column.isMargin && space.flags.IsEmpty()))
    return false;
  if (column.leader[0] == 0) column.leader = LeaderOf(space);
  const GapColumn narrowed{.lines = column.lines,
                           .left = std::max<int>(column.left, space.gapStart),
                           .right = std::min<int>(column.right, space.gapEnd),
                           .flags = column.flags | space.flags,
                           .leader = column.leader};
  if (column.leader != LeaderOf(space) || InQuarterChars(narrowed.Width(), line.font) <= 4) return false;
  Tab_InsertColumnCopy(narrowed, list);
  return true;
}

}  // namespace

bool SpacesByPosition::Build(std::span<const WhiteMarkup* const> spaces) {
  Pool_Free(std::exchange(block_, nullptr));
  const auto count = static_cast<PoolSize>(spaces.size());
  PoolSize leaves = 1;
  while (leaves < count) leaves *= 2;
  // The wider items first, so that each array stays aligned.
  const PoolSize bytes = count * PoolSize{sizeof(const WhiteMarkup*)} + 2 * count * PoolSize{sizeof(int32_t)} +
                         2 * count * PoolSize{sizeof(int16_t)} + 2 * leaves * PoolSize{sizeof(int16_t)};
  auto* block = static_cast<char*>(Pool_AllocNoAbort(bytes));
  if (!block) return false;
  block_ = block;
  met_ = reinterpret_cast<const WhiteMarkup**>(block);
  order_ = reinterpret_cast<int32_t*>(met_ + count);
  found_ = order_ + count;
  starts_ = reinterpret_cast<int16_t*>(found_ + count);
  furthestUpTo_ = starts_ + count;
  furthestEnds_ = furthestUpTo_ + count;
  spaces_ = spaces.data();
  count_ = static_cast<int>(count);
  leaves_ = static_cast<int>(leaves);

  for (int place = 0; place < count_; ++place) order_[place] = place;
  std::sort(order_, order_ + count_, [&](int32_t one, int32_t other) {
    const int16_t oneStart = spaces_[one]->gapStart;
    const int16_t otherStart = spaces_[other]->gapStart;
    return oneStart != otherStart ? oneStart < otherStart : one < other;
  });
  std::fill(furthestEnds_, furthestEnds_ + 2 * leaves_, INT16_MIN);
  for (int sorted = 0; sorted < count_; ++sorted) {
    starts_[sorted] = spaces_[order_[sorted]]->gapStart;
    furthestEnds_[leaves_ + sorted] = spaces_[order_[sorted]]->gapEnd;
    furthestUpTo_[sorted] =
        std::max<int16_t>(sorted > 0 ? furthestUpTo_[sorted - 1] : INT16_MIN, spaces_[order_[sorted]]->gapEnd);
  }
  for (int node = leaves_ - 1; node > 0; --node) {
    furthestEnds_[node] = std::max(furthestEnds_[2 * node], furthestEnds_[2 * node + 1]);
  }
  return true;
}

// The node covers the sorted spaces from `first` on, `width` of them; those from `end` on start too far right.
void SpacesByPosition::Collect(int node, int first, int width, int end, int left) {
  if (first >= end || furthestEnds_[node] < left) return;
  // A few leaves are read in a row rather than climbed down to.
  if (width <= 8) {
    const int16_t* const leaves = furthestEnds_ + leaves_;
    for (int sorted = first; sorted < std::min(first + width, end); ++sorted) {
      if (leaves[sorted] >= left) found_[foundCount_++] = order_[sorted];
    }
    return;
  }
  Collect(2 * node, first, width / 2, end, left);
  Collect(2 * node + 1, first + width / 2, width / 2, end, left);
}

std::span<const WhiteMarkup* const> SpacesByPosition::Meeting(int left, int right) {
  const int end = static_cast<int>(std::upper_bound(starts_, starts_ + count_, right) - starts_);
  foundCount_ = 0;
  if (end == 0 || furthestUpTo_[end - 1] < left) return {};
  Collect(1, 0, leaves_, end, left);
  if (foundCount_ > 1) std::sort(found_, found_ + foundCount_);
  for (int met = 0; met < foundCount_; ++met) met_[met] = spaces_[found_[met]];
  return {met_, static_cast<size_t>(foundCount_)};
}

// One kind of channel: those without a leader, which the carrying spaces take, or those with one, which take all.
struct CarryingSpaces::Kind {
  std::span<const WhiteMarkup* const> spaces;
  SpacesByPosition byPosition;
  int asked = 0;
  bool indexed = false;
};

struct CarryingSpaces::LongLine {
  const WhiteMarkup** carryingList = nullptr;
  const WhiteMarkup** allList = nullptr;  // Once the channels with a leader are looked up by position.
  Kind carrying;
  Kind all;
  std::span<const WhiteMarkup* const> view;
};

void CarryingSpaces::Gather() {
  auto* found = static_cast<const WhiteMarkup**>(Pool_AllocNoAbort(spaceCount_ * PoolSize{sizeof(const WhiteMarkup*)}));
  void* const block = found ? Pool_AllocNoAbort(PoolSize{sizeof(LongLine)}) : nullptr;
  if (!block) {
    Pool_Free(found);
    return;
  }
  long_ = new (block) LongLine;
  long_->carryingList = found;
  size_t count = 0;
  // Most spaces of such a line have the width of the one before.
  int lastWidth = 0;
  bool lastWide = false;
  bool measured = false;
  for (const WhiteMarkup& space : line_.spaces) {
    bool carries = LeaderOf(space) != kNoLeader;
    if (!carries) {
      if (!measured || WidthOf(space) != lastWidth) {
        lastWidth = WidthOf(space);
        lastWide = InQuarterChars(lastWidth, line_.font) > 4;
        measured = true;
      }
      carries = lastWide;
    }
    if (carries) found[count++] = &space;
  }
  long_->carrying.spaces = {found, count};
}

void CarryingSpaces::Release() {
  Pool_Free(long_->carryingList);
  Pool_Free(long_->allList);
  long_->~LongLine();
  Pool_Free(long_);
}

// A few channels walk the spaces: the index costs a sort of them.
const std::span<const WhiteMarkup* const>* CarryingSpaces::OnLongLine(const GapColumn& column) {
  constexpr int kWalkedChannels = 4;
  const bool withLeader = column.leader != kNoLeader;
  Kind& kind = withLeader ? long_->all : long_->carrying;
  if (kind.asked <= kWalkedChannels && ++kind.asked > kWalkedChannels) kind.indexed = Index(kind);
  if (kind.indexed) {
    long_->view = kind.byPosition.Meeting(column.left, column.right);
  } else if (withLeader) {
    return nullptr;
  } else {
    long_->view = kind.spaces;
  }
  return &long_->view;
}

bool CarryingSpaces::Index(Kind& kind) {
  if (&kind == &long_->all) {
    auto* all = static_cast<const WhiteMarkup**>(Pool_AllocNoAbort(spaceCount_ * PoolSize{sizeof(const WhiteMarkup*)}));
    if (!all) return false;
    long_->allList = all;
    size_t count = 0;
    for (const WhiteMarkup& space : line_.spaces) all[count++] = &space;
    kind.spaces = {all, count};
  }
  return kind.byPosition.Build(kind.spaces);
}

bool Tab_ContinueThroughGaps(GapColumn column, const DocLine& line, GapColumns& list, CarryingSpaces* carrying) {
  bool continued = false;
  if (const std::span<const WhiteMarkup* const>* spaces = carrying ? carrying->For(column) : nullptr) {
    for (const WhiteMarkup* space : *spaces)
      continued = Tab_ContinueThroughSpace(column, *space, line, list) || continued;
    return continued;
  }
  for (const WhiteMarkup& space : line.spaces)
    continued = Tab_ContinueThroughSpace(column, space, line, list) || continued;
  return continued;
}

namespace {

thread_local ColumnPlaces* currentPlaces = nullptr;

}  // namespace

ColumnPlaces::ColumnPlaces(GapColumns& list, int low, int high, int expected)
    : list_(list), outer_(currentPlaces), low_(low), high_(high) {
  currentPlaces = this;
  if (!list.empty() || high < low) return;
  const PoolSize edges = PoolSize{high} - low + 1;
  const PoolSize words = edges / 64 + 1;
  const PoolSize wordWords = words / 64 + 1;
  const PoolSize bytes = (edges * PoolSize{sizeof(GapColumn*)}) + (words + wordWords) * PoolSize{sizeof(uint64_t)};
  block_ = Pool_AllocNoAbort(bytes);
  if (!block_) return;
  lastOf_ = static_cast<GapColumn**>(block_);
  held_ = reinterpret_cast<uint64_t*>(lastOf_ + edges);
  heldWords_ = held_ + words;
  // The last channel of a left edge is only read where the edge is held, and was written then.
  std::memset(held_, 0, static_cast<size_t>((words + wordWords) * PoolSize{sizeof(uint64_t)}));
  tableSize_ = 64;
  while (tableSize_ < 2 * expected && tableSize_ < (1 << 28)) tableSize_ *= 2;
  table_ = static_cast<GapColumn**>(Pool_AllocNoAbort(tableSize_ * PoolSize{sizeof(GapColumn*)}));
  if (!table_) return;
  std::fill(table_, table_ + tableSize_, nullptr);
  usable_ = true;
}

ColumnPlaces::~ColumnPlaces() {
  currentPlaces = outer_;
  if (table_) Pool_Free(table_);
  if (block_) Pool_Free(block_);
}

ColumnPlaces* ColumnPlaces::For(const GapColumns& list) {
  return currentPlaces && &currentPlaces->list_ == &list ? currentPlaces : nullptr;
}

uint64_t ColumnPlaces::HashOf(const GapColumn& channel) {
  uint64_t hash = reinterpret_cast<uintptr_t>(channel.lines.first);
  const auto mix = [&hash](uint64_t value) { hash = (hash ^ value) * 0x9E3779B97F4A7C15ULL; };
  mix(reinterpret_cast<uintptr_t>(channel.lines.last));
  mix((static_cast<uint64_t>(static_cast<uint32_t>(channel.left)) << 32) | static_cast<uint32_t>(channel.right));
  mix((static_cast<uint64_t>(channel.flags.bits()) << 17) | (uint64_t{channel.leader[0]} << 9) |
      (uint64_t{channel.leader[1]} << 1) | (channel.isMargin ? 1 : 0));
  return hash ^ (hash >> 29);
}

bool ColumnPlaces::GrowTable() {
  const int grown = 2 * tableSize_;
  auto* table = static_cast<GapColumn**>(Pool_AllocNoAbort(grown * PoolSize{sizeof(GapColumn*)}));
  if (!table) return false;
  std::fill(table, table + grown, nullptr);
  for (int slot = 0; slot < tableSize_; ++slot) {
    if (GapColumn* column = table_[slot]) {
      uint64_t at = HashOf(*column) & (grown - 1);
      while (table[at]) at = (at + 1) & (grown - 1);
      table[at] = column;
    }
  }
  Pool_Free(table_);
  table_ = table;
  tableSize_ = grown;
  return true;
}

int ColumnPlaces::HeldUpTo(int offset) const {
  int word = offset >> 6;
  uint64_t bits = held_[word] & (~uint64_t{0} >> (63 - (offset & 63)));
  if (bits) return (word << 6) + 63 - std::countl_zero(bits);
  int wordWord = word >> 6;
  uint64_t words = heldWords_[wordWord] & ((uint64_t{1} << (word & 63)) - 1);
  while (!words) {
    if (--wordWord < 0) return -1;
    words = heldWords_[wordWord];
  }
  word = (wordWord << 6) + 63 - std::countl_zero(words);
  return (word << 6) + 63 - std::countl_zero(held_[word]);
}

bool ColumnPlaces::Insert(const GapColumn& channel) {
  if (!Index(channel.left)) {
    usable_ = false;
    return list_.Insert(channel);
  }
  const uint64_t mask = tableSize_ - 1;
  uint64_t at = HashOf(channel) & mask;
  for (; table_[at]; at = (at + 1) & mask) {
    if (table_[at]->IsCopyOf(channel)) return false;
  }
  const int offset = channel.left - low_;
  const int before = HeldUpTo(offset);
  GapColumn* const copy = list_.InsertAfter(before < 0 ? nullptr : lastOf_[before], channel);
  if (!copy) return false;
  lastOf_[offset] = copy;
  held_[offset >> 6] |= uint64_t{1} << (offset & 63);
  heldWords_[offset >> 12] |= uint64_t{1} << ((offset >> 6) & 63);
  table_[at] = copy;
  // Half full at most, so that a search meets a free slot soon.
  if (2 * ++tableCount_ > tableSize_ && !GrowTable()) usable_ = false;
  return true;
}

namespace {

// What a line offers the channels that go on onto it, each measured once a channel asks.
struct LineWhite {
  explicit LineWhite(const DocLine& line) : margins(line), carrying(line) {}

  LineMargins margins;
  CarryingSpaces carrying;
};

bool ContinueOnto(GapColumn column, DocLine& line, GapColumns& list, LineWhite& white) {
  column.next = column.prev = nullptr;
  column.lines = column.lines.UnitedWith({&line, &line});
  const auto textKind = [](const DocLine* end) { return end->flags & DocLineFlag::kNotPlainText; };
  if (textKind(column.lines.first) != textKind(column.lines.last)) return false;
  const bool onLeft = Tab_ContinueLeftMargin(column, line, white.margins, list);
  const bool onRight = Tab_ContinueRightMargin(column, line, white.margins, list);
  return Tab_ContinueThroughGaps(column, line, list, &white.carrying) || onLeft || onRight;
}

}  // namespace

bool Tab_ContinueOnto(const GapColumn& column, DocLine& line, GapColumns& list) {
  LineWhite white(line);
  return ContinueOnto(column, line, list, white);
}

namespace {

// A continued column is never wider than the one that it continues.
bool Tab_ContinueColumns(GapTracker& tracker, DocLine& line, FinishedColumnIndex& index) {
  GapColumns before = std::exchange(tracker.active, {});
  // A long list is walked once for its widest channel and the range of its edges: its channels lie all over memory.
  int widest = ActiveListScan::kUnbounded;
  int low = INT32_MAX;
  int high = INT32_MIN;
  if (before.size() >= ActiveListScan::kLongList) {
    widest = 0;
    for (const GapColumn& column : before) {
      widest = std::max(widest, column.Width());
      low = std::min(low, column.left);
      high = std::max(high, column.right);
    }
  }
  ActiveListScan active(widest);
  LineWhite white(line);
  std::optional<ColumnPlaces> places;
  if (before.size() >= kIndexedColumns) places.emplace(tracker.active, low, high, before.size());
  while (GapColumn* column = before.TakeFirst()) {
    if (!ContinueOnto(*column, line, tracker.active, white)) {
      Tab_FinishColumn(*column, before, tracker, index, active);
    }
    Tab_FreeColumn(column);
  }
  return !tracker.active.empty();
}

}  // namespace

bool OpenedColumnCover::Build(const GapColumns& active, const DocLine& line) {
  const PoolSize listed = active.size();
  PoolSize opened = 2;
  for (const WhiteMarkup& gap [[maybe_unused]] : SignificantGapsOf(line)) ++opened;
  Pool_Free(std::exchange(lefts_, nullptr));
  lefts_ = static_cast<int32_t*>(Pool_AllocNoAbort((4 * listed + 3 * opened) * PoolSize{sizeof(int32_t)}));
  if (!lefts_) return false;
  furthestRights_ = lefts_ + listed + opened;
  // The list is sorted by left edges; the margins and gaps of the line are not. Both are merged into the lefts. The
  // list is walked once: its channels lie all over memory.
  int32_t* const listLefts = furthestRights_ + listed + opened;
  int32_t* const listRights = listLefts + listed;
  int32_t* const openedLefts = listRights + listed;
  int listCount = 0;
  for (const GapColumn& column : active) {
    listLefts[listCount] = column.left;
    listRights[listCount++] = column.lines.Holds(line) ? column.right : INT32_MIN;
  }
  int openedCount = 0;
  openedLefts[openedCount++] = 0;
  openedLefts[openedCount++] = line.right;
  for (const WhiteMarkup& gap : SignificantGapsOf(line)) openedLefts[openedCount++] = gap.gapStart;
  std::sort(openedLefts, openedLefts + openedCount);
  int32_t* const merged = std::merge(listLefts, listLefts + listCount, openedLefts, openedLefts + openedCount, lefts_);
  count_ = static_cast<int>(std::unique(lefts_, merged) - lefts_);

  std::fill(furthestRights_, furthestRights_ + count_, INT32_MIN);
  int at = 0;
  for (int listedColumn = 0; listedColumn < listCount; ++listedColumn) {
    while (at < count_ && lefts_[at] < listLefts[listedColumn]) ++at;
    if (at == count_ || lefts_[at] != listLefts[listedColumn]) return false;
    furthestRights_[at] = std::max(furthestRights_[at], listRights[listedColumn]);
  }
  // Each entry passes its maximum on to the next entry whose range holds its own.
  for (int entry = 0; entry < count_; ++entry) {
    const int above = entry | (entry + 1);
    if (above < count_) furthestRights_[above] = std::max(furthestRights_[above], furthestRights_[entry]);
  }
  return true;
}

bool OpenedColumnCover::Covered(const GapColumn& column) const {
  int furthest = INT32_MIN;
  for (int at = static_cast<int>(std::lower_bound(lefts_, lefts_ + count_, column.right) - lefts_) - 1; at >= 0;
       at = (at & (at + 1)) - 1) {
    furthest = std::max(furthest, furthestRights_[at]);
  }
  return furthest > column.left;
}

bool OpenedColumnCover::Add(const GapColumn& column) {
  int at = static_cast<int>(std::lower_bound(lefts_, lefts_ + count_, column.left) - lefts_);
  if (at == count_ || lefts_[at] != column.left) return false;
  for (; at < count_; at |= at + 1) furthestRights_[at] = std::max(furthestRights_[at], column.right);
  return true;
}

namespace {

// The columns open from left to right, mostly, among those that go on from above: each is looked for and put in
// from where the last one went.
void OpenColumns(GapTracker& tracker, DocLine& line) {
  const int zoneRight = line.zone->TextWidth();
  OpenedColumnCover cover;
  bool covering = tracker.active.size() >= ActiveListScan::kLongList && cover.Build(tracker.active, line);
  int widest = ActiveListScan::kUnbounded;
  if (tracker.active.size() >= ActiveListScan::kLongList && !covering) {
    widest = std::max<int>({WidestOf(tracker.active), line.left, zoneRight - line.right});
    for (const WhiteMarkup& gap : SignificantGapsOf(line)) widest = std::max<int>(widest, gap.gapEnd - gap.gapStart);
  }
  ActiveListScan active(widest);
  GapColumn* lastOpened = nullptr;
  const auto open = [&](const GapColumn& column) {
    if (covering ? cover.Covered(column) : active.Covered(column, tracker.active)) return;
    if (tracker.active.InsertNear(column, lastOpened) && covering) covering = cover.Add(column);
  };
  const auto openMargin = [&](int left, int right) {
    if (left < right) open({.lines = {&line, &line}, .left = left, .right = right, .isMargin = true, .flags = {}});
  };
  openMargin(0, line.left);
  for (const WhiteMarkup& gap : SignificantGapsOf(line)) {
    if (Res_IsCellOutsideLine(line, gap.wordCell)) continue;
    open({.lines = {&line, &line},
          .left = gap.gapStart,
          .right = gap.gapEnd,
          .flags = gap.flags,
          .leader = LeaderOf(gap)});
  }
  openMargin(line.right, zoneRight);
}

// Line spacing

// The line stands closer to the next one than to the previous, and the lines below keep to that.
bool BelongsToLinesBelow(const DocLine& line, const DocLine& next) {
  const int below = BaselineDistance(line, next);
  if (below >= BaselineDistance(*Res_PrevLine(&line), line)) return false;
  return Res_HasEvenLineSpacing(next) || BaselineDistance(next, *Res_NextLine(&next)) > below;
}

bool StartsStrongerBlock(const GapTracker& tracker, DocLine& line, bool spacingWasKnown) {
  GapTracker probe(SpacingTest::kOn);
  if (!Tab_TrackGapColumns(&line, probe, TrackingMode::kProbe) || probe.lines.first != &line) return false;
  if (spacingWasKnown && probe.lines.Count() < std::max(2, tracker.lines.Count())) return false;
  const bool stronger =
      Tab_CountSpanningColumns(probe.finished, probe.lines) > Tab_CountSpanningColumns(tracker.active, tracker.lines);
  Tab_FreeFinishedColumns(probe);
  return stronger;
}

bool Tab_ContinuesBySpacing(GapTracker& tracker, DocLine& line, TrackingMode mode) {
  const bool known = std::exchange(tracker.spacingKnown, true);
  const DocLine* next = Res_NextLine(&line);
  const bool even = Res_HasEvenLineSpacing(line);
  if (known && !Res_HasEvenLineSpacing(*Res_PrevLine(&line))) return false;
  if (!next || (known && even)) return true;
  if (!even && BelongsToLinesBelow(line, *next)) return false;
  return mode == TrackingMode::kProbe || !StartsStrongerBlock(tracker, line, known);
}

// Tracks until no channel goes on. Returns the line before which it stopped; null at the zone's end.
DocLine* TrackOnePass(DocLine* line, GapTracker& tracker, TrackingMode mode) {
  FinishedColumnIndex index;
  tracker.spacingKnown = false;
  for (; line; line = Res_NextLine(line)) {
    const bool underWay = !tracker.active.empty();
    if (underWay && tracker.spacingTest == SpacingTest::kOn) {
      Tab_TrackerRange(tracker, index);
      if (!Tab_ContinuesBySpacing(tracker, *line, mode)) break;
    }
    // Only after the spacing test: the probe that it may run from this line extends its own channels up onto it and
    // marks its margins, and what a discarded probe took must not keep this run's channels out of them.
    ResetMarginUse(*line);
    if (underWay && !Tab_ContinueColumns(tracker, *line, index)) break;
    OpenColumns(tracker, *line);
  }

  GapColumns open = std::exchange(tracker.active, {});
  open.FreeIf([](const GapColumn& column) { return column.isMargin; });
  ActiveListScan none(0);
  while (GapColumn* column = open.TakeFirst()) {
    Tab_FinishColumn(*column, open, tracker, index, none);
    Tab_FreeColumn(column);
  }
  return line;
}

// Upwards: a channel opens at its first wide gap, but the lines above may leave it white as well.

bool IsSetOffFromBelow(const DocLine& line, const DocLine& below, const GapTracker& tracker) {
  if (&below != tracker.lines.last && !Res_HasEvenLineSpacing(below)) return true;
  return !Res_HasEvenLineSpacing(line) && BaselineDistance(line, below) > BaselineDistance(*Res_PrevLine(&line), line);
}

}  // namespace

ColumnsByFirstLine::ColumnsByFirstLine(const GapColumns& finished, const DocLine& start, const DocLine& last) {
  if (finished.size() < kIndexedColumns) return;
  for (const DocLine* below = &last; below->number > start.number; below = Res_PrevLine(below)) {
    const DocLine* line = Res_PrevLine(below);
    if (!line || line->number >= below->number) return;
  }
  int lowest = finished.begin()->lines.first->number;
  int highest = lowest;
  for (const GapColumn& column : finished) {
    lowest = std::min<int>(lowest, column.lines.first->number);
    highest = std::max<int>(highest, column.lines.first->number);
  }
  const int bucketCount = highest - lowest + 1;
  bucketStarts_ = static_cast<int32_t*>(Pool_AllocNoAbort((bucketCount + 1) * static_cast<PoolSize>(sizeof(int32_t))));
  bucketed_ = static_cast<GapColumn**>(Pool_AllocNoAbort(finished.size() * static_cast<PoolSize>(sizeof(GapColumn*))));
  if (!bucketStarts_ || !bucketed_) return;
  for (const GapColumn& column : finished) ++bucketStarts_[column.lines.first->number - lowest + 1];
  for (int bucket = 0; bucket < bucketCount; ++bucket) bucketStarts_[bucket + 1] += bucketStarts_[bucket];
  for (GapColumn& column : finished) {
    int32_t& next = bucketStarts_[column.lines.first->number - lowest];
    bucketed_[next++] = &column;
  }
  for (int bucket = bucketCount; bucket > 0; --bucket) bucketStarts_[bucket] = bucketStarts_[bucket - 1];
  bucketStarts_[0] = 0;
  lowest_ = lowest;
  bucketCount_ = bucketCount;
  usable_ = true;
}

ColumnsByFirstLine::~ColumnsByFirstLine() {
  for (void* block : {static_cast<void*>(bucketStarts_), static_cast<void*>(bucketed_), static_cast<void*>(placed_),
                      static_cast<void*>(starting_)}) {
    if (block) Pool_Free(block);
  }
}

bool ColumnsByFirstLine::Grow(GapColumn**& items, int& capacity, int count) {
  if (count <= capacity) return true;
  const int grown = std::max({64, 2 * capacity, count});
  auto* moved = static_cast<GapColumn**>(Pool_AllocNoAbort(grown * static_cast<PoolSize>(sizeof(GapColumn*))));
  if (!moved) return false;
  if (items) {
    std::copy(items, items + capacity, moved);
    Pool_Free(items);
  }
  items = moved;
  capacity = grown;
  return true;
}

bool ColumnsByFirstLine::Precedes(const GapColumn* column, const GapColumn* other) {
  if (column->left != other->left) return column->left < other->left;
  for (const GapColumn* next = column->next; next && next->left == column->left; next = next->next) {
    if (next == other) return true;
  }
  return false;
}

bool ColumnsByFirstLine::StartingAt(const DocLine& below, std::span<GapColumn* const>& starting) {
  if (!usable_) return false;
  const int bucket = below.number - lowest_;
  const bool bucketed = bucket >= 0 && bucket < bucketCount_;
  const int fromBucket = bucketed ? bucketStarts_[bucket + 1] - bucketStarts_[bucket] : 0;
  const int fromPlaced = placedOn_ == &below ? placedCount_ : 0;
  if (!Grow(starting_, startingCapacity_, fromBucket + fromPlaced)) {
    usable_ = false;
    return false;
  }
  int count = 0;
  const auto take = [&](GapColumn* column) {
    if (column && column->lines.first == &below) starting_[count++] = column;
  };
  if (bucketed) std::for_each(bucketed_ + bucketStarts_[bucket], bucketed_ + bucketStarts_[bucket + 1], take);
  std::for_each(placed_, placed_ + fromPlaced, take);
  if (fromPlaced > 0) std::sort(starting_, starting_ + count, Precedes);
  placedCount_ = 0;
  placedOn_ = nullptr;
  starting = {starting_, static_cast<size_t>(count)};
  return true;
}

void ColumnsByFirstLine::Placed(GapColumn& column) {
  if (!usable_) return;
  if (placedOn_ && placedOn_ != column.lines.first) usable_ = false;
  if (!Grow(placed_, placedCapacity_, placedCount_ + 1)) usable_ = false;
  if (!usable_) return;
  placedOn_ = column.lines.first;
  placed_[placedCount_++] = &column;
}

void ColumnsByFirstLine::Dropping(GapColumn& column) {
  if (!usable_) return;
  const int bucket = column.lines.first->number - lowest_;
  if (bucket >= 0 && bucket < bucketCount_) {
    std::replace(bucketed_ + bucketStarts_[bucket], bucketed_ + bucketStarts_[bucket + 1], &column,
                 static_cast<GapColumn*>(nullptr));
  }
  std::replace(placed_, placed_ + placedCount_, &column, static_cast<GapColumn*>(nullptr));
}

namespace {

// The channels that start at `below` and go on are replaced by what goes on, in the list's order.
void ExtendColumnsOnto(DocLine& line, const DocLine& below, GapColumns& columns, uint32_t step,
                       ColumnsByFirstLine& starts) {
  LineWhite white(line);
  if (std::span<GapColumn* const> starting; starts.StartingAt(below, starting)) {
    for (GapColumn* column : starting) {
      GapColumns continued;
      if (ContinueOnto(*column, line, continued, white)) columns.Replace(*column, continued, step, &starts);
    }
    return;
  }
  const auto first = [&] { return columns.empty() ? nullptr : &*columns.begin(); };
  for (GapColumn* column = first(); column;) {
    if (column->lines.first != &below) {
      column = column->next;
      continue;
    }
    GapColumns continued;
    if (!ContinueOnto(*column, line, continued, white)) {
      column = column->next;
      continue;
    }
    GapColumn* const before = column->prev;
    columns.Replace(*column, continued, step, &starts);
    column = before ? before->next : first();
  }
}

void Tab_ExtendColumnsUpward(GapTracker& tracker, const DocLine& start) {
  ColumnsByFirstLine starts(tracker.finished, start, *tracker.lines.last);
  for (DocLine* below = tracker.lines.last; below->number > start.number; below = Res_PrevLine(below)) {
    DocLine& line = *Res_PrevLine(below);
    if (tracker.spacingTest == SpacingTest::kOn && IsSetOffFromBelow(line, *below, tracker)) continue;
    ExtendColumnsOnto(line, *below, tracker.finished, ++tracker.upwardSteps, starts);
  }
  Tab_TrackerRange(tracker);
}

}  // namespace

bool Tab_TrackGapColumns(DocLine* start, GapTracker& tracker, TrackingMode mode) {
  Tab_FreeFinishedColumns(tracker);
  for (DocLine* line = start; line && tracker.finished.empty();) line = TrackOnePass(line, tracker, mode);
  if (tracker.finished.empty()) return false;
  Tab_TrackerRange(tracker);
  Tab_ExtendColumnsUpward(tracker, *start);
  return true;
}

void Tab_FreeFinishedColumns(GapTracker& tracker) { tracker.finished.Clear(); }

namespace {

// Shorter lines are walked: the index would not pay for itself on them.
constexpr int kIndexedSpaces = 16;
// A walk this long asks for the index.
constexpr int kLongWalk = 4;

thread_local CoveringGapIndex* currentIndex = nullptr;

int CountSpaces(const DocLine& line) {
  int count = 0;
  for (const WhiteMarkup& space [[maybe_unused]] : line.spaces) ++count;
  return count;
}

}  // namespace

CoveringGapIndex::CoveringGapIndex(const DocZone& zone) : zone_(zone), outer_(currentIndex) { currentIndex = this; }

CoveringGapIndex::~CoveringGapIndex() {
  currentIndex = outer_;
  if (lines_) Pool_Free(lines_);
}

bool CoveringGapIndex::IsCurrentFor(const DocZone& zone) { return currentIndex && &currentIndex->zone_ == &zone; }

namespace {

// Where the next indexed line's entries go, in the index's block.
struct IndexStore {
  WhiteMarkup** spaces;
  int16_t* furthestStarts;
  int16_t* furthestEnds;
  int32_t* buckets;
};

// A line has at most twice as many buckets as spaces, so that a bucket holds about one; one more entry closes the last.
int BucketShift(int span, int count) {
  int shift = 0;
  while ((span >> shift) + 1 > 2 * count) ++shift;
  return shift;
}

void IndexLine(const DocLine& line, CoveringGapIndex::Line& entry, IndexStore& store) {
  WhiteMarkup** spaces = store.spaces;
  int16_t* starts = store.furthestStarts;
  int16_t* ends = store.furthestEnds;
  int count = 0;
  for (WhiteMarkup& space : line.spaces) {
    starts[count] = count == 0 ? space.gapStart : std::max(starts[count - 1], space.gapStart);
    ends[count] = count == 0 ? space.gapEnd : std::max(ends[count - 1], space.gapEnd);
    spaces[count++] = &space;
  }
  const int span = starts[count - 1] - starts[0];  // Columns from the first bucket's start to the last start.
  const int shift = BucketShift(span, count);
  const int bucketCount = (span >> shift) + 1;
  int32_t* buckets = store.buckets;
  int space = 0;
  for (int bucket = 0; bucket < bucketCount; ++bucket) {
    while (starts[space] - starts[0] < bucket << shift) ++space;
    buckets[bucket] = space;
  }
  buckets[bucketCount] = count;
  entry = {.line = &line,
           .spaces = spaces,
           .furthestStarts = starts,
           .furthestEnds = ends,
           .buckets = buckets,
           .count = count,
           .bucketCount = bucketCount,
           .base = starts[0],
           .shift = static_cast<uint8_t>(shift)};
  store = {spaces + count, starts + count, ends + count, buckets + bucketCount + 1};
}

}  // namespace

void CoveringGapIndex::Build() {
  built_ = true;
  int lineCount = 0;
  int64_t spaceCount = 0;
  int64_t indexedLines = 0;
  for (const DocLine& line : zone_.lines) {
    lineCount = std::max(lineCount, line.number + 1);
    const int count = CountSpaces(line);
    if (count < kIndexedSpaces) continue;
    spaceCount += count;
    ++indexedLines;
  }
  if (spaceCount == 0) return;
  const auto lineBytes = static_cast<PoolSize>(lineCount) * sizeof(Line);
  const auto pointerBytes = spaceCount * static_cast<PoolSize>(sizeof(WhiteMarkup*));
  const auto bucketBytes = (2 * spaceCount + indexedLines) * static_cast<PoolSize>(sizeof(int32_t));
  const auto edgeBytes = spaceCount * static_cast<PoolSize>(sizeof(int16_t));
  auto* block = static_cast<char*>(Pool_AllocNoAbort(lineBytes + pointerBytes + bucketBytes + 2 * edgeBytes));
  if (!block) return;
  lines_ = reinterpret_cast<Line*>(block);
  lineCount_ = lineCount;
  auto* const starts = reinterpret_cast<int16_t*>(block + lineBytes + pointerBytes + bucketBytes);
  IndexStore store{.spaces = reinterpret_cast<WhiteMarkup**>(block + lineBytes),
                   .furthestStarts = starts,
                   .furthestEnds = starts + spaceCount,
                   .buckets = reinterpret_cast<int32_t*>(block + lineBytes + pointerBytes)};
  for (DocLine& line : zone_.lines) {
    if (line.number < 0) continue;
    Line& entry = lines_[line.number];
    if (entry.line) {  // Two lines with one number: neither is indexed.
      entry.count = -1;
      continue;
    }
    entry = {.line = &line};
    if (CountSpaces(line) >= kIndexedSpaces) IndexLine(line, entry, store);
  }
  for (int number = 0; number < lineCount; ++number) {
    if (lines_[number].count < 0) lines_[number].line = nullptr;
  }
}

// Before the index is built it has no lines, and a line that is walked has no entry of its own there.
inline const CoveringGapIndex::Line* CoveringGapIndex::BuiltLineOf(const DocLine& line) {
  const CoveringGapIndex* index = currentIndex;
  if (!index || &index->zone_ != line.zone) return nullptr;
  if (static_cast<unsigned>(line.number) >= static_cast<unsigned>(index->lineCount_)) return nullptr;
  const Line& entry = index->lines_[line.number];
  return entry.line == &line ? &entry : nullptr;
}

const CoveringGapIndex::Line* CoveringGapIndex::IndexedLineOf(const DocLine& line) {
  CoveringGapIndex* index = currentIndex;
  if (!index || &index->zone_ != line.zone) return nullptr;
  if (!index->built_) index->Build();
  return BuiltLineOf(line);
}

namespace {

// The first of the rising values in [from, to) that passes `limit`, or `to`. The range is most often short.
int FirstAbove(const int16_t* values, int from, int to, int limit) {
  while (to - from > 8) {
    const int middle = from + (to - from) / 2;
    if (values[middle] > limit) {
      to = middle;
    } else {
      from = middle + 1;
    }
  }
  while (from < to && values[from] <= limit) ++from;
  return from;
}

// Walks the spaces, up to the `stop`th for a positive `stop`: false when it got there before the walk ended.
bool WalkToCoveringGap(const GapColumn& channel, const DocLine& line, bool* markerMet, int stop, WhiteMarkup*& found) {
  found = nullptr;
  int walked = 0;
  for (WhiteMarkup& space : line.spaces) {
    if (space.gapStart > channel.left) return true;
    if (++walked == stop) return false;
    if (markerMet && FollowsMarker(space.flags)) *markerMet = true;
    if (space.gapEnd >= channel.right) {
      found = &space;
      return true;
    }
  }
  return true;
}

}  // namespace

// A long walk hands over to the index, which answers from the line's start: the markers met so far are among those
// that it reports. In the index, the walk's stop is the first space whose furthest start lies right of the channel: its
// bucket holds few spaces. The covering gap is the first before it whose furthest end reaches the channel's right edge;
// that is most often the last one before the stop, and the search runs back from there in growing steps.
WhiteMarkup* Tab_CoveringGap(const GapColumn& channel, const DocLine& line, bool* markerMet) {
  if (channel.LiesBeside(line)) return nullptr;
  const CoveringGapIndex::Line* indexed = CoveringGapIndex::BuiltLineOf(line);
  if (!indexed) {
    WhiteMarkup* found = nullptr;
    if (WalkToCoveringGap(channel, line, markerMet, kLongWalk, found)) return found;
    if (!(indexed = CoveringGapIndex::IndexedLineOf(line))) {
      WalkToCoveringGap(channel, line, markerMet, -1, found);
      return found;
    }
  }
  const int16_t* starts = indexed->furthestStarts;
  const int16_t* ends = indexed->furthestEnds;
  const int offset = channel.left - indexed->base;
  int reached = 0;
  if (offset >= 0) {
    const int bucket = std::min(offset >> indexed->shift, indexed->bucketCount);
    const int32_t* buckets = indexed->buckets;
    reached = bucket == indexed->bucketCount ? indexed->count
                                             : FirstAbove(starts, buckets[bucket], buckets[bucket + 1], channel.left);
  }
  int covering = reached;
  if (reached > 0 && ends[reached - 1] >= channel.right) {
    covering = reached - 1;
    if (covering > 0 && ends[covering - 1] >= channel.right) {
      int step = 1;
      while (covering - step >= 0 && ends[covering - step] >= channel.right) {
        covering -= step;
        step *= 2;
      }
      covering = FirstAbove(ends, std::max(covering - step + 1, 0), covering, channel.right - 1);
    }
  }
  WhiteMarkup* const* spaces = indexed->spaces;
  const int walked = covering == reached ? reached : covering + 1;
  if (markerMet &&
      std::any_of(spaces, spaces + walked, [](const WhiteMarkup* space) { return FollowsMarker(space->flags); })) {
    *markerMet = true;
  }
  return covering == reached ? nullptr : spaces[covering];
}

}  // namespace lumorix
