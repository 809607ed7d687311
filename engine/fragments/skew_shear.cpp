#include "engine/fragments/skew_shear.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "engine/core/pool_containers.h"

namespace lumorix {
namespace {

constexpr int kMinFragments = 50;
constexpr double kSearchRange = 12.0;
constexpr double kSearchRangeRadians = 0.20944;
constexpr double kLargestBelievableSkew = 7.0;
constexpr double kNearlyLevel = 0.5;
// A steep rise is believed only from many fragments.
constexpr double kSteepRise = 2.0;
constexpr int kMinFragmentsForSteepRise = 150;

struct ScoredAngle {
  double angle = 0;
  double score = 0;
};

// Counts the fragments on each row after shearing them by a trial angle.
class ShearProfile {
 public:
  ShearProfile(const OCR::FragmentVector& fragments, const Box& zone)
      : zone_(zone),
        margin_(static_cast<int>(std::tan(kSearchRangeRadians) * (zone.right - zone.left))),
        steps_(zone.Height() + 2 * margin_ + 3) {
    const int firstStep = margin_ - zone.top;
    spans_.reserve(fragments.Count());
    for (const auto& fragment : fragments) {
      spans_.push_back({static_cast<double>(fragment->Left() - zone.left), fragment->Top() + firstStep,
                        fragment->Bottom() + firstStep + 1});
    }
  }

  // The sum of the squared counts, which is largest when the fragments of each line share their rows.
  ScoredAngle Line_ShearProfileScore(double angle) {
    const double tangent = Line_SkewTangent(angle);
    // A shift is far inside the range of an int; it is taken as wide as a pointer so that it indexes directly.
    const auto shiftAt = [tangent](double across) { return static_cast<ptrdiff_t>(across * tangent + 0.5); };
    int* const steps = steps_.data();
    const auto add = [&](const FragmentRows& rows) {
      const ptrdiff_t shift = shiftAt(rows.across);
      ++steps[rows.start + shift];
      --steps[rows.end + shift];
    };
    const FragmentRows* rows = spans_.data();
    for (const FragmentRows* const pairsEnd = rows + (spans_.size() & ~size_t{1}); rows != pairsEnd; rows += 2) {
      add(rows[0]);
      add(rows[1]);
    }
    if (spans_.size() % 2 != 0) add(*rows);
    // The shift grows or falls with the column, so the rows between these take every step; the others stay 0.
    const int nearOffset = static_cast<int>(shiftAt(0)) + margin_ - zone_.top;
    const int farOffset = static_cast<int>(shiftAt(zone_.right - zone_.left)) + margin_ - zone_.top;
    int* step = steps + (zone_.top + std::min(nearOffset, farOffset));
    int* const end = steps + (zone_.bottom + std::max(nearOffset, farOffset) + 2);
    // The steps are cleared on the way, ready for the next angle.
    int count = 0;
    int64_t score = 0;
    const auto take = [&count, &score](int& change) {
      count += change;
      change = 0;
      score += int64_t{count} * count;
    };
    for (int* const quadsEnd = step + (end - step) / 4 * 4; step != quadsEnd; step += 4) {
      take(step[0]);
      take(step[1]);
      take(step[2]);
      take(step[3]);
    }
    for (; step < end; ++step) take(*step);
    return {angle, static_cast<double>(score)};
  }

 private:
  struct FragmentRows {
    double across = 0;    // Columns from the zone's left edge.
    ptrdiff_t start = 0;  // The steps of the fragment's top row and of the row below it, when it is not sheared.
    ptrdiff_t end = 0;
  };

  Box zone_;
  int margin_;
  PoolVector<FragmentRows> spans_;
  PoolVector<int> steps_;  // How the count changes from one row to the next; all 0 between scores.
};

ScoredAngle GoldenSectionSearch(ShearProfile& profile, double tolerance) {
  constexpr double kShortPart = 0.38196601125010515;
  constexpr double kLongPart = 0.6180339887498949;
  double from = -kSearchRange;
  double to = kSearchRange;
  ScoredAngle low = profile.Line_ShearProfileScore(-2.832815729997476);
  ScoredAngle high = profile.Line_ShearProfileScore(2.8328157299974777);
  while (to - from > tolerance) {
    if (low.score > high.score) {
      to = high.angle;
      high = low;
      low = profile.Line_ShearProfileScore(from + (to - from) * kShortPart);
    } else {
      from = low.angle;
      low = high;
      high = profile.Line_ShearProfileScore(from + (to - from) * kLongPart);
    }
  }
  return low.score > high.score ? low : high;
}

// The search can settle on a side peak, where each line meets its neighbour's other end.
ScoredAngle PreferNearlyLevel(ShearProfile& profile, ScoredAngle best) {
  constexpr int kTrials = 10;
  double angle = -kNearlyLevel;
  for (int i = 0; i < kTrials; ++i, angle += 0.1) {
    const ScoredAngle trial = profile.Line_ShearProfileScore(angle);
    if (trial.score > best.score) best = trial;
  }
  return best;
}

}  // namespace

double Line_SkewTangent(double angle) { return std::tan(angle * std::numbers::pi / 180); }

double Line_EstimateSkew(const OCR::FragmentVector& fragments) {
  if (fragments.Count() < kMinFragments) return 0;
  const Box zone = fragments.BoundingBox();
  if (zone.right == zone.left || zone.bottom <= zone.top) return 0;

  ShearProfile profile(fragments, zone);
  const double twoRowsAcross = std::atan(2.0 / (zone.right - zone.left)) * 180 / std::numbers::pi;
  ScoredAngle best = GoldenSectionSearch(profile, twoRowsAcross);
  if (std::abs(best.angle) < twoRowsAcross || std::abs(best.angle) > kLargestBelievableSkew) return 0;
  if (profile.Line_ShearProfileScore(0).score >= best.score) return 0;
  if (std::abs(best.angle) > kNearlyLevel) best = PreferNearlyLevel(profile, best);
  return best.angle > kSteepRise && fragments.Count() < kMinFragmentsForSteepRise ? 0 : best.angle;
}

RowShear Line_ShearFragments(OCR::FragmentList& fragments, double angle) {
  const Box box = fragments.BoundingBox();
  const double tangent = Line_SkewTangent(angle);
  const int baseShift = tangent < 0 ? static_cast<int>(-tangent * box.right + 0.5) + 1 : 1;
  RowShear shear{tangent, baseShift, Frag_BoxTop(box), Frag_BoxBottom(box)};
  for (const auto& fragment : fragments) {
    fragment->rowShift = shear.ShiftOf(*fragment);
    shear.top = std::min(shear.top, fragment->ShiftedTop());
    shear.bottom = std::max(shear.bottom, fragment->ShiftedBottom());
  }
  return shear;
}

}  // namespace lumorix
