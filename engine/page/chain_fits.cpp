/*
 * Decides which connected components are text by testing whether the members of a chain share one
 * baseline. Two routes use the same fit: Seg_SplitChainsByLineFit judges a chain once with
 * IsTextLine, while Ccr_ClassifyChains links the records itself and lets Ccr_FitChainRecursive cut
 * a failing chain and retry its parts. Chain members are positions in the record array, so the
 * records must be the same ones, in the same order, that were linked. The resulting lists hold
 * pointers to the caller's records and own none of them.
 */
#include "engine/page/chain_fits.h"

#include <algorithm>
#include <cmath>

#include "engine/core/interaction.h"
#include "engine/core/pool_allocator.h"
#include "engine/page/component_set.h"

namespace lumorix {
namespace {

constexpr size_t kOverlongChain = 200;
constexpr size_t kMaxRecordsWithoutGrid = 1000;
constexpr size_t kMaxRecordsToSplit = 1000;

// Rise over run on paper; the aspect of the resolutions turns it into pixels before use.
constexpr float kMaxSlope = 0.11F;
// The depth of the cutting, not the number of cuts: two levels can take out three members and
// leave four parts.
constexpr int kMaxCuts = 2;
constexpr size_t kSmallestPart = 4;

using Members = std::span<const int>;

// Least squares through the middles of the members' bottom edges, measured from the first member's lower left corner.
template <typename Real>
struct BaselineFit {
  // Example: the points (0,0), (10,1), (20,0), (30,1) give Spread 2000 and Rise 40, so a slope of
  // 0.02, an intercept of 0.2 and a residual of 0.2. Their variance about a level line is 0.25.
  Real count = 0;
  Real sumX = 0;
  Real sumY = 0;
  Real sumXY = 0;
  Real sumXX = 0;
  Real sumYY = 0;

  void Add(const CcrRecord& member, const CcrRecord& first) {
    const auto x = static_cast<Real>(member.x + member.width / 2 - first.x);
    const auto y = static_cast<Real>(member.Bottom() - first.Bottom());
    count += 1;
    sumX += x;
    sumY += y;
    sumXY += x * y;
    sumXX += x * x;
    sumYY += y * y;
  }

  // Spread and Rise are the variance of x and the covariance, both times count squared. Keeping
  // them undivided lets IsFlatterThan compare slopes without dividing by a Spread of zero.
  Real Spread() const { return count * sumXX - sumX * sumX; }
  Real Rise() const { return count * sumXY - sumX * sumY; }
  // False also when the points do not determine a line.
  bool IsFlatterThan(Real slope) const { return std::abs(Rise()) < std::abs(Spread() * slope); }
  // Slope, Intercept and Residual divide by Spread, so they need a fit that has passed
  // IsFlatterThan.
  Real Slope() const { return Rise() / Spread(); }
  Real Intercept() const { return (sumXX * sumY - sumXY * sumX) / Spread(); }
  Real Residual() const { return std::abs((sumYY - Slope() * sumXY - Intercept() * sumY) / count); }
  Real Variance() const { return (sumYY - sumY * sumY / count) / count; }
};

// For an even number of values this is the upper of the middle two: 10, 12, 14, 40 give 14. There
// must be at least one member, as the result is read through an iterator.
template <typename Measure>
int Median(CcrRecords records, Members members, Measure measure) {
  PoolVector<int> values;
  for (const int member : members) values.push_back(measure(*records[member]));
  const auto middle = values.begin() + std::ssize(values) / 2;
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

int MedianHeight(CcrRecords records, Members members) {
  return Median(records, members, [](const CcrRecord& record) { return record.height; });
}

// A quarter of the letter height, squared.
int64_t MaxResidual(int medianHeight) { return int64_t{medianHeight} * medianHeight / 16; }

void Append(CcrRecords records, Members members, PoolVector<CcrRecord*>& list) {
  for (const int member : members) list.push_back(records[member]);
}

// Hands every chain of a plausible length to `test`, once, and everything else to the other list.
template <typename Test>
void VisitRecord(CcrRecords records, const ChainSet& chains, int index, ComponentSplit& split, Test test) {
  const int chain = chains.entries[index].chain;
  if (chain == ChainSet::kNoChain) return split.other.push_back(records[index]);
  const Members members = chains.chains[chain];
  // A chain is handled when the loop reaches its leftmost member; its other members are passed
  // over here, whatever their order in the array.
  if (members.front() != index) return;
  members.size() >= kOverlongChain ? Append(records, members, split.other) : test(members);
}

// Judges the chain as a whole and, unlike FitLine, lets dots and commas count in the fit. It
// rejects chains with more enclosed components than members, or with over half the members off the
// median height by more than half of it.
bool IsTextLine(CcrRecords records, const ChainSet& chains, Members members, double aspect) {
  const int medianHeight = MedianHeight(records, members);
  BaselineFit<double> fit;
  size_t containedRecords = 0;
  size_t oddHeights = 0;
  for (const int member : members) {
    fit.Add(*records[member], *records[members.front()]);
    containedRecords += chains.entries[member].contained.size();
    if (std::abs(records[member]->height - medianHeight) > medianHeight / 2) ++oddHeights;
  }
  if (containedRecords > members.size() || oddHeights > members.size() / 2) return false;
  // Two or three letters with a descender among them can look steep.
  const double maxSlope = std::max(2.0 / (fit.count * fit.count), 0.1) * aspect;
  // Before the aspect is applied, the slope limit is 0.5 for two members, 0.22 for three and 0.125
  // for four; from five on it stays at 0.1. The slope test must come first, because Residual
  // divides by Spread.
  return fit.IsFlatterThan(maxSlope) && fit.Residual() <= static_cast<double>(MaxResidual(medianHeight));
}

// One run's state. A sorter sees chainSplit, which may already hold members from earlier parts of
// the same chain; only when the chain is finished do they move to split.
struct ChainClassifier {
  CcrRecords records;
  const ChainSet& chains;
  float aspect;  // Of the y resolution to the x resolution.
  FittedChainSorter sorter;
  void* context;
  ComponentSplit split;
  ComponentSplit chainSplit;  // Of the chain in hand, before it joins split.
};

// The two lists in which the members of one chain are sorted. They hold `members` records each without growing;
// returns that number.
size_t Ccr_AllocArrayPair(ComponentSplit& lists, size_t members) {
  lists.text.reserve(members);
  lists.other.reserve(members);
  return members;
}

// Makes room for a chain of `members` records, emptying the lists when they must grow. Returns their room.
size_t Ccr_GrowArrayPair(ComponentSplit& lists, size_t room, size_t members) {
  // Growing discards what the lists hold, so call this only between chains, when they are empty.
  if (members <= room) return room;
  lists = {};
  return Ccr_AllocArrayPair(lists, members);
}

void AppendAll(const PoolVector<CcrRecord*>& records, PoolVector<CcrRecord*>& list) {
  list.insert(list.end(), records.begin(), records.end());
}

// The position of the member whose bottom strays farthest, and by more than a letter's height, from the median.
std::optional<size_t> FindStray(const FittedChain& chain) {
  // medianBottom is relative to the first member, so that member's bottom turns it back into a row
  // of the page.
  const int medianRow = chain.records[chain.members.front()]->Bottom() + chain.medianBottom;
  std::optional<size_t> stray;
  // Starting from the median height makes it the threshold. With a height of 20, distances of 5,
  // 21, 30 and 30 yield the third member: equal distances keep the earlier one.
  int farthest = chain.medianHeight;
  for (size_t i = 0; i < chain.members.size(); ++i) {
    const int distance = std::abs(chain.records[chain.members[i]]->Bottom() - medianRow);
    if (distance <= farthest) continue;
    farthest = distance;
    stray = i;
  }
  return stray;
}

// Tries a level line, then a sloping one, and completes `chain` with the one that fits. Dots and commas do not count.
bool FitLine(FittedChain& chain, bool hasStray, float maxSlope) {
  const CcrRecord& first = *chain.records[chain.members.front()];
  BaselineFit<float> fit;
  for (const int member : chain.members) {
    if (chain.records[member]->height >= chain.medianHeight / 4) fit.Add(*chain.records[member], first);
  }
  // At least two thirds of the members must be tall enough to count: of six, four will do and
  // three will not.
  if (3 * fit.count < 2 * static_cast<float>(chain.members.size()) || fit.count < 2) return false;

  // A median height of 20 allows a mean square of 25, that is, bottoms about 5 pixels off the
  // line.
  const auto maxResidual = static_cast<float>(MaxResidual(chain.medianHeight));
  const auto firstBottom = static_cast<float>(first.y + first.height);
  // The stray has to be asked about separately, because a long chain averages it away: among 30
  // letters of height 20, one that is 21 pixels off gives a variance of only about 14.
  if (fit.Variance() < maxResidual && !hasStray) {
    chain.residual = fit.Variance();
    chain.intercept = fit.sumY / fit.count + firstBottom;
    return true;
  }
  // A stray does not rule out a sloping line, since the ends of a long one lie far from the median
  // row anyway.
  if (fit.count < 5 || !fit.IsFlatterThan(maxSlope)) return false;
  chain.residual = fit.Residual();
  chain.slope = fit.Slope();
  chain.intercept = fit.Intercept() + firstBottom;
  return chain.residual < maxResidual;
}

// Puts each member in one of the lists of chainSplit, unless a sorter leaves it out. It ends
// because the parts are shorter than the chain and cutsLeft falls with each level.
void Ccr_FitChainRecursive(ChainClassifier& classifier, Members members, float slopeFactor, int cutsLeft) {
  const CcrRecords records = classifier.records;
  ComponentSplit& split = classifier.chainSplit;
  const int firstBottom = records[members.front()]->Bottom();
  FittedChain chain = {.records = records, .chains = &classifier.chains, .members = members};
  chain.medianHeight = MedianHeight(records, members);
  chain.medianBottom = Median(records, members, [&](const CcrRecord& record) { return record.Bottom() - firstBottom; });
  const std::optional<size_t> stray = FindStray(chain);

  if (FitLine(chain, stray.has_value(), classifier.aspect * slopeFactor)) {
    if (classifier.sorter == nullptr) return Append(records, members, split.text);
    return classifier.sorter(chain, split, classifier.context);
  }
  if (cutsLeft == 0) return Append(records, members, split.other);

  // Without a stray the first member is given up, which leaves an empty first part and the rest as
  // the second.
  const size_t cut = stray.value_or(0);
  split.other.push_back(records[members[cut]]);
  // In a chain of ten cut at position 3, the three members before the cut are too few and go to
  // the other list; the six after it are tried again.
  for (const Members part : {members.first(cut), members.subspan(cut + 1)}) {
    if (part.size() >= kSmallestPart) {
      // A slope factor of 0 makes IsFlatterThan false for the parts, so they can pass only as
      // level lines.
      Ccr_FitChainRecursive(classifier, part, 0, cutsLeft - 1);
    } else {
      Append(records, part, split.other);
    }
  }
}

void Ccr_ClassifyChainList(ChainClassifier& classifier) {
  ComponentSplit& chainSplit = classifier.chainSplit;
  // VisitRecord hands over only chains shorter than kOverlongChain, so this room holds any of
  // them. Clearing the lists after each chain keeps their memory for the next.
  size_t room = Ccr_AllocArrayPair(chainSplit, kOverlongChain);
  for (int index = 0; index < std::ssize(classifier.records); ++index) {
    VisitRecord(classifier.records, classifier.chains, index, classifier.split, [&](Members members) {
      room = Ccr_GrowArrayPair(chainSplit, room, members.size());
      Ccr_FitChainRecursive(classifier, members, kMaxSlope, kMaxCuts);
      AppendAll(chainSplit.text, classifier.split.text);
      AppendAll(chainSplit.other, classifier.split.other);
      chainSplit.text.clear();
      chainSplit.other.clear();
    });
    if ((index + 1) % kRecordsPerTick == 0) Eng_TickCheckAbort();
  }
}

}  // namespace

PixelSums Ccr_SumPixels(const ComponentSplit& split) {
  PixelSums sums;
  for (const CcrRecord* record : split.text) sums.text += record->pixels;
  for (const CcrRecord* record : split.other) sums.other += record->pixels;
  return sums;
}

ComponentSplit Seg_SplitChainsByLineFit(CcrRecords records, const ChainSet& chains, int xDpi, int yDpi) {
  const double aspect = static_cast<double>(yDpi) / std::max(xDpi, 1);
  ComponentSplit split;
  for (int index = 0; index < std::ssize(records); ++index) {
    VisitRecord(records, chains, index, split, [&](Members members) {
      if (!IsTextLine(records, chains, members, aspect)) return Append(records, members, split.other);
      for (const int member : members) {
        // More than eight runs per row on average: a component 20 rows high is ragged from 161
        // runs on. It leaves the text alone, while the rest of its chain stays.
        const bool ragged = records[member]->runs > 8 * records[member]->height;
        (ragged ? split.other : split.text).push_back(records[member]);
      }
    });
  }
  return split;
}

PixelSums Seg_TextPixelSums(CcrRecords records, const ChainSet& chains, int xDpi, int yDpi) {
  return Ccr_SumPixels(Seg_SplitChainsByLineFit(records, chains, xDpi, yDpi));
}

std::optional<ComponentSplit> Seg_SplitTextComponents(int xDpi, int yDpi, CcrRecords records) {
  if (records.empty() || records.size() > kMaxRecordsToSplit) return std::nullopt;
  // The grid is used however few the records are, unlike in Ccr_ClassifyChains.
  const std::optional<ChainSet> chains = Ccr_LinkChains(records, Ccr_LinkingForResolution(xDpi, yDpi, true));
  if (!chains) return std::nullopt;
  return Seg_SplitChainsByLineFit(records, *chains, xDpi, yDpi);
}

ComponentSplit Ccr_ClassifyChains(int xDpi, int yDpi, CcrRecords records, FittedChainSorter sorter, void* context) {
  // Without the grid each record is compared with all the others, so the work grows with the
  // square of their number.
  const bool useGrid = records.size() > kMaxRecordsWithoutGrid;
  const std::optional<ChainSet> chains = Ccr_LinkChains(records, Ccr_LinkingForResolution(xDpi, yDpi, useGrid));
  if (!chains) return {};
  const float aspect = static_cast<float>(yDpi) / static_cast<float>(std::max(xDpi, 1));
  // The classifier refers to the chains without copying them, so they must outlive it.
  ChainClassifier classifier = {records, *chains, aspect, sorter, context, {}, {}};
  Ccr_ClassifyChainList(classifier);
  // A member of a local object is not moved on return by itself; without the move both lists would
  // be copied.
  return std::move(classifier.split);
}

}  // namespace lumorix
