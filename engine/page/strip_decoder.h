// Turns the bytes that the host delivers for a page image into packed rows of the engine's image block, whatever the
// compression. Decoding is resumable: when the stream runs dry inside a row, the next call goes on from there. One
// image is decoded at a time.
#pragma once

namespace lumorix {

struct CIoCallbacks;
struct ImageBlock;

// The compression types of D_SetImage. Every other number is refused.
enum class Compression {
  kFaxByteAligned = 1,  // T.4 one-dimensional, no end-of-line codes.
  kFaxTwoDimensional = 2,
  kFaxOneDimensional = 3,
  kFaxOneDimensionalAligned = 4,
  kFaxGroup4 = 5,
  kRaw = 6,
  kRawAlternate = 7,
  kPackBits = 8,
  kInvertedRuns = 11,  // Counts marked by the two top bits; 0 is black.
  kRawBottomUp = 13,
};

// Decodes what the stream holds, at most `rowsLeft` rows, which it counts down. `type` is a Compression; the decoder
// keeps its buffers in `pool`. Returns the bytes produced or kErrBadCompression.
[[nodiscard]] int Page_DecodeImageStrip(ImageBlock& block, int type, int inputBytesPerRow, int& rowsLeft,
                                        const CIoCallbacks& stream, bool reverseBits, int pool);
// The image is complete or abandoned: frees the decoder's state.
void Page_EndImageDecode(ImageBlock& block, int type, int pool);

}  // namespace lumorix
