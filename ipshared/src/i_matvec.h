// The matrix-vector product behind a layer of the character classifier's network.
#pragma once

#include "ipshared/src/i_utils.h"

namespace lumorix {

// Each row of weights is padded to a multiple of 8 bytes. The sums wrap at 32 bits.
IpStatus i_MatVecInt8(const IpContext* context, const int8_t* weights, const int32_t* input, int32_t* output, int rows,
                      int columns);

}  // namespace lumorix
