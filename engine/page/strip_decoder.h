// Turns the bytes that the host delivers for a page image into packed rows of the engine's image block, whatever the
// compression. Decoding is resumable: when the stream runs dry inside a row, the next call goes on from there. One
// image is decoded at a time.
#pragma once

#include <cstdint>

#include "engine/core/page_image.h"
#include "engine/core/pool.h"

namespace lumorix {

struct CIoCallbacks;

// Decodes what the stream holds, at most `rowsLeft` rows, which it counts down. The decoder keeps its buffers in
// `pool`. Returns the bytes produced or kErrBadCompression.
[[nodiscard]] int Page_DecodeImageStrip(ImageBlock& block, Compression type, int inputBytesPerRow, int& rowsLeft,
                                        const CIoCallbacks& stream, bool reverseBits, PoolId pool);
// The image is complete or abandoned: frees the decoder's state.
void Page_EndImageDecode(ImageBlock& block, Compression type, PoolId pool);

// Whether the coded data have ended before the last row, so that no further input can add to the image.
bool Page_HasCodedDataEnded();

// Whether the image in hand has its first pixel in the lowest bit of each byte.
bool Page_IsBitReversing();
uint8_t Page_ReversedByte(uint8_t byte);
void Page_ReverseBits(uint8_t* begin, uint8_t* end);

}  // namespace lumorix
