#include "ipshared/src/i_internal.h"
#include "ipshared/src/i_runs.h"

namespace lumorix {
namespace {

using namespace ip;

constexpr int kGroupColumns = 8;

// Adds runs that lie in the positions first..last of a row or a column to the caller's histogram.
class RunTally {
 public:
  RunTally(std::span<uint32_t> histogram, const IpRunHistogramOptions& options, int first, int last)
      : histogram_(histogram),
        lowestStart_(options.countEdgeRuns || options.mode == IpRunMode::kWhiteBeforeBlack ? first : first + 1),
        highestEnd_(options.countEdgeRuns ? last : last - 1),
        longest_(options.gatherTail ? SIZE_MAX : histogram.size() - 1),
        weighted_(options.weighted) {}

  void Add(int first, int last) const {
    const auto length = static_cast<uint32_t>(last - first + 1);
    if (first < lowestStart_ || last > highestEnd_ || length > longest_) return;
    histogram_[std::min<size_t>(length, histogram_.size() - 1)] += weighted_ ? length : 1;
  }

 private:
  std::span<uint32_t> histogram_;
  int lowestStart_;
  int highestEnd_;
  size_t longest_;
  bool weighted_;
};

IpStatus CheckArguments(const IpContext* context, const IpRunHistogramOptions& options) {
  if (options.mode == IpRunMode::kWhiteBeforeBlack && options.countEdgeRuns) return kIpBadArgument;
  if (context == nullptr) return kIpOutOfMemory;
  const bool knownMode = options.mode >= IpRunMode::kWhite && options.mode <= IpRunMode::kWhiteBeforeBlack;
  return knownMode && options.step >= 1 ? kIpOk : kIpBadArgument;
}

// Makes the counted colour 1.
uint32_t FlipFor(IpRunMode mode) { return mode == IpRunMode::kBlack ? 0 : kAllOnes; }

// The engine sizes its run lists this way, and needs no lengths for it.
bool OnlyCountsRuns(std::span<const uint32_t> histogram, const IpRunHistogramOptions& options) {
  return histogram.size() == 2 && options.gatherTail && options.countEdgeRuns && !options.weighted;
}

uint32_t CountRuns(ConstRow row, int first, int last, uint32_t flip) {
  uint32_t count = 0;
  uint64_t open = 0;
  ForEachWordPair(row, first, last, flip, [&](int, uint64_t bits) {
    count += std::popcount(bits & ~(bits >> 1 | open));
    open = bits << 63;
    return true;
  });
  return count;
}

// The 32 columns of one word on their way down the rectangle.
struct WordColumn {
  uint32_t sampled;
  uint32_t open;
  int runStart[kWordBits];

  void Advance(uint32_t bits, int y, const RunTally& tally) {
    bits &= sampled;
    if (bits == open) return;
    for (uint32_t ended = open & ~bits; ended != 0; ended &= ended - 1) {
      tally.Add(runStart[std::countr_zero(ended)], y - 1);
    }
    for (uint32_t begun = bits & ~open; begun != 0; begun &= begun - 1) runStart[std::countr_zero(begun)] = y;
    open = bits;
  }
};

void MarkSampledColumns(std::span<WordColumn> columns, int first, int last, int step) {
  for (int64_t group = first / kGroupColumns; group * kGroupColumns <= last; group += step) {
    const auto position = static_cast<int>(group * kGroupColumns);
    columns[WordOf(position)].sampled |= LeftBits(kGroupColumns) >> BitOf(position);
  }
  columns.front().sampled &= BitsFrom(first);
  columns.back().sampled &= BitsUpTo(last);
}

}  // namespace

IpStatus i_RunHistogramH(const IpContext* context, const void* data, int stride, int x, int y, int width, int height,
                         std::span<uint32_t> histogram, const IpRunHistogramOptions& options) {
  if (const IpStatus status = CheckArguments(context, options); status != kIpOk) return status;
  if (histogram.empty()) return kIpOk;
  const ConstImage rows = ImageAt(data, stride);
  const int last = x + width - 1;
  const uint32_t flip = FlipFor(options.mode);
  const RunTally tally(histogram, options, x, last);
  for (int64_t row = 0; row < height; row += options.step) {
    if (OnlyCountsRuns(histogram, options)) {
      histogram[1] += CountRuns(rows[y + row], x, last, flip);
      continue;
    }
    ForEachRun(rows[y + row], x, last, flip, [&](int runFirst, int runLast) {
      tally.Add(runFirst, runLast);
      return true;
    });
  }
  return kIpOk;
}

IpStatus i_RunHistogramV(const IpContext* context, const void* data, int stride, int x, int y, int width, int height,
                         std::span<uint32_t> histogram, const IpRunHistogramOptions& options) {
  if (const IpStatus status = CheckArguments(context, options); status != kIpOk) return status;
  if (histogram.empty() || width < 1 || height < 1) return kIpOk;
  const size_t wordCount = WordsFor(BitOf(x) + width);
  const WorkBuffer<WordColumn> buffer(context, wordCount, Contents::kZeroed);
  if (!buffer) return kIpOutOfMemory;
  const std::span columns(buffer.data(), wordCount);
  MarkSampledColumns(columns, BitOf(x), BitOf(x) + width - 1, options.step);

  const ConstImage rows = ImageAt(data, stride).From(WordOf(x), y);
  const uint32_t flip = FlipFor(options.mode);
  const RunTally tally(histogram, options, 0, height - 1);
  for (int row = 0; row < height; ++row) {
    for (int word = 0; word < std::ssize(columns); ++word) columns[word].Advance(rows[row][word] ^ flip, row, tally);
  }
  for (WordColumn& column : columns) column.Advance(0, height, tally);
  return kIpOk;
}

}  // namespace lumorix
