#include "engine/zones/text_measures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <utility>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/run_filters.h"
#include "engine/bitmap/scaling.h"
#include "engine/bitmap/structuring_element.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/scope_guard.h"
#include "engine/layout/layout_analysis.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_rows.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/text_measures_internal.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_masks.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

using namespace morph;

constexpr int kNotMeasured = -1;
constexpr int kStrokeRowStep = 4;
constexpr int kLongestStroke = 1023;
constexpr int kMostStrips = 20;
constexpr int kSlantBandRows = 256;

int measuredLineTotal = kNotMeasured;

// A zone at the scale of the narrow image.
struct NarrowZone {
  const Bitmap& area;
  int left;
  int top;
  int shiftX;
  int shiftY;
  bool inverse;
};

void Zone_FreeTextMeasure(void* measure) { Pool_Free(measure); }

RegionTextMeasure* MeasureOf(int zone) { return static_cast<RegionTextMeasure*>(Zone_RegionOrNone(zone).textMeasure); }

int FieldOf(int zone, int RegionTextMeasure::*field) {
  const RegionTextMeasure* measure = MeasureOf(zone);
  return measure != nullptr ? measure->*field : kNotMeasured;
}

// Not well formed for a zone that has no shape or lies off the page.
Rect BoxOnPage(int zone) {
  const Polygon& shape = Zone_Shape(zone);
  return shape.Vertices().empty() ? Rect{0, 0, -1, -1} : Rect_Intersection(shape.box, Zone_PageRect());
}

// The first bin from `first` on at which the running sum reaches half the total.
int MedianBin(std::span<const uint32_t> bins, int first) {
  const uint32_t half = std::accumulate(bins.begin() + first, bins.end(), uint32_t{0}) / 2;
  int bin = first;
  for (uint32_t sum = bins[bin]; sum < half; sum += bins[bin]) ++bin;
  return bin;
}

// --- Stroke width ---

template <typename Visit>
void ForEachInkRun(const uint8_t* row, int from, int end, bool inverse, Visit visit) {
  if (!inverse) return Bmp_ForEachBlackRun(row, from, end, visit);
  for (int x = from; x < end;) {
    const int start = Bmp_NextWhiteBit(row, x, end);
    if (start < 0) return;
    visit(start, Bmp_WhiteRunEnd(row, x, end));
  }
}

// The commonest length, unless it is no clear peak below the median.
int TypicalBin(std::span<const uint32_t> bins) {
  const auto fullest = std::ranges::max_element(bins);
  const int peak = static_cast<int>(fullest - bins.begin());
  const int median = MedianBin(bins, 0);
  const bool doubtful = peak >= median || *fullest <= std::accumulate(bins.begin(), bins.end(), uint32_t{0}) / 4;
  return doubtful && std::abs(peak - median) * 10 >= median ? median : peak;
}

int Zone_StrokeMeasure(const NarrowZone& zone, const Bitmap& page) {
  const int xDpi = Img_State().xDpi;
  const int longest = std::min(xDpi / 2, kLongestStroke);
  const int binWidth = std::max(1, (xDpi + 100) / 200);
  PoolVector<uint32_t> bins(longest / binWidth + 1);
  const auto count = [&](int start, int end) {
    if (const int length = end - start + 1; length <= longest) ++bins[length / binWidth];
  };
  for (int row = 0; row < zone.area.height; row += kStrokeRowStep) {
    const uint8_t* const pageRow = page.ImageRow((zone.top + row) << zone.shiftY);
    Bmp_ForEachBlackRun(zone.area.ImageRow(row), 0, zone.area.width, [&](int start, int end) {
      const int pageEnd = std::min<int>((zone.left + end + 1) << zone.shiftX, page.width);
      ForEachInkRun(pageRow, (zone.left + start) << zone.shiftX, pageEnd, zone.inverse, count);
    });
  }
  return TypicalBin(bins) * binWidth;
}

// --- Lines ---

// Its rows are the image's columns.
Mask Turned(const Mask& image) { return Mask(image ? Bmp_Rotate90(*image, nullptr) : nullptr); }

// White that reaches the edge is no gap between lines, and is left out.
int Zone_MedianRun(const Mask& image, RunColour colour) {
  if (!image || image->width == 0) return 1;
  PoolVector<uint32_t> lengths(image->width + 1);
  Bmp_RunHistogramH(*image, lengths.data(), image->width, 1, {.colour = colour, .edge = colour == RunColour::kBlack});
  return MedianBin(lengths, 1);
}

// The median number of bars that the columns of one strip cross, among those that cross any.
int CountBarsInStrip(const Bitmap& turned, int firstColumn, int stripWidth, int leastHeight) {
  PoolVector<int> counts;
  for (int column = firstColumn; column < firstColumn + stripWidth; ++column) {
    int bars = 0;
    Bmp_ForEachBlackRun(turned.ImageRow(column), 0, turned.width, [&](int start, int end) {
      if (end - start + 1 >= leastHeight) ++bars;
    });
    if (bars > 0) counts.push_back(bars);
  }
  std::ranges::sort(counts);
  return counts.empty() ? 0 : counts[(counts.size() - 1) / 2];
}

int Zone_CountLines(const Bitmap& turned, int barHeight, int shiftX, int shiftY) {
  // At least one column: short bars at unequal resolutions give a strip of width 0.
  const int stripWidth = std::max(1, std::min<int>(turned.height, ((barHeight << shiftY) * 5) >> shiftX));
  int lines = 0;
  for (int strip = 0; strip < std::min(turned.height / stripWidth, kMostStrips); ++strip) {
    lines = std::max(lines, CountBarsInStrip(turned, strip * stripWidth, stripWidth, std::max(barHeight / 3, 1)));
  }
  return lines;
}

// Smears each line of text into a bar and measures the bars.
void MeasureLines(const NarrowZone& zone, const Bitmap& narrowImage, RegionTextMeasure& measure) {
  Mask ink = Crop(narrowImage, zone.left, zone.top, zone.area.width, zone.area.height);
  if (zone.inverse) ink = ~ink;
  ink = ink & zone.area;

  const int xDpi = Img_State().xDpi;
  int closingWidth = std::min(xDpi >> zone.shiftX, zone.area.width - 1);
  if (measure.stroke <= xDpi / 20)
    closingWidth = std::min(closingWidth, 2 * Zone_MedianRun(Turned(ink), RunColour::kWhite));
  const Mask bars = Turned(FillGapsH(ink, std::max(closingWidth - 1, 0)) & zone.area);
  if (!bars) return;
  const int barHeight = Zone_MedianRun(bars, RunColour::kBlack);
  measure.lineHeight = barHeight << zone.shiftY;
  measure.lineCount = Zone_CountLines(*bars, barHeight, zone.shiftX, zone.shiftY);
}

void MeasureZone(int id, const Bitmap& narrowImage, const Bitmap& page) {
  if (!BoxOnPage(id).IsWellFormed()) return;
  const int shiftX = Zone_LabelMapShiftX(kMapLevel) + 1;
  const int shiftY = Zone_LabelMapShiftY(kMapLevel) - 1;
  const Rect box = Zone_Reduced(BoxOnPage(id), shiftX, shiftY);
  const int left = box.left / 8 * 8;
  const Mask area(Bmp_Create(Page_RoundUp(box.right - left + 1, 8), box.Height()));
  auto* const measure = area ? Pool_New<RegionTextMeasure>() : nullptr;
  if (measure == nullptr) return;
  Rgn_SetPtrAttr(id, RegionAttr::kTextMeasure, measure);
  Rgn_PaintRegion(*area, id, shiftX, shiftY, left, box.top);

  const NarrowZone zone = {*area, left, box.top, shiftX, shiftY, Rgn_HasContentMask(id)};
  measure->stroke = Zone_StrokeMeasure(zone, page);
  MeasureLines(zone, narrowImage, *measure);
  Zone_MeasureSlant(id, *measure);
  measuredLineTotal += measure->lineCount;
}

// --- Slant ---

struct SlantElements {
  SmallSel upright;
  SmallSel slanted;
  bool doubleRows = false;
};

std::optional<SlantElements> ChooseSlantElements(int xDpi, int yDpi) {
  const int ratio = xDpi * 100 / std::max(yDpi, 1);
  const bool square = ratio >= 96 && ratio <= 104;
  const bool halfAsWide = ratio >= 49 && ratio <= 52;
  const bool fine = std::max(xDpi, yDpi) >= 250;
  if (fine && square) return SlantElements{SmallSel::kUprightEdge13, SmallSel::kSlantedEdge13};
  if (fine) return std::nullopt;
  if (square || halfAsWide) return SlantElements{SmallSel::kUprightEdge9, SmallSel::kSlantedEdge9, halfAsWide};
  if (ratio >= 191 && ratio <= 209) return SlantElements{SmallSel::kUprightEdge5, SmallSel::kSlantedEdge5};
  return std::nullopt;
}

// A bitmap's rows as words of 64 pixels, the first pixel in the top bit, each row followed by a white word.
class PackedRows {
 public:
  static constexpr int kWordPixels = 64;

  PackedRows(int width, int height)
      : width_(width),
        height_(height),
        words_((width + kWordPixels - 1) / kWordPixels),
        bits_(PoolAllocator<uint64_t>().allocate(static_cast<size_t>(words_ + 1) * height)),
        blank_(height) {}

  int width() const { return width_; }
  int height() const { return height_; }
  int words() const { return words_; }
  // Whoever fills a row writes every word of it, and then finishes it.
  uint64_t* Row(int y) { return bits_.get() + static_cast<size_t>(y) * (words_ + 1); }
  const uint64_t* Row(int y) const { return bits_.get() + static_cast<size_t>(y) * (words_ + 1); }
  // Rows below the last one are white.
  bool IsBlank(int y) const { return y >= height_ || blank_[y] != 0; }

  // Clears the pixels past the right edge in a row of this width.
  void ClearPastEdge(uint64_t* row) const {
    if (const int used = width_ % kWordPixels; used != 0) row[words_ - 1] &= ~uint64_t{0} << (kWordPixels - used);
  }

  // Clears the pixels past the right edge of row y and the white word after it, then notes whether the row is white.
  void FinishRow(int y) {
    uint64_t* const row = Row(y);
    ClearPastEdge(row);
    row[words_] = 0;
    blank_[y] = std::all_of(row, row + words_, [](uint64_t word) { return word == 0; });
  }

 private:
  // Left unfilled: whoever fills a row writes every word of it.
  struct GiveBack {
    void operator()(uint64_t* words) const { PoolAllocator<uint64_t>().deallocate(words, 0); }
  };

  int width_;
  int height_;
  int words_;
  std::unique_ptr<uint64_t[], GiveBack> bits_;
  PoolVector<uint8_t> blank_;
};

// Eight bytes of a row in engine order, the first in the top byte.
uint64_t LoadPixels(const uint8_t* bytes, int count) {
  uint64_t pixels = 0;
  for (int byte = 0; byte < count; ++byte) pixels |= uint64_t{bytes[byte]} << (56 - 8 * byte);
  return pixels;
}

// Written out, so that compilers make it one load and a byte swap.
inline uint64_t LoadPixels(const uint8_t* bytes) {
  return uint64_t{bytes[0]} << 56 | uint64_t{bytes[1]} << 48 | uint64_t{bytes[2]} << 40 | uint64_t{bytes[3]} << 32 |
         uint64_t{bytes[4]} << 24 | uint64_t{bytes[5]} << 16 | uint64_t{bytes[6]} << 8 | uint64_t{bytes[7]};
}

// The 64 pixels of a row from pixel x on, white past the row's first `rowBytes` bytes.
uint64_t PixelsFrom(const uint8_t* row, int x, int rowBytes) {
  const int byte = x >> 3;
  const int shift = x & 7;
  if (byte + 9 <= rowBytes) {
    const uint64_t pixels = LoadPixels(row + byte) << shift;
    return shift == 0 ? pixels : pixels | row[byte + 8] >> (8 - shift);
  }
  return byte < rowBytes ? LoadPixels(row + byte, rowBytes - byte) << shift : 0;  // Eight bytes at most are left.
}

// The pixels that are white with black two to their right: the left edges of strokes, as the edge elements see them.
constexpr int kEdgeGap = 2;

// What the rows of PackInk hold.
enum class PackedInk { kInk, kLeftEdges };

// The page's ink within `area`, whose top left pixel lies at (left, top) on the page, or its left edges; each row
// twice with `doubleRows`.
PackedRows PackInk(const Bitmap& page, const Bitmap& area, int left, int top, bool doubleRows, PackedInk content) {
  const int repeat = doubleRows ? 2 : 1;
  PackedRows packed(area.width, area.height * repeat);
  const int words = packed.words();
  const int pageBytes = (page.width + 7) / 8;
  const int areaBytes = (area.width + 7) / 8;
  // The words that take eight whole bytes of the area and nine of the page; the rest are read with care at the ends.
  const int pageStart = left >> 3;
  const int pageShift = left & 7;
  const int fastWords = std::clamp((pageBytes - pageStart - 1) / 8, 0, areaBytes / 8);
  PoolVector<uint64_t> inkRow(content == PackedInk::kLeftEdges ? words + 1 : 0);
  for (int y = 0; y < area.height; ++y) {
    const uint8_t* const pageRow = page.ImageRow(top + y);
    const uint8_t* const areaRow = area.ImageRow(y);
    uint64_t* const row = packed.Row(y * repeat);
    uint64_t* const ink = content == PackedInk::kLeftEdges ? inkRow.data() : row;
    for (int word = 0; word < fastWords; ++word) {
      const uint8_t* const pageBytesAt = pageRow + pageStart + 8 * word;
      const uint64_t pixels = LoadPixels(pageBytesAt) << pageShift | uint64_t{pageBytesAt[8]} >> (8 - pageShift);
      ink[word] = LoadPixels(areaRow + 8 * word) & pixels;
    }
    for (int word = fastWords; word < words; ++word) {
      const int firstByte = 8 * word;
      const uint64_t inArea = firstByte + 8 <= areaBytes ? LoadPixels(areaRow + firstByte)
                                                         : LoadPixels(areaRow + firstByte, areaBytes - firstByte);
      ink[word] = inArea == 0 ? 0 : inArea & PixelsFrom(pageRow, left + 64 * word, pageBytes);
    }
    if (content == PackedInk::kLeftEdges) {
      packed.ClearPastEdge(ink);
      ink[words] = 0;
      for (int word = 0; word < words; ++word) {
        row[word] = ~ink[word] & (ink[word] << kEdgeGap | ink[word + 1] >> (PackedRows::kWordPixels - kEdgeGap));
      }
    }
    packed.FinishRow(y * repeat);
    if (doubleRows) {
      std::copy(row, row + words + 1, packed.Row(y * repeat + 1));
      packed.FinishRow(y * repeat + 1);
    }
  }
  return packed;
}

// One cell of a hit-or-miss element, as an offset right and down from the pixel that it decides.
struct MatchCell {
  int dx;
  int dy;
  bool black;
};

std::vector<MatchCell> CellsOf(const StructuringElement& element) {
  std::vector<MatchCell> cells;
  for (int y = 0; y < element.height; ++y) {
    for (int x = 0; x < element.width; ++x) {
      if (const SelCell cell = element.At(x, y); cell != SelCell::kAny) {
        cells.push_back({x - element.originX, y - element.originY, cell == SelCell::kBlack});
      }
    }
  }
  return cells;
}

// An edge element, whose every row is a white cell with a black one two to its right, matches where the left edges
// match its white cells. Nothing for another element.
std::optional<std::vector<MatchCell>> EdgeCellsOf(const StructuringElement& element) {
  std::vector<MatchCell> cells = CellsOf(element);
  std::vector<MatchCell> edgeCells;
  for (size_t i = 0; i + 1 < cells.size(); i += 2) {
    const MatchCell& white = cells[i];
    const MatchCell& black = cells[i + 1];
    if (white.black || !black.black || black.dy != white.dy || black.dx != white.dx + kEdgeGap) return std::nullopt;
    edgeCells.push_back({white.dx, white.dy, true});
  }
  if (cells.size() % 2 != 0) return std::nullopt;
  return edgeCells;
}

// The matches of `cells` in row y, in the words of `out`. Beyond the image everything is white. False, with no
// match, when a black cell lies on a white row.
bool MatchRow(const PackedRows& image, std::span<const MatchCell> cells, int y, uint64_t* out) {
  const int words = image.words();
  for (const MatchCell& cell : cells) {
    if (cell.black && image.IsBlank(y + cell.dy)) {
      std::fill(out, out + words, 0);
      return false;
    }
  }
  bool firstCell = true;  // The first cell that is matched writes `out`; the others narrow it.
  for (const MatchCell& cell : cells) {
    // A white cell on a white row matches everywhere, as it does beyond the image.
    if (!cell.black && image.IsBlank(y + cell.dy)) continue;
    const uint64_t* const row = image.Row(y + cell.dy);
    const uint64_t flip = cell.black ? 0 : ~uint64_t{0};
    const int shift = cell.dx;
    const auto match = [&](auto combine) {
      if (shift == 0) {
        for (int word = 0; word < words; ++word) combine(out[word], row[word] ^ flip);
      } else {
        for (int word = 0; word < words; ++word) {
          combine(out[word], (row[word] << shift | row[word + 1] >> (PackedRows::kWordPixels - shift)) ^ flip);
        }
      }
    };
    if (firstCell) {
      match([](uint64_t& word, uint64_t cellMatch) { word = cellMatch; });
      firstCell = false;
    } else {
      match([](uint64_t& word, uint64_t cellMatch) { word &= cellMatch; });
    }
  }
  if (firstCell) std::fill(out, out + words, ~uint64_t{0});
  return true;
}

// An edge element as the left edges see it: a black cell in each of `steps` rows, `pitch` rows apart, each `lean`
// pixels left of the one above, the last one at the element's origin.
struct EdgeLadder {
  static constexpr int kMostSteps = 8;

  int steps = 0;
  int pitch = 0;
  int lean = 0;
};

// No steps for cells that make no ladder.
EdgeLadder LadderOf(std::span<const MatchCell> cells) {
  if (cells.empty() || std::ssize(cells) > EdgeLadder::kMostSteps) return {};
  const int steps = static_cast<int>(cells.size());
  const EdgeLadder ladder = {steps, steps > 1 ? cells[1].dy - cells[0].dy : 1,
                             steps > 1 ? cells[0].dx - cells[1].dx : 0};
  if (ladder.pitch < 1 || ladder.lean < 0 || ladder.lean >= PackedRows::kWordPixels) return {};
  for (int step = 0; step < steps; ++step) {
    const MatchCell& cell = cells[step];
    if (!cell.black || cell.dy != step * ladder.pitch || cell.dx != (steps - 1 - step) * ladder.lean) return {};
  }
  return ladder;
}

// The matches of a ladder in row y of the edges, written to the words of `out`, or added to them with kAddToOut;
// answers their count. The words are taken from the right, so that each step's partial match can be shifted left by
// the lean with the bits of the word beside it. A step count known when compiling keeps the partial matches in
// registers; 0 takes the ladder's.
template <int kSteps, bool kAddToOut>
int64_t MatchLadder(const PackedRows& edges, const EdgeLadder& ladder, int y, uint64_t* out) {
  const int steps = kSteps > 0 ? kSteps : ladder.steps;
  const int words = edges.words();
  std::array<const uint64_t*, EdgeLadder::kMostSteps> rows{};
  for (int step = 0; step < steps; ++step) {
    if (edges.IsBlank(y + step * ladder.pitch)) {
      if (!kAddToOut) std::fill(out, out + words, 0);
      return 0;
    }
    rows[step] = edges.Row(y + step * ladder.pitch);
  }
  const auto put = [out](int word, uint64_t match) {
    if constexpr (kAddToOut) {
      out[word] |= match;
    } else {
      out[word] = match;
    }
  };
  int64_t count = 0;
  std::array<uint64_t, EdgeLadder::kMostSteps> onTheRight{};  // Each step's partial match in the word to the right.
  const int lean = ladder.lean;
  // One step of the ladder: the partial match moved by the lean and kept to the next step's cell.
  const auto climb = [lean](uint64_t match, uint64_t& right, const uint64_t* row, int word) {
    const uint64_t shifted = match << lean | right >> (PackedRows::kWordPixels - lean);
    right = match;
    return shifted & row[word];
  };
  if constexpr (kSteps > 0) {
    // Written out step by step, so that the rows and the partial matches stay in registers.
    [&]<size_t... kStep>(std::index_sequence<kStep...>) {
      if (lean == 0) {
        for (int word = 0; word < words; ++word) {
          const uint64_t match = (rows[0][word] & ... & rows[kStep + 1][word]);
          put(word, match);
          count += std::popcount(match);
        }
        return;
      }
      for (int word = words - 1; word >= 0; --word) {
        uint64_t match = rows[0][word];
        ((match = climb(match, onTheRight[kStep], rows[kStep + 1], word)), ...);
        put(word, match);
        count += std::popcount(match);
      }
    }
    (std::make_index_sequence<kSteps - 1>{});
    return count;
  }
  if (lean == 0) {
    for (int word = 0; word < words; ++word) {
      uint64_t match = rows[0][word];
      for (int step = 1; step < steps; ++step) match &= rows[step][word];
      put(word, match);
      count += std::popcount(match);
    }
    return count;
  }
  for (int word = words - 1; word >= 0; --word) {
    uint64_t match = rows[0][word];
    for (int step = 1; step < steps; ++step) match = climb(match, onTheRight[step - 1], rows[step], word);
    put(word, match);
    count += std::popcount(match);
  }
  return count;
}

template <bool kAddToOut>
int64_t MatchLadder(const PackedRows& edges, const EdgeLadder& ladder, int y, uint64_t* out) {
  switch (ladder.steps) {
    case 3: return MatchLadder<3, kAddToOut>(edges, ladder, y, out);
    case 4: return MatchLadder<4, kAddToOut>(edges, ladder, y, out);
    default: return MatchLadder<0, kAddToOut>(edges, ladder, y, out);
  }
}

int64_t CountRow(const uint64_t* row, int words) {
  int64_t count = 0;
  for (int word = 0; word < words; ++word) count += std::popcount(row[word]);
  return count;
}

// False without memory.
bool CountStrokeEdges(int zone, const Rect& band, const Bitmap& page, const SlantElements& elements,
                      SlantCounts& counts) {
  // Without margins: the painting and the packing keep to the image rows, so only those are cleared.
  const Mask area(Bmp_Create(band.Width(), band.Height(), kNoFrame));
  if (!area) return false;
  Rgn_PaintRegion(*area, zone, 0, 0, band.left, band.top);
  Zone_CountSlantStrokes(page, *area, band.left, band.top, elements.doubleRows, Sel_Get(elements.upright),
                         Sel_Get(elements.slanted), Sel_Get(SmallSel::kStrokeEnd), counts);
  return true;
}

// The nearer the share is to the boundary between upright and italic, the more strokes it takes to be sure.
int SlantScore(int slantPercent, int strokeEnds) {
  const double strokesNeeded = 210.0 / (std::abs(40 - slantPercent) + 10);
  return static_cast<int>(100 / (std::exp(strokesNeeded - std::min(strokeEnds, 21)) + 1));
}

}  // namespace

void Zone_CountSlantStrokes(const Bitmap& page, const Bitmap& area, int left, int top, bool doubleRows,
                            const StructuringElement& upright, const StructuringElement& slanted,
                            const StructuringElement& strokeEnd, SlantCounts& counts) {
  // Both edge elements are matched on the left edges, which turns their pairs of cells into single black cells.
  std::optional<std::vector<MatchCell>> uprightCells = EdgeCellsOf(upright);
  std::optional<std::vector<MatchCell>> slantedCells = EdgeCellsOf(slanted);
  const bool onEdges = uprightCells && slantedCells;
  if (!onEdges) {
    uprightCells = CellsOf(upright);
    slantedCells = CellsOf(slanted);
  }
  const PackedRows matched =
      PackInk(page, area, left, top, doubleRows, onEdges ? PackedInk::kLeftEdges : PackedInk::kInk);
  const int words = matched.words();

  // As ladders they are matched in one pass over the words each.
  const EdgeLadder uprightLadder = onEdges ? LadderOf(*uprightCells) : EdgeLadder{};
  const EdgeLadder slantedLadder = onEdges ? LadderOf(*slantedCells) : EdgeLadder{};
  PackedRows strokes(matched.width(), matched.height());  // Where either edge element matches.
  PoolVector<uint64_t> slantedRow(words + 1);
  for (int y = 0; y < matched.height(); ++y) {
    uint64_t* const strokeRow = strokes.Row(y);
    if (uprightLadder.steps > 0 && slantedLadder.steps > 0) {
      counts.upright += MatchLadder<false>(matched, uprightLadder, y, strokeRow);
      counts.slanted += MatchLadder<true>(matched, slantedLadder, y, strokeRow);
    } else {
      MatchRow(matched, *uprightCells, y, strokeRow);
      MatchRow(matched, *slantedCells, y, slantedRow.data());
      counts.upright += CountRow(strokeRow, words);
      counts.slanted += CountRow(slantedRow.data(), words);
      for (int word = 0; word < words; ++word) strokeRow[word] |= slantedRow[word];
    }
    strokes.FinishRow(y);
  }
  // A stroke matches in several rows running, so the last rows of the matches count the strokes.
  const std::vector<MatchCell> endCells = CellsOf(strokeEnd);
  PoolVector<uint64_t> endRow(words + 1);
  for (int y = 0; y < strokes.height(); ++y) {
    if (MatchRow(strokes, endCells, y, endRow.data())) {
      counts.strokeEnds += static_cast<int>(CountRow(endRow.data(), words));
    }
  }
}

Bitmap* Zone_QuarterImageWidth(Bitmap& image) { return HalveWidth(image, Pair::kEither, 2).release(); }

void Zone_MeasureRegionText(Bitmap& narrowImage) {
  measuredLineTotal = 0;
  Rgn_SetAttrDestructor(RegionAttr::kTextMeasure, Zone_FreeTextMeasure);
  const BitmapPtr page = Page_WrapImage();
  if (!page) return;
  for (const int zone : Rgn_Collect(kReadingOrder)) {
    const RegionKind kind = Rgn_Find(zone)->kind;
    if (kind != RegionKind::kVerticalRule && kind != RegionKind::kHorizontalRule) MeasureZone(zone, narrowImage, *page);
  }
}

int Zone_MeasureSlant(int zone, RegionTextMeasure& measure) {
  measure.slantPercent = measure.slantScore = measure.slantCount = 0;
  const std::optional<SlantElements> elements = ChooseSlantElements(Img_State().xDpi, Img_State().yDpi);
  if (!elements) return kInnerFailure;
  const BitmapPtr page = Page_WrapImage();
  const Rect box = BoxOnPage(zone);
  if (!page || !box.IsWellFormed()) return kInnerOutOfMemory;

  const int left = box.left >> Zone_LabelMapShiftX(kMapLevel) << Zone_LabelMapShiftX(kMapLevel);
  const int firstRow = box.top >> Zone_LabelMapShiftY(kMapLevel) << Zone_LabelMapShiftY(kMapLevel);
  SlantCounts counts;
  for (int top = firstRow; top <= box.bottom; top += kSlantBandRows) {
    const Rect band = Rect::FromEdges(left, top, box.right, std::min<int>(top + kSlantBandRows - 1, box.bottom));
    if (!CountStrokeEdges(zone, band, *page, *elements, counts)) return kInnerOutOfMemory;
  }
  if (counts.slanted > 0)
    measure.slantPercent = static_cast<int>(100 * counts.slanted / (counts.slanted + counts.upright));
  measure.slantScore = SlantScore(measure.slantPercent, counts.strokeEnds);
  measure.slantCount = counts.strokeEnds;
  return kOk;
}

int Zone_SlantPercentOf(int zone) {
  RegionTextMeasure measure;
  Zone_MeasureSlant(zone, measure);
  return measure.slantPercent;
}

void Zone_RemeasureAfterRotation() {
  bool anyMeasured = false;
  for (const int zone : Rgn_Collect(kReadingOrder)) {
    RegionTextMeasure* const measure = MeasureOf(zone);
    if (measure == nullptr) continue;
    Zone_MeasureSlant(zone, *measure);
    anyMeasured = true;
  }
  if (!anyMeasured) return;
  Zone_BuildZoneMasks();
  const ScopeGuard freeMasks(Zone_FreeZoneMasks);
  LA_ConfigureAndRun();
}

int Zone_MeasureLineHeight(int zone) { return FieldOf(zone, &RegionTextMeasure::lineHeight); }

int Zone_MeasureLineCount(int zone) { return FieldOf(zone, &RegionTextMeasure::lineCount); }

int Zone_MeasureStroke(int zone) { return FieldOf(zone, &RegionTextMeasure::stroke); }

int Zone_MeasureSlantPercent(int zone) { return FieldOf(zone, &RegionTextMeasure::slantPercent); }

int Zone_MeasureSlantScore(int zone) { return FieldOf(zone, &RegionTextMeasure::slantScore); }

int Zone_MeasureSlantCount(int zone) { return FieldOf(zone, &RegionTextMeasure::slantCount); }

int Zone_GetMeasuredCountTotal() { return measuredLineTotal; }

void Zone_ResetMeasuredCountTotal() { measuredLineTotal = kNotMeasured; }

void Zone_ResetHook() {}

}  // namespace lumorix
