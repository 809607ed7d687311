#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "ipshared/src/i_internal.h"
#include "ipshared/src/i_orthrt.h"
#include "ipshared/src/i_runs.h"

// Both histograms walk the runs from their far end (a row from the right, a column from the bottom), keeping the
// length of the run that is still open. A whole word, or a whole band of a column group, of one colour is taken in one
// step; anything else is cut into windows of a few pixels plus the pixel beyond them, and a table says what the window
// does to the open run. Runs that begin and end inside a window are not counted one by one: each window is tallied by
// its pattern, and the patterns' short runs are added at the end.

namespace lumorix {
namespace {

using namespace ip;

constexpr int kRowWindowPixels = 8;     // A byte of a row, and the pixel to its right.
constexpr int kColumnWindowPixels = 7;  // Seven rows of a column, and the pixel below them.
constexpr int kBandRows = kColumnWindowPixels;
constexpr int kGroupColumns = 8;
constexpr int GroupOf(int column) { return column >> 3; }
static_assert(GroupOf(kGroupColumns) == 1);
constexpr uint32_t kByteMask = 0xFF;
constexpr uint32_t kEvenNibbles = 0x0F0F0F0F;

// A run that touches the far edge starts this far below 0, so that it never reaches a length worth counting.
constexpr int32_t kRowEdgeRun = INT32_MIN / 2;
constexpr uint8_t kColumnEdgeRunByte = 0x80;

// What a window does to the run that comes in from beyond it (from its bit 0). fromBeyond is the window's pixel count
// when the run goes on through the window, -(n + 1) when it ends after n pixels, and 0 when no run comes in; onward is
// the length, from the window's near end, of the run that goes on into the next window.
struct WindowEffect {
  int8_t fromBeyond;
  int8_t onward;
};

// `counted` has a bit set for each pixel of the counted colour: the window's pixels in bits kPixels..1, from its near
// end (left or top) on, and the pixel beyond its far end in bit 0.
template <int kPixels>
constexpr WindowEffect EffectOf(uint32_t counted) {
  constexpr uint32_t kWhole = (2U << kPixels) - 1;
  if (counted == kWhole) return {kPixels, 0};
  const uint32_t pixels = counted >> 1;
  const int fromBeyond = (counted & 1) != 0 ? -(std::countr_one(pixels) + 1) : 0;
  const int onward = std::countl_one(pixels << (kWordBits - kPixels));
  return {static_cast<int8_t>(fromBeyond), static_cast<int8_t>(onward)};
}

// Indexed by the window as it lies in the image; `complement` counts its clear bits.
template <int kPixels>
constexpr std::array<WindowEffect, (2U << kPixels)> WindowTable(bool complement) {
  constexpr uint32_t kWhole = (2U << kPixels) - 1;
  std::array<WindowEffect, (2U << kPixels)> table{};
  for (uint32_t window = 0; window <= kWhole; ++window) {
    table[window] = EffectOf<kPixels>(complement ? ~window & kWhole : window);
  }
  return table;
}

using RowWindows = std::array<WindowEffect, (2U << kRowWindowPixels)>;
using ColumnWindows = std::array<WindowEffect, (2U << kColumnWindowPixels)>;

// White or black runs, on words XORed so that the counted colour is 1.
constexpr RowWindows kRowRuns = WindowTable<kRowWindowPixels>(false);
// White runs that end in black, on words as they are.
constexpr RowWindows kRowWhiteBeforeBlack = WindowTable<kRowWindowPixels>(true);
constexpr ColumnWindows kColumnWhiteRuns = WindowTable<kColumnWindowPixels>(true);
constexpr ColumnWindows kColumnBlackRuns = WindowTable<kColumnWindowPixels>(false);

static_assert(kRowRuns[0x1FF].fromBeyond == 8 && kRowRuns[0x1FE].onward == 8 && kRowRuns[0x1FE].fromBeyond == 0);
static_assert(kRowRuns[0b0'0000'0111].fromBeyond == -3 && kRowRuns[0b1'1000'0111].onward == 2);
static_assert(kColumnWhiteRuns[0].fromBeyond == 7 && kColumnBlackRuns[0b1110'0001].fromBeyond == -1);

// Calls `visit(length)` for each run of `counted` (laid out as for EffectOf) that touches neither the window's near
// end, where it would go on, nor bit 0, where it would come in from beyond.
template <int kPixels, typename Visit>
void ForEachRunInside(uint32_t counted, Visit visit) {
  int length = 0;
  for (int bit = 1; bit <= kPixels; ++bit) {
    if ((counted >> bit & 1) != 0) {
      ++length;
      continue;
    }
    if (length > 0 && (counted >> (bit - length - 1) & 1) == 0) visit(length);
    length = 0;
  }
}

// One call's counts, in the context's working memory: a counter for each run length, and one for each window pattern
// whose own runs are still to be added.
template <int kPixels>
class RunCounters {
 public:
  RunCounters(const IpContext* context, int longest)
      : runs_(context, static_cast<size_t>(longest) + 1, Contents::kZeroed),
        patterns_(context, kPatterns, Contents::kZeroed),
        longest_(longest) {}

  explicit operator bool() const { return runs_ && patterns_; }

  void Run(int32_t length) const { ++runs_[static_cast<size_t>(length)]; }
  void Window(uint32_t window) const { ++patterns_[window]; }

  // `complement`: the windows were read as they lie in the image, and the clear bits were counted.
  void AddTo(std::span<uint32_t> histogram, const IpRunHistogramOptions& options, bool complement) const {
    for (uint32_t window = 0; window < kPatterns; ++window) {
      if (patterns_[window] == 0) continue;
      const uint32_t counted = complement ? ~window & (kPatterns - 1) : window;
      ForEachRunInside<kPixels>(counted, [&](int length) {
        if (length <= longest_) runs_[static_cast<size_t>(length)] += static_cast<uint32_t>(patterns_[window]);
      });
    }
    const int lastEntry = static_cast<int>(std::ssize(histogram) - 1);
    for (int length = 1; length <= longest_ && (length <= lastEntry || options.gatherTail); ++length) {
      const uint32_t count = runs_[static_cast<size_t>(length)];
      histogram[std::min(length, lastEntry)] += options.weighted ? count * static_cast<uint32_t>(length) : count;
    }
  }

 private:
  static constexpr uint32_t kPatterns = 2U << kPixels;

  WorkBuffer<uint32_t> runs_;
  WorkBuffer<uint64_t> patterns_;  // Wide, so that no page can overflow them.
  int longest_;
};

IpStatus CheckArguments(const IpContext* context, const IpRunHistogramOptions& options) {
  if (options.mode == IpRunMode::kWhiteBeforeBlack && options.countEdgeRuns) return kIpBadArgument;
  if (context == nullptr) return kIpOutOfMemory;
  const bool knownMode = options.mode >= IpRunMode::kWhite && options.mode <= IpRunMode::kWhiteBeforeBlack;
  return knownMode && options.step >= 1 ? kIpOk : kIpBadArgument;
}

// How the pixels around the rectangle read, which decides the runs at its edges: a run that meets a counted pixel
// outside never ends, and one that meets the near edge (left or top) counts only when the open run is counted there.
struct EdgeRule {
  bool nearIsCounted;
  bool farIsCounted;
  bool countsOpenRun;
};

EdgeRule EdgeRuleFor(const IpRunHistogramOptions& options) {
  if (options.mode == IpRunMode::kWhiteBeforeBlack) return {false, true, true};  // Black before it, white beyond.
  if (options.countEdgeRuns) return {false, false, true};
  return {true, true, false};
}

uint32_t Merge(uint32_t inside, uint32_t outside, uint32_t insideMask) {
  return (inside & insideMask) | (outside & ~insideMask);
}

// White and black runs XOR each word so that the counted colour is 1; white runs before black read the words as
// they are.
struct RowScan {
  const RowWindows* windows;
  uint32_t flip;
  uint32_t countedWord;
  uint32_t nearOutside;  // What the pixels left of the rectangle read as, in the scanned word.
  uint32_t farOutside;
  bool countsOpenRun;
  int32_t startLength;
};

RowScan RowScanFor(const IpRunHistogramOptions& options) {
  const EdgeRule edges = EdgeRuleFor(options);
  const int32_t startLength = edges.farIsCounted ? kRowEdgeRun : 0;
  if (options.mode == IpRunMode::kWhiteBeforeBlack) {
    return {&kRowWhiteBeforeBlack, 0, 0, kAllOnes, 0, edges.countsOpenRun, startLength};
  }
  const auto outside = [](bool counted) { return counted ? kAllOnes : 0; };
  return {&kRowRuns,
          options.mode == IpRunMode::kBlack ? 0 : kAllOnes,
          kAllOnes,
          outside(edges.nearIsCounted),
          outside(edges.farIsCounted),
          edges.countsOpenRun,
          startLength};
}

void ScanRow(ConstRow row, int first, int last, const RowScan& scan, const RunCounters<kRowWindowPixels>& counters) {
  const int firstWord = WordOf(first), lastWord = WordOf(last);
  int32_t open = scan.startLength;  // The open run's pixels to the right.
  uint32_t beyond = scan.farOutside & 1;
  for (int word = lastWord; word >= firstWord; --word) {
    // While no run is open, words of the other colour between the ends change nothing but the pixel beyond.
    if (open == 0 && word != lastWord) {
      int other = word;
      while (other > firstWord && (row[other] ^ scan.flip) == ~scan.countedWord) --other;
      if (other != word) {
        beyond = ~scan.countedWord >> (kWordBits - 1);
        word = other;
      }
    }
    uint32_t bits = row[word] ^ scan.flip;
    if (word == lastWord) bits = Merge(bits, scan.farOutside, BitsUpTo(last));
    if (word == firstWord) bits = Merge(bits, scan.nearOutside, BitsFrom(first));
    if (bits == scan.countedWord) {
      open += kWordBits;
    } else if (bits == ~scan.countedWord) {
      if (open > 0) counters.Run(open);
      open = 0;
    } else {
      for (int shift = 0; shift < kWordBits; shift += kRowWindowPixels) {
        const uint32_t window = (bits >> shift & kByteMask) << 1 | beyond;
        beyond = bits >> (shift + kRowWindowPixels - 1) & 1;
        const WindowEffect effect = (*scan.windows)[window];
        if (effect.fromBeyond == kRowWindowPixels) {
          open += kRowWindowPixels;
          continue;
        }
        if (effect.fromBeyond < 0 && open > 0) counters.Run(open - effect.fromBeyond - 1);
        counters.Window(window);
        open = effect.onward;
      }
    }
    beyond = bits >> (kWordBits - 1);
  }
  if (scan.countsOpenRun && open > 0) counters.Run(open);
}

// The columns x..last of group `group` (pixels 8 group .. 8 group + 7), leftmost in the top bit.
uint32_t GroupMask(int group, int x, int last) {
  const int left = group * kGroupColumns;
  const int from = std::max(x, left) - left, to = std::min(last, left + kGroupColumns - 1) - left;
  return (kByteMask >> from) & (kByteMask << (kGroupColumns - 1 - to)) & kByteMask;
}

// Frees the spread table on every way out.
class SpreadTable {
 public:
  explicit SpreadTable(const IpContext* context) : context_(context) {
    if (miRotSpreadTable(context, table_, 1) != kIpOk) table_ = nullptr;
  }
  SpreadTable(const SpreadTable&) = delete;
  SpreadTable& operator=(const SpreadTable&) = delete;
  ~SpreadTable() {
    if (table_ != nullptr) context_->workMemory.free(table_, 0, context_->workMemory.user);
  }

  explicit operator bool() const { return table_ != nullptr; }
  // Bit k of `byte` at the bottom of nibble k.
  uint32_t operator[](uint32_t byte) const { return table_[byte]; }

 private:
  const IpContext* context_;
  uint32_t* table_ = nullptr;
};

// Turns a group's eight rows (seven of a band and the one below it) into its eight column windows: byte j of the first
// word is the column of bit 2j of the rows' bytes, byte j of the second the column of bit 2j + 1; the top row is the
// top bit.
std::pair<uint32_t, uint32_t> ColumnWindowsOf(const std::array<uint32_t, kBandRows + 1>& rows,
                                              const SpreadTable& spread) {
  uint32_t upper = 0, lower = 0;
  for (int row = 0; row < 4; ++row) upper |= spread[rows[row]] << (3 - row);
  for (int row = 4; row < 8; ++row) lower |= spread[rows[row]] << (7 - row);
  return {(upper & kEvenNibbles) << 4 | (lower & kEvenNibbles), (upper & ~kEvenNibbles) | (lower >> 4 & kEvenNibbles)};
}

// The column histogram reads the rectangle in groups of eight columns (a byte of each row), every `step`th group, and
// in bands of kBandRows rows from the bottom up.
struct ColumnScan {
  ConstImage rows;
  int y;
  int height;
  int x;
  int last;  // The rectangle's last column.
  int firstGroup;
  int step;
  int sampledGroups;
  size_t columnCount;
  EdgeRule edges;
  bool black;
  const ColumnWindows* windows;
  uint32_t counted;  // A group's byte all of the counted colour, and all of the other.
  uint32_t other;
  uint32_t above;  // What the rows above and below the rectangle read as.
  uint32_t below;
};

ColumnScan ColumnScanFor(const IpRunHistogramOptions& options, ConstImage rows, int x, int y, int width, int height) {
  const int last = x + width - 1;
  const int sampledGroups = (GroupOf(last) - GroupOf(x)) / options.step + 1;
  const EdgeRule edges = EdgeRuleFor(options);
  const bool black = options.mode == IpRunMode::kBlack;
  const uint32_t counted = black ? kByteMask : 0, other = counted ^ kByteMask;
  return {.rows = rows,
          .y = y,
          .height = height,
          .x = x,
          .last = last,
          .firstGroup = GroupOf(x),
          .step = options.step,
          .sampledGroups = sampledGroups,
          .columnCount = static_cast<size_t>(sampledGroups) * kGroupColumns,
          .edges = edges,
          .black = black,
          .windows = black ? &kColumnBlackRuns : &kColumnWhiteRuns,
          .counted = counted,
          .other = other,
          .above = edges.nearIsCounted ? counted : other,
          .below = edges.farIsCounted ? counted : other};
}

// The bytes of one group in one band and the row below it; columns outside the rectangle read as the other colour.
struct GroupBand {
  std::array<uint32_t, kBandRows + 1> bytes;
  bool uniform;
};

GroupBand GroupBandOf(const ColumnScan& scan, int bandTop, int sample) {
  const int group = scan.firstGroup + sample * scan.step;
  const uint32_t inside = GroupMask(group, scan.x, scan.last);
  GroupBand band;
  band.uniform = true;
  for (int row = 0; row <= kBandRows; ++row) {
    const int at = bandTop + row;
    const uint32_t pixels = at < 0 ? scan.above : at >= scan.height ? scan.below : scan.rows[scan.y + at].ByteAt(group);
    band.bytes[row] = Merge(pixels, scan.other, inside);
    band.uniform = band.uniform && band.bytes[row] == band.bytes[0];
  }
  return band;
}

constexpr int kGroupsInWord = kWordBits / kGroupColumns;

// The four groups of a word of every row of a band, and the row below it, when all of them are of one colour: as
// ScanGroupBand would for each, the runs of the counted colour grow by the band and those of the other stay ended.
// False, with nothing done, for anything else, and for groups that are sampled apart or reach past the rectangle.
bool SkipsWordOfGroups(const ColumnScan& scan, int bandTop, int sample, int32_t* column) {
  const int group = scan.firstGroup + sample;
  if (scan.step != 1 || group % kGroupsInWord != 0 || sample + kGroupsInWord > scan.sampledGroups ||
      group * kGroupColumns < scan.x || (group + kGroupsInWord) * kGroupColumns - 1 > scan.last) {
    return false;
  }
  const int word = group / kGroupsInWord;
  const uint32_t first = scan.rows[scan.y + bandTop][word];
  for (int row = 1; row <= kBandRows; ++row) {
    if (scan.rows[scan.y + bandTop + row][word] != first) return false;
  }
  const uint32_t counted = scan.counted == 0 ? 0 : kAllOnes;
  if (first == counted) {
    for (int bit = 0; bit < kGroupsInWord * kGroupColumns; ++bit) column[bit] += kBandRows;
    return true;
  }
  return first == ~counted;
}

// Carries the open runs of the group's eight columns up through the band.
void ScanGroupBand(const ColumnScan& scan, const GroupBand& band, const SpreadTable& spread,
                   const RunCounters<kColumnWindowPixels>& counters, int32_t* column) {
  if (band.uniform && (band.bytes[0] == scan.counted || band.bytes[0] == scan.other)) {
    if (band.bytes[0] == scan.counted) {
      for (int bit = 0; bit < kGroupColumns; ++bit) column[bit] += kBandRows;
    }
    return;
  }
  const auto [evenColumns, oddColumns] = ColumnWindowsOf(band.bytes, spread);
  for (int bit = 0; bit < kGroupColumns; ++bit) {
    const uint32_t window = ((bit & 1) != 0 ? oddColumns : evenColumns) >> (bit / 2 * 8) & kByteMask;
    const WindowEffect effect = (*scan.windows)[window];
    if (effect.fromBeyond == kColumnWindowPixels) {
      column[bit] += kColumnWindowPixels;
      continue;
    }
    if (effect.fromBeyond < 0 && column[bit] > 0) counters.Run(column[bit] - effect.fromBeyond - 1);
    counters.Window(window);
    column[bit] = effect.onward;
  }
}

}  // namespace

IpStatus i_RunHistogramH(const IpContext* context, const void* data, int stride, int x, int y, int width, int height,
                         std::span<uint32_t> histogram, const IpRunHistogramOptions& options) {
  if (const IpStatus status = CheckArguments(context, options); status != kIpOk) return status;
  if (histogram.empty() || width < 1 || height < 1) return kIpOk;
  const RunCounters<kRowWindowPixels> counters(context, width);
  if (!counters) return kIpOutOfMemory;
  const ConstImage rows = ImageAt(data, stride);
  const RowScan scan = RowScanFor(options);
  for (int64_t row = 0; row < height; row += options.step) ScanRow(rows[y + row], x, x + width - 1, scan, counters);
  counters.AddTo(histogram, options, options.mode == IpRunMode::kWhiteBeforeBlack);
  return kIpOk;
}

IpStatus i_RunHistogramV(const IpContext* context, const void* data, int stride, int x, int y, int width, int height,
                         std::span<uint32_t> histogram, const IpRunHistogramOptions& options) {
  if (const IpStatus status = CheckArguments(context, options); status != kIpOk) return status;
  if (histogram.empty() || width < 1 || height < 1) return kIpOk;
  const ColumnScan scan = ColumnScanFor(options, ImageAt(data, stride), x, y, width, height);
  const RunCounters<kColumnWindowPixels> counters(context, height);
  const WorkBuffer<int32_t> open(context, scan.columnCount);  // Each column's open run: its pixels below.
  const SpreadTable spread(context);
  if (!counters || !open || !spread) return kIpOutOfMemory;

  std::memset(open.data(), scan.edges.farIsCounted ? kColumnEdgeRunByte : 0, scan.columnCount * sizeof(int32_t));
  for (int bandTop = height - kBandRows; bandTop > -kBandRows; bandTop -= kBandRows) {
    const bool bandInside = bandTop >= 0 && bandTop + kBandRows < height;
    for (int sample = 0; sample < scan.sampledGroups;) {
      int32_t* column = open.data() + static_cast<ptrdiff_t>(sample) * kGroupColumns;
      if (bandInside && SkipsWordOfGroups(scan, bandTop, sample, column)) {
        sample += kGroupsInWord;
        continue;
      }
      ScanGroupBand(scan, GroupBandOf(scan, bandTop, sample), spread, counters, column);
      ++sample;
    }
  }
  if (scan.edges.countsOpenRun) {
    for (size_t column = 0; column < scan.columnCount; ++column) {
      if (open[column] > 0) counters.Run(open[column]);
    }
  }
  counters.AddTo(histogram, options, !scan.black);
  return kIpOk;
}

}  // namespace lumorix
