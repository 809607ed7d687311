#include "engine/page/run_statistics.h"

#include <algorithm>

#include "engine/bitmap/bitmap.h"

namespace lumorix {
namespace {

// Pixels of a byte, 0 being the leftmost.
struct PixelList {
  uint8_t count = 0;
  std::array<uint8_t, 8> pixels = {};

  constexpr const uint8_t* begin() const { return pixels.data(); }
  constexpr const uint8_t* end() const { return pixels.data() + count; }
};

// The set pixels of each byte. Looked up with the XOR of a byte and its neighbour, the pixels that change colour.
constexpr std::array<PixelList, 256> Run_BuildTransitionTable() {
  std::array<PixelList, 256> table;
  for (unsigned byte = 0; byte < table.size(); ++byte) {
    for (uint8_t pixel = 0; pixel < 8; ++pixel) {
      if ((byte & 0x80 >> pixel) != 0) table[byte].pixels[table[byte].count++] = pixel;
    }
  }
  return table;
}
constexpr std::array<PixelList, 256> kTransitions = Run_BuildTransitionTable();

RunStats EmptyStats(size_t histogramCount, int longestRun) {
  return {std::vector(histogramCount, std::vector<uint32_t>(longestRun + 1))};
}

void AddLongestRun(RunProfile& profile, LongestRun run) {
  profile.lengths.push_back(run.length);
  profile.starts.push_back(run.start);
}

RunProfile ProfileOfRows(const Bitmap& bitmap, bool black, const Rect& box) {
  const int firstByte = box.left / 8;
  const int lastColumn = box.right - 8 * firstByte;
  RunProfile profile;
  RunLengths runs;
  for (int y = box.top; y <= box.bottom; ++y) {
    Run_RowRuns({bitmap.ImageRow(y) + firstByte, static_cast<size_t>(lastColumn / 8 + 1)}, runs);
    const LongestRun run = Run_LongestRunOfList(runs, black);
    AddLongestRun(profile, {.start = std::max(run.start - box.left % 8, 0),
                            .length = std::max(std::min(run.length, lastColumn - run.start), 0)});
  }
  return profile;
}

RunProfile ProfileOfColumns(const Bitmap& bitmap, bool black, const Rect& box) {
  RunProfile profile;
  std::array<RunLengths, 8> columns;
  for (int x = box.left; x <= box.right; ++x) {
    if (x == box.left || x % 8 == 0)
      Run_ColumnRuns(bitmap.ImageRow(box.top) + x / 8, box.Height(), bitmap.stride, columns);
    AddLongestRun(profile, Run_LongestRunOfList(columns[x % 8], black));
  }
  return profile;
}

}  // namespace

void Orient_InitTables() {}
void Orient_FreeTables() {}
void Orient_ResetTables() {}

void Run_RowRuns(std::span<const uint8_t> row, RunLengths& runs) {
  runs.clear();
  int runStart = 0;
  int column = 0;
  unsigned previous = 0;
  for (const uint8_t byte : row) {
    const auto leftNeighbours = static_cast<uint8_t>(previous << 7 | byte >> 1);
    for (const int pixel : kTransitions[byte ^ leftNeighbours]) {
      runs.push_back(column + pixel - runStart);
      runStart = column + pixel;
    }
    previous = byte;
    column += 8;
  }
  if (column > runStart) runs.push_back(column - runStart);
}

void Run_ColumnRuns(const uint8_t* firstByte, int rows, int stride, std::array<RunLengths, 8>& columns) {
  for (RunLengths& runs : columns) runs.clear();
  std::array<int, 8> runStart = {};
  uint8_t above = 0;
  for (int row = 0; row < rows; ++row) {
    const uint8_t byte = firstByte[static_cast<ptrdiff_t>(row) * stride];
    for (const int pixel : kTransitions[byte ^ above]) {
      columns[pixel].push_back(row - runStart[pixel]);
      runStart[pixel] = row;
    }
    above = byte;
  }
  for (size_t pixel = 0; pixel < columns.size(); ++pixel) columns[pixel].push_back(rows - runStart[pixel]);
}

void Run_MergedRunHistograms(const RunLengths& runs, std::span<const int> thresholds, RunStats& stats,
                             bool startsWhite) {
  const size_t firstBlack = startsWhite && runs.size() > 1 ? 1 : 0;
  for (size_t which = 0; which < thresholds.size(); ++which) {
    std::vector<uint32_t>& histogram = stats.histograms[which];
    int merged = 0;
    for (size_t black = firstBlack; black < runs.size(); black += 2) {
      merged += runs[black];
      const bool isLast = black + 2 >= runs.size();
      if (!isLast && runs[black + 1] < thresholds[which]) {
        merged += runs[black + 1];
      } else if (merged != 0 || !isLast) {
        ++histogram[merged];
        merged = 0;
      }
    }
  }
}

RunStats Run_HorizontalRunStats(const Bitmap& bitmap, std::span<const int> thresholds) {
  const size_t byteCount = bitmap.width / 8;
  RunStats stats = EmptyStats(thresholds.size(), 8 * static_cast<int>(byteCount));
  RunLengths runs;
  for (int y = 0; y < bitmap.height; ++y) {
    Run_RowRuns({bitmap.ImageRow(y), byteCount}, runs);
    Run_MergedRunHistograms(runs, thresholds, stats, true);
  }
  return stats;
}

RunStats Run_VerticalRunStats(const Bitmap& bitmap, std::span<const int> thresholds) {
  RunStats stats = EmptyStats(thresholds.size(), bitmap.height);
  std::array<RunLengths, 8> columns;
  for (int byte = 0; byte < bitmap.width / 8; ++byte) {
    Run_ColumnRuns(bitmap.ImageRow(0) + byte, bitmap.height, bitmap.stride, columns);
    for (const RunLengths& runs : columns) Run_MergedRunHistograms(runs, thresholds, stats, true);
  }
  return stats;
}

int64_t Run_HistogramMass(std::span<const uint32_t> histogram, int from, int to) {
  int64_t mass = 0;
  for (int length = from; length <= to; ++length) mass += int64_t{length} * histogram[length];
  return mass;
}

LongestRun Run_LongestRunOfList(const RunLengths& runs, bool black) {
  LongestRun longest;
  int start = 0;
  for (size_t i = 0; i < runs.size(); start += runs[i++]) {
    if ((i % 2 == 1) == black && runs[i] > longest.length) longest = {start, runs[i]};
  }
  return longest;
}

RunProfile Run_LongestRunProfile(const Bitmap& bitmap, bool black, RunAxis axis, const Rect& box) {
  return axis == RunAxis::kAlongRows ? ProfileOfRows(bitmap, black, box) : ProfileOfColumns(bitmap, black, box);
}

}  // namespace lumorix
