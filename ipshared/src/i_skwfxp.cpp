// Skew measurement: around the coarse pass's slope, looks for the one whose sloping sample lines run along the most
// edges of ink.
#include <array>
#include <cstdlib>
#include <span>

#include "ipshared/src/fxpmath.h"
#include "ipshared/src/i_skew.h"
#include "ipshared/src/miskew.h"

namespace lumorix {
namespace {

using namespace ip;

constexpr int kMostSampledWords = 127;
constexpr int kMostCandidates = 100;
constexpr int kEdgeRows = 2;      // An edge is a difference between rows this far apart.
constexpr int kNearControl = 32;  // Slopes this far from the best are scored only to judge its confidence.
constexpr int kFarControl = 48;

// Entry k spreads k extra row steps evenly over 32 sampled words, from the top bit down.
constexpr std::array<uint32_t, 32> kShearPatterns = {
    0x00000000, 0x00010000, 0x00400800, 0x01010100, 0x04082040, 0x08210820, 0x10884220, 0x11111110,
    0x22444890, 0x24892448, 0x24922492, 0x49494948, 0x4A5294A4, 0x52A552A4, 0x552AA554, 0x55555554,
    0xAAAAAAAA, 0xAAD55AAA, 0xAD5AAD5A, 0xB5AD6B5A, 0xB6B6B6B6, 0xDB6DDB6C, 0xDB76DBB6, 0xDDBBB76E,
    0xEEEEEEEE, 0xEF77BDDE, 0xF7DEF7DE, 0xFBF7DFBE, 0xFEFEFEFE, 0xFFBFF7FE, 0xFFFEFFFE, 0xFFFFFFFE};

struct SampleLines {
  int firstRow;  // Counted in the framed image.
  int count;
  int step;
  int words;
  int wordSpacing;
};

// The top bit of each byte that has ink among its seven right-hand pixels. A byte is the same in either row order, and
// only where it lies in the word differs, which the count of edges does not see.
uint32_t InkedBytes(uint32_t word) { return ((word & 0x7F7F7F7F) + 0x7F7F7F7F) & 0x80808080; }

// Scores slopes. The edges of every sampled word are counted once, and stored so that those which the lines meet in one
// word column lie side by side: a slope then costs one vector addition a column, not a walk over the page.
class SlopeScorer {
 public:
  SlopeScorer(const IpContext* context, const SampleLines& lines, int framedHeight)
      : lines_(lines),
        rowsPerPhase_(framedHeight / lines.step + 1),
        columnSize_(static_cast<size_t>(rowsPerPhase_) * lines.step),
        edges_(context, columnSize_ * lines.words),
        lineTotals_(context, lines.count) {}

  bool HasMemory() const { return edges_ && lineTotals_; }

  // Each row's inked bytes are found once and kept until the row kEdgeRows below has been compared with them.
  void CountEdges(ConstImage framed, int framedHeight) {
    const int words = lines_.words;
    const int spacing = lines_.wordSpacing;
    const size_t columnSize = columnSize_;
    std::array<std::array<uint32_t, kMostSampledWords>, kEdgeRows + 1> inked;
    const auto findInked = [&](int y) {
      const ConstRow row = framed[y].From(1);
      uint32_t* const bytes = inked[y % inked.size()].data();
      for (int word = 0; word < words; ++word) bytes[word] = InkedBytes(row[word * spacing]);
    };
    for (int y = 0; y < std::min(kEdgeRows, framedHeight); ++y) findInked(y);
    for (int y = 0; y + kEdgeRows < framedHeight; ++y) {
      findInked(y + kEdgeRows);
      const uint32_t* const upper = inked[y % inked.size()].data();
      const uint32_t* const lower = inked[(y + kEdgeRows) % inked.size()].data();
      uint8_t* const edges = EdgesAt(0, y);
      for (int word = 0; word < words; ++word) {
        edges[word * columnSize] = static_cast<uint8_t>(std::popcount(upper[word] ^ lower[word]));
      }
    }
  }

  // A line's weight doubles with every 16 edges, so that a few lines along baselines outweigh many across text.
  uint64_t miSkewScore(int slope) const {
    const int rowsPer32Words = std::abs(slope) * lines_.wordSpacing;
    const uint32_t pattern = kShearPatterns[rowsPer32Words % 32];
    const std::span totals(lineTotals_.data(), lines_.count);
    std::fill(totals.begin(), totals.end(), 0);
    int travelled = 0;
    for (int word = 0; word < lines_.words; ++word) {
      const uint8_t* const edges = EdgesAt(word, lines_.firstRow + (slope >= 0 ? travelled : -travelled - kEdgeRows));
      for (size_t line = 0; line < totals.size(); ++line) totals[line] += edges[line];
      travelled += rowsPer32Words / 32 + static_cast<int>(std::rotl(pattern, word + 1) & 1);
    }
    uint64_t score = 0;
    for (const uint64_t total : totals) score += total << (total / 16);
    return score;
  }

 private:
  // The edges between rows y and y + kEdgeRows, followed by those a line step further down, and so on.
  uint8_t* EdgesAt(int word, int y) const {
    return &edges_[word * columnSize_ + static_cast<size_t>(y % lines_.step) * rowsPerPhase_ + y / lines_.step];
  }

  SampleLines lines_;
  int rowsPerPhase_;
  size_t columnSize_;
  WorkBuffer<uint8_t> edges_;
  WorkBuffer<uint16_t> lineTotals_;
};

struct Candidate {
  int slope;
  uint64_t score;
};

// Remembers every slope that is tried. The search tries at most 66, and the controls are 4 more.
class Candidates {
 public:
  explicit Candidates(const SlopeScorer& scorer) : scorer_(scorer) {}

  Candidate Try(int slope) { return tried_[count_++] = {slope, scorer_.miSkewScore(slope)}; }
  std::span<const Candidate> tried() const { return {tried_.data(), count_}; }

 private:
  const SlopeScorer& scorer_;
  std::array<Candidate, kMostCandidates> tried_;
  size_t count_ = 0;
};

// Leaves enough rows above and below for the steepest slopes that will be scored.
std::optional<SampleLines> PlanLines(int width, int height, int lowSlope, int highSlope, int lineStep) {
  const int usedWidth = width - kIpFrame;
  const int top = std::max(kFarControl - lowSlope, 0) * usedWidth / kSlopeOne;
  const int bottom = std::max(highSlope + kFarControl, 0) * usedWidth / kSlopeOne;
  const int usableRows = height - kIpFrame - bottom - top + 1;
  if (usableRows <= lineStep) return std::nullopt;
  SampleLines lines{kIpMargin + top, usableRows / lineStep, lineStep, usedWidth / kWordBits - 1, 1};
  for (; lines.words > kMostSampledWords; lines.words /= 2) lines.wordSpacing *= 2;
  return lines;
}

// Narrows the interval from its worse end, never stepping over its middle.
int FindBestSlope(Candidates& candidates, int lowSlope, int highSlope, int lineStep) {
  const int middle = (lowSlope + highSlope) / 2;
  const int strides = lineStep == 1 ? 16 : lineStep == 2 ? 8 : 4;
  Candidate low = candidates.Try(lowSlope);
  Candidate high = candidates.Try(highSlope);
  while (high.slope - low.slope >= 2) {
    const int move = std::max((high.slope - low.slope) / strides, 1);
    if (low.score > high.score) {
      high = candidates.Try(high.slope > middle ? std::max(high.slope - move, middle) : high.slope - move);
    } else {
      low = candidates.Try(low.slope < middle ? std::min(low.slope + move, middle) : low.slope + move);
    }
  }
  return low.score > high.score ? low.slope : high.slope;
}

// A sum of scores or of scores times distances, which can outgrow 64 bits on a tall page of fine stripes.
class WideSum {
 public:
  void Add(uint64_t value) {
    low_ += value;
    high_ += low_ < value ? 1 : 0;
  }
  void AddProduct(uint64_t value, uint32_t factor) {
    const uint64_t lowProduct = (value & kAllOnes) * factor;
    const uint64_t highProduct = (value >> kWordBits) * factor;
    Add(lowProduct);
    Add(highProduct << kWordBits);
    high_ += highProduct >> kWordBits;
  }
  bool IsZero() const { return (high_ | low_) == 0; }

  // The value's `kept` leading bits, and how far they were shifted down to get them.
  uint64_t Leading(int kept, int& shift) const {
    const int width = high_ != 0 ? 64 + std::bit_width(high_) : std::bit_width(low_);
    shift = std::max(width - kept, 0);
    if (shift == 0) return low_;
    if (shift >= 64) return high_ >> (shift - 64);
    return low_ >> shift | high_ << (64 - shift);
  }

 private:
  uint64_t high_ = 0;
  uint64_t low_ = 0;
};

// Falls from 100 to 0 as the candidates' mean distance from the best slope, weighted by score, grows to 16.
int Confidence(std::span<const Candidate> candidates, int bestSlope) {
  constexpr int kHopelessDistance = 16;
  constexpr int kQuotientBits = 31;
  WideSum scores;
  WideSum distances;
  for (const Candidate& candidate : candidates) {
    scores.Add(candidate.score);
    distances.AddProduct(candidate.score, static_cast<uint32_t>(std::abs(candidate.slope - bestSlope)));
  }
  if (scores.IsZero()) return 0;
  int scoreShift = 0;
  int distanceShift = 0;
  const uint64_t quotient = distances.Leading(kQuotientBits, distanceShift) / scores.Leading(kQuotientBits, scoreShift);
  const uint64_t mean =
      distanceShift >= scoreShift ? quotient << (distanceShift - scoreShift) : quotient >> (scoreShift - distanceShift);
  return mean < kHopelessDistance ? (kHopelessDistance - static_cast<int>(mean)) * 100 / kHopelessDistance : 0;
}

struct Measurement {
  int slope = 0;
  int confidence = 0;
};

IpStatus miSkewFine(const IpContext* context, ConstImage framed, int width, int height, int lineStep, int coarseSlope,
                    Measurement& measured) {
  const int range = height > width / 4 ? 32 : 16;
  const std::optional<SampleLines> lines = PlanLines(width, height, coarseSlope - range, coarseSlope + range, lineStep);
  if (!lines) return kIpNotMeasurable;
  SlopeScorer scorer(context, *lines, height + kIpFrame);
  if (!scorer.HasMemory()) return kIpOutOfMemory;
  scorer.CountEdges(framed, height + kIpFrame);

  Candidates candidates(scorer);
  const int best = FindBestSlope(candidates, coarseSlope - range, coarseSlope + range, lineStep);
  if (IsCancelled(context)) return kIpCancelled;
  for (const int distance : {-kNearControl, kNearControl, -kFarControl, kFarControl}) candidates.Try(best + distance);
  measured = {best, Confidence(candidates.tried(), best)};
  return kIpOk;
}

}  // namespace

IpStatus i_DetectSkew(const IpContext* context, const void* image, int framedWidth, int framedHeight, int stride,
                      int lineStep, int& angle, int& confidence, int xResolution, int yResolution, IpRowOrder order) {
  // A line step below 1 would never leave its first line.
  if ((xResolution != yResolution && (xResolution == 0 || yResolution == 0)) || lineStep < 1) return kIpBadArgument;
  angle = confidence = 0;
  const int width = framedWidth - kIpFrame;
  const int height = framedHeight - kIpFrame;
  const ConstImage framed = ImageAt(image, stride);

  std::optional<int> coarseSlope;
  for (const int demand : {10, 5, 2, 1}) {
    if (!coarseSlope) coarseSlope = miSkewCoarse(framed.Inner(), width, height, demand, order == IpRowOrder::kFile);
  }
  if (!coarseSlope) return kIpOk;
  if (IsCancelled(context)) return kIpCancelled;

  Measurement measured;
  IpStatus status = miSkewFine(context, framed, width, height, lineStep, *coarseSlope, measured);
  if (status != kIpOk) return status;
  int64_t slope = measured.slope;
  if (std::abs(int64_t{xResolution} - yResolution) >= 2) slope = slope * xResolution / yResolution;
  int correction = 0;
  status =
      ipArcTanQ15(context, kSlopeOne, static_cast<int>(std::clamp<int64_t>(-slope, INT32_MIN, INT32_MAX)), correction);
  if (status != kIpOk) return status;
  angle = correction;
  confidence = measured.confidence;
  return kIpOk;
}

}  // namespace lumorix
