#include "engine/chars/glyph_features.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/glyph_normalizer.h"
#include "engine/chars/kept_storage.h"
#include "engine/chars/network.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {
namespace {

constexpr int kLeastSide = 3;
constexpr size_t kTooManyContours = 25;
// A sliver longer than this is no character, and padding it would take hundreds of megabytes.
constexpr int kLongestSide = 8192;

// Pixel values of the copy that contours are traced on.
constexpr uint8_t kInk = 1;
constexpr uint8_t kTracedInk = 2;

struct Point {
  int x = 0;
  int y = 0;

  friend bool operator==(Point, Point) = default;
};
using Contour = KeptVector<Point>;

// --- Contours ---

constexpr uint64_t kLowBits = 0x0101010101010101;

// Eight pixels, the first in the lowest byte whatever the machine's byte order. The image must have room for them.
uint64_t LoadPixels(const uint8_t* pixels) {
  uint64_t word;
  std::memcpy(&word, pixels, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    uint64_t reversed = 0;
    for (int i = 0; i < 8; ++i) reversed |= (word >> 8 * i & 0xFF) << 8 * (7 - i);
    word = reversed;
  }
  return word;
}

// The low bit of each of the first `count` bytes.
uint64_t LowBitsOfFirst(int count) { return count >= 8 ? kLowBits : kLowBits & ((uint64_t{1} << 8 * count) - 1); }

// A copy of the glyph to trace on, with its pixels 0 or kInk and room behind them for reading eight at a time.
struct TracedGlyph {
  explicit TracedGlyph(const ByteBitmap& glyph) : storage(glyph.Area() + sizeof(uint64_t)) {
    image.width = glyph.width;
    image.height = glyph.height;
    image.capacity = static_cast<uint32_t>(storage.size());
    image.pixels = storage.data();
    std::transform(glyph.pixels, glyph.pixels + glyph.Area(), image.pixels, [](uint8_t ink) { return ink ? kInk : 0; });
  }

  KeptVector<uint8_t> storage;
  ByteBitmap image;
};

// Tracing follows edges, not corners. Only ink over white can be bridged, and bridging sets only the pixel below,
// which no other pixel of the row looks at unless it is white; so the candidates of eight pixels can be found at once.
void Cls_BridgeDiagonalGaps(ByteBitmap& glyph) {
  const int width = glyph.width;
  for (int y = 0; y + 1 < glyph.height; ++y) {
    const uint8_t* row = glyph.Row(y);
    uint8_t* below = glyph.Row(y + 1);
    const auto touchesAtCorner = [&](int side) { return side >= 0 && side < width && below[side] && !row[side]; };
    for (int block = 0; block < width; block += 8) {
      // The pixels are 0 or kInk.
      uint64_t inkOverWhite = LoadPixels(row + block) & ~LoadPixels(below + block) & LowBitsOfFirst(width - block);
      for (; inkOverWhite != 0; inkOverWhite &= inkOverWhite - 1) {
        const int x = block + std::countr_zero(inkOverWhite) / 8;
        if (touchesAtCorner(x - 1) || touchesAtCorner(x + 1)) below[x] = kInk;
      }
    }
  }
}

// Square tracing: left on ink, right on white. Headings are numbered clockwise from right, as rows run downwards, so
// that turning right adds one.
Contour Cls_TraceContour(ByteBitmap& glyph, Point start) {
  constexpr int kRight = 0;
  constexpr int kLeft = 2;
  constexpr std::array<int, 4> kStepX = {1, 0, -1, 0};
  constexpr std::array<int, 4> kStepY = {0, 1, 0, -1};
  const int width = glyph.width;
  const int height = glyph.height;
  const std::array<ptrdiff_t, 4> pixelSteps = {1, width, -1, -width};
  const size_t capacity = size_t(std::max(width, 4)) * std::max(height, 4);
  // A step changes one coordinate, x for even headings and y for odd ones; the other stays inside.
  const std::array<unsigned, 2> sides = {static_cast<unsigned>(width), static_cast<unsigned>(height)};
  Point at = start;
  const auto staysInside = [&](int heading) {
    const int moved = (heading % 2 == 0 ? at.x + kStepX[heading] : at.y + kStepY[heading]);
    return static_cast<unsigned>(moved) < sides[heading % 2];
  };

  Contour contour;
  contour.reserve(size_t{4} * (width + height));
  uint8_t* pixel = glyph.Row(at.y) + at.x;
  int heading = kRight;
  size_t points = 0;
  for (size_t steps = 0; steps < 4 * capacity && points < capacity; ++steps) {
    if (*pixel) {
      if (points == 0 || contour.back() != at) {
        contour.push_back(at);
        ++points;
      }
      *pixel = kTracedInk;
      heading = (heading + 3) % 4;
    } else {
      heading = (heading + 1) % 4;
    }
    while (!staysInside(heading)) heading = (heading + 1) % 4;
    at = {at.x + kStepX[heading], at.y + kStepY[heading]};
    pixel += pixelSteps[heading];
    if (at == start && (points == 1 ? heading == kRight : heading != kLeft)) break;
  }
  return contour;
}

using ContourList = KeptVector<Contour>;

ContourList Cls_NewContourList(size_t count) {
  ContourList contours;
  contours.reserve(count);
  return contours;
}

void Cls_FreeContourList(ContourList& contours) { contours.clear(); }

// Of eight traced pixels, 0, kInk or kTracedInk, the low bit of those that are kInk after a white one.
uint64_t TraceStarts(uint64_t pixels, uint8_t before) {
  static_assert(kInk == 1 && kTracedInk == 2);
  const uint64_t previous = pixels << 8 | before;
  return pixels & ~(pixels >> 1) & ~(previous | previous >> 1) & kLowBits;
}

// None when there are too many for a character.
ContourList Cls_ExtractContours(const ByteBitmap& glyph) {
  TracedGlyph copy(glyph);
  ByteBitmap& traced = copy.image;
  Cls_BridgeDiagonalGaps(traced);

  const size_t speckLength = std::max((glyph.width + glyph.height) / 7, 5);
  ContourList contours = Cls_NewContourList(kTooManyContours);
  for (int y = 0; y < traced.height; ++y) {
    const uint8_t* row = traced.Row(y);
    for (int block = 0; block < traced.width; block += 8) {
      const uint64_t inBlock = LowBitsOfFirst(traced.width - block);
      // Tracing turns kInk into kTracedInk, anywhere, so the pixels are read again after each contour.
      for (int x = block;;) {
        const uint64_t starts = TraceStarts(LoadPixels(row + block), block > 0 ? row[block - 1] : 0) & inBlock &
                                ~((uint64_t{1} << 8 * (x - block)) - 1);
        if (starts == 0) break;
        x = block + std::countr_zero(starts) / 8;
        Contour contour = Cls_TraceContour(traced, {x, y});
        if (contour.size() > speckLength) contours.push_back(std::move(contour));
        if (contours.size() == kTooManyContours) {
          Cls_FreeContourList(contours);
          return contours;
        }
        if (++x == block + 8) break;
      }
    }
  }
  return contours;
}

// --- Directions ---

// Which third of one axis a walk along a contour is in. It changes only in the direction of travel.
class ZoneTracker {
 public:
  ZoneTracker(int side, int start) : firsts_{0, side / 3, 2 * side / 3} {
    while (zone_ < 2 && firsts_[zone_ + 1] <= start) ++zone_;
  }

  int zone() const { return zone_; }

  void Follow(int position, int movement) {
    if (movement < 0 && position < firsts_[zone_]) --zone_;
    if (movement > 0 && zone_ < 2 && position >= firsts_[zone_ + 1]) ++zone_;
  }

 private:
  std::array<int, 3> firsts_;
  int zone_ = 0;
};

// Anticlockwise from 0 for right; -1 for no movement.
int DirectionOf(int dx, int dy) {
  static constexpr std::array<int, 9> kBySigns = {3, 2, 1, 4, -1, 0, 5, 6, 7};
  return kBySigns[(std::clamp(dy, -1, 1) + 1) * 3 + std::clamp(dx, -1, 1) + 1];
}

void CountDirections(const Contour& contour, const ByteBitmap& glyph, std::span<uint8_t> bins) {
  const size_t size = contour.size();
  const size_t stride = size >= 3 ? 2 : 1;
  ZoneTracker column(glyph.width, contour[0].x);
  ZoneTracker row(glyph.height, contour[0].y);
  const auto count = [&](Point from, Point to, bool wraps) {
    const int dx = to.x - from.x;
    const int dy = to.y - from.y;
    const int direction = DirectionOf(dx, dy);
    // A trace that was cut short does not close.
    const bool isJump = wraps && (std::abs(dx) > 2 || std::abs(dy) > 2);
    if (direction >= 0 && !isJump) ++bins[row.zone() * 24 + column.zone() * 8 + direction];
    column.Follow(from.x, dx);
    row.Follow(from.y, dy);
  };
  size_t index = 0;
  for (; index + stride < size; ++index) count(contour[index], contour[index + stride], false);
  for (; index < size; ++index) count(contour[index], contour[index + stride - size], true);
}

bool Cls_ContourDirectionFeatures(const ByteBitmap& glyph, GlyphFeatures& features) {
  const std::span<uint8_t> bins = std::span(features).first(kDirectionFeatures);
  std::fill(bins.begin(), bins.end(), 0);
  size_t length = 0;
  for (const Contour& contour : Cls_ExtractContours(glyph)) {
    CountDirections(contour, glyph, bins);
    length += contour.size();
  }
  if (length == 0) return false;

  // 51 stands for a plain bar, whose contour is twice its height.
  features[kContourLengthFeature] =
      static_cast<uint8_t>(std::min<size_t>((length * 51 + glyph.height) / (2 * glyph.height), 255));
  // bin * 255 / largest by a multiplication, which is exact while bin * 255 times largest stays under 2^32.
  const int largest = std::max<int>(*std::max_element(bins.begin(), bins.end()), 1);
  const uint64_t reciprocal = (uint64_t{1} << 32) / largest + 1;
  for (uint8_t& bin : bins) bin = static_cast<uint8_t>(bin * 255 * reciprocal >> 32);
  return true;
}

// Centres an extremely flat or thin glyph in a squarish one. False when it is neither.
bool Cls_PadToAspect(const ByteBitmap& glyph, ScratchGlyph& padded) {
  if (glyph.width > 1000 * glyph.height) {
    padded.Reset(glyph.width, glyph.width * 5 / 4);
  } else if (10000 * glyph.width < glyph.height) {
    padded.Reset(glyph.height * 4 / 5, glyph.height);
  } else {
    return false;
  }
  Cls_PasteByteBitmap(glyph, padded, (padded.width - glyph.width) / 2, (padded.height - glyph.height) / 2);
  return true;
}

// --- The part above the accent gap ---

struct RowInk {
  int count = 0;
  int extent = 0;  // From the first ink to the last.

  bool IsSolid() const { return count == extent; }
};

PoolVector<RowInk> Cls_ProfileUpperRows(const ByteBitmap& glyph, int lastRow) {
  PoolVector<RowInk> rows(lastRow + 1);
  for (int y = 0; y <= lastRow; ++y) {
    int first = 0;
    for (int x = 0; x < glyph.width; ++x) {
      if (!glyph.At(x, y)) continue;
      if (rows[y].count++ == 0) first = x;
      rows[y].extent = x - first + 1;
    }
  }
  return rows;
}

// A real neck has a sharp change of ink nearby; a stroke that merely tapers has not.
bool IsDeepNeck(const PoolVector<RowInk>& rows, int neck) {
  int sharpest = 0;
  for (int y = std::max(neck - 3, 0); y < std::min(neck + 3, static_cast<int>(rows.size()) - 1); ++y) {
    sharpest = std::max(sharpest, std::abs(rows[y + 1].count - rows[y].count));
  }
  return sharpest * 100 >= 20 * rows[neck].extent;
}

// The first row that belongs to the body, or 0.
int Cls_FindTopCutRow(const PoolVector<RowInk>& rows, int firstRow, int endRow) {
  for (int y = firstRow; y < endRow; ++y) {
    if (rows[y].count == 0) return y;
  }
  int candidate = firstRow;
  int neck = firstRow;
  for (int y = firstRow + 1; y < endRow; ++y) {
    if (rows[y].extent >= rows[y - 1].extent && rows[y].extent != rows[candidate].extent) continue;
    candidate = y;
    if (rows[y + 1].extent > rows[y].extent) neck = y;
  }
  if (neck == firstRow || !IsDeepNeck(rows, candidate)) return 0;
  return rows[neck].IsSolid() && !rows[neck - 1].IsSolid() ? neck : neck + 1;
}

// The first `rows` rows of the glyph, at its width.
void Cls_CopyTopRows(ScratchGlyph& target, const ByteBitmap& glyph, int rows) {
  target.Reset(glyph.width, rows);
  Cls_PasteByteBitmap(glyph, target, 0, 0);
}

}  // namespace

bool Cls_ComputeGlyphFeatures(const ByteBitmap& glyph, GlyphFeatures& features) {
  features = {};
  if (!Cls_ContourFeatures(glyph, features)) return false;
  Cls_ConcavityFeatures(glyph, std::span(features).last<kConcavityFeatures>());
  return true;
}

bool Cls_ContourFeatures(const ByteBitmap& glyph, GlyphFeatures& features) {
  const int shorterSide = std::min(glyph.width, glyph.height);
  if (shorterSide == 0) return false;
  const int factor = (kLeastSide + shorterSide - 1) / shorterSide;
  if (factor * std::max(glyph.width, glyph.height) > kLongestSide) return false;

  const ByteBitmap* usable = &glyph;
  ScratchGlyph enlarged;
  if (factor > 1) {
    enlarged.Reset(factor * glyph.width, factor * glyph.height);
    if (!Cls_ScaleGlyph(glyph, enlarged)) return false;
    usable = &enlarged;
  }
  ScratchGlyph padded;
  if (Cls_PadToAspect(*usable, padded)) usable = &padded;
  return Cls_ContourDirectionFeatures(*usable, features);
}

void Cls_QuantiseFloats(std::span<const double> values, std::span<uint8_t> bytes, double maximum) {
  std::transform(values.begin(), values.end(), bytes.begin(), [&](double value) {
    return static_cast<uint8_t>(value >= maximum ? 255 : value * 255 / maximum + 0.5);
  });
}

bool Cls_ExtractTopPart(const ByteBitmap& glyph, ScratchGlyph& top) {
  if (glyph.Area() == 0) return false;
  const int half = glyph.height / 2;
  const int cutRow = Cls_FindTopCutRow(Cls_ProfileUpperRows(glyph, half), glyph.height * 12 / 100, half);
  Cls_CopyTopRows(top, glyph, cutRow);
  return Cls_TrimByteBitmap(top);
}

bool Cls_RunOnGlyph(const ByteBitmap& glyph, MlpNetwork& network) {
  GlyphFeatures features;
  if (!Cls_ComputeGlyphFeatures(glyph, features)) return false;
  std::array<int32_t, (kGlyphFeatureCount / kInputAlignment + 1)* kInputAlignment> inputs = {};
  std::transform(features.begin(), features.end(), inputs.begin(), [](uint8_t feature) { return 2 * feature; });
  return Cls_RunNetwork(inputs, network, /*allowAccelerated=*/true) == kOk;
}

}  // namespace lumorix
