// The form in which the prototype classifier compares glyphs: a 12 x 12 grid packed into nine tiles of 4 x 4 cells.
// Prototypes are stored this way in the shape file. Nothing here allocates from the pools or changes shared state,
// Cls_SetGlyphGrid and the query glyph's own allocation apart, so the data builder may prepare samples on many threads.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace lumorix {

struct ByteBitmap;
struct Chunk;
struct CIoCallbacks;

constexpr int kStandardGridSide = 12;
constexpr int kMaxGridCells = 144;
constexpr int kMaxPackedBytes = kMaxGridCells / 8;
constexpr int kMaxTiles = kMaxPackedBytes / 2;
// Glyphs with fewer rows, corrected to square pixels, are small.
constexpr int kSmallGlyphRows = 12;

// The parts of a code word.
constexpr uint16_t kCodeMask = 0x1FF;
constexpr uint16_t kItalicCodeBit = 0x4000;
constexpr uint16_t kUprightCodeBit = 0x8000;
constexpr uint16_t kCodeKindBits = 0xF000;

struct GlyphGrid {
  int width = kStandardGridSide;
  int height = kStandardGridSide;
  bool isSet = false;  // By a loaded prototype section.

  int Cells() const { return width * height; }
  int PackedBytes() const { return (Cells() + 7) / 8; }
  int Tiles() const { return PackedBytes() / 2; }
};

// The grid must have 1 to kMaxGridCells cells. Its cell count, GlyphGridCells, is Cls_GlyphGrid().Cells().
void Cls_SetGlyphGrid(int width, int height);
void Cls_ClearGridSet();
const GlyphGrid& Cls_GlyphGrid();

struct GlyphBits {
  uint16_t codeWord = 0;
  // Row by row from the top left, two bytes a tile, as in the file. A grid of another size stays in plain row order.
  std::array<uint8_t, kMaxPackedBytes> bytes = {};

  // The index of a tile's cells into the table of pattern weights.
  unsigned Tile(int index) const { return bytes[2 * index] | bytes[2 * index + 1] << 8; }
};

// `cells` has the size of the grid.
GlyphBits Cls_PackGlyphBits(const ByteBitmap& cells);
void Cls_CopyGlyphBits(GlyphBits& to, const GlyphBits& from);
// A GlyphBits owns nothing beyond itself; deleting one leaves it blank, as a released glyph.
void Cls_GlyphBitsDtor(GlyphBits& bits);
void Cls_GlyphBitsDelete(GlyphBits& bits);
// The packed bytes in plain row order.
std::array<uint8_t, kMaxPackedBytes> Cls_UnpackTileOrder(const GlyphBits& bits);
// `cells` must have room for the grid, whose size it takes; its tag becomes the character code.
void Cls_UnpackGlyphBits(const GlyphBits& bits, ByteBitmap& cells);
// The bytes read, or kErrShortData.
int Cls_ReadGlyphBits(GlyphBits& bits, const CIoCallbacks& stream);
int Cls_CountGlyphBits(const GlyphBits& bits);
// Differing cells plus adjacent pairs of them within each tile, 0..360. The pattern weights must have been built.
int Cls_GlyphBitsDistance(const GlyphBits& a, const GlyphBits& b);
int Cls_ByteGridDistance(const ByteBitmap& a, const ByteBitmap& b);

// A glyph ready to be classified.
struct QueryGlyph {
  GlyphBits bits;
  uint8_t aspectCode = 0;  // Width over height in 128ths.
  uint16_t slant = 0;      // Grid width + height - 2 is upright; more leans right.
  bool isSmall = false;
  bool isPrepared = false;
  int blackCount = 0;
  std::array<uint8_t, kMaxGridCells> blackCells = {};  // Row-major cell numbers, ascending.

  // Width over height in eighths, as in a prototype's class byte.
  int AspectClass() const { return aspectCode / 16; }
};

// The classifier's query glyph comes from the language-data pools, made by the first prototype load and freed with the
// prototypes. Cls_FreeQueryGlyph and Cls_FreeIfSetAlt clear the pointer; the second accepts a null one.
QueryGlyph* Cls_AllocQueryGlyph();
void Cls_FreeQueryGlyph(QueryGlyph*& query);
void Cls_FreeIfSetAlt(QueryGlyph*& query);
// Not prepared.
void Cls_InitQueryGlyph(QueryGlyph& query);

// False for a blank glyph or one too long and thin to be a character. Heights are corrected by the page's resolutions,
// and taken as they are when no page is set. With `narrowTrim`, narrow glyphs pass through Cls_CompressTallGlyph.
bool Cls_PrepareQueryGlyph(QueryGlyph& query, const ByteBitmap& glyph, bool narrowTrim);
bool Cls_PrepareQueryFromChunk(QueryGlyph& query, Chunk& chunk, bool narrowTrim);
// The same for the thinned glyph; false unless Cls_ErodeBoldGlyph changes it.
bool Cls_PrepareBoldQueryGlyph(QueryGlyph& query, const ByteBitmap& glyph);
bool Cls_PrepareBoldQueryFromChunk(QueryGlyph& query, Chunk& chunk);
bool Cls_SetQueryAspect(QueryGlyph& query, int height, int width);
void Cls_SetQueryCells(QueryGlyph& query, std::span<const uint8_t> cells);
// Rebuilds the black cells from the packed ones.
void Cls_QueryCellsFromBits(QueryGlyph& query);
int Cls_MeasureSlant(const ByteBitmap& cells);

// The share of ink in all but the top and bottom sevenths.
double Cls_CentralDensity(const ByteBitmap& glyph);
// Thins a blotted glyph in place, and says whether it did.
bool Cls_ErodeBoldGlyph(ByteBitmap& glyph);

}  // namespace lumorix
