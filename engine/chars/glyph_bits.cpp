#include "engine/chars/glyph_bits.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/glyph_normalizer.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/pattern_weights.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/words/big_endian.h"
#include "engine/words/language_memory.h"

namespace lumorix {
namespace {

constexpr int kNarrowAspectCode = 48;
constexpr double kBoldDensity = 0.6;

GlyphGrid grid;

using PackedBytes = std::array<uint8_t, kMaxPackedBytes>;

// For each cell of the standard grid in row order, the number of its bit in the tiled bytes.
constexpr auto kTiledBitOfCell = [] {
  std::array<uint8_t, kMaxGridCells> bits = {};
  for (int y = 0; y < kStandardGridSide; ++y) {
    for (int x = 0; x < kStandardGridSide; ++x) {
      bits[y * kStandardGridSide + x] = static_cast<uint8_t>((y / 4 * 3 + x / 4) * 16 + y % 4 * 4 + x % 4);
    }
  }
  return bits;
}();

bool IsStandardGrid() { return grid.width == kStandardGridSide && grid.height == kStandardGridSide; }

int BitOfCell(int cell) { return IsStandardGrid() ? kTiledBitOfCell[cell] : cell; }

constexpr uint64_t kHighBits = 0x8080808080808080;

// The top bit of each byte of `word` that is not 0.
uint64_t InkedBytes(uint64_t word) { return (((word & ~kHighBits) + ~kHighBits) | word) & kHighBits; }

// The cells of the standard grid in row order as bits, sixteen to an entry: cell i is bit i % 16 of entry i / 16.
constexpr int kCellBlock = 16;
using CellBits = std::array<uint16_t, kMaxGridCells / kCellBlock>;

#if !defined(__SSSE3__)
CellBits StandardGridCells(const uint8_t* cells) {
  CellBits bits;
  for (int block = 0; block < kMaxGridCells / kCellBlock; ++block) {
#if defined(__SSE2__)
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + kCellBlock * block));
    const auto white = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_setzero_si128())));
    bits[block] = static_cast<uint16_t>(~white);
#else
    unsigned inked = 0;
    for (int cell = 0; cell < kCellBlock; ++cell) inked |= unsigned{cells[kCellBlock * block + cell] != 0} << cell;
    bits[block] = static_cast<uint16_t>(inked);
#endif
  }
  return bits;
}
#endif

// Each row of the standard grid as bits, its first cell the lowest of the twelve.
using GridRows = std::array<unsigned, kStandardGridSide>;

unsigned GridRow(const CellBits& cells, int y) {
  const int first = y * kStandardGridSide;
  const int shift = first % kCellBlock;
  unsigned row = cells[first / kCellBlock] >> shift;
  if (shift > kCellBlock - kStandardGridSide) row |= unsigned{cells[first / kCellBlock + 1]} << (kCellBlock - shift);
  return row & 0xFFF;
}

#if !defined(__SSSE3__)
GridRows StandardGridRows(const CellBits& cells) {
  GridRows rows;
  for (int y = 0; y < kStandardGridSide; ++y) rows[y] = GridRow(cells, y);
  return rows;
}

// Four cells, the first the lowest bit, with the first the highest, as the tiles hold them.
constexpr auto kTileOrderOfFour = [] {
  std::array<uint8_t, 16> reversed = {};
  for (unsigned four = 0; four < reversed.size(); ++four) {
    reversed[four] = static_cast<uint8_t>((four & 1) << 3 | (four & 2) << 1 | (four & 4) >> 1 | (four & 8) >> 3);
  }
  return reversed;
}();

PackedBytes PackStandardGrid(const GridRows& rows) {
  PackedBytes bytes;
  for (int y = 0; y < kStandardGridSide; y += 2) {
    for (int x = 0; x < kStandardGridSide; x += 4) {
      bytes[kTiledBitOfCell[y * kStandardGridSide + x] / 8] =
          static_cast<uint8_t>(kTileOrderOfFour[rows[y] >> x & 0xF] << 4 | kTileOrderOfFour[rows[y + 1] >> x & 0xF]);
    }
  }
  return bytes;
}
#endif

// The standard grid read once: its cells as bits in row order, and its tiles as the shape file holds them.
struct StandardGridInk {
  CellBits inked;
  PackedBytes tiles;
};

#if defined(__SSSE3__)
// A band of four rows is three blocks of sixteen cells. For each tile of a band, and each of its blocks, the lane of
// the block that each lane of the tile takes, or none (-128): the tile's lanes in the order of the bits of its two
// bytes, the lowest first, where the first cell of each pair of rows is the highest bit.
constexpr auto kTileLanes = [] {
  constexpr int kTileSide = 4;
  std::array<std::array<std::array<int8_t, kCellBlock>, 3>, kStandardGridSide / kTileSide> lanes = {};
  for (int tile = 0; tile < kStandardGridSide / kTileSide; ++tile) {
    for (int lane = 0; lane < kCellBlock; ++lane) {
      const int cell = 7 - lane % 8;
      const int row = lane / 8 * 2 + cell / kTileSide;
      const int offset = row * kStandardGridSide + tile * kTileSide + cell % kTileSide;
      for (int block = 0; block < 3; ++block) {
        lanes[tile][block][lane] = static_cast<int8_t>(offset / kCellBlock == block ? offset % kCellBlock : -128);
      }
    }
  }
  return lanes;
}();
#endif

StandardGridInk ReadStandardGrid(const uint8_t* cells) {
  StandardGridInk ink;
#if defined(__SSSE3__)
  constexpr int kBlocks = kMaxGridCells / kCellBlock;
  __m128i white[kBlocks];
  for (int block = 0; block < kBlocks; ++block) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + kCellBlock * block));
    white[block] = _mm_cmpeq_epi8(sixteen, _mm_setzero_si128());
    ink.inked[block] = static_cast<uint16_t>(~_mm_movemask_epi8(white[block]));
  }
  uint8_t* tile = ink.tiles.data();
  for (int band = 0; band < kBlocks; band += 3) {
    for (const auto& lanes : kTileLanes) {
      const auto take = [&](int block) {
        return _mm_shuffle_epi8(white[band + block],
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[block].data())));
      };
      const auto inked =
          static_cast<unsigned>(~_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(take(0), take(1)), take(2))));
      *tile++ = static_cast<uint8_t>(inked);
      *tile++ = static_cast<uint8_t>(inked >> 8);
    }
  }
#else
  ink.inked = StandardGridCells(cells);
  ink.tiles = PackStandardGrid(StandardGridRows(ink.inked));
#endif
  return ink;
}

bool TestBit(const PackedBytes& bytes, int bit) { return (bytes[bit / 8] & 0x80 >> bit % 8) != 0; }

void OrBit(PackedBytes& bytes, int bit, bool on) { bytes[bit / 8] |= static_cast<uint8_t>(on << (7 - bit % 8)); }

// An image of the grid's size on the stack.
class GridImage : public ByteBitmap {
 public:
  GridImage() {
    width = static_cast<uint16_t>(grid.width);
    height = static_cast<uint16_t>(grid.height);
    capacity = kMaxGridCells;
    pixels = storage_.data();
  }
  GridImage(const GridImage&) = delete;
  GridImage& operator=(const GridImage&) = delete;

 private:
  std::array<uint8_t, kMaxGridCells> storage_ = {};
};

// The sum of the leftmost and rightmost ink columns over some rows; a blank row has both at column 0.
int DoubledMiddleOfRows(std::span<const unsigned> rows) {
  int leftmost = kStandardGridSide;
  int rightmost = -1;
  for (unsigned inked : rows) {
    leftmost = std::min(leftmost, inked == 0 ? 0 : std::countr_zero(inked));
    rightmost = std::max(rightmost, inked == 0 ? 0 : 31 - std::countl_zero(inked));
  }
  return leftmost + rightmost;
}

// For each eight cells, the first the lowest bit, the offsets of the black ones in the order of the cells.
constexpr auto kBlackOffsets = [] {
  std::array<std::array<uint8_t, 8>, 256> offsets = {};
  for (unsigned eight = 0; eight < offsets.size(); ++eight) {
    int count = 0;
    for (uint8_t cell = 0; cell < 8; ++cell) {
      if (eight & 1u << cell) offsets[eight][count++] = cell;
    }
  }
  return offsets;
}();

// The black cells eight at a time, each eight storing a word of offsets of which only the first few count. No more
// cells can be black than come before an eight, so its word ends inside the list. The cell numbers that
// Cls_SetQueryCells leaves behind the black ones may differ; nothing reads them.
void SetQueryCellsFromBits(QueryGlyph& query, const CellBits& bits) {
  int count = 0;
  // The number of the first cell of each eight in every byte, which stays below 256 for each cell added to it, so that
  // the bytes add without carries in either byte order.
  uint64_t firsts = 0;
  const auto addEight = [&](unsigned eight) {
    uint64_t cells;
    std::memcpy(&cells, kBlackOffsets[eight].data(), sizeof cells);
    cells += firsts;
    std::memcpy(&query.blackCells[count], &cells, sizeof cells);
    count += std::popcount(eight);
    firsts += 0x0808080808080808;
  };
  for (uint16_t sixteen : bits) {
    addEight(sixteen & 0xFFu);
    addEight(sixteen >> 8);
  }
  query.blackCount = count;
}

bool FillQuery(QueryGlyph& query, const ByteBitmap& glyph) {
  GridImage cells;
  if (!Cls_ScaleGlyph(glyph, cells)) return false;
  if (IsStandardGrid()) {
    const StandardGridInk ink = ReadStandardGrid(cells.pixels);
    SetQueryCellsFromBits(query, ink.inked);
    query.bits = {.codeWord = 0, .bytes = ink.tiles};
    constexpr int kSlantRows = kStandardGridSide * 17 / 100;
    std::array<unsigned, kSlantRows> topRows;
    std::array<unsigned, kSlantRows> bottomRows;
    for (int y = 0; y < kSlantRows; ++y) {
      topRows[y] = GridRow(ink.inked, y);
      bottomRows[y] = GridRow(ink.inked, kStandardGridSide - kSlantRows + y);
    }
    query.slant = static_cast<uint16_t>(DoubledMiddleOfRows(topRows) - DoubledMiddleOfRows(bottomRows) +
                                        2 * kStandardGridSide - 2);
  } else {
    Cls_SetQueryCells(query, {cells.pixels, cells.Area()});
    query.bits = Cls_PackGlyphBits(cells);
    query.slant = static_cast<uint16_t>(Cls_MeasureSlant(cells));
  }
  query.isPrepared = true;
  return true;
}

// The same for a grid of any size.
int DoubledMiddle(const ByteBitmap& cells, int firstRow, int rows) {
  int leftmost = cells.width;
  int rightmost = -1;
  for (int y = firstRow; y < firstRow + rows; ++y) {
    int first = 0;
    while (first < cells.width && !cells.At(first, y)) ++first;
    int last = cells.width - 1;
    while (last > 0 && !cells.At(last, y)) --last;
    leftmost = std::min(leftmost, first == cells.width ? 0 : first);
    rightmost = std::max(rightmost, last);
  }
  return leftmost + rightmost;
}

// Sixteen or eight pixels at a time, since the rows lie without gaps.
int CountInk(const ByteBitmap& glyph, int firstRow, int endRow) {
  const uint8_t* pixel = glyph.Row(firstRow);
  const uint8_t* const end = glyph.Row(endRow);
  int count = 0;
#if defined(__SSE2__)
  // Each byte lane counts the white pixels that it sees, up to 255 blocks of sixteen before the lanes are summed.
  constexpr ptrdiff_t kMostBlocks = 255;
  while (end - pixel >= 16) {
    const ptrdiff_t blocks = std::min((end - pixel) / 16, kMostBlocks);
    __m128i whites = _mm_setzero_si128();
    for (const uint8_t* const blocksEnd = pixel + 16 * blocks; pixel != blocksEnd; pixel += 16) {
      const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
      whites = _mm_sub_epi8(whites, _mm_cmpeq_epi8(sixteen, _mm_setzero_si128()));
    }
    const __m128i sums = _mm_sad_epu8(whites, _mm_setzero_si128());
    const int white = _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    count += static_cast<int>(16 * blocks) - white;
  }
#endif
  for (; end - pixel >= 8; pixel += 8) {
    uint64_t eight;
    std::memcpy(&eight, pixel, sizeof eight);
    count += std::popcount(InkedBytes(eight));
  }
  return count + static_cast<int>(std::count_if(pixel, end, [](uint8_t ink) { return ink != 0; }));
}

int ErosionElementSide(int glyphSide, double density) {
  return (glyphSide / 6 < 4 ? 2 : glyphSide / 6 / 2 + 1) + (density > 0.7) + (density > 0.8);
}

// Whether a rectangle with rounded corners, centred on the pixel, lies wholly on ink.
bool FitsInInk(const ByteBitmap& glyph, int x, int y, int elementWidth, int elementHeight) {
  const int left = elementWidth / 2;
  const int up = elementHeight / 2;
  const int radius = std::max(left, up);
  for (int dy = -up; dy < elementHeight - up; ++dy) {
    for (int dx = -left; dx < elementWidth - left; ++dx) {
      if (dx * dx + dy * dy > radius * radius) continue;
      const bool isInside = x + dx >= 0 && x + dx < glyph.width && y + dy >= 0 && y + dy < glyph.height;
      if (!isInside || !glyph.At(x + dx, y + dy)) return false;
    }
  }
  return true;
}

// Crops to the rows and columns that hold more than a speck.
bool CropToBody(ByteBitmap& glyph) {
  PoolVector<int> rowInk(glyph.height);
  PoolVector<int> columnInk(glyph.width);
  for (int y = 0; y < glyph.height; ++y) {
    for (int x = 0; x < glyph.width; ++x) {
      rowInk[y] += glyph.At(x, y);
      columnInk[x] += glyph.At(x, y);
    }
  }
  const auto skipped = [](auto begin, auto end) {
    return static_cast<int>(std::find_if(begin, end, [](int ink) { return ink > 2; }) - begin);
  };
  const Box body = Box::FromEdges(
      skipped(rowInk.begin(), rowInk.end()), glyph.height - 1 - skipped(rowInk.rbegin(), rowInk.rend()),
      skipped(columnInk.begin(), columnInk.end()), glyph.width - 1 - skipped(columnInk.rbegin(), columnInk.rend()));
  if (body.Height() < 1 || body.Width() < 1) return false;
  Cls_CropByteBitmap(glyph, body);
  return true;
}

// The thinned glyph, cropped to its body; false when the glyph is not blotted or too little would be left.
bool ErodeBoldGlyph(const ByteBitmap& glyph, ScratchGlyph& eroded) {
  const int width = glyph.width;
  const int height = glyph.height;
  if (std::min(width, height) < 12 || std::max(width, height) > 100) return false;
  if (height > 4 * width || width > 4 * height) return false;
  const double density = Cls_CentralDensity(glyph);
  if (density <= kBoldDensity) return false;

  const int elementWidth = ErosionElementSide(width, density);
  const int elementHeight = ErosionElementSide(height, density);
  eroded.Reset(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      eroded.Row(y)[x] = glyph.At(x, y) && FitsInInk(glyph, x, y, elementWidth, elementHeight);
    }
  }
  const bool tooLittleLeft = CountInk(eroded, 0, height) * 1000 < CountInk(glyph, 0, height) * 333;
  return !tooLittleLeft && CropToBody(eroded);
}

}  // namespace

void Cls_SetGlyphGrid(int width, int height) { grid = {.width = width, .height = height, .isSet = true}; }

void Cls_ClearGridSet() { grid.isSet = false; }

const GlyphGrid& Cls_GlyphGrid() { return grid; }

GlyphBits Cls_PackGlyphBits(const ByteBitmap& cells) {
  if (IsStandardGrid()) {
    return {.codeWord = 0, .bytes = ReadStandardGrid(cells.pixels).tiles};
  }
  PackedBytes bytes = {};
  const int cellCount = grid.Cells();
  for (int cell = 0; cell < cellCount; ++cell) OrBit(bytes, cell, cells.pixels[cell] != 0);
  return {.codeWord = 0, .bytes = bytes};
}

void Cls_CopyGlyphBits(GlyphBits& to, const GlyphBits& from) {
  to.codeWord = from.codeWord;
  std::copy_n(from.bytes.begin(), grid.PackedBytes(), to.bytes.begin());
}

void Cls_GlyphBitsDtor(GlyphBits& /*bits*/) {}

void Cls_GlyphBitsDelete(GlyphBits& bits) {
  Cls_GlyphBitsDtor(bits);
  bits = {};
}

PackedBytes Cls_UnpackTileOrder(const GlyphBits& bits) {
  PackedBytes rows = {};
  for (int cell = 0; cell < grid.Cells(); ++cell) OrBit(rows, cell, TestBit(bits.bytes, BitOfCell(cell)));
  return rows;
}

void Cls_UnpackGlyphBits(const GlyphBits& bits, ByteBitmap& cells) {
  cells.tag = bits.codeWord & kCodeMask;
  cells.width = static_cast<uint16_t>(grid.width);
  cells.height = static_cast<uint16_t>(grid.height);
  for (int cell = 0; cell < grid.Cells(); ++cell) cells.pixels[cell] = TestBit(bits.bytes, BitOfCell(cell));
}

int Cls_ReadGlyphBits(GlyphBits& bits, const CIoCallbacks& stream) {
  bits = {};
  const bool isComplete =
      Lang_ReadU16BE(bits.codeWord, stream) && Lang_ReadBytes(bits.bytes.data(), grid.PackedBytes(), stream);
  return isComplete ? grid.PackedBytes() + 2 : kErrShortData;
}

int Cls_CountGlyphBits(const GlyphBits& bits) {
  int count = 0;
  for (uint8_t byte : bits.bytes) count += std::popcount(byte);
  return count;
}

int Cls_GlyphBitsDistance(const GlyphBits& a, const GlyphBits& b) {
  const uint8_t* weights = Util_PatternWeights();
  int distance = 0;
  for (int tile = 0; tile < grid.Tiles(); ++tile) distance += weights[a.Tile(tile) ^ b.Tile(tile)];
  return distance;
}

int Cls_ByteGridDistance(const ByteBitmap& a, const ByteBitmap& b) {
  return Cls_GlyphBitsDistance(Cls_PackGlyphBits(a), Cls_PackGlyphBits(b));
}

QueryGlyph* Cls_AllocQueryGlyph() { return Lang_New<QueryGlyph>(); }

void Cls_FreeQueryGlyph(QueryGlyph*& query) { Pool_Free(std::exchange(query, nullptr)); }

void Cls_FreeIfSetAlt(QueryGlyph*& query) {
  if (query) Cls_FreeQueryGlyph(query);
}

void Cls_InitQueryGlyph(QueryGlyph& query) { query = {}; }

bool Cls_PrepareQueryGlyph(QueryGlyph& query, const ByteBitmap& glyph, bool narrowTrim) {
  query.isPrepared = false;
  if (!Cls_SetQueryAspect(query, glyph.height, glyph.width)) return false;
  if (!narrowTrim || query.aspectCode > kNarrowAspectCode) return FillQuery(query, glyph);
  ScratchGlyph compressed(glyph);
  Cls_CompressTallGlyph(compressed);
  return Cls_SetQueryAspect(query, compressed.height, compressed.width) && FillQuery(query, compressed);
}

bool Cls_PrepareQueryFromChunk(QueryGlyph& query, Chunk& chunk, bool narrowTrim) {
  ScratchGlyph scratch;
  return Cls_PrepareQueryGlyph(query, Cls_ViewChunkGlyph(chunk, scratch), narrowTrim);
}

bool Cls_PrepareBoldQueryGlyph(QueryGlyph& query, const ByteBitmap& glyph) {
  query.isPrepared = false;
  if (!Cls_SetQueryAspect(query, glyph.height, glyph.width)) return false;
  ScratchGlyph thinned;
  return ErodeBoldGlyph(glyph, thinned) && FillQuery(query, thinned);
}

bool Cls_PrepareBoldQueryFromChunk(QueryGlyph& query, Chunk& chunk) {
  ScratchGlyph scratch;
  return Cls_PrepareBoldQueryGlyph(query, Cls_ViewChunkGlyph(chunk, scratch));
}

bool Cls_SetQueryAspect(QueryGlyph& query, int height, int width) {
  const PageGeometry& page = Eng_PageGeometry();
  const int64_t corrected = page.yDpi == 0 ? height : (int64_t{height} * page.xDpi + page.yDpi / 2) / page.yDpi;
  if (corrected < 1 || corrected > 16 * width || width > 18 * corrected) return false;
  query.isSmall = corrected < kSmallGlyphRows;
  query.aspectCode = static_cast<uint8_t>(std::min<int64_t>(255, width * 128 / corrected));
  return true;
}

void Cls_SetQueryCells(QueryGlyph& query, std::span<const uint8_t> cells) {
  int count = 0;
  for (size_t cell = 0; cell < cells.size(); ++cell) {
    query.blackCells[count] = static_cast<uint8_t>(cell);
    count += cells[cell] != 0;
  }
  query.blackCount = count;
}

void Cls_QueryCellsFromBits(QueryGlyph& query) {
  GridImage cells;
  Cls_UnpackGlyphBits(query.bits, cells);
  Cls_SetQueryCells(query, {cells.pixels, cells.Area()});
  query.isPrepared = true;
}

int Cls_MeasureSlant(const ByteBitmap& cells) {
  const int rows = cells.height * 17 / 100;
  return DoubledMiddle(cells, 0, rows) - DoubledMiddle(cells, cells.height - rows, rows) + cells.width + cells.height -
         2;
}

double Cls_CentralDensity(const ByteBitmap& glyph) {
  if (glyph.Area() == 0) return 0;
  const int margin = glyph.height / 7;
  return CountInk(glyph, margin, glyph.height - margin) /
         (static_cast<double>(glyph.height - 2 * margin) * glyph.width);
}

bool Cls_ErodeBoldGlyph(ByteBitmap& glyph) {
  ScratchGlyph eroded;
  return ErodeBoldGlyph(glyph, eroded) && Cls_CopyByteBitmap(glyph, eroded);
}

}  // namespace lumorix
