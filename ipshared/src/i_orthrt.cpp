/*
 * Turns packed images by a quarter or a half. A quarter turn cuts the source into strips of as
 * many rows as a word has pixels, and each strip fills one column of words in the destination.
 * Within a strip, each byte column is looked up in a spread table, gathered four rows to a word
 * and transposed. A half turn needs no table: it reverses the pixels of each row and the order of
 * the rows, through a spare row when it works in place.
 */
#include "ipshared/src/i_orthrt.h"

#include <array>
#include <memory>

#include "ipshared/src/i_internal.h"

namespace lumorix {
namespace {

using namespace ip;

constexpr int kByteBits = 8;
constexpr int kByteValues = 256;
constexpr int kGroupRows = 4;  // Rows whose spread bytes interleave into one word.

// Transposes a square of fields, one row to a word, by swapping ever smaller quadrants.
template <size_t Size, size_t Half = Size / 2>
void Transpose(std::array<uint32_t, Size>& rows) {
  if constexpr (Half > 0) {
    constexpr int kShift = kWordBits / Size * Half;
    constexpr uint32_t kRightHalves = LowBitsOfGroups(kShift, 2 * kShift);
    for (size_t row = 0; row < Size; ++row) {
      // Rows in the lower half of a block were already changed as partners: with Half 2 of Size 8,
      // rows 0, 1, 4 and 5 pair with 2, 3, 6 and 7.
      if ((row & Half) != 0) continue;
      // Swaps the upper row's right fields with the lower row's left ones by XOR, without a
      // temporary: 0xAAAABBBB over 0xCCCCDDDD becomes 0xAAAACCCC over 0xBBBBDDDD.
      const uint32_t difference = (rows[row] ^ rows[row + Half] >> kShift) & kRightHalves;
      rows[row] ^= difference;
      rows[row + Half] ^= difference << kShift;
    }
    Transpose<Size, Half / 2>(rows);
  }
}

// Turns one byte column of a strip into one word of each of the next destination rows.
template <int Depth>
void TransposeByteColumn(Image destination, ConstImage strip, int byte, const uint32_t* spread) {
  constexpr int kPixelsPerByte = kByteBits / Depth;
  std::array<uint32_t, kPixelsPerByte> words{};
  for (int group = 0; group < kPixelsPerByte; ++group) {
    for (int row = 0; row < kGroupRows; ++row) {
      const uint8_t pixels = strip[group * kGroupRows + row].ByteAt(byte);
      // Each spread pixel has room for three more above it, so four rows shift in side by side
      // without overlap. A field then holds one column's pixels from four rows, the first row's
      // leftmost.
      words[group] = words[group] << Depth | (Depth == kByteBits ? pixels : spread[pixels]);
    }
  }
  // Before this a word holds all the byte's columns for four rows; afterwards it holds one column
  // for all the strip's rows. At depth 8 the single word is already complete.
  Transpose(words);
  for (int pixel = 0; pixel < kPixelsPerByte; ++pixel) destination[byte * kPixelsPerByte + pixel].Set(0, words[pixel]);
}

// Column x of a strip of one word's worth of rows becomes the first word of destination row x.
template <int Depth>
void TransposeStrip(Image destination, ConstImage strip, int width, const uint32_t* spread) {
  constexpr int kPixelsPerByte = kByteBits / Depth;
  // Whole bytes are turned: width 10 at depth 1 makes 2 bytes, which write 16 destination rows.
  const int byteCount = (width + kPixelsPerByte - 1) / kPixelsPerByte;
  for (int word = 0; word * kWordBytes < byteCount; ++word) {
    // Collects the set bits of all the strip's rows, so that one test a byte tells whether that
    // byte column is blank. The loop below shifts the next byte to the top each time, in step with
    // its counter.
    uint32_t ink = 0;
    for (int row = 0; row < kWordBits / Depth; ++row) ink |= strip[row][word];
    for (int byte = word * kWordBytes; byte < std::min(byteCount, (word + 1) * kWordBytes); ++byte, ink <<= kByteBits) {
      if ((ink & LeftBits(kByteBits)) != 0) {
        TransposeByteColumn<Depth>(destination, strip, byte, spread);
      } else {
        // A blank column must still be written, as the destination may hold old pixels.
        for (int pixel = 0; pixel < kPixelsPerByte; ++pixel) destination[byte * kPixelsPerByte + pixel].Set(0, 0);
      }
    }
  }
}

enum class Turn { kClockwise, kCounterClockwise };

// Either turn is a transposition with one of the images upside down.
IpStatus TurnQuarter(const IpContext* context, Turn turn, Image destination, ConstImage source, int framedWidth,
                     int framedHeight, int depth) {
  // Must come before the kernel is chosen, since the depth's trailing zeros index the array: 1, 2,
  // 4 and 8 give 0 to 3.
  if (!IsPackedDepth(depth)) return kIpBadDepth;
  uint32_t* table = nullptr;
  if (const IpStatus status = miRotSpreadTable(context, table, depth); status != kIpOk) {
    return Reported(context, "ipshared\\src\\miorthrt", __LINE__, status);
  }
  const auto release = [context](uint32_t* block) { context->workMemory.free(block, 0, context->workMemory.user); };
  // Gives the table back on every return, cancelled ones included. At depth 8 the pointer is null
  // and the deleter is not called.
  const std::unique_ptr<uint32_t, decltype(release)> spread(table, release);

  const int width = framedWidth - kIpFrame;
  const int height = framedHeight - kIpFrame;
  const bool clockwise = turn == Turn::kClockwise;
  // A plain transposition sends column x to row x. With the source upside down, its bottom row
  // becomes the left column, which is clockwise; with the destination upside down, column x lands
  // in row width - 1 - x, which is counter-clockwise.
  source = clockwise ? source.Inner(depth).UpsideDown(height) : source.Inner(depth);
  destination = clockwise ? destination.Inner(depth) : destination.Inner(depth).UpsideDown(width);

  constexpr std::array kKernels{TransposeStrip<1>, TransposeStrip<2>, TransposeStrip<4>, TransposeStrip<8>};
  const auto kernel = kKernels[std::countr_zero(static_cast<unsigned>(depth))];
  const int stripCount = WordsFor(height * depth);
  for (int done = 0; done < stripCount; ++done) {
    const int strip = clockwise ? done : stripCount - 1 - done;
    kernel(destination.From(strip, 0), source.From(0, strip * (kWordBits / depth)), width, spread.get());
    // Strips already turned stay in the destination.
    if (IsCancelled(context)) return kIpCancelled;
  }
  return kIpOk;
}

uint32_t ReversePixels(uint32_t word, int depth) {
  // Swaps bytes, then ever smaller groups down to one pixel: at depth 4, 0x12345678 becomes
  // 0x78563412 and then 0x87654321.
  word = SwapBytes(word);
  if (depth <= 4) word = (word & 0x0F0F0F0F) << 4 | (word >> 4 & 0x0F0F0F0F);
  if (depth <= 2) word = (word & 0x33333333) << 2 | (word >> 2 & 0x33333333);
  if (depth == 1) word = (word & 0x55555555) << 1 | (word >> 1 & 0x55555555);
  return word;
}

// The source's padding bits are dropped, and the destination's come out 0.
void miReverseRow(Row destination, ConstRow source, int width, int depth) {
  const int words = WordsFor(width * depth);
  const int padding = words * kWordBits - width * depth;
  uint32_t right = 0;
  for (int word = 0; word < words; ++word) {
    const uint32_t reversed = ReversePixels(source[word], depth);
    // Reversal moves the padding to the front of the last source word, and the straddle shifts it
    // out. With 40 pixels at depth 1 the padding is 24: the first destination word takes the 8
    // pixels of source word 1, then 24 from word 0.
    destination.Set(words - 1 - word, Straddle(reversed, right, padding));
    right = reversed;
  }
}

IpStatus TurnHalfInPlace(const IpContext* context, Image image, int width, int height, int depth) {
  const int words = WordsFor(width * depth);
  const WorkBuffer<uint32_t> buffer(context, words);
  if (!buffer) return kIpOutOfMemory;
  const Row spare = RowAt(buffer.data());
  // Meets in the middle: with 5 rows, row 2 is its own partner and is reversed through the spare
  // row alone.
  for (int top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
    // The top row must be saved before the bottom one overwrites it. A row cannot be reversed onto
    // itself either, because words are written from the right while others are still to be read
    // there.
    miReverseRow(spare, image[top], width, depth);
    if (top < bottom) miReverseRow(image[top], image[bottom], width, depth);
    CopyWords(image[bottom], spare, words);
    if (top < bottom && IsCancelled(context)) return kIpCancelled;
  }
  return kIpOk;
}

}  // namespace

IpStatus miRotSpreadTable(const IpContext* context, uint32_t*& table, int depth) {
  // Cleared first, so that the caller gets null on every failure.
  table = nullptr;
  if (!IsPackedDepth(depth)) return kIpBadDepth;
  if (depth == kByteBits) return kIpOk;
  if (context == nullptr) return kIpOutOfMemory;
  const IpAllocator& memory = context->workMemory;
  table = static_cast<uint32_t*>(memory.calloc(kByteValues, sizeof(uint32_t), 0, memory.user));
  if (table == nullptr) return kIpOutOfMemory;
  const uint32_t lastPixel = (1U << depth) - 1;
  for (uint32_t byte = 1; byte < kByteValues; ++byte) {
    // Builds on the entry for the byte without its last pixel, which is smaller and so already
    // filled; entry 0 comes zeroed from calloc. At depth 2, 0xE4 holds the pixels 3, 2, 1, 0 and
    // gives 0x03020100.
    table[byte] = table[byte >> depth] << (kGroupRows * depth) | (byte & lastPixel);
  }
  return kIpOk;
}

IpStatus i_Rotate90(const IpContext* context, void* destination, const void* source, int framedWidth, int framedHeight,
                    int sourceStride, int destinationStride, int depth) {
  return TurnQuarter(context, Turn::kClockwise, ImageAt(destination, destinationStride), ImageAt(source, sourceStride),
                     framedWidth, framedHeight, depth);
}

IpStatus i_Rotate270(const IpContext* context, void* destination, const void* source, int framedWidth, int framedHeight,
                     int sourceStride, int destinationStride, int depth) {
  return TurnQuarter(context, Turn::kCounterClockwise, ImageAt(destination, destinationStride),
                     ImageAt(source, sourceStride), framedWidth, framedHeight, depth);
}

IpStatus i_Rotate180(const IpContext* context, void* destination, const void* source, int framedWidth, int framedHeight,
                     int sourceStride, int destinationStride, int depth) {
  if (!IsPackedDepth(depth)) return kIpBadDepth;
  const int width = framedWidth - kIpFrame;
  const int height = framedHeight - kIpFrame;
  if (width < 1 || height < 1) return kIpOk;
  const ConstImage from = ImageAt(source, sourceStride).Inner(depth);
  const Image to = ImageAt(destination, destinationStride).Inner(depth);
  // Writing straight to the mirrored row would destroy source rows not yet read, so an image
  // turned onto itself swaps its rows in pairs.
  if (from.origin == to.origin) return TurnHalfInPlace(context, to, width, height, depth);
  for (int y = 0; y < height; ++y) {
    miReverseRow(to[height - 1 - y], from[y], width, depth);
    if (IsCancelled(context)) return kIpCancelled;
  }
  return kIpOk;
}

}  // namespace lumorix
