// Decodes CCITT Group 3 and Group 4 fax codes into packed rows, one row at a time. The input of the row in hand is
// kept, so that the row can be decoded again from its first bit when the stream ran dry in the middle of it.
// The decoder and its buffers live in the pool that it is given, and may simply go with that pool.
#pragma once

#include <cstdint>

#include "engine/core/pool.h"
#include "engine/page/strip_decoder.h"

namespace lumorix {

struct CIoCallbacks;
struct FaxDecoder;

enum class FaxRowResult {
  kWritten,
  kNoInput,    // Nothing was written: the stream has ended, or the rest of the row has yet to arrive.
  kDataEnded,  // Nothing was written: the data end here, with a Group 4 end-of-block code, whatever follows.
  kFailed,
};

// A coding with end-of-line codes survives damage in up to half of the image's rows. Null without memory.
FaxDecoder* Fax_InitDecoder(Compression coding, int width, int imageRows, PoolId pool);
// For the next strip: drops the input read ahead and starts again from a white row above.
void Fax_ResetDecoder(FaxDecoder& decoder);
void Fax_FreeDecoder(FaxDecoder* decoder);

// Writes (width + 7) / 8 bytes. A damaged row becomes a copy of `rowAbove`, or white when that is null.
FaxRowResult Fax_DecodeRow(FaxDecoder& decoder, const CIoCallbacks& stream, uint8_t* row, const uint8_t* rowAbove);

}  // namespace lumorix
