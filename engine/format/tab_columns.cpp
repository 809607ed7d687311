#include "engine/format/tab_columns.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/format/word_gaps.h"

namespace lumorix {

struct BlockColumnIndex::Narrowing {
  uint32_t stamp = 0;                // The block start that it belongs to.
  const DocLine* through = nullptr;  // The last line walked; null before the first.
  int reach = 0;                     // The number of the last line that the walk was asked to reach.
  int left = 0;
  int right = 0;
  int run = 0;
  int flaggedRun = 0;
};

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

using Narrowing = BlockColumnIndex::Narrowing;

Narrowing StartNarrowing(LineRange lines) { return {.left = 0, .right = lines.first->zone->TextWidth()}; }

// A line inside the channel meets both margin rules, the second with what the first has left: the channel keeps the
// white left of the line where that stays open, else the white right of it.
void NarrowOnLine(const GapColumn& tracked, const DocLine& line, Narrowing& narrowing) {
  int& left = narrowing.left;
  int& right = narrowing.right;
  const auto staysOpen = [&](int from, int to) { return InQuarterChars(to - from, line.font) >= kNarrowestChannel; };
  const bool startsBeforeText = tracked.left < line.left;
  const bool endsAfterText = tracked.right > line.right;
  if (startsBeforeText && staysOpen(left, std::min<int>(tracked.right, line.left))) {
    right = std::min<int>(right, line.left);
  }
  if (endsAfterText && staysOpen(std::max<int>(tracked.left, line.right), right)) {
    left = std::max<int>(left, line.right);
  }
  if (startsBeforeText || endsAfterText) return;
  const WhiteMarkup* space = Tab_CoveringGap(tracked, line);
  if (!space || space->flags.IsEmpty()) narrowing.run = 0;
  if (!space || !staysOpen(std::max<int>(left, space->gapStart), std::min<int>(right, space->gapEnd))) return;
  left = std::max<int>(left, space->gapStart);
  right = std::min<int>(right, space->gapEnd);
  if (!space->flags.IsEmpty()) narrowing.flaggedRun = std::max(narrowing.flaggedRun, ++narrowing.run);
}

void NarrowOver(const GapColumn& tracked, LineRange lines, Narrowing& narrowing) {
  for (const DocLine& line : lines) {
    NarrowOnLine(tracked, line, narrowing);
    narrowing.through = &line;
  }
  narrowing.reach = lines.last->number;
}

// The white around the channel that all the lines share. None when it closes or meets no flagged gap. With what the
// index kept of the narrowing of a block that opened at the same line and reached no further, it goes on after the last
// line that that walked: a walk from the first line to this block's last meets the same lines up to there, and then
// those after.
std::optional<Channel> Tab_NarrowColumn(const GapColumn& tracked, LineRange lines, Narrowing* known = nullptr) {
  Narrowing fresh;
  Narrowing& narrowing = known ? *known : fresh;
  if (narrowing.through && narrowing.reach <= lines.last->number) {
    NarrowOver(tracked, {Res_NextLine(narrowing.through), lines.last}, narrowing);
  } else {
    narrowing = StartNarrowing(lines);
    NarrowOver(tracked, lines, narrowing);
  }
  if (narrowing.left > narrowing.right || narrowing.flaggedRun == 0) return std::nullopt;
  Channel channel{tracked, tracked.Width()};
  channel.left = narrowing.left;
  channel.right = narrowing.right;
  channel.flaggedRun = narrowing.flaggedRun;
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
  if (!first.Overlaps(second)) return;
  const LineRange lines = first.lines.UnitedWith(second.lines);
  DocFont& font = Doc_Font(lines.first->font);
  const auto quarters = [&](int distance) { return Out_ToQuarterCharWidths(std::abs(distance), font); };
  const int left = std::max(first.left, second.left);
  const int right = std::min(first.right, second.right);
  if (quarters(right - left) < kNarrowestChannel) return;
  const bool shareEdge = quarters(first.right - second.right) < 4 || quarters(first.left - second.left) < 4;
  if (quarters(right - left) < 8 && !shareEdge) return;
  Channel& narrower = second.Width() < first.Width() ? second : first;
  narrower.flaggedRun = std::max(first.flaggedRun, second.flaggedRun);
  narrower.left = left;
  narrower.right = right;
  narrower.lines = lines;
}

// Where the merging finds the pairs that it must look at. Without the index's scratch it looks at every pair in order.
// With it, only channels over the same lines can join, so each group of those is walked apart; thinning only narrows a
// channel, so only channels that overlap before it can meet in it, or after it in the last round. Their extents as
// they were before the round, and the least left edge from each place on, find those after a channel in order and end
// the walk where no left edge lies before its right one. Either way the pairs that can matter are met in the same
// order.
class ChannelPairs {
 public:
  struct Scratch {
    int32_t* order = nullptr;  // One a channel.
    int32_t* edges = nullptr;  // Three a channel.
  };

  ChannelPairs(Channels& channels, Scratch scratch)
      : channels_(channels),
        indexed_(scratch.order && scratch.edges),
        order_(scratch.order),
        lefts_(scratch.edges),
        rights_(indexed_ ? scratch.edges + channels.size() : nullptr),
        leastLeftFrom_(indexed_ ? scratch.edges + 2 * channels.size() : nullptr) {}

  // Pairs of live channels that may lie over the same lines, the first before the second in the list.
  template <typename Visit>
  void ForEachOverSameLines(Visit visit) {
    if (!indexed_) {
      ForEachLivePair(channels_, visit);
      return;
    }
    GroupByLines();
    for (int start = 0; start < Count();) {
      int end = start + 1;
      while (end < Count() && channels_[order_[end]].lines == channels_[order_[start]].lines) ++end;
      for (int first = start; first < end; ++first) {
        for (int second = first + 1; second < end && !channels_[order_[first]].dead; ++second) {
          if (!channels_[order_[second]].dead) visit(channels_[order_[first]], channels_[order_[second]]);
        }
      }
      start = end;
    }
    DropDead(channels_);
  }

  // Pairs of live channels that may overlap, the first before the second; the visit may narrow either or kill one.
  template <typename Visit>
  void ForEachOverlapping(Visit visit) {
    if (!indexed_) {
      ForEachLivePair(channels_, visit);
      return;
    }
    TakeEdges();
    for (int first = 0; first < Count(); ++first) {
      Channel& channel = channels_[first];
      for (int second = first + 1; second < Count() && leastLeftFrom_[second] < channel.right && !channel.dead;
           ++second) {
        if (lefts_[second] >= channel.right || rights_[second] <= channel.left || channels_[second].dead) continue;
        visit(channel, channels_[second]);
        if (channels_[second].dead) Remove(second);
      }
    }
    DropDead(channels_);
  }

 private:
  int Count() const { return static_cast<int>(channels_.size()); }

  void GroupByLines() {
    for (int position = 0; position < Count(); ++position) order_[position] = position;
    const auto byLines = [&](int32_t a, int32_t b) {
      const LineRange& one = channels_[a].lines;
      const LineRange& other = channels_[b].lines;
      if (one.first != other.first) return std::less<const DocLine*>()(one.first, other.first);
      if (one.last != other.last) return std::less<const DocLine*>()(one.last, other.last);
      return a < b;
    };
    std::sort(order_, order_ + Count(), byLines);
  }

  // A dead channel overlaps nothing.
  void TakeEdges() {
    int32_t leastLeft = INT32_MAX;
    for (int position = Count() - 1; position >= 0; --position) {
      const Channel& channel = channels_[position];
      lefts_[position] = channel.dead ? INT32_MAX : channel.left;
      rights_[position] = channel.dead ? INT32_MIN : channel.right;
      leastLeft = std::min(leastLeft, lefts_[position]);
      leastLeftFrom_[position] = leastLeft;
    }
  }

  // The least left edges stay as they were: they only end the walk later.
  void Remove(int position) {
    lefts_[position] = INT32_MAX;
    rights_[position] = INT32_MIN;
  }

  Channels& channels_;
  bool indexed_;
  int32_t* order_;
  int32_t* lefts_;
  int32_t* rights_;
  int32_t* leastLeftFrom_;
};

void Tab_MergeOverlappingColumns(Channels& channels, ChannelPairs::Scratch scratch = {}) {
  ChannelPairs pairs(channels, scratch);
  pairs.ForEachOverSameLines(JoinIfTouching);
  pairs.ForEachOverlapping(ThinIfAlike);
  pairs.ForEachOverlapping([](Channel& first, Channel& second) {
    if (first.Overlaps(second)) (first.Width() > second.Width() ? first : second).dead = true;
  });
  std::ranges::stable_sort(channels, {}, &GapColumn::left);
}

struct EvidenceTally {
  int reached = 0;  // Lines whose text reaches the channel; those that are not covered cross it.
  int covered = 0;
  int tight = 0;
  int listLines = 0;
  int markerLines = 0;
  int wideWhite = 0;
  struct Values {
    int count = 0;
    bool onEveryLine = true;
  };
  Values valuesAfter;
  Values valuesBefore;
  bool strong = false;
  bool keep = true;
};

// What the lines of a block say about one channel. It may go on from what the first of them said.
class ChannelEvidence {
 public:
  ChannelEvidence(const GapColumn& channel, LineRange lines, const GapColumn* leftNeighbour,
                  const GapColumn* rightNeighbour, const EvidenceTally& before = {},
                  std::optional<LineRange> unweighed = std::nullopt)
      : channel_(channel), lines_(lines), neighbours_{leftNeighbour, rightNeighbour}, tally_(before) {
    for (const DocLine& line : unweighed.value_or(lines)) Weigh(line);
  }

  const EvidenceTally& Tally() const { return tally_; }

  ChannelVerdict Verdict(int flaggedRun) const {
    constexpr ChannelVerdict kRejected{.keep = false};
    const EvidenceTally& t = tally_;
    const int width = channel_.Width();
    const int threeChars = QuarterChars(12, lines_.first->font);
    const bool keep = t.keep && width >= threeChars && (lines_.Count() < 2 || t.reached >= 2);
    // Half of no lines is no evidence: a channel that reaches none has met no marker.
    const bool isListChannel = t.listLines >= 2 || (t.markerLines > 0 && 2 * t.markerLines >= t.reached);
    if (channel_.flags.Has(GapFlag::kAfterListMarker) && isListChannel) return {true, keep};

    const bool crossed = t.covered < t.reached;
    if (crossed && lines_.Count() < 4) return kRejected;
    if (crossed && PercentOf(t.covered, t.reached) < 60 && flaggedRun * width < 5 * threeChars) return kRejected;
    if (crossed && width < threeChars && PercentOf(t.tight, t.covered) < 80) return kRejected;
    if (t.strong || width >= QuarterChars(24, lines_.first->font)) return {true, keep};
    return {width >= threeChars && (t.valuesAfter.onEveryLine || t.valuesBefore.onEveryLine), keep};
  }

 private:
  bool IsWiderThan(int quarters, const DocLine& line) const {
    return channel_.Width() > QuarterChars(quarters, line.font);
  }

  bool IsSharedWithNeighbour(const WhiteMarkup& space) const {
    return std::ranges::any_of(
        neighbours_, [&](const GapColumn* other) { return other && Tab_CoveringGap(*other, *space.line) == &space; });
  }

  void CountWideWhite() { tally_.strong = ++tally_.wideWhite >= 2 || tally_.strong; }

  void CountValue(EvidenceTally::Values& values, bool seen) {
    if (!seen) values.onEveryLine = false;
    if (seen && ++values.count >= 3) tally_.strong = true;
  }

  void Weigh(const DocLine& line) {
    if (channel_.LiesBeside(line)) {
      if (IsWiderThan(16, line)) CountWideWhite();
      return;
    }
    bool markerMet = false;
    const WhiteMarkup* space = Tab_CoveringGap(channel_, line, &markerMet);
    ++tally_.reached;
    tally_.markerLines += markerMet;
    if (!space) return;

    const int slack = QuarterChars(12, line.font);
    const bool shared = IsSharedWithNeighbour(*space);
    const bool tight = !shared || channel_.left - space->gapStart <= slack || space->gapEnd - channel_.right <= slack;
    ++tally_.covered;
    tally_.tight += tight;
    tally_.listLines += (channel_.flags & space->flags).Has(GapFlag::kAfterListMarker);
    if (tally_.strong) {
      tally_.keep = false;
    } else {
      WeighGap(*space, tight, shared);
    }
  }

  void WeighGap(const WhiteMarkup& space, bool tight, bool shared) {
    const DocLine& line = *space.line;
    const FlagSet<GapFlag> flags = space.flags;
    if (flags.IsEmpty() || (lines_.Count() == 1 && !flags.HasAny({GapFlag::kAfterListMarker, GapFlag::kWide}))) {
      tally_.keep = false;
    }
    if (WidthOf(space) >= QuarterChars(24, line.font) && IsWiderThan(12, line)) tally_.strong = true;
    if (flags.Has(GapFlag::kInAlignedColumn) && !shared) tally_.strong = true;
    if (flags.Has(GapFlag::kWide) && (tight || IsWiderThan(16, line))) CountWideWhite();
    const bool bordersText = tight || IsWiderThan(12, line);
    CountValue(tally_.valuesAfter, bordersText && flags.HasAny(kValueAfterGap));
    CountValue(tally_.valuesBefore, bordersText && flags.HasAny(kValueBeforeGap));
  }

  const GapColumn& channel_;
  LineRange lines_;
  const GapColumn* neighbours_[2];
  EvidenceTally tally_;
};

// A channel's evidence, and whether one channel is supported against another, hang only on the edges of the channels
// and on the lines, so the index keeps what the last block from the same line found: a channel of that block with the
// same edges (and neighbours, for the evidence) goes on from where its walk stopped.
struct Walked {
  const DocLine* through = nullptr;  // The last line walked; null before the first.
  int reach = 0;                     // The number of the last line that the walk was asked to reach.

  // The lines that a walk over `lines` from their first has still to meet; none when it must start again.
  std::optional<LineRange> Rest(LineRange lines) const {
    if (!through || reach > lines.last->number) return std::nullopt;
    return LineRange{Res_NextLine(through), lines.last};
  }

  // Lines may share a number, so the walk may end past the range's last line.
  void Over(LineRange walkedNow) {
    for (const DocLine& line : walkedNow) through = &line;
    reach = walkedNow.last->number;
  }
};

struct KnownSupport {
  Walked walked;
  bool supported = false;
  bool known = false;
};

}  // namespace

struct KnownChannelEvidence {
  int left = 0;
  int right = 0;
  FlagSet<GapFlag> flags;
  int neighbourEdges[4] = {};
  bool singleLine = false;  // A block of one line weighs its gaps otherwise.
  EvidenceTally tally;
  Walked walked;
};

struct BlockColumnIndex::Validation {
  int count = 0;  // The channels that were validated, dead ones too, in their order; so by left edges.
  KnownChannelEvidence* evidence = nullptr;
  int32_t* earlier = nullptr;       // Each channel's place in the last validation with the same edges, or -1.
  KnownSupport* support = nullptr;  // By channel and rival: [channel * count + rival].

  // The place of a channel with these edges, or -1.
  int Find(int left, int right) const {
    const KnownChannelEvidence* first =
        std::lower_bound(evidence, evidence + count, left,
                         [](const KnownChannelEvidence& known, int edge) { return known.left < edge; });
    for (const KnownChannelEvidence* known = first; known != evidence + count && known->left == left; ++known) {
      if (known->right == right) return static_cast<int>(known - evidence);
    }
    return -1;
  }
};

ChannelVerdict Tab_ValidateColumn(const GapColumn& channel, LineRange lines, int flaggedRun,
                                  const GapColumn* leftNeighbour, const GapColumn* rightNeighbour,
                                  KnownChannelEvidence* known) {
  const std::optional<LineRange> rest = known ? known->walked.Rest(lines) : std::nullopt;
  const ChannelEvidence evidence(channel, lines, leftNeighbour, rightNeighbour, rest ? known->tally : EvidenceTally{},
                                 rest);
  if (known) {
    known->tally = evidence.Tally();
    known->walked.Over(rest.value_or(lines));
  }
  return evidence.Verdict(flaggedRun);
}

namespace {

using Validation = BlockColumnIndex::Validation;

void FreeValidation(Validation*& validation) {
  if (validation) Pool_Free(std::exchange(validation, nullptr));
}

// Null without memory, or for more channels than the table of their pairs is worth.
Validation* NewValidation(int count) {
  static_assert(alignof(Validation) <= kPoolAlignment && alignof(KnownChannelEvidence) <= kPoolAlignment &&
                alignof(KnownSupport) <= kPoolAlignment);
  constexpr int kMostChannels = 512;
  if (count > kMostChannels) return nullptr;
  const auto evidenceBytes = static_cast<PoolSize>(count) * static_cast<PoolSize>(sizeof(KnownChannelEvidence));
  const auto earlierBytes = static_cast<PoolSize>(count) * static_cast<PoolSize>(sizeof(int32_t));
  const auto supportBytes = static_cast<PoolSize>(count) * count * static_cast<PoolSize>(sizeof(KnownSupport));
  const PoolSize headBytes = (sizeof(Validation) + kPoolAlignment - 1) / kPoolAlignment * kPoolAlignment;
  const PoolSize earlierAt = headBytes + evidenceBytes;
  const PoolSize supportAt = (earlierAt + earlierBytes + kPoolAlignment - 1) / kPoolAlignment * kPoolAlignment;
  auto* block = static_cast<char*>(Pool_AllocNoAbort(supportAt + supportBytes));
  if (!block) return nullptr;
  auto* validation = new (block) Validation{.count = count};
  validation->evidence = reinterpret_cast<KnownChannelEvidence*>(block + headBytes);
  std::uninitialized_default_construct_n(validation->evidence, count);
  validation->earlier = reinterpret_cast<int32_t*>(block + earlierAt);
  validation->support = reinterpret_cast<KnownSupport*>(block + supportAt);
  std::uninitialized_default_construct_n(validation->support, static_cast<size_t>(count) * count);
  return validation;
}

KnownChannelEvidence KeyOf(const Channel& channel, const Channel* previous, const Channel* next, LineRange lines) {
  KnownChannelEvidence key;
  key.left = channel.left;
  key.right = channel.right;
  key.flags = channel.flags;
  key.neighbourEdges[0] = previous ? previous->left : INT_MIN;
  key.neighbourEdges[1] = previous ? previous->right : INT_MIN;
  key.neighbourEdges[2] = next ? next->left : INT_MIN;
  key.neighbourEdges[3] = next ? next->right : INT_MIN;
  key.singleLine = lines.Count() == 1;
  return key;
}

bool SameKey(const KnownChannelEvidence& one, const KnownChannelEvidence& other) {
  return one.left == other.left && one.right == other.right && one.flags == other.flags &&
         std::ranges::equal(one.neighbourEdges, other.neighbourEdges) && one.singleLine == other.singleLine;
}

// Whether some line shows the channel as a break of its own, apart from its rival. The walk stops at that line; when
// `through` is given, it is left at the last line walked.
bool SupportedOnSomeLine(const Channel& channel, const Channel& rival, LineRange lines,
                         const DocLine** through = nullptr) {
  for (const DocLine& line : lines) {
    if (through) *through = &line;
    const WhiteMarkup* space = Tab_CoveringGap(channel, line);
    if (space == Tab_CoveringGap(rival, line)) continue;
    if (channel.LiesBeside(line) || (space && !space->flags.IsEmpty())) return true;
  }
  return false;
}

// What the validation of one block's channels finds, kept for the next block from the same line, with what the last
// one found to go on from. The channels are those of the block, in their order, dead ones too.
class ValidationMemo {
 public:
  ValidationMemo(const Channels& channels, LineRange lines, const Validation* before, Validation& now)
      : channels_(channels), lines_(lines), before_(before), now_(now) {}

  // The evidence for the channel at `position` so far, to go on weighing.
  KnownChannelEvidence* EvidenceFor(int position, const Channel* previous, const Channel* next) {
    const Channel& channel = channels_[position];
    KnownChannelEvidence& known = now_.evidence[position];
    now_.earlier[position] = before_ ? before_->Find(channel.left, channel.right) : -1;
    known = KeyOf(channel, previous, next, lines_);
    if (const int earlier = now_.earlier[position]; earlier >= 0) {
      const KnownChannelEvidence* match = &before_->evidence[earlier];
      // Another channel with the same edges and other flags or neighbours may lie beside it.
      if (!SameKey(*match, known)) match = FindEvidence(known);
      if (match && match->walked.Rest(lines_)) {
        known.tally = match->tally;
        known.walked = match->walked;
      }
    }
    return &known;
  }

  bool Supported(const Channel& channel, const Channel& rival) {
    const int position = PositionOf(channel);
    const int rivalPosition = PositionOf(rival);
    KnownSupport& known = now_.support[position * now_.count + rivalPosition];
    if (known.known) return known.supported;
    const int earlier = now_.earlier[position];
    const int earlierRival = now_.earlier[rivalPosition];
    std::optional<LineRange> rest;
    if (earlier >= 0 && earlierRival >= 0) {
      const KnownSupport& before = before_->support[earlier * before_->count + earlierRival];
      if (before.known && (rest = before.walked.Rest(lines_))) known = before;
    }
    if (!known.supported) {
      if (!rest) known.walked = {};
      known.supported = SupportedOnSomeLine(channel, rival, rest.value_or(lines_), &known.walked.through);
      known.walked.reach = lines_.last->number;
    }
    known.known = true;
    return known.supported;
  }

 private:
  int PositionOf(const Channel& channel) const { return static_cast<int>(&channel - channels_.data()); }

  const KnownChannelEvidence* FindEvidence(const KnownChannelEvidence& key) const {
    const int first = before_->Find(key.left, key.right);
    for (int place = first; place < before_->count && before_->evidence[place].left == key.left; ++place) {
      if (SameKey(before_->evidence[place], key)) return &before_->evidence[place];
    }
    return nullptr;
  }

  const Channels& channels_;
  LineRange lines_;
  const Validation* before_;
  Validation& now_;
};

bool IsSupportedAgainst(const Channel& channel, const Channel& rival, LineRange lines, ValidationMemo* memo) {
  return memo ? memo->Supported(channel, rival) : SupportedOnSomeLine(channel, rival, lines);
}

int Tab_CountUnflaggedCovers(const Channel& channel, LineRange lines) {
  return lines.CountIf([&](const DocLine& line) {
    const WhiteMarkup* space = Tab_CoveringGap(channel, line);
    return space && space->flags.IsEmpty();
  });
}

// Kills the one of the two that the lines do not need. True when `channel` needs no further comparison.
bool Tab_CompareColumns(Channel& channel, Channel& rival, LineRange lines, ValidationMemo* memo) {
  const bool supported = IsSupportedAgainst(channel, rival, lines, memo);
  const bool rivalSupported = IsSupportedAgainst(rival, channel, lines, memo);
  if (supported && rivalSupported) return false;
  if (supported || rivalSupported) {
    (supported ? rival : channel).dead = true;
    return true;
  }
  const int excess = Tab_CountUnflaggedCovers(channel, lines) - Tab_CountUnflaggedCovers(rival, lines);
  (excess > 0 || (excess == 0 && channel.left < rival.left) ? channel : rival).dead = true;
  return channel.dead;
}

void Tab_ResolveColumnConflicts(Channels& channels, LineRange lines, ValidationMemo* memo) {
  for (Channel& channel : channels) {
    if (channel.dead) continue;
    for (Channel& rival : channels) {
      if (&rival != &channel && !rival.dead && Tab_CompareColumns(channel, rival, lines, memo)) break;
    }
  }
  DropDead(channels);
}

// With a memo, what is found is kept in it, and what it holds from the last block is gone on from.
void Tab_ValidateColumns(Channels& channels, LineRange lines, ValidationMemo* memo = nullptr) {
  const Channel* previous = nullptr;
  for (Channel& channel : channels) {
    const Channel* next = &channel == &channels.back() ? nullptr : &channel + 1;
    KnownChannelEvidence* const known =
        memo ? memo->EvidenceFor(static_cast<int>(&channel - channels.data()), previous, next) : nullptr;
    const ChannelVerdict verdict = Tab_ValidateColumn(channel, lines, channel.flaggedRun, previous, next, known);
    channel.dead =
        InQuarterChars(channel.Width(), lines.first->font) < kNarrowestChannel || !(verdict.separates || verdict.keep);
    if (!channel.dead) previous = &channel;
  }
  Tab_ResolveColumnConflicts(channels, lines, memo);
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

namespace {

thread_local BlockColumnIndex* currentColumnIndex = nullptr;

// The places of the channels by the numbers of their first lines, counted out by number, so that it takes no longer
// than a walk over them and their lines does.
void SortByFirstLine(const GapColumn* const* channels, int count, int32_t* sorted) {
  if (count == 0) return;
  const auto firstOf = [&](int position) -> int { return channels[position]->lines.first->number; };
  int least = INT_MAX;
  int most = INT_MIN;
  for (int position = 0; position < count; ++position) {
    least = std::min(least, firstOf(position));
    most = std::max(most, firstOf(position));
  }
  const int numbers = most - least + 1;
  auto* starts = static_cast<int32_t*>(Pool_AllocNoAbort((numbers + 1) * static_cast<PoolSize>(sizeof(int32_t))));
  if (!starts) {
    for (int position = 0; position < count; ++position) sorted[position] = position;
    std::stable_sort(sorted, sorted + count, [&](int32_t a, int32_t b) { return firstOf(a) < firstOf(b); });
    return;
  }
  for (int position = 0; position < count; ++position) ++starts[firstOf(position) - least + 1];
  for (int number = 1; number <= numbers; ++number) starts[number] += starts[number - 1];
  for (int position = 0; position < count; ++position) sorted[starts[firstOf(position) - least]++] = position;
  Pool_Free(starts);
}

}  // namespace

BlockColumnIndex::BlockColumnIndex(const GapTracker& tracker) : tracker_(tracker), outer_(currentColumnIndex) {
  currentColumnIndex = this;
}

BlockColumnIndex::~BlockColumnIndex() {
  currentColumnIndex = outer_;
  FreeValidation(validation_);
  if (narrowings_) Pool_Free(narrowings_);
}

bool BlockColumnIndex::Build() {
  static_assert(alignof(Narrowing) <= kPoolAlignment && alignof(const GapColumn*) <= kPoolAlignment);
  built_ = true;
  const int count = tracker_.finished.size();
  int leaves = 1;
  while (leaves < count) leaves *= 2;
  const auto narrowingBytes = static_cast<PoolSize>(count) * static_cast<PoolSize>(sizeof(Narrowing));
  const auto channelBytes = static_cast<PoolSize>(count) * static_cast<PoolSize>(sizeof(const GapColumn*));
  const auto placeBytes = static_cast<PoolSize>(count) * static_cast<PoolSize>(sizeof(int32_t));
  const auto treeBytes = 2 * static_cast<PoolSize>(leaves) * static_cast<PoolSize>(sizeof(int32_t));
  auto* block = static_cast<char*>(Pool_AllocNoAbort(narrowingBytes + channelBytes + 5 * placeBytes + treeBytes));
  if (!block) return false;
  narrowings_ = reinterpret_cast<Narrowing*>(block);
  channels_ = reinterpret_cast<const GapColumn**>(block + narrowingBytes);
  order_ = reinterpret_cast<int32_t*>(block + narrowingBytes + channelBytes);
  edges_ = order_ + count;
  byFirstLine_ = edges_ + 3 * static_cast<PoolSize>(count);
  latestLast_ = byFirstLine_ + count;
  treeLeaves_ = leaves;
  channelCount_ = count;

  int position = 0;
  for (const GapColumn& tracked : tracker_.finished) channels_[position++] = &tracked;
  SortByFirstLine(channels_, count, byFirstLine_);
  std::fill_n(latestLast_, 2 * leaves, INT32_MIN);
  for (int place = 0; place < count; ++place)
    latestLast_[leaves + place] = channels_[byFirstLine_[place]]->lines.last->number;
  for (int node = leaves - 1; node >= 1; --node) {
    latestLast_[node] = std::max(latestLast_[2 * node], latestLast_[2 * node + 1]);
  }
  return true;
}

// Those whose first line is not below the range are a prefix of byFirstLine_; of them, the tree leads to those whose
// last line is not above it without visiting the others.
int BlockColumnIndex::ChannelsMeeting(LineRange lines, int32_t* found) const {
  const int first = lines.first->number;
  const int last = lines.last->number;
  const int prefix = static_cast<int>(
      std::partition_point(byFirstLine_, byFirstLine_ + channelCount_,
                           [&](int32_t position) { return channels_[position]->lines.first->number <= last; }) -
      byFirstLine_);
  int count = 0;
  const auto visit = [&](const auto& self, int node, int nodeStart, int nodeSize) -> void {
    if (nodeStart >= prefix || latestLast_[node] < first) return;
    if (nodeSize == 1) {
      found[count++] = byFirstLine_[nodeStart];
      return;
    }
    self(self, 2 * node, nodeStart, nodeSize / 2);
    self(self, 2 * node + 1, nodeStart + nodeSize / 2, nodeSize / 2);
  };
  if (channelCount_ > 0) visit(visit, 1, 0, treeLeaves_);
  std::sort(found, found + count);
  return count;
}

BlockColumnIndex* Tab_BlockColumnIndexFor(const GapTracker& tracker) {
  BlockColumnIndex* index = currentColumnIndex;
  if (!index || &index->tracker_ != &tracker) return nullptr;
  if (!index->built_) index->Build();
  return index->narrowings_ && index->channelCount_ == tracker.finished.size() ? index : nullptr;
}

void Tab_BuildBlockColumns(const GapTracker& tracker, TabBlock& block) {
  const LineRange lines = LinesOf(block);
  BlockColumnIndex* const index = Tab_BlockColumnIndexFor(tracker);
  if (index && index->blockStart_ != lines.first) {
    index->blockStart_ = lines.first;
    ++index->blockStamp_;
    FreeValidation(index->validation_);
  }
  const auto beside = [&](const GapColumn& tracked) {
    return tracked.lines.ClippedTo(lines).IsEmpty() || tracked.right < block.left || tracked.left > block.right;
  };
  Channels channels;
  if (index) {
    // The merging's scratch holds the places for a moment; it is not used before they have been walked.
    int32_t* const meeting = index->edges_;
    const int count = index->ChannelsMeeting(lines, meeting);
    for (int i = 0; i < count; ++i) {
      const GapColumn& tracked = *index->channels_[meeting[i]];
      if (beside(tracked)) continue;
      Narrowing& narrowing = index->narrowings_[meeting[i]];
      if (narrowing.stamp != index->blockStamp_) narrowing = {};
      const std::optional<Channel> channel = Tab_NarrowColumn(tracked, lines, &narrowing);
      narrowing.stamp = index->blockStamp_;
      if (channel) channels.push_back(*channel);
    }
  } else {
    for (const GapColumn& tracked : tracker.finished) {
      if (beside(tracked)) continue;
      const std::optional<Channel> channel = Tab_NarrowColumn(tracked, lines);
      if (channel) channels.push_back(*channel);
    }
  }
  Tab_MergeOverlappingColumns(channels,
                              index ? ChannelPairs::Scratch{index->order_, index->edges_} : ChannelPairs::Scratch{});
  Validation* const validation = index ? NewValidation(static_cast<int>(channels.size())) : nullptr;
  if (validation) {
    ValidationMemo memo(channels, lines, index->validation_, *validation);
    Tab_ValidateColumns(channels, lines, &memo);
    FreeValidation(index->validation_);
    index->validation_ = validation;
  } else {
    if (index) FreeValidation(index->validation_);
    Tab_ValidateColumns(channels, lines);
  }
  Tab_ColumnsFromChannels(channels, block);
  for (TabColumn& column : block.Columns()) Res_ChooseAlignment(column, lines.first, lines.last->number);
}

}  // namespace lumorix
