/*
 * Multiplies a matrix of signed bytes by a vector of 32-bit integers, one dot product for each
 * output.
 */
#include "ipshared/src/i_matvec.h"

namespace lumorix {

IpStatus i_MatVecInt8(const IpContext*, const int8_t* weights, const int32_t* input, int32_t* output, int rows,
                      int columns) {
  if (columns < 1) return kIpOk;
  // 10 columns take 16 bytes; the padding is stepped over, not read.
  const int rowBytes = (columns + 7) / 8 * 8;
  for (int row = 0; row < rows; ++row, weights += rowBytes) {
    // Unsigned, because signed overflow would be undefined.
    uint32_t sum = 0;
    for (int column = 0; column < columns; ++column) {
      sum += static_cast<uint32_t>(weights[column]) * static_cast<uint32_t>(input[column]);
    }
    output[row] = static_cast<int32_t>(sum);
  }
  return kIpOk;
}

}  // namespace lumorix
