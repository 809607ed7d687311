#include "ipshared/src/miskew.h"

#include <cstdlib>

namespace lumorix::ip {
namespace {

constexpr int kStepPixels = 16;
constexpr int kGridRows = 32;
constexpr int kGridColumns = 256;
constexpr int kProbeRows = 8;
constexpr int kLargestGoodMove = 3;
constexpr int kGoodStepsToSettle = 2;
constexpr int kStepsToRecover = 6;
constexpr int kShortestUsefulTrace = 4;

struct Trace {
  int steps = 0;
  int rise = 0;  // In rows, downwards.
};

// The pixels under a mask in one word column of the page.
struct Column {
  ConstImage words;
  uint32_t mask;

  bool HasInk(int y) const { return (words[y][0] & mask) != 0; }
};

// The last inked row of the first ink at or a little below `y`.
std::optional<int> FindLowerEdge(const Column& column, int y) {
  const int lastProbe = y + 2 * kProbeRows;
  while (!column.HasInk(y)) {
    if (y == lastProbe) return std::nullopt;
    y += kProbeRows;
  }
  const int lowest = y + 3 * kProbeRows;
  while (column.HasInk(y)) {
    if (y == lowest) return std::nullopt;
    y += kProbeRows;
  }
  while (!column.HasInk(y)) --y;
  return y;
}

enum class Step { kGood, kJump, kMiss, kLost };

// Moves `y` to the lower edge of the ink in the next column.
Step FollowEdge(const Column& column, int& y) {
  constexpr int kFarthestDown = 32;
  constexpr int kFarthestUp = 15;
  int move = 0;
  if (column.HasInk(y)) {
    while (column.HasInk(y + move + 1)) {
      if (++move == kFarthestDown) return Step::kLost;
    }
  } else {
    while (!column.HasInk(y + move)) {
      if (--move < -kFarthestUp) return Step::kMiss;
    }
  }
  y += move;
  return std::abs(move) > kLargestGoodMove ? Step::kJump : Step::kGood;
}

// Follows a lower edge to the right, and returns the trace as it was when it last ran smoothly. A descender is a jump
// down and a jump back, so the moves of a recovery stay in the rise.
Trace miSkewTrace(ConstImage page, int width, int bandEnd, int x, int startY, bool fileOrder) {
  const std::optional<int> edge = FindLowerEdge({page.From(WordOf(x), 0), kAllOnes}, startY);
  if (!edge) return {};
  Trace recorded;
  Trace trace;
  int goodSteps = 0;
  int misses = 0;
  for (int y = *edge; y >= 0 && y < bandEnd;) {
    if (goodSteps >= kGoodStepsToSettle) {
      if (recorded.steps > 0 && trace.steps - recorded.steps >= kStepsToRecover) break;
      recorded = trace;
    }
    x += kStepPixels;
    if (x >= width) break;
    const int oldY = y;
    // A step's pixels are a half word, whose bytes file order holds at the other end of the word.
    const uint32_t stepPixels = LeftBits(kStepPixels) >> BitOf(x);
    const Step step = FollowEdge({page.From(WordOf(x), 0), fileOrder ? SwapBytes(stepPixels) : stepPixels}, y);
    misses = step == Step::kMiss ? misses + 1 : 0;
    if (step == Step::kLost || misses == 2) break;
    goodSteps = step == Step::kGood ? goodSteps + 1 : 0;
    const bool startsAgain = goodSteps == 0 && recorded.steps == 0;
    trace = startsAgain ? Trace{} : Trace{trace.steps + 1, trace.rise + y - oldY};
  }
  return recorded.steps >= kShortestUsefulTrace ? recorded : Trace{};
}

}  // namespace

std::optional<int> miSkewCoarse(ConstImage page, int width, int height, int demand, bool fileOrder) {
  const int bandEnd = kGridRows * (height / kGridRows - 2);
  if (width < kGridColumns || bandEnd < kGridRows) return std::nullopt;
  const int wantedSteps = width / kStepPixels * demand;
  Trace sum;
  for (int x = kGridColumns / 2; x < width; x += kGridColumns) {
    for (int y = 0; y < height - 2 * kProbeRows; y += kGridRows) {
      const Trace trace = miSkewTrace(page, width, bandEnd, x, y, fileOrder);
      sum = {sum.steps + trace.steps, sum.rise + trace.rise};
      if (sum.steps >= wantedSteps) return sum.rise * (kSlopeOne / kStepPixels) / sum.steps;
    }
  }
  return std::nullopt;
}

}  // namespace lumorix::ip
