/*
 * Measures black and white runs along rows and columns, a byte at a time with the help of two
 * lookup tables. Run_RowRuns and Run_ColumnRuns turn pixels into lists of lengths that alternate
 * in colour and begin with white; histograms and longest-run profiles are then drawn from those
 * lists. The tables and the kept pool blocks are state shared by the whole module, with no locking
 * here. Tables are built when first needed, and Orient_InitTables keeps them built across calls
 * until Orient_FreeTables.
 */
#include "engine/page/run_statistics.h"

#include <algorithm>
#include <utility>

#include "engine/bitmap/bitmap.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {
namespace {

// Pixels of a byte, 0 being the leftmost.
struct PixelList {
  uint8_t count = 0;
  std::array<uint8_t, 8> pixels = {};

  constexpr const uint8_t* begin() const { return pixels.data(); }
  constexpr const uint8_t* end() const { return pixels.data() + count; }
};

// The runs of one byte from the left: the first, whose colour may continue that of the byte before, then the others.
struct ByteRuns {
  bool startsBlack = false;
  bool endsBlack = false;
  uint8_t firstRun = 0;
  uint8_t laterCount = 0;
  // Eight pixels make at most eight runs, the first and seven more.
  std::array<uint8_t, 7> laterRuns = {};

  const uint8_t* begin() const { return laterRuns.data(); }
  const uint8_t* end() const { return laterRuns.data() + laterCount; }
};

struct Tables {
  std::array<ByteRuns, 256> rowRuns = {};
  // Looked up with the XOR of a byte and its neighbour, the pixels that change colour.
  std::array<PixelList, 256> transitions = {};
  bool rowRunsBuilt = false;
  bool transitionsBuilt = false;
} tables;

struct KeptLists {
  std::array<void*, 8> columns = {};
  void* row = nullptr;
} keptLists;

// The shift binds before the AND: pixel 2 tests 0x20.
bool IsBlack(unsigned byte, int pixel) { return (byte & 0x80U >> pixel) != 0; }

const std::array<ByteRuns, 256>& RowRunTable() {
  Run_BuildRowRunTable();
  return tables.rowRuns;
}

const std::array<PixelList, 256>& TransitionTable() {
  Run_BuildTransitionTable();
  return tables.transitions;
}

// Frees, at the end of the scope, a table that its start built.
class [[nodiscard]] TableOnDemand {
 public:
  // The build function returns true only when it did the work. A table that was there before, from
  // Orient_InitTables for instance, is therefore left alone at the end of the scope.
  TableOnDemand(bool (*build)(), void (*free)()) : free_(build() ? free : nullptr) {}
  TableOnDemand(const TableOnDemand&) = delete;
  TableOnDemand& operator=(const TableOnDemand&) = delete;
  ~TableOnDemand() {
    if (free_ != nullptr) free_();
  }

 private:
  void (*free_)();
};

// Histograms are indexed by run length, so a longest run of 800 needs 801 entries.
RunStats EmptyStats(size_t histogramCount, int longestRun) {
  return {PoolVector<PoolVector<uint32_t>>(histogramCount, PoolVector<uint32_t>(longestRun + 1))};
}

void AddLongestRun(RunProfile& profile, LongestRun run) {
  profile.lengths.push_back(run.length);
  profile.starts.push_back(run.start);
}

RunProfile ProfileOfRows(const Bitmap& bitmap, bool black, const Rect& box) {
  const int firstByte = box.left / 8;
  // Counted from the byte boundary at or before the box's left edge. A box from column 10 to 20
  // starts at byte 1, ends at column 12 from there and takes two bytes.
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
    // One call fills eight columns, so the lists are renewed at the box's first column and then at
    // each byte boundary: from column 10 on, at 10, 16 and 24.
    if (x == box.left || x % 8 == 0)
      Run_ColumnRuns(bitmap.ImageRow(box.top) + x / 8, box.Height(), bitmap.stride, columns);
    AddLongestRun(profile, Run_LongestRunOfList(columns[x % 8], black));
  }
  return profile;
}

}  // namespace

void Orient_InitTables() {
  Run_BuildTransitionTable();
  Run_BuildRowRunTable();
}

void Orient_FreeTables() {
  Run_FreeRowRunTable();
  Run_FreeTransitionTable();
  Run_FreeColumnLists();
  Pool_Free(std::exchange(keptLists.row, nullptr));
}

// Unlike Orient_FreeTables this forgets the kept blocks without giving them back, so it is for a
// state in which they are no longer ours to free.
void Orient_ResetTables() {
  tables.rowRunsBuilt = false;
  tables.transitionsBuilt = false;
  keptLists = {};
}

bool Run_BuildRowRunTable() {
  if (tables.rowRunsBuilt) return false;
  for (unsigned byte = 0; byte < tables.rowRuns.size(); ++byte) {
    ByteRuns& entry = tables.rowRuns[byte];
    entry = {.startsBlack = IsBlack(byte, 0), .endsBlack = IsBlack(byte, 7)};
    int runStart = 0;
    // Step 8 lies past the byte and only closes the last run. For 0x3C, two white, four black and
    // two white pixels, firstRun is 2 and laterRuns holds 4 and 2.
    for (int pixel = 1; pixel <= 8; ++pixel) {
      if (pixel < 8 && IsBlack(byte, pixel) == IsBlack(byte, pixel - 1)) continue;
      const auto length = static_cast<uint8_t>(pixel - runStart);
      if (runStart == 0) {
        entry.firstRun = length;
      } else {
        entry.laterRuns[entry.laterCount++] = length;
      }
      runStart = pixel;
    }
  }
  tables.rowRunsBuilt = true;
  return true;
}

bool Run_BuildTransitionTable() {
  if (tables.transitionsBuilt) return false;
  for (unsigned byte = 0; byte < tables.transitions.size(); ++byte) {
    PixelList& entry = tables.transitions[byte];
    // Starts the entry from nothing, because a rebuild would otherwise append to the old count.
    entry = {};
    for (uint8_t pixel = 0; pixel < 8; ++pixel) {
      if (IsBlack(byte, pixel)) entry.pixels[entry.count++] = pixel;
    }
  }
  tables.transitionsBuilt = true;
  return true;
}

// The tables are the module's own storage: freeing one only marks it for rebuilding.
void Run_FreeRowRunTable() { tables.rowRunsBuilt = false; }
void Run_FreeTransitionTable() { tables.transitionsBuilt = false; }

void Run_RowRuns(std::span<const uint8_t> row, RunLengths& runs) {
  constexpr uint8_t kWhiteByte = 0x00;
  constexpr uint8_t kBlackByte = 0xFF;
  const std::array<ByteRuns, 256>& table = RowRunTable();
  runs.clear();
  bool black = false;
  int length = 0;
  for (const uint8_t byte : row) {
    if (byte == (black ? kBlackByte : kWhiteByte)) {
      length += 8;
      continue;
    }
    const ByteRuns& entry = table[byte];
    // A change of colour at the byte boundary ends the run so far. In a row that begins black this
    // pushes a 0, which keeps white at even places and black at odd ones. The bytes 0x00, 0x3C,
    // 0xFF give 10, 4, 2, 8; the single byte 0x80 gives 0, 1, 7.
    if (entry.startsBlack != black) runs.push_back(std::exchange(length, 0));
    length += entry.firstRun;
    black = entry.endsBlack;
    for (const uint8_t later : entry) runs.push_back(std::exchange(length, later));
  }
  // The length is 0 here only for an empty row, whose list stays empty.
  if (length != 0) runs.push_back(length);
}

void Run_ColumnRuns(const uint8_t* firstByte, int rows, int stride, std::array<RunLengths, 8>& columns) {
  for (RunLengths& runs : columns) runs.clear();
  const std::array<PixelList, 256>& transitions = TransitionTable();
  std::array<int, 8> runStart = {};
  // The row above the first counts as white, so a column that begins black gets a leading 0, as in
  // Run_RowRuns.
  uint8_t above = 0;
  for (int row = 0; row < rows; ++row) {
    const uint8_t byte = firstByte[static_cast<ptrdiff_t>(row) * stride];
    for (const int pixel : transitions[byte ^ above]) {
      columns[pixel].push_back(row - runStart[pixel]);
      runStart[pixel] = row;
    }
    above = byte;
  }
  // The last run has no change after it and is closed here. A column of 10 rows, black in rows 3
  // to 5, gives 3, 3, 4; with no rows at all each list holds a single 0.
  for (size_t pixel = 0; pixel < columns.size(); ++pixel) columns[pixel].push_back(rows - runStart[pixel]);
}

void Run_MergedRunHistograms(const RunLengths& runs, std::span<const int> thresholds, RunStats& stats,
                             bool startsWhite) {
  const size_t firstBlack = startsWhite && runs.size() > 1 ? 1 : 0;
  if (firstBlack >= runs.size()) return;
  // The last run has no gap after it: it ends what it was merged into, and an empty end is not counted.
  const size_t last = firstBlack + (runs.size() - 1 - firstBlack) / 2 * 2;
  const int* const lengths = runs.data();
  for (size_t which = 0; which < thresholds.size(); ++which) {
    uint32_t* const histogram = stats.histograms[which].data();
    const int threshold = thresholds[which];
    int merged = 0;
    // Gaps below the threshold are swallowed together with their length. For 10, 4, 2, 8 a
    // threshold of 3 merges 4 + 2 + 8 into one run of 14, while a threshold of 2 counts a 4 and an
    // 8. The merged length is the index, so a histogram needs room for the whole line.
    for (size_t black = firstBlack; black < last; black += 2) {
      merged += lengths[black];
      if (lengths[black + 1] < threshold) {
        merged += lengths[black + 1];
      } else {
        ++histogram[merged];
        merged = 0;
      }
    }
    merged += lengths[last];
    if (merged != 0) ++histogram[merged];
  }
}

RunStats Run_HorizontalRunStats(const Bitmap& bitmap, std::span<const int> thresholds) {
  const TableOnDemand table(Run_BuildRowRunTable, Run_FreeRowRunTable);
  // Only whole bytes are measured: of 1003 columns the last 3 are left out.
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
  const TableOnDemand table(Run_BuildTransitionTable, Run_FreeTransitionTable);
  RunStats stats = EmptyStats(thresholds.size(), bitmap.height);
  std::array<RunLengths, 8> columns;
  for (int byte = 0; byte < bitmap.width / 8; ++byte) {
    Run_ColumnRuns(bitmap.ImageRow(0) + byte, bitmap.height, bitmap.stride, columns);
    for (const RunLengths& runs : columns) Run_MergedRunHistograms(runs, thresholds, stats, true);
  }
  return stats;
}

// Both ends are included, so the histogram must reach past `to`. Three runs of 4 and two of 5
// weigh 22.
int64_t Run_HistogramMass(std::span<const uint32_t> histogram, int from, int to) {
  int64_t mass = 0;
  for (int length = from; length <= to; ++length) mass += int64_t{length} * histogram[length];
  return mass;
}

LongestRun Run_LongestRunOfList(const RunLengths& runs, bool black) {
  LongestRun longest;
  int start = 0;
  for (size_t i = 0; i < runs.size(); start += runs[i++]) {
    // Odd places are black. The strict comparison lets the first of equally long runs win. In 10,
    // 4, 2, 8 the longest black run starts at 16 with length 8, the longest white one at 0 with
    // length 10.
    if ((i % 2 == 1) == black && runs[i] > longest.length) longest = {start, runs[i]};
  }
  return longest;
}

RunProfile Run_LongestRunProfile(const Bitmap& bitmap, bool black, RunAxis axis, const Rect& box) {
  return axis == RunAxis::kAlongRows ? ProfileOfRows(bitmap, black, box) : ProfileOfColumns(bitmap, black, box);
}

bool Run_AllocColumnLists(int rows) {
  constexpr int kCountBytes = 4;
  for (void*& list : keptLists.columns) {
    // Each block has two bytes a row and four more, 2004 for 1000 rows. A block already held is
    // kept whatever its size, so the lists must be freed before more rows are asked for.
    if (list == nullptr) list = Pool_AllocNoAbort(static_cast<PoolSize>(std::max(rows, 0)) * 2 + kCountBytes);
    // Blocks obtained before a failure stay in keptLists until Run_FreeColumnLists.
    if (list == nullptr) return false;
  }
  return true;
}

void Run_FreeColumnLists() {
  for (void*& list : keptLists.columns) Pool_Free(std::exchange(list, nullptr));
}

bool Run_AllocRowList(int bytes) {
  constexpr int kCountBytes = 4;
  constexpr int kEntriesPerByte = 16;
  // The row list, in contrast, is replaced at each call, and pointers to the old block end here.
  Pool_Free(std::exchange(keptLists.row, nullptr));
  keptLists.row = Pool_AllocNoAbort(static_cast<PoolSize>(std::max(bytes, 0)) * kEntriesPerByte + kCountBytes);
  return keptLists.row != nullptr;
}

void Run_FreeStats(RunStats& stats) { stats = {}; }

void Run_FreeRunProfile(RunProfile& profile) { profile = {}; }

}  // namespace lumorix
