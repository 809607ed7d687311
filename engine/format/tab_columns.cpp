#include "engine/format/tab_columns.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/format/word_gaps.h"

namespace lumorix {
namespace {

constexpr int kNarrowestChannel = 3;  // Quarter characters.

// A tracked channel as it lies within one block: its edges and lines are those that hold there.
struct Channel : GapColumn {
  int trackedWidth = 0;
  int flaggedRun = 0;  // The most lines in a row on which it passes through a flagged gap.
  bool dead = false;
};
using Channels = PoolVector<Channel>;

void DropDead(Channels& channels) {
  std::erase_if(channels, [](const Channel& channel) { return channel.dead; });
}

template <typename Visit>
void ForEachLivePair(Channels& channels, Visit visit) {
  for (auto first = channels.begin(); first != channels.end(); ++first) {
    for (auto second = first + 1; second != channels.end() && !first->dead; ++second) {
      if (!second->dead) visit(*first, *second);
    }
  }
  DropDead(channels);
}

// The white around the channel that all the lines share. None when it closes or meets no flagged gap.
std::optional<Channel> Tab_NarrowColumn(const GapColumn& tracked, LineRange lines) {
  Channel channel{tracked, tracked.Width()};
  int& left = channel.left = 0;
  int& right = channel.right = lines.first->zone->TextWidth();
  int run = 0;
  for (const DocLine& line : lines) {
    const auto staysOpen = [&](int from, int to) { return InQuarterChars(to - from, line.font) >= kNarrowestChannel; };
    const bool startsBeforeText = tracked.left < line.left;
    const bool endsAfterText = tracked.right > line.right;
    // A line inside the channel meets both margin rules, the second with what the first has left: the channel keeps
    // the white left of the line where that stays open, else the white right of it.
    if (startsBeforeText && staysOpen(left, std::min<int>(tracked.right, line.left))) {
      right = std::min<int>(right, line.left);
    }
    if (endsAfterText && staysOpen(std::max<int>(tracked.left, line.right), right)) {
      left = std::max<int>(left, line.right);
    }
    if (!startsBeforeText && !endsAfterText) {
      const WhiteMarkup* space = Tab_CoveringGap(tracked, line);
      if (!space || space->flags.IsEmpty()) run = 0;
      if (!space || !staysOpen(std::max<int>(left, space->gapStart), std::min<int>(right, space->gapEnd))) continue;
      left = std::max<int>(left, space->gapStart);
      right = std::min<int>(right, space->gapEnd);
      if (!space->flags.IsEmpty()) channel.flaggedRun = std::max(channel.flaggedRun, ++run);
    }
  }
  if (left > right || channel.flaggedRun == 0) return std::nullopt;
  channel.lines = tracked.lines.ClippedTo(lines);
  return channel;
}

void JoinIfTouching(Channel& first, Channel& second) {
  if (first.lines != second.lines || second.left > first.right + 1) return;
  if (second.left <= first.left || second.right <= first.right) return;
  first.right = second.right;
  second.dead = true;
}

void ThinIfAlike(Channel& first, Channel& second) {
  const LineRange lines = first.lines.UnitedWith(second.lines);
  const auto quarters = [&](int distance) { return InQuarterChars(std::abs(distance), lines.first->font); };
  const int left = std::max(first.left, second.left);
  const int right = std::min(first.right, second.right);
  if (!first.Overlaps(second) || quarters(right - left) < kNarrowestChannel) return;
  const bool shareEdge = quarters(first.right - second.right) < 4 || quarters(first.left - second.left) < 4;
  if (quarters(right - left) < 8 && !shareEdge) return;
  Channel& narrower = second.Width() < first.Width() ? second : first;
  narrower.flaggedRun = std::max(first.flaggedRun, second.flaggedRun);
  narrower.left = left;
  narrower.right = right;
  narrower.lines = lines;
}

void Tab_MergeOverlappingColumns(Channels& channels) {
  ForEachLivePair(channels, JoinIfTouching);
  ForEachLivePair(channels, ThinIfAlike);
  ForEachLivePair(channels, [](Channel& first, Channel& second) {
    if (first.Overlaps(second)) (first.Width() > second.Width() ? first : second).dead = true;
  });
  std::ranges::stable_sort(channels, {}, &GapColumn::left);
}

// What the lines of a block say about one channel.
class ChannelEvidence {
 public:
  ChannelEvidence(const GapColumn& channel, LineRange lines, const GapColumn* leftNeighbour,
                  const GapColumn* rightNeighbour)
      : channel_(channel), lines_(lines), neighbours_{leftNeighbour, rightNeighbour} {
    for (const DocLine& line : lines) Weigh(line);
  }

  ChannelVerdict Verdict(int flaggedRun) const {
    constexpr ChannelVerdict kRejected{.keep = false};
    const int width = channel_.Width();
    const int threeChars = QuarterChars(12, lines_.first->font);
    const bool keep = keep_ && width >= threeChars && (lines_.Count() < 2 || reached_ >= 2);
    const bool isListChannel = listLines_ >= 2 || (markerLines_ > 0 && 2 * markerLines_ >= reached_);
    if (channel_.flags.Has(GapFlag::kAfterListMarker) && isListChannel) return {true, keep};

    const bool crossed = covered_ < reached_;
    if (crossed && lines_.Count() < 4) return kRejected;
    if (crossed && PercentOf(covered_, reached_) < 60 && flaggedRun * width < 5 * threeChars) return kRejected;
    if (crossed && width < threeChars && PercentOf(tight_, covered_) < 80) return kRejected;
    if (strong_ || width >= QuarterChars(24, lines_.first->font)) return {true, keep};
    return {width >= threeChars && (valuesAfter_.onEveryLine || valuesBefore_.onEveryLine), keep};
  }

 private:
  struct Tally {
    int count = 0;
    bool onEveryLine = true;
  };

  bool IsWiderThan(int quarters, const DocLine& line) const {
    return channel_.Width() > QuarterChars(quarters, line.font);
  }

  bool IsSharedWithNeighbour(const WhiteMarkup& space) const {
    return std::ranges::any_of(
        neighbours_, [&](const GapColumn* other) { return other && Tab_CoveringGap(*other, *space.line) == &space; });
  }

  void CountWideWhite() { strong_ = ++wideWhite_ >= 2 || strong_; }

  void CountValue(Tally& tally, bool seen) {
    if (!seen) tally.onEveryLine = false;
    if (seen && ++tally.count >= 3) strong_ = true;
  }

  void Weigh(const DocLine& line) {
    if (channel_.LiesBeside(line)) {
      if (IsWiderThan(16, line)) CountWideWhite();
      return;
    }
    bool markerMet = false;
    const WhiteMarkup* space = Tab_CoveringGap(channel_, line, &markerMet);
    ++reached_;
    markerLines_ += markerMet;
    if (!space) return;

    const int slack = QuarterChars(12, line.font);
    const bool shared = IsSharedWithNeighbour(*space);
    const bool tight = !shared || channel_.left - space->gapStart <= slack || space->gapEnd - channel_.right <= slack;
    ++covered_;
    tight_ += tight;
    listLines_ += (channel_.flags & space->flags).Has(GapFlag::kAfterListMarker);
    if (strong_) {
      keep_ = false;
    } else {
      WeighGap(*space, tight, shared);
    }
  }

  void WeighGap(const WhiteMarkup& space, bool tight, bool shared) {
    const DocLine& line = *space.line;
    const FlagSet<GapFlag> flags = space.flags;
    if (flags.IsEmpty() || (lines_.Count() == 1 && !flags.HasAny({GapFlag::kAfterListMarker, GapFlag::kWide}))) {
      keep_ = false;
    }
    if (WidthOf(space) >= QuarterChars(24, line.font) && IsWiderThan(12, line)) strong_ = true;
    if (flags.Has(GapFlag::kInAlignedColumn) && !shared) strong_ = true;
    if (flags.Has(GapFlag::kWide) && (tight || IsWiderThan(16, line))) CountWideWhite();
    const bool bordersText = tight || IsWiderThan(12, line);
    CountValue(valuesAfter_, bordersText && flags.HasAny(kValueAfterGap));
    CountValue(valuesBefore_, bordersText && flags.HasAny(kValueBeforeGap));
  }

  const GapColumn& channel_;
  LineRange lines_;
  const GapColumn* neighbours_[2];
  int reached_ = 0;  // Lines whose text reaches the channel; those that are not covered cross it.
  int covered_ = 0;
  int tight_ = 0;
  int listLines_ = 0;
  int markerLines_ = 0;
  int wideWhite_ = 0;
  Tally valuesAfter_;
  Tally valuesBefore_;
  bool strong_ = false;
  bool keep_ = true;
};

// Whether some line shows the channel as a break of its own, apart from its rival.
bool IsSupportedAgainst(const Channel& channel, const Channel& rival, LineRange lines) {
  for (const DocLine& line : lines) {
    const WhiteMarkup* space = Tab_CoveringGap(channel, line);
    if (space == Tab_CoveringGap(rival, line)) continue;
    if (channel.LiesBeside(line) || (space && !space->flags.IsEmpty())) return true;
  }
  return false;
}

int Tab_CountUnflaggedCovers(const Channel& channel, LineRange lines) {
  return lines.CountIf([&](const DocLine& line) {
    const WhiteMarkup* space = Tab_CoveringGap(channel, line);
    return space && space->flags.IsEmpty();
  });
}

// Kills the one of the two that the lines do not need. True when `channel` needs no further comparison.
bool Tab_CompareColumns(Channel& channel, Channel& rival, LineRange lines) {
  const bool supported = IsSupportedAgainst(channel, rival, lines);
  const bool rivalSupported = IsSupportedAgainst(rival, channel, lines);
  if (supported && rivalSupported) return false;
  if (supported || rivalSupported) {
    (supported ? rival : channel).dead = true;
    return true;
  }
  const int excess = Tab_CountUnflaggedCovers(channel, lines) - Tab_CountUnflaggedCovers(rival, lines);
  (excess > 0 || (excess == 0 && channel.left < rival.left) ? channel : rival).dead = true;
  return channel.dead;
}

void Tab_ResolveColumnConflicts(Channels& channels, LineRange lines) {
  for (Channel& channel : channels) {
    if (channel.dead) continue;
    for (Channel& rival : channels) {
      if (&rival != &channel && !rival.dead && Tab_CompareColumns(channel, rival, lines)) break;
    }
  }
  DropDead(channels);
}

void Tab_ValidateColumns(Channels& channels, LineRange lines) {
  const Channel* previous = nullptr;
  for (Channel& channel : channels) {
    const Channel* next = &channel == &channels.back() ? nullptr : &channel + 1;
    const ChannelVerdict verdict = Tab_ValidateColumn(channel, lines, channel.flaggedRun, previous, next);
    channel.dead =
        InQuarterChars(channel.Width(), lines.first->font) < kNarrowestChannel || !(verdict.separates || verdict.keep);
    if (!channel.dead) previous = &channel;
  }
  Tab_ResolveColumnConflicts(channels, lines);
  if (std::ranges::count(channels, lines, &GapColumn::lines) == 0) channels.clear();
}

void Tab_ColumnsFromChannels(const Channels& channels, TabBlock& block) {
  const auto quarters = [&](int distance) { return InQuarterChars(distance, block.firstLine->font); };
  block.columnCount = 1;
  block.columns[0] = {.left = block.left, .gapFlags = {}};
  for (const Channel& channel : channels) {
    if (block.columnCount == kMaxTabStops) break;
    TabColumn& column = block.Columns().back();
    if (channel.left <= block.left || channel.right >= block.right) continue;
    if (quarters(channel.left - column.left) < 5 && quarters(channel.trackedWidth) < 7) continue;
    column.right = ToDocValue(channel.left);
    block.columns[block.columnCount++] = {
        .left = ToDocValue(channel.right), .gapFlags = channel.flags, .leader = {channel.leader[0], channel.leader[1]}};
  }
  TabColumn& last = block.Columns().back();
  last.right = block.right;
  if (quarters(last.right - last.left) < 1) --block.columnCount;
}

}  // namespace

int Tab_MinTextLeft(LineRange lines) {
  int16_t left = INT16_MAX;
  for (const DocLine& line : lines) {
    const WhiteMarkup* space = line.spaces.first;
    left = std::min(left, space && space->wordCell <= line.firstCell ? space->gapEnd : line.left);
  }
  return left;
}

int Tab_MaxTextRight(LineRange lines) {
  int16_t right = 0;
  for (const DocLine& line : lines) {
    const WhiteMarkup* space = line.spaces.last;
    right = std::max(right, space && space->wordCell > line.lastCell ? space->gapStart : line.right);
  }
  return right;
}

TabBlock Tab_BlockOfLines(LineRange lines) {
  TabBlock block;
  block.firstLine = lines.first;
  block.lastLine = lines.last;
  block.left = ToDocValue(Tab_MinTextLeft(lines));
  block.right = ToDocValue(Tab_MaxTextRight(lines));
  return block;
}

void Tab_BuildBlockColumns(const GapTracker& tracker, TabBlock& block) {
  const LineRange lines = LinesOf(block);
  Channels channels;
  for (const GapColumn& tracked : tracker.finished) {
    if (tracked.lines.ClippedTo(lines).IsEmpty() || tracked.right < block.left || tracked.left > block.right) continue;
    if (const std::optional<Channel> channel = Tab_NarrowColumn(tracked, lines)) channels.push_back(*channel);
  }
  Tab_MergeOverlappingColumns(channels);
  Tab_ValidateColumns(channels, lines);
  Tab_ColumnsFromChannels(channels, block);
  for (TabColumn& column : block.Columns()) Res_ChooseAlignment(column, lines.first, lines.last->number);
}

ChannelVerdict Tab_ValidateColumn(const GapColumn& channel, LineRange lines, int flaggedRun,
                                  const GapColumn* leftNeighbour, const GapColumn* rightNeighbour) {
  return ChannelEvidence(channel, lines, leftNeighbour, rightNeighbour).Verdict(flaggedRun);
}

}  // namespace lumorix
