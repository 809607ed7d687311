#include "engine/chars/glyph_features.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>

#if defined(__SSE4_1__)
#include <smmintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Pixel values of the copy that contours are traced on, in its two low bits.
constexpr uint8_t kInk = 1;
constexpr uint8_t kTracedInk = 2;
static_assert(kInk + kInk == kTracedInk);
constexpr uint8_t kInkBits = kInk | kTracedInk;
// The higher bits mark the pixels on the glyph's edges: bit 2 + heading is set where a step that way would leave it.
constexpr uint8_t kEdgeAhead = 4;
constexpr uint8_t kLeftEdge = kEdgeAhead << 2;  // Which starts each row.

// Plain, so that a batch of them on the stack costs nothing until it is written.
struct Point {
  int x;
  int y;

  friend bool operator==(Point, Point) = default;
};
using Contour = KeptVector<Point>;

// --- Contours ---

// Rows are scanned sixteen pixels at a time; the copy has room behind its last row for that.
constexpr int kScanPixels = 16;

// For each of the sixteen pixels from `pixels` on, bit i for pixel i, whether its bits under `mask` are `value`.
#if defined(__SSE2__)
unsigned PixelsWithBits(const uint8_t* pixels, uint8_t mask, uint8_t value) {
  const __m128i bits =
      _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)), _mm_set1_epi8(static_cast<char>(mask)));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_set1_epi8(static_cast<char>(value)))));
}
#else
unsigned PixelsWithBits(const uint8_t* pixels, uint8_t mask, uint8_t value) {
  unsigned found = 0;
  for (int i = 0; i < kScanPixels; ++i) found |= unsigned{(pixels[i] & mask) == value} << i;
  return found;
}
#endif

// Whether the ink of each is `ink`.
unsigned PixelsWithInk(const uint8_t* pixels, uint8_t ink) { return PixelsWithBits(pixels, kInkBits, ink); }

// The bits of the pixels of a scan from `first` on that lie inside a row of `width`.
unsigned InsideBits(int first, int width) { return 0xFFFFu >> (kScanPixels - std::min(width - first, kScanPixels)); }

// A copy of the glyph to trace on, with its pixels 0 or kInk and its edges marked, and room behind them for scanning.
struct TracedGlyph {
  explicit TracedGlyph(const ByteBitmap& glyph) : storage(glyph.Area() + kScanPixels) {
    image.width = glyph.width;
    image.height = glyph.height;
    image.capacity = static_cast<uint32_t>(storage.size());
    image.pixels = storage.data();
    std::transform(glyph.pixels, glyph.pixels + glyph.Area(), image.pixels, [](uint8_t ink) { return ink ? kInk : 0; });
    MarkEdges();
  }

  void MarkEdges() {
    enum Heading { kRight, kDown, kLeft, kUp };
    const auto edge = [](Heading heading) { return static_cast<uint8_t>(kEdgeAhead << heading); };
    const int width = image.width;
    const int height = image.height;
    if (width == 0 || height == 0) return;
    for (int y = 0; y < height; ++y) {
      image.Row(y)[0] |= edge(kLeft);
      image.Row(y)[width - 1] |= edge(kRight);
    }
    for (int x = 0; x < width; ++x) {
      image.Row(0)[x] |= edge(kUp);
      image.Row(height - 1)[x] |= edge(kDown);
    }
  }

  KeptVector<uint8_t> storage;
  ByteBitmap image;
};

// Tracing follows edges, not corners. Only ink over white can be bridged, and bridging sets only the pixel below,
// which no other pixel of the row looks at unless it is white; so the candidates of a whole scan can be found at once.
void Cls_BridgeDiagonalGaps(ByteBitmap& glyph) {
  const int width = glyph.width;
  if (width == 0) return;
  const int lastFirst = (width - 1) / kScanPixels * kScanPixels;
  const unsigned lastInside = InsideBits(lastFirst, width);
  for (int y = 0; y + 1 < glyph.height; ++y) {
    const uint8_t* row = glyph.Row(y);
    uint8_t* below = glyph.Row(y + 1);
    const auto touchesAtCorner = [&](int side) {
      return side >= 0 && side < width && (below[side] & kInkBits) && !(row[side] & kInkBits);
    };
    for (int first = 0; first < width; first += kScanPixels) {
      // The ink is 0 or kInk.
      unsigned inkOverWhite = PixelsWithInk(row + first, kInk) & PixelsWithInk(below + first, 0) &
                              (first < lastFirst ? 0xFFFF : lastInside);
      for (; inkOverWhite != 0; inkOverWhite &= inkOverWhite - 1) {
        const int x = first + std::countr_zero(inkOverWhite);
        if (touchesAtCorner(x - 1) || touchesAtCorner(x + 1)) below[x] |= kInk;
      }
    }
  }
}

// Square tracing: left on ink, right on white, and right again while the way ahead leaves the glyph. Headings are
// numbered clockwise from right, as rows run downwards, so that turning right adds one.
Contour Cls_TraceContour(ByteBitmap& glyph, Point start) {
  constexpr int kRight = 0;
  constexpr int kLeft = 2;
  const int width = glyph.width;
  const int height = glyph.height;
  const std::array<ptrdiff_t, 4> pixelSteps = {1, width, -1, -width};
  // The point as x in the low half and y in the high half; a step stays inside, so neither half borrows.
  constexpr std::array<uint32_t, 4> kPointSteps = {1, 1u << 16, ~0u, ~0u << 16};
  const size_t capacity = size_t(std::max(width, 4)) * std::max(height, 4);

  Contour contour;
  contour.reserve(size_t{4} * (width + height));
  // The points gather in a batch on the stack, so that the walk keeps its state in registers, and join the contour
  // a batch at a time. A batch ends early where the contour reaches `capacity` points, which the walk counts by it.
  constexpr size_t kBatch = 256;
  std::array<Point, kBatch> batch;  // Written before it is read.
  size_t inBatch = 0;
  size_t batchEnd = std::min(kBatch, capacity);
  const auto addBatch = [&] {
    contour.insert(contour.end(), batch.begin(), batch.begin() + static_cast<ptrdiff_t>(inBatch));
    inBatch = 0;
    batchEnd = std::min(kBatch, capacity - contour.size());
  };
  uint8_t* const startPixel = glyph.Row(start.y) + start.x;
  uint8_t* pixel = startPixel;
  uint32_t at = static_cast<uint32_t>(start.x) | static_cast<uint32_t>(start.y) << 16;
  uint32_t lastAdded = ~at;
  int heading = kRight;
  // A full contour ends the walk after this step, as the step limit does.
  for (size_t stepsLeft = 4 * capacity; stepsLeft != 0; --stepsLeft) {
    const uint8_t value = *pixel;
    if (value & kInkBits) {
      if (at != lastAdded) {
        batch[inBatch] = {static_cast<int>(at & 0xFFFF), static_cast<int>(at >> 16)};
        if (++inBatch == batchEnd) {
          if (contour.size() + inBatch == capacity) stepsLeft = 1;
          if (inBatch == kBatch) addBatch();
        }
        lastAdded = at;
      }
      // kInk, the low bit, carries into kTracedInk.
      *pixel = static_cast<uint8_t>(value + (value & kInk));
      heading = (heading + 3) % 4;
    } else {
      heading = (heading + 1) % 4;
    }
    if (value >= kEdgeAhead) {
      while (value & kEdgeAhead << heading) heading = (heading + 1) % 4;
    }
    at += kPointSteps[heading];
    pixel += pixelSteps[heading];
    if (pixel == startPixel && (contour.size() + inBatch == 1 ? heading == kRight : heading != kLeft)) break;
  }
  addBatch();
  return contour;
}

using ContourList = KeptVector<Contour>;

ContourList Cls_NewContourList(size_t count) {
  ContourList contours;
  contours.reserve(count);
  return contours;
}

void Cls_FreeContourList(ContourList& contours) { contours.clear(); }

// None when there are too many for a character. A contour starts at ink that is not traced yet after white or at the
// left edge. Tracing turns kInk into kTracedInk but leaves white as it is, so which pixels are ink after white is
// found once, sixteen at a time along the rows as they lie one after another, and each is tested for kInk when the
// scan reaches it.
ContourList Cls_ExtractContours(const ByteBitmap& glyph) {
  TracedGlyph copy(glyph);
  ByteBitmap& traced = copy.image;
  Cls_BridgeDiagonalGaps(traced);

  const size_t speckLength = std::max((glyph.width + glyph.height) / 7, 5);
  ContourList contours = Cls_NewContourList(kTooManyContours);
  const size_t width = traced.width;
  const size_t area = traced.Area();
  const uint8_t* const pixels = traced.pixels;
  unsigned whiteBefore = 1;  // Of the first pixel of the next scan.
  for (size_t first = 0; first < area; first += kScanPixels) {
    // The bytes behind the last row are white.
    const unsigned white = PixelsWithInk(pixels + first, 0);
    const unsigned rowStarts = PixelsWithBits(pixels + first, kLeftEdge, kLeftEdge);
    unsigned starts = ~white & (white << 1 | whiteBefore | rowStarts) & 0xFFFF;
    whiteBefore = white >> (kScanPixels - 1) & 1;
    for (; starts != 0; starts &= starts - 1) {
      const size_t pixel = first + std::countr_zero(starts);
      if ((pixels[pixel] & kInkBits) != kInk) continue;
      const auto y = static_cast<int>(pixel / width);
      Contour contour = Cls_TraceContour(traced, {static_cast<int>(pixel - y * width), y});
      if (contour.size() > speckLength) contours.push_back(std::move(contour));
      if (contours.size() == kTooManyContours) {
        Cls_FreeContourList(contours);
        return contours;
      }
    }
  }
  return contours;
}

// --- Directions ---

// Which third of one axis a walk along a contour is in. It changes only in the direction of travel. The bounds of the
// current third are kept apart, so that a step that stays inside costs two comparisons.
class ZoneTracker {
 public:
  ZoneTracker(int side, int start) : firsts_{0, side / 3, 2 * side / 3, kPastLast} {
    while (zone_ < 2 && firsts_[zone_ + 1] <= start) ++zone_;
    Bound();
  }

  int zone() const { return zone_; }

  // True when the zone changed.
  bool Follow(int position, int movement) {
    if (movement < 0 && position < first_) {
      --zone_;
    } else if (movement > 0 && position >= next_) {
      ++zone_;
    } else {
      return false;
    }
    Bound();
    return true;
  }

 private:
  static constexpr int kPastLast = INT_MAX;  // The last third has no next.

  void Bound() {
    first_ = firsts_[zone_];
    next_ = firsts_[zone_ + 1];
  }

  std::array<int, 4> firsts_;
  int zone_ = 0;
  int first_ = 0;
  int next_ = 0;
};

// Anticlockwise from 0 for right; -1 for no movement.
int DirectionOf(int dx, int dy) {
  static constexpr std::array<int, 9> kBySigns = {3, 2, 1, 4, -1, 0, 5, 6, 7};
  return kBySigns[(std::clamp(dy, -1, 1) + 1) * 3 + std::clamp(dx, -1, 1) + 1];
}

// The same for steps of up to two pixels on either axis, which is all that two points apart on a contour can be: each
// point of a trace lies next to the one before.
constexpr int kLongestStep = 2;
constexpr int kStepSide = 2 * kLongestStep + 1;
constexpr auto kDirectionOfStep = [] {
  std::array<int8_t, kStepSide* kStepSide> directions = {};
  for (int dy = -kLongestStep; dy <= kLongestStep; ++dy) {
    for (int dx = -kLongestStep; dx <= kLongestStep; ++dx) {
      const auto sign = [](int value) { return (value > 0) - (value < 0); };
      constexpr std::array<int, 9> kBySigns = {3, 2, 1, 4, -1, 0, 5, 6, 7};
      directions[(dy + kLongestStep) * kStepSide + dx + kLongestStep] =
          static_cast<int8_t>(kBySigns[(sign(dy) + 1) * 3 + sign(dx) + 1]);
    }
  }
  return directions;
}();

int DirectionOfStep(int dx, int dy) {
  const bool isShort =
      static_cast<unsigned>(dx + kLongestStep) < kStepSide && static_cast<unsigned>(dy + kLongestStep) < kStepSide;
  return isShort ? kDirectionOfStep[(dy + kLongestStep) * kStepSide + dx + kLongestStep] : DirectionOf(dx, dy);
}

void CountDirections(const Contour& contour, const ByteBitmap& glyph, std::span<uint8_t> bins) {
  const size_t size = contour.size();
  const size_t stride = size >= 3 ? 2 : 1;
  const Point* const points = contour.data();
  ZoneTracker column(glyph.width, points[0].x);
  ZoneTracker row(glyph.height, points[0].y);
  uint8_t* zoneBins = &bins[row.zone() * 24 + column.zone() * 8];
  const auto follow = [&](Point from, int dx, int dy) {
    if (column.Follow(from.x, dx) | row.Follow(from.y, dy)) zoneBins = &bins[row.zone() * 24 + column.zone() * 8];
  };
  size_t index = 0;
  for (; index + stride < size; ++index) {
    const Point from = points[index];
    const Point to = points[index + stride];
    const int dx = to.x - from.x;
    const int dy = to.y - from.y;
    const int direction = DirectionOfStep(dx, dy);
    if (direction >= 0) ++zoneBins[direction];
    follow(from, dx, dy);
  }
  for (; index < size; ++index) {
    const Point from = points[index];
    const Point to = points[index + stride - size];
    const int dx = to.x - from.x;
    const int dy = to.y - from.y;
    const int direction = DirectionOf(dx, dy);
    // A trace that was cut short does not close.
    const bool isJump = std::abs(dx) > 2 || std::abs(dy) > 2;
    if (direction >= 0 && !isJump) ++zoneBins[direction];
    follow(from, dx, dy);
  }
}

// bin * 255 / largest by a multiplication, which is exact while bin * 255 times largest stays under 2^32. The ratio is
// exact rather than a rounded 255 / largest, so that the largest bin is always 255.
void ScaleToLargest(std::span<uint8_t> bins) {
  const int largest = std::max<int>(*std::max_element(bins.begin(), bins.end()), 1);
  const uint64_t reciprocal = (uint64_t{1} << 32) / largest + 1;
  size_t first = 0;
#if defined(__SSE4_1__)
  // Eight bins at a stroke once the reciprocal fits 32 bits, their products' high halves in 32-bit lanes.
  if (largest > 1) {
    const __m128i multiplier = _mm_set1_epi32(static_cast<int32_t>(reciprocal));
    const auto scaleFour = [&](__m128i four) {
      const __m128i scaled = _mm_mullo_epi32(four, _mm_set1_epi32(255));
      const __m128i even = _mm_srli_epi64(_mm_mul_epu32(scaled, multiplier), 32);
      const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(scaled, 32), multiplier);
      return _mm_blend_epi16(even, odd, 0xCC);
    };
    for (; first + 8 <= bins.size(); first += 8) {
      const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&bins[first]));
      const __m128i low = scaleFour(_mm_cvtepu8_epi32(eight));
      const __m128i high = scaleFour(_mm_cvtepu8_epi32(_mm_srli_si128(eight, 4)));
      const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(low, high), _mm_setzero_si128());
      _mm_storel_epi64(reinterpret_cast<__m128i*>(&bins[first]), bytes);
    }
  }
#endif
  for (; first < bins.size(); ++first) bins[first] = static_cast<uint8_t>(bins[first] * 255 * reciprocal >> 32);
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
  ScaleToLargest(bins);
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

// The high bit of each byte of the word that is not 0.
uint64_t InkBytes(uint64_t word) {
  constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7F;
  return (word | ((word & kLowSeven) + kLowSeven)) & ~kLowSeven;
}

// The ink pixels of a row from `first` to `last`, eight at a time.
int CountInkBetween(const uint8_t* row, int first, int last) {
  int count = 0;
  int x = first;
  for (; x + 8 <= last + 1; x += 8) count += std::popcount(InkBytes(LoadEightPixels(row + x)));
  for (; x <= last; ++x) count += row[x] != 0;
  return count;
}

// A row's ink is counted between its first and its last ink pixel, which are found eight pixels at a time.
PoolVector<RowInk> Cls_ProfileUpperRows(const ByteBitmap& glyph, int lastRow) {
  PoolVector<RowInk> rows(lastRow + 1);
  const int width = glyph.width;
  for (int y = 0; y <= lastRow; ++y) {
    const uint8_t* const row = glyph.Row(y);
    int first = 0;
    for (; first + 8 <= width; first += 8) {
      if (const uint64_t eight = LoadEightPixels(row + first)) {
        first += FirstInkOfEight(eight);
        break;
      }
    }
    while (first < width && !row[first]) ++first;
    if (first == width) continue;
    int last = width - 1;
    for (; last - 7 > first; last -= 8) {
      if (const uint64_t eight = LoadEightPixels(row + last - 7)) {
        last += LastInkOfEight(eight) - 7;
        break;
      }
    }
    while (!row[last]) --last;
    rows[y] = {.count = CountInkBetween(row, first, last), .extent = last - first + 1};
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
  // Rows of the same width lie one after another, and the copy's white is the glyph's.
  std::copy_n(glyph.pixels, target.Area(), target.pixels);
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
