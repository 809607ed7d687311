#include "tools/shapes/prototype_trainer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "engine/chars/rescoring.h"
#include "tools/common/parallel.h"

namespace lumorix::tools {
namespace {

constexpr int kClusteringRounds = 6;
constexpr int kRefiningRounds = 6;
constexpr int kAspectClassCost = 3;  // While clustering, in units of the tile distance.

// A prototype starts with a threshold that grows with the spread of its cluster.
constexpr float kBaseThreshold = 26;
constexpr float kThresholdPerSpread = 0.6f;
constexpr float kLeastThresholdRatio = 0.65f;
constexpr float kMostThresholdRatio = 1.3f;

// Refining minimises a soft count of errors; this is its softness, in confidence.
constexpr float kSoftness = 80;
constexpr float kOwnConfidenceFloor = 330;
constexpr float kNonCharacterCeiling = 400;
constexpr float kErrorVotes = 3;  // What a sample that is in danger counts beside a member of the cluster.

// Votes on a prototype's cells: positive for black.
struct CellVotes {
  std::array<float, kMaxGridCells> black{};
  float total = 0;

  void Add(const Tiles& tiles, float weight) {
    tiles.ForEachBit([&](int bit) { black[bit] += weight; });
    total += weight;
  }

  Tiles Majority() const {
    Tiles tiles;
    for (int bit = 0; bit < kMaxGridCells; ++bit) {
      if (2 * black[bit] > total) tiles.Set(bit);
    }
    return tiles;
  }
};

struct Cluster {
  TrainedPrototype prototype;
  CellVotes votes;
  float firstThreshold = 0;
};

int ClusteringDistance(const Sample& sample, const TrainedPrototype& centre) {
  return sample.tiles.Distance(centre.tiles) + kAspectClassCost * std::abs(sample.aspectClass - centre.aspectClass);
}

// K-medians over the samples of one character in one style.
std::vector<Cluster> MakeClusters(std::vector<const Sample*> samples, size_t count) {
  Random(samples.size()).Shuffle(samples);
  std::vector<Cluster> clusters;
  for (size_t i = 0; i < count; ++i) {
    clusters.push_back({{samples[i]->tiles, samples[i]->code, samples[i]->aspectClass, samples[i]->italic, 0}, {}, 0});
  }
  for (int round = 0; round < kClusteringRounds; ++round) {
    std::vector<float> aspectSums(clusters.size()), distanceSums(clusters.size());
    for (Cluster& cluster : clusters) cluster.votes = {};
    for (const Sample* sample : samples) {
      size_t nearest = 0;
      for (int least = INT_MAX, i = 0; i < std::ssize(clusters); ++i) {
        const int distance = ClusteringDistance(*sample, clusters[i].prototype);
        if (distance < least) std::tie(least, nearest) = std::pair(distance, i);
      }
      clusters[nearest].votes.Add(sample->tiles, 1);
      aspectSums[nearest] += sample->aspectClass;
      distanceSums[nearest] += sample->tiles.Distance(clusters[nearest].prototype.tiles);
    }
    for (size_t i = 0; i < clusters.size(); ++i) {
      auto& [prototype, votes, firstThreshold] = clusters[i];
      if (votes.total == 0) continue;
      prototype.tiles = votes.Majority();
      prototype.aspectClass = static_cast<uint8_t>(std::lround(aspectSums[i] / votes.total));
      prototype.threshold = firstThreshold = kBaseThreshold + kThresholdPerSpread * distanceSums[i] / votes.total;
    }
    const float leastMembers = clusters.size() > 1 ? 3 : 1;
    std::erase_if(clusters, [&](const Cluster& cluster) { return cluster.votes.total < leastMembers; });
  }
  return clusters;
}

// Only characters become prototypes: pieces and pairs teach only what must not match, and no code below the first
// text code (reject, no character, the join markers) is ever trained.
std::vector<Cluster> ClusterAll(const std::vector<Sample>& samples, int samplesPerPrototype) {
  std::map<std::pair<int, bool>, std::vector<const Sample*>> byShape;
  for (const Sample& sample : samples) {
    if (sample.code != kNoCharacterClass) byShape[{sample.code, sample.italic}].push_back(&sample);
  }
  std::vector<std::vector<Cluster>> parts(byShape.size());
  ParallelFor(parts.size(), [&](size_t part) {
    const auto& [shape, members] = *std::next(byShape.begin(), static_cast<ptrdiff_t>(part));
    // Italics are drawn less often than upright type, but vary as much.
    const size_t count = members.size() * (shape.second ? 3 : 2) / 2 / samplesPerPrototype;
    parts[part] = MakeClusters(members, std::max<size_t>(1, count));
  });
  std::vector<Cluster> clusters;
  for (const std::vector<Cluster>& part : parts) clusters.insert(clusters.end(), part.begin(), part.end());
  return clusters;
}

// Whether reading the one as the other is an error that the prototypes should avoid. Twins are told apart by their
// place on the line and accents by the accent network. Letters of two scripts are rivals too: a page read without
// a language has both, and a Latin l taken as an iota is as wrong as one taken as a t.
bool AreRivals(const Character& first, const Character& second) {
  if (first.twinClass == second.twinClass) return false;
  return first.info.variantIndex == 0 || second.info.variantIndex == 0 || first.info.matchKey != second.info.matchKey;
}

// The prototypes that can matter to a sample while they are being refined: the nearest few of the nearest characters.
constexpr uint16_t kNoPrototype = 0xFFFF;
using Shortlist = std::array<uint16_t, 40>;

Shortlist MakeShortlist(const Sample& sample, const std::vector<TrainedPrototype>& prototypes,
                        const std::vector<Tiles>& tiles) {
  constexpr int kHopelessCells = 30, kMostOfOneRival = 4, kMostOfOwn = 10;
  thread_local std::vector<std::pair<int, int>> near;
  near.clear();
  for (int number = 0; number < std::ssize(tiles); ++number) {
    if (sample.tiles.DifferingCells(tiles[number]) > kHopelessCells) continue;
    near.emplace_back(ClusteringDistance(sample, prototypes[number]), number);
  }
  const auto considered = near.begin() + std::min<ptrdiff_t>(std::ssize(near), 400);
  std::nth_element(near.begin(), considered, near.end());
  std::sort(near.begin(), considered);

  Shortlist shortlist;
  shortlist.fill(kNoPrototype);
  std::array<uint8_t, kCharCodeCount> taken{};
  auto next = shortlist.begin();
  for (auto entry = near.begin(); entry != considered && next != shortlist.end(); ++entry) {
    const int code = prototypes[entry->second].code;
    if (taken[code] == (code == sample.code ? kMostOfOwn : kMostOfOneRival)) continue;
    ++taken[code];
    *next++ = static_cast<uint16_t>(entry->second);
  }
  return shortlist;
}

template <typename Work>
void ForEachSample(size_t count, const Work& work) {
  constexpr size_t kBatch = 1024;
  ParallelFor(count / kBatch + 1, [&](size_t batch) {
    for (size_t i = batch * kBatch; i < std::min(count, (batch + 1) * kBatch); ++i) work(i);
  });
}

// The engine's confidence rule, carried on below its lowest hit so that every sample has a gradient.
class Judge {
 public:
  Judge(const CharacterSet& set, int aspectTolerance) : rivals_(kCharCodeCount) {
    for (const auto& [code, character] : set.characters()) {
      rivals_[kNoCharacterClass][code] = true;
      for (const auto& [otherCode, other] : set.characters()) rivals_[code][otherCode] = AreRivals(character, other);
    }
    constexpr float kFactors[] = {1, 0.885f, 0.84f, 0.79f, 0.745f};
    constexpr int kWidestGate = 5;
    for (int difference = 0; difference <= kWidestGate; ++difference) {
      aspectFactors_[difference] = kFactors[std::max(0, difference - aspectTolerance)];
    }
  }

  Verdict JudgeOne(const Sample& sample, const Shortlist& shortlist,
                   const std::vector<TrainedPrototype>& prototypes) const {
    Verdict verdict;
    for (const int number : shortlist) {
      if (number == kNoPrototype) break;
      const TrainedPrototype& prototype = prototypes[number];
      const bool isOwn = prototype.code == sample.code && prototype.italic == sample.italic;
      if (!isOwn && !rivals_[sample.code][prototype.code]) continue;
      const float confidence = (1000 - 760 * sample.tiles.Distance(prototype.tiles) / prototype.threshold) *
                               aspectFactors_[std::abs(sample.aspectClass - prototype.aspectClass)];
      float& best = isOwn ? verdict.ownConfidence : verdict.rivalConfidence;
      if (confidence <= best) continue;
      best = confidence;
      (isOwn ? verdict.own : verdict.rival) = number;
    }
    return verdict;
  }

 private:
  std::vector<std::array<bool, kCharCodeCount>> rivals_;
  std::array<float, 16> aspectFactors_{};
};

// The slope of the soft error count where a confidence is `excess` too high. It fades for hopeless cases, which are
// mostly glyphs that really look like the other character.
float Danger(float excess) {
  const float error = 1 / (1 + std::exp(-excess / kSoftness));
  return 4 * error * (1 - error);
}

void Refine(std::vector<Cluster>& clusters, const std::vector<Sample>& samples, const std::vector<Verdict>& verdicts,
            float pace) {
  const std::vector<float> usualOwnConfidence = UsualOwnConfidences(samples, verdicts);
  std::vector<float> widen(clusters.size()), narrow(clusters.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto [own, rival, ownConfidence, rivalConfidence] = verdicts[i];
    if (rival >= 0 && samples[i].LooksLikeLetter(rivalConfidence, usualOwnConfidence[clusters[rival].prototype.code]))
      continue;
    const float push = samples[i].IsCharacter() ? Danger(rivalConfidence - ownConfidence)
                                                : Danger(rivalConfidence - kNonCharacterCeiling);
    if (own >= 0) {
      const float pull = push + Danger(kOwnConfidenceFloor - ownConfidence);
      clusters[own].votes.Add(samples[i].tiles, pace * kErrorVotes * pull);
      widen[own] += pull;
    }
    if (rival >= 0) narrow[rival] += push;
    if (rival >= 0 && own >= 0) {
      // Only the cells in which the two prototypes differ can part them.
      CellVotes& votes = clusters[rival].votes;
      votes.Add(samples[i].tiles, -pace * kErrorVotes * push);
      votes.Add(clusters[rival].prototype.tiles, pace * kErrorVotes * push);
    }
  }
  for (size_t i = 0; i < clusters.size(); ++i) {
    auto& [prototype, votes, firstThreshold] = clusters[i];
    prototype.tiles = votes.Majority();
    const float change = 0.25f * pace * (widen[i] - narrow[i]) / (widen[i] + narrow[i] + 4);
    prototype.threshold = std::clamp(prototype.threshold * (1 + change), kLeastThresholdRatio * firstThreshold,
                                     kMostThresholdRatio * firstThreshold);
  }
}

}  // namespace

std::vector<float> UsualOwnConfidences(const std::vector<Sample>& samples, const std::vector<Verdict>& verdicts) {
  constexpr float kJustLikeAnyLetter = 750;
  std::vector<std::vector<float>> byCode(kCharCodeCount);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i].IsCharacter() && verdicts[i].own >= 0) byCode[samples[i].code].push_back(verdicts[i].ownConfidence);
  }
  std::vector<float> usual(kCharCodeCount, kJustLikeAnyLetter);
  for (int code = 0; code < kCharCodeCount; ++code) {
    std::vector<float>& confidences = byCode[code];
    if (confidences.empty()) continue;
    const auto tenth = confidences.begin() + std::ssize(confidences) / 10;
    std::ranges::nth_element(confidences, tenth);
    usual[code] = std::min(*tenth, kJustLikeAnyLetter);
  }
  return usual;
}

PrototypeSet TrainPrototypes(const std::vector<Sample>& samples, const CharacterSet& set, PrintKind kind,
                             int samplesPerPrototype) {
  PrototypeSet trained;
  trained.aspectTolerance = kind == PrintKind::kSmall ? 2 : 1;
  const Judge judge(set, trained.aspectTolerance);
  std::vector<Cluster> clusters = ClusterAll(samples, samplesPerPrototype);
  std::vector<Shortlist> shortlists(samples.size());
  trained.verdicts.resize(samples.size());
  for (int round = 0;; ++round) {
    std::vector<Tiles> tiles;
    trained.prototypes.clear();
    for (const Cluster& cluster : clusters) tiles.push_back(trained.prototypes.emplace_back(cluster.prototype).tiles);
    ForEachSample(samples.size(), [&](size_t i) {
      if (round == 0) shortlists[i] = MakeShortlist(samples[i], trained.prototypes, tiles);
      trained.verdicts[i] = judge.JudgeOne(samples[i], shortlists[i], trained.prototypes);
    });
    if (round == kRefiningRounds) return trained;
    Refine(clusters, samples, trained.verdicts, 1 - 0.7f * round / kRefiningRounds);
  }
}

}  // namespace lumorix::tools
