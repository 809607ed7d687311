// Small-angle rotation as two shears in one pass. Along an output row the source steps up one row at the end of every
// "run" of columns; down the image it moves right one pixel every few rows.
#include <cstdlib>
#include <span>

#include "ipshared/src/fxpmath.h"
#include "ipshared/src/i_frame.h"
#include "ipshared/src/i_internal.h"
#include "ipshared/src/i_skew.h"

namespace lumorix {
namespace {

using namespace ip;

constexpr int kOneQ16 = 65536;
constexpr int kNegligibleShear = 2;

// In Q16.
struct Shear {
  int64_t pixelsPerRow;
  int64_t rowsPerPixel;
};

int RoundQ16(int64_t value) { return static_cast<int>((value + kOneQ16 / 2) / kOneQ16); }

// The columns of one output word that come from one source row.
struct Piece {
  int word;
  uint32_t mask;
  int run;
};

// Cuts a row into runs whose lengths average the reciprocal of the shear, and those at word boundaries into pieces.
template <typename Visit>
void miRotShearMasks(int64_t rowsPerPixel, int words, int depth, Visit visit) {
  constexpr int kOneQ12 = 4096;
  // Never below one unit: with a mean of 0 no run would have a length, and the walk would never reach the row's end.
  const auto meanLength = static_cast<int>(std::max<int64_t>(int64_t{kOneQ12} * kOneQ16 / rowsPerPixel, 1));
  const int rowBits = words * kWordBits;
  int error = 0;
  for (int run = 0, bit = 0; bit < rowBits; ++run) {
    const int extra = error < 0 ? 1 : 0;
    error += extra * kOneQ12 - meanLength % kOneQ12;
    const int runEnd = std::min(bit + (meanLength / kOneQ12 + extra) * depth, rowBits);
    while (bit < runEnd) {
      const int pieceEnd = std::min(runEnd, (WordOf(bit) + 1) * kWordBits);
      visit(Piece{WordOf(bit), BitsFrom(bit) & BitsUpTo(pieceEnd - 1), run});
      bit = pieceEnd;
    }
  }
}

// The image, with white all around it.
class Source {
 public:
  Source(ConstImage rows, int width, int height, int depth)
      : rows_(rows),
        lastWord_(WordOf(width * depth - 1)),
        height_(height),
        depth_(depth),
        background_(depth == 1 ? 0 : kAllOnes),
        padding_(background_ & ~BitsUpTo(width * depth - 1)),
        topBits_(LowBitsOfGroups(1, depth) << (depth - 1)) {}

  int depth() const { return depth_; }

  // The 32 bits of row `y` from `bit` on.
  uint32_t BitsAt(int bit, int y) const {
    if (y < 0 || y >= height_) return background_;
    const ConstRow row = rows_[y];
    const int word = WordOf(bit);
    if (word >= 0 && word + 1 < lastWord_) return Straddle(row[word], row[word + 1], BitOf(bit));
    return Straddle(EdgeWord(row, word), EdgeWord(row, word + 1), BitOf(bit));
  }

  // The top bit of each dark pixel.
  uint32_t Dark(uint32_t pixels) const { return (pixels ^ background_) & topBits_; }

 private:
  uint32_t EdgeWord(ConstRow row, int word) const {
    if (word < 0 || word > lastWord_) return background_;
    return word == lastWord_ ? row[word] | padding_ : row[word];
  }

  ConstImage rows_;
  int lastWord_;
  int height_;
  int depth_;
  uint32_t background_;
  uint32_t padding_;
  uint32_t topBits_;
};

// Whether a 2 x 2 dark block of source rows y - 1 and y would come out under a light pixel of the previous output row,
// which would break its stroke.
bool BreaksStroke(const Source& source, int bit, int y, uint32_t mask, uint32_t previousOutput) {
  const auto darkInBoth = [&](int at) {
    return source.Dark(source.BitsAt(at, y)) & source.Dark(source.BitsAt(at, y - 1));
  };
  const uint32_t exposed = darkInBoth(bit) & mask & ~source.Dark(previousOutput);
  return exposed != 0 && (exposed & (darkInBoth(bit - source.depth()) | darkInBoth(bit + source.depth()))) != 0;
}

// The row's first pixel comes from `firstBit` of source row `firstY`. Smooths when the previous output row is given.
void ShearRow(uint32_t* output, const Source& source, std::span<const Piece> pieces, int firstBit, int firstY,
              const uint32_t* previousOutput) {
  std::fill_n(output, pieces.back().word + 1, 0);
  for (const Piece& piece : pieces) {
    int bit = firstBit + piece.word * kWordBits;
    const int y = firstY - piece.run;
    if (previousOutput != nullptr && BreaksStroke(source, bit, y, piece.mask, previousOutput[piece.word])) {
      bit -= source.depth();
    }
    output[piece.word] |= source.BitsAt(bit, y) & piece.mask;
  }
}

void miShearRow(uint32_t* output, const Source& source, std::span<const Piece> pieces, int firstBit, int firstY) {
  ShearRow(output, source, pieces, firstBit, firstY, nullptr);
}

// The 1-bit and the deeper smoothing share one body: Source::Dark finds the dark pixels at every depth.
void miShearRowSmooth1(uint32_t* output, const Source& source, std::span<const Piece> pieces, int firstBit, int firstY,
                       const uint32_t* previousOutput) {
  ShearRow(output, source, pieces, firstBit, firstY, previousOutput);
}

void miShearRowSmoothN(uint32_t* output, const Source& source, std::span<const Piece> pieces, int firstBit, int firstY,
                       const uint32_t* previousOutput) {
  ShearRow(output, source, pieces, firstBit, firstY, previousOutput);
}

// Output rows wait in a ring until no later row reads the source row that they replace.
IpStatus ShearImage(const IpContext* context, Image image, int width, int height, int depth, Shear shear,
                    std::span<const Piece> pieces, bool smooth) {
  const int words = WordsFor(width * depth);
  const int runCount = pieces.back().run + 1;
  // Sized by the shear runs as well as by the slope: on a short image a ring sized by the slope alone overwrites rows
  // before they are read.
  const int ringRows = std::min(height, std::max(RoundQ16(shear.rowsPerPixel * width) + height / 32, runCount + 3) - 1);
  const WorkBuffer<uint32_t> ring(context, static_cast<size_t>(ringRows) * words);
  if (!ring) return kIpOutOfMemory;
  if (IsCancelled(context)) return kIpCancelled;
  const auto ringRow = [&](int y) { return &ring[static_cast<size_t>(y % ringRows) * words]; };

  const Source source(image, width, height, depth);
  const int rowOffset = RoundQ16(width / 2 * shear.rowsPerPixel);
  int bitOffset = -RoundQ16(height / 2 * shear.pixelsPerRow) * depth;
  int64_t drift = 0;
  for (int y = 0; y < height; ++y) {
    const bool ringIsFull = y >= ringRows;
    if (ringIsFull) CopyWords(image[y - ringRows], RowAt(ringRow(y)), words);
    if (!smooth || y == 0) {
      miShearRow(ringRow(y), source, pieces, bitOffset, y + rowOffset);
    } else if (depth == 1) {
      miShearRowSmooth1(ringRow(y), source, pieces, bitOffset, y + rowOffset, ringRow(y - 1));
    } else {
      miShearRowSmoothN(ringRow(y), source, pieces, bitOffset, y + rowOffset, ringRow(y - 1));
    }
    drift += shear.pixelsPerRow;
    if (drift >= kOneQ16) {
      drift %= kOneQ16;
      bitOffset += depth;
    }
    if (y % (ringIsFull ? 256 : 512) == 0 && IsCancelled(context)) return kIpCancelled;
  }
  for (int y = height - ringRows; y < height; ++y) CopyWords(image[y], RowAt(ringRow(y)), words);
  return kIpOk;
}

}  // namespace

IpStatus i_RotateSmallAngle(const IpContext* context, void* image, int framedWidth, int framedHeight, int stride,
                            int angle, int depth, bool smooth, int xResolution, int yResolution) {
  if (!IsPackedDepth(depth)) return kIpBadDepth;
  if (angle < -kIpMaxSmallAngle || angle > kIpMaxSmallAngle) return kIpAngleOutOfRange;
  const bool squarePixels = std::abs(int64_t{xResolution} - yResolution) < 2;
  if (!squarePixels && (xResolution == 0 || yResolution == 0)) return kIpBadArgument;

  int sine = 0;
  ipSineQ15(context, angle, sine);
  const int64_t slope = 2 * std::abs(sine);
  const Shear shear =
      squarePixels ? Shear{slope, slope} : Shear{slope * xResolution / yResolution, slope * yResolution / xResolution};
  const int width = framedWidth - kIpFrame;
  const int height = framedHeight - kIpFrame;
  if (std::min(shear.pixelsPerRow, shear.rowsPerPixel) <= kNegligibleShear || width < 1 || height < 1) return kIpOk;

  const int words = WordsFor(width * depth);
  size_t pieceCount = 0;
  miRotShearMasks(shear.rowsPerPixel, words, depth, [&](const Piece&) { ++pieceCount; });
  const WorkBuffer<Piece> pieces(context, pieceCount);
  if (!pieces) return kIpOutOfMemory;
  Piece* nextPiece = pieces.data();
  miRotShearMasks(shear.rowsPerPixel, words, depth, [&](const Piece& piece) { *nextPiece++ = piece; });

  // Seen upside down, a counter-clockwise turn is a clockwise one.
  const Image inner = ImageAt(image, stride).Inner(depth);
  const IpStatus status = ShearImage(context, angle < 0 ? inner.UpsideDown(height) : inner, width, height, depth, shear,
                                     {pieces.data(), pieceCount}, smooth);
  return status != kIpOk ? status : i_ClearRowPadding(context, inner.origin, width, height, stride, depth);
}

}  // namespace lumorix
