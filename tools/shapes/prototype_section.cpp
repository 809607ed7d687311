#include "tools/shapes/prototype_section.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/chars/prototypes.h"

namespace lumorix::tools {
namespace {

constexpr int kSectionVersion = 6;

// Tighter than is best for single glyphs: the engine repairs a word only around weak characters, so a piece of a broken
// letter must not match well, and whole letters that fall below 700 get the class networks' better opinion anyway.
constexpr float kTightening = 0.8f;
constexpr float kPieceLikeTightening = 0.65f;

constexpr size_t kLeafSize = 230;
constexpr int kDeepestLevel = 9;
constexpr size_t kSamplesToFit = 2500;
// The search takes both branches for a glyph this many standard deviations from a node's boundary.
constexpr float kUncertainBand = 0.4f;
// A rival stays within reach, for the lexicon to choose from, when it comes this close on two samples of a leaf.
constexpr float kCloseRival = 200;

using Direction = std::array<float, kMaxGridCells>;

float Project(const Tiles& tiles, const Direction& direction) {
  float sum = 0;
  tiles.ForEachBit([&](int bit) { sum += direction[bit]; });
  return sum;
}

class TreeWriter {
 public:
  TreeWriter(ByteWriter& out, const PrototypeSet& trained, const std::vector<Sample>& samples)
      : out_(out), trained_(trained), samples_(samples) {}

  void WriteTree() {
    std::vector<int> all;
    for (int i = 0; i < std::ssize(samples_); ++i) {
      if (trained_.verdicts[i].own >= 0) all.push_back(i);
    }
    Random(1).Shuffle(all);
    WriteNode(all, 0);
  }

 private:
  // `reaching` is in random order.
  void WriteNode(const std::vector<int>& reaching, int level) {
    const std::vector<int> members = Members(reaching);
    if (members.size() <= kLeafSize || level == kDeepestLevel) return WriteLeaf(members);

    const Direction weights = Quantised(SplittingDirection(reaching));
    std::vector<float> scores;
    for (const int sample : reaching) scores.push_back(Project(samples_[sample].tiles, weights));
    const auto [centre, deviation] = Boundary(scores);
    std::array<std::vector<int>, 2> sides;
    for (size_t i = 0; i < reaching.size(); ++i) sides[scores[i] >= centre].push_back(reaching[i]);
    if (sides[0].empty() || sides[1].empty()) return WriteLeaf(members);

    out_.U8(kCentredNode);
    for (int cell = 0; cell < kMaxGridCells; ++cell) {
      out_.U8(kNeutralCellWeight - static_cast<int>(weights[Tiles::BitOfCell(cell)]));
    }
    // The engine divides by the band's width, so samples that all score alike still get a band of 1.
    out_.U32(std::max(1L, std::lround(2 * kUncertainBand * deviation)));
    out_.U32(std::lround(centre));
    for (const std::vector<int>& side : sides) WriteNode(side, level + 1);
  }

  void WriteLeaf(const std::vector<int>& members) {
    out_.U8(kLeafNode);
    out_.U16(std::ssize(members));
    for (const int member : members) out_.U16(member);
  }

  std::vector<int> Members(const std::vector<int>& reaching) const {
    std::vector<int> need(trained_.prototypes.size()), members;
    for (const int sample : reaching) {
      const Verdict& verdict = trained_.verdicts[sample];
      need[verdict.own] += 2;
      if (verdict.rival >= 0 && verdict.rivalConfidence + kCloseRival > verdict.ownConfidence) ++need[verdict.rival];
    }
    for (int number = 0; number < std::ssize(need); ++number) {
      if (need[number] >= 2) members.push_back(number);
    }
    return members;
  }

  // The principal axis of the samples, sharpened into the line between their two natural halves.
  Direction SplittingDirection(const std::vector<int>& reaching) const {
    constexpr int kAxisRounds = 8, kHalvingRounds = 5;
    const std::span<const int> fitted(reaching.data(), std::min(reaching.size(), kSamplesToFit));
    Direction direction;
    Random random(reaching.size());
    for (float& weight : direction) weight = random.Spread(1);
    for (int round = 0; round < kAxisRounds + kHalvingRounds; ++round) {
      std::vector<float> scores;
      for (const int sample : fitted) scores.push_back(Project(samples_[sample].tiles, direction));
      if (round >= kAxisRounds) {
        const float centre = Boundary(scores).centre;
        for (float& score : scores) score = score >= centre;
      }
      const float mean = Mean(scores);
      direction = {};
      for (size_t i = 0; i < fitted.size(); ++i) {
        samples_[fitted[i]].tiles.ForEachBit([&](int bit) { direction[bit] += scores[i] - mean; });
      }
      direction = Quantised(direction);
    }
    return direction;
  }

  static Direction Quantised(Direction direction) {
    float largest = 1e-6f;
    for (const float weight : direction) largest = std::max(largest, std::abs(weight));
    for (float& weight : direction) weight = std::round(weight * kNeutralCellWeight / largest);
    return direction;
  }

  static float Mean(std::span<const float> values) {
    double sum = 0;
    for (const float value : values) sum += value;
    return static_cast<float>(sum / std::max<size_t>(1, values.size()));
  }

  struct Split {
    float centre;
    float deviation;
  };

  // Where the scores are thinnest among the places that leave at least a third on each side.
  static Split Boundary(std::vector<float> scores) {
    std::ranges::sort(scores);
    const size_t count = scores.size(), window = count / 16;
    size_t best = count / 2;
    const auto sparseness = [&](size_t at) { return scores[at + window] - scores[at - window]; };
    for (size_t at = count / 3; at < count - count / 3 - 1; ++at) {
      if (sparseness(at) > sparseness(best)) best = at;
    }
    const float mean = Mean(scores), centre = scores[best];
    for (float& score : scores) score = (score - mean) * (score - mean);
    return {centre, std::sqrt(Mean(scores))};
  }

  ByteWriter& out_;
  const PrototypeSet& trained_;
  const std::vector<Sample>& samples_;
};

// Only letters and digits vote on their word's slant.
int StyleBit(const TrainedPrototype& prototype, const CharacterSet& set) {
  if (!set.characters().at(prototype.code).Is(CharClass::kLetterOrDigit)) return 0;
  return prototype.italic ? kItalicCodeBit : kUprightCodeBit;
}

}  // namespace

void WritePrototypeSectionHeader(ByteWriter& out, int setCount) {
  out.U32('t');
  out.U32(kSectionVersion);
  out.U8(kStandardGridSide);
  out.U8(kStandardGridSide);
  out.U32(setCount);
}

void WritePrototypeSet(ByteWriter& out, PrintKind kind, const PrototypeSet& trained, const std::vector<Sample>& samples,
                       const CharacterSet& set) {
  constexpr int kHasTree = 1, kReserved = 0, kPenaltyToleranceShift = 5;
  out.U32(static_cast<int>(kind));
  for (const int value : {kHasTree, kReserved, kStandardGridSide, kStandardGridSide, kReserved}) out.U8(value);
  out.U16(kMaxTreeNodeLimit);
  TreeWriter(out, trained, samples).WriteTree();

  out.U16(std::ssize(trained.prototypes));
  for (const TrainedPrototype& prototype : trained.prototypes) {
    out.U16(prototype.code | StyleBit(prototype, set));
    for (const uint8_t byte : prototype.tiles.ToBits().bytes) out.U8(byte);
    const bool isPieceLike = set.characters().at(prototype.code).pieceLike;
    out.U8(std::lround(prototype.threshold * (isPieceLike ? kPieceLikeTightening : kTightening)));
    out.U8(prototype.aspectClass | trained.aspectTolerance << kPenaltyToleranceShift);
  }
}

}  // namespace lumorix::tools
