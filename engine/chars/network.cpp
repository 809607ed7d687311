/*
 * Runs small fully connected networks in integer arithmetic, and builds, reads and frees them.
 * Cls_RunNetwork passes the inputs through the layers in order, each layer's activations being the
 * next one's inputs, and the result is left in the last layer's activations. For each layer the
 * weight rows are first multiplied with the inputs, by the library kernel, vector code or a plain
 * loop, and the sums are then biased, scaled and looked up in the activation table. The vector
 * width is shared by all networks, while sums and activations are stored in the layers, so a run
 * overwrites those of the run before.
 */
#include "engine/chars/network.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/chars/network_vectors.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/words/big_endian.h"
#include "engine/words/language_memory.h"
#include "ipshared/src/i_matvec.h"

namespace lumorix {
namespace {

// A first byte from this value on announces a class map of 16-bit entries.
constexpr int kWideMapMarker = 100;

// Indexed by the magnitude of a scaled sum. Only the half for sums from 0 up is stored, and
// Cls_Activation mirrors it for negative ones.
constexpr std::array<int16_t, 512> kActivation = {
    0,   2,   5,   8,   11,  14,  17,  20,  23,  26,  29,  32,  35,  38,  41,  44,  46,  49,  52,  55,  58,  61,  64,
    67,  70,  73,  75,  78,  81,  84,  87,  90,  93,  95,  98,  101, 104, 107, 109, 112, 115, 118, 121, 123, 126, 129,
    132, 134, 137, 140, 143, 145, 148, 151, 153, 156, 159, 161, 164, 166, 169, 172, 174, 177, 179, 182, 185, 187, 190,
    192, 195, 197, 200, 202, 204, 207, 209, 212, 214, 217, 219, 221, 224, 226, 228, 231, 233, 235, 238, 240, 242, 244,
    247, 249, 251, 253, 255, 258, 260, 262, 264, 266, 268, 270, 272, 274, 277, 279, 281, 283, 285, 287, 289, 291, 292,
    294, 296, 298, 300, 302, 304, 306, 308, 309, 311, 313, 315, 317, 318, 320, 322, 324, 325, 327, 329, 330, 332, 334,
    335, 337, 338, 340, 342, 343, 345, 346, 348, 349, 351, 352, 354, 355, 357, 358, 360, 361, 362, 364, 365, 367, 368,
    369, 371, 372, 373, 375, 376, 377, 378, 380, 381, 382, 383, 385, 386, 387, 388, 389, 391, 392, 393, 394, 395, 396,
    397, 398, 400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 415, 416, 417, 418, 419,
    420, 421, 422, 423, 423, 424, 425, 426, 427, 428, 428, 429, 430, 431, 431, 432, 433, 434, 434, 435, 436, 437, 437,
    438, 439, 439, 440, 441, 441, 442, 443, 443, 444, 445, 445, 446, 446, 447, 448, 448, 449, 449, 450, 451, 451, 452,
    452, 453, 453, 454, 454, 455, 455, 456, 456, 457, 457, 458, 458, 459, 459, 460, 460, 461, 461, 462, 462, 463, 463,
    463, 464, 464, 465, 465, 466, 466, 466, 467, 467, 468, 468, 468, 469, 469, 469, 470, 470, 470, 471, 471, 472, 472,
    472, 473, 473, 473, 473, 474, 474, 474, 475, 475, 475, 476, 476, 476, 477, 477, 477, 477, 478, 478, 478, 478, 479,
    479, 479, 479, 480, 480, 480, 480, 481, 481, 481, 481, 482, 482, 482, 482, 483, 483, 483, 483, 483, 484, 484, 484,
    484, 484, 485, 485, 485, 485, 485, 486, 486, 486, 486, 486, 486, 487, 487, 487, 487, 487, 487, 488, 488, 488, 488,
    488, 488, 489, 489, 489, 489, 489, 489, 489, 490, 490, 490, 490, 490, 490, 490, 490, 491, 491, 491, 491, 491, 491,
    491, 491, 492, 492, 492, 492, 492, 492, 492, 492, 492, 493, 493, 493, 493, 493, 493, 493, 493, 493, 493, 494, 494,
    494, 494, 494, 494, 494, 494, 494, 494, 494, 494, 495, 495, 495, 495, 495, 495, 495, 495, 495, 495, 495, 495, 495,
    496, 496, 496, 496, 496, 496, 496, 496, 496, 496, 496, 496, 496, 496, 496, 496, 497, 497, 497, 497, 497, 497, 497,
    497, 497, 497, 497, 497, 497, 497, 497, 497, 497, 497, 497, 498, 498, 498, 498, 498, 498, 498, 498, 498, 498, 498,
    498, 498, 498, 498, 498, 498, 498, 498, 498, 498, 498, 498, 498, 499, 499, 499, 499, 499, 499, 499, 499, 499, 499,
    499, 499, 499, 499, 499, 499};

// kActivation widened for the vector units' table look-ups.
constexpr auto kWideActivation = [] {
  std::array<int32_t, kActivation.size()> wide = {};
  std::copy(kActivation.begin(), kActivation.end(), wide.begin());
  return wide;
}();

int WidestVectorBits() {
#ifdef LUMORIX_VECTOR_DOT_ROWS
  __builtin_cpu_init();  // It may run before the constructor that would do this.
  return __builtin_cpu_supports("avx2") ? 256 : 128;
#else
  return 0;
#endif
}

// The width of the vectors that the layers' sums are made with, 0 for the portable loop.
struct {
  // Set at start-up to the widest that the processor offers, and changed later only by
  // Cls_LimitVectorWidth.
  int bits = WidestVectorBits();
} vectorUnit;

// The arithmetic is that of 32-bit registers, except that the product with the scale saturates instead of wrapping:
// past 32 bits a sum lies far beyond the activation's end, and wrapped it would take the opposite sign.
int32_t ScaledSum(int64_t dotProduct, int bias, int scale) {
  // With bias 10, dot product 4880 and scale 1200 this is 10000 * 1200 = 12,000,000; a sixth of it
  // is 2,000,000, and the shift leaves 61. The division rounds towards zero but the shift
  // downwards, so the negated product yields -62.
  const int64_t product = (int64_t{bias} * 512 + dotProduct) * scale;
  return (static_cast<int32_t>(std::clamp<int64_t>(product, INT32_MIN, INT32_MAX)) / 6) >> 15;
}

// The sums of each weight row times the narrowed inputs, which are padded with zeros to the row length. The sums cannot
// overflow: 255 products of at most 2^7 * 2^15.
void DotRows(const int16_t* narrow, MlpLayer& layer) {
  const int rowLength = layer.rowLength / kInputAlignment * kInputAlignment;  // Tells the compiler of the padding.
  for (int output = 0; output < layer.outputs; ++output) {
    const int8_t* row = layer.WeightRow(output).data();
    int32_t sum = 0;
    for (int input = 0; input < rowLength; ++input) sum += int16_t{row[input]} * narrow[input];
    layer.sums[output] = sum;
  }
}

bool NarrowInputs(std::span<const int32_t> inputs, const MlpLayer& layer, int16_t* narrow) {
  int32_t lostBits = 0;
  for (int input = 0; input < layer.inputs; ++input) {
    narrow[input] = static_cast<int16_t>(inputs[input]);
    // A value that does not survive the narrowing differs from its copy in some bit: 40000 turns
    // into -25536. The differences are gathered over all inputs and tested once at the end.
    lostBits |= narrow[input] ^ inputs[input];
  }
  // Zeros make the padded end of each weight row add nothing to the sum.
  std::fill(narrow + layer.inputs, narrow + layer.rowLength, int16_t{0});
  return lostBits == 0;
}

// Features and activations fit 16 bits, and vector units multiply and add eight or sixteen such numbers at a stroke.
// False, with nothing done, when an input is larger.
bool MatVecNarrow(std::span<const int32_t> inputs, MlpLayer& layer) {
  std::array<int16_t, kMaxLayerUnits + 1> narrow;  // Written up to the row length before it is read.
#ifdef LUMORIX_VECTOR_DOT_ROWS
  if (vectorUnit.bits > 0) {
    const auto available = static_cast<int>(std::min<size_t>(inputs.size(), kMaxLayerUnits + 1));
    if (!network_vectors::NarrowInputs(inputs.data(), layer.inputs, available, layer.rowLength, narrow.data())) {
      return false;
    }
    const network_vectors::RowBlock block{layer.weights, narrow.data(), layer.rowLength, layer.outputs,
                                          layer.sums.data()};
    // Any width other than 256 that is above 0 selects the narrow vectors.
    vectorUnit.bits == 256 ? network_vectors::DotRowsWideVectors(block) : network_vectors::DotRowsNarrowVectors(block);
    return true;
  }
#endif
  if (!NarrowInputs(inputs, layer, narrow.data())) return false;
  DotRows(narrow.data(), layer);
  return true;
}

// For inputs that do not fit 16 bits. A sum past 32 bits saturates 2^16 short of their end, so that the bias added
// later cannot pass it either.
void Cls_MatVecScalar(std::span<const int32_t> inputs, MlpLayer& layer) {
  // This is 2,147,418,111. A bias is at least -128 and so adds at most 65,536 in magnitude, which
  // brings the total to no more than the 32-bit limit.
  constexpr int64_t kLargestSum = INT32_MAX - 128 * 512;
  // The narrow way is tried first, and the 64-bit loop below runs only when some input is too
  // large for it.
  if (MatVecNarrow(inputs, layer)) return;
  for (int output = 0; output < layer.outputs; ++output) {
    const std::span<const int8_t> row = layer.WeightRow(output);
    int64_t sum = 0;
    for (size_t input = 0; input < row.size(); ++input) sum += int64_t{row[input]} * inputs[input];
    layer.sums[output] = static_cast<int32_t>(std::clamp(sum, -kLargestSum, kLargestSum));
  }
}

// The library's kernel sums in 32 bits, which hold every sum only of inputs that fit 16.
bool MatVecAccelerated(std::span<const int32_t> inputs, MlpLayer& layer) {
  const auto fits16Bits = [](int32_t input) { return input >= INT16_MIN && input <= INT16_MAX; };
  // The kernel is given the full row length, so the inputs must reach that far and not just to the
  // layer's own count. If it reports a failure, the caller makes the sums again by the other way.
  return Eng_IsAccelEnabled() && std::ssize(inputs) >= layer.rowLength &&
         std::all_of(inputs.begin(), inputs.begin() + layer.inputs, fits16Bits) &&
         i_MatVecInt8(Eng_IpContext(), layer.weights, inputs.data(), layer.sums.data(), layer.outputs,
                      layer.rowLength) == kIpOk;
}

int Cls_AllocLayer(int number, int inputs, int outputs, MlpLayer& layer) {
  layer.number = number;
  layer.inputs = inputs;
  layer.outputs = outputs;
  // Rounded up to whole blocks: if the alignment were 16, 35 inputs would give rows of 48 weights.
  layer.rowLength = (inputs + kInputAlignment - 1) / kInputAlignment * kInputAlignment;
  // A layer without inputs passes the checks in Cls_ReadLayer; asking for one byte even then lets
  // a null pointer stand for lack of memory alone.
  const int weightCount = std::max(layer.rowLength * outputs, 1);
  layer.weights = Lang_NewArray<int8_t>(weightCount).data();
  return layer.weights ? kOk : kErrOutOfMemory;
}

// Frees a block of the language-data pools and forgets it.
template <typename Record>
void Cls_FreePointerSlot(Record*& slot) {
  Pool_Free(std::exchange(slot, nullptr));
}

bool Cls_ReadByteValue(uint8_t& value, const CIoCallbacks& stream) { return Lang_ReadU8(value, stream); }

// High byte first.
bool Cls_ReadU16Pair(uint16_t& value, const CIoCallbacks& stream) { return Lang_ReadU16BE(value, stream); }

MlpNetwork* NewNetwork(int layerCount) {
  auto* network = Lang_New<MlpNetwork>();
  if (network) network->layerCount = layerCount;
  return network;
}

// The stream holds one byte each for number, inputs and outputs, then a bias per output, the
// weights row by row, and a two-byte scale. A layer of 3 inputs and 2 outputs takes 3 + 2 + 6 + 2
// = 13 bytes. After a failure the weights may already be allocated, and the caller has to free
// them.
int Cls_ReadLayer(const CIoCallbacks& stream, MlpLayer& layer) {
  uint8_t number = 0;
  uint8_t inputs = 0;
  uint8_t outputs = 0;
  if (!Cls_ReadByteValue(number, stream) || !Cls_ReadByteValue(inputs, stream) || !Cls_ReadByteValue(outputs, stream) ||
      outputs == 0) {
    return kErrMalformedData;
  }
  if (Cls_AllocLayer(number, inputs, outputs, layer) != kOk) return kErrOutOfMemory;

  bool isComplete = Lang_ReadBytes(layer.biases.data(), outputs, stream);
  for (int output = 0; output < outputs && isComplete; ++output) {
    // The stream carries no padding, so only the real inputs of each row are read, although the
    // rows lie further apart in memory.
    isComplete = Lang_ReadBytes(layer.WeightRow(output).data(), inputs, stream);
  }
  uint16_t scale = 0;
  if (!isComplete || !Cls_ReadU16Pair(scale, stream)) return kErrMalformedData;
  layer.scale = scale;
  return kOk;
}

int ReadClassMap(const CIoCallbacks& stream, MlpNetwork& network, size_t entrySize, bool keepSelectionBits) {
  std::array<uint8_t, 2 * kMaxLayerUnits> bytes = {};
  if (!Lang_ReadBytes(bytes.data(), network.Outputs() * entrySize, stream)) return kErrMalformedData;
  for (int output = 0; output < network.Outputs(); ++output) {
    // Entries are one or two bytes long, high byte first: the bytes 1 and 44 make 300.
    const uint32_t entry = Lang_DecodeBE({&bytes[output * entrySize], entrySize});
    // Unless the caller asks for it, the selection bit is removed, so that the entry holds the
    // bare class.
    network.classMap[output] = static_cast<uint16_t>(keepSelectionBits ? entry : entry & ~kSelectsNetworkBit);
  }
  return kOk;
}

}  // namespace

int Cls_Activation(int sum) {
  constexpr int kLast = kActivation.size() - 1;
  // The limits are symmetrical, so the negation below always gives a valid index, even for the
  // smallest int.
  const int clamped = std::clamp(sum, -kLast, kLast);
  return clamped < 0 ? -kActivation[-clamped] : kActivation[clamped];
}

// Maps a raw score to the range 0 to 1000, in pieces of different slope, with 0 at 200. For
// example, -500 gives 100, 225 gives 450, and 1000 gives 850.
int Cls_MapNetworkScore(int rawScore) {
  if (rawScore <= -1000) return 0;
  if (rawScore < 0) return 200 + rawScore / 5;
  if (rawScore <= 450) return 200 + rawScore * 500 / 450;
  return rawScore < 2000 ? 700 + rawScore * 300 / 2000 : 1000;
}

// The processor is asked anew each time, so a later call can also raise the limit again. A request
// of 0 selects the portable loop, and one beyond the processor's means is cut down; the return
// value is the width now in force.
int Cls_LimitVectorWidth(int widestBits) {
  vectorUnit.bits = std::min(widestBits, WidestVectorBits());
  return vectorUnit.bits;
}

int Cls_RunNetwork(std::span<const int32_t> inputs, MlpNetwork& network, bool allowAccelerated) {
  // Surplus inputs are accepted and only too few are refused.
  if (std::ssize(inputs) < network.Inputs()) return kErrBadArgument;
  Cls_RunFirstLayer(inputs, network.layers[0], allowAccelerated);
  for (int index = 1; index < network.layerCount; ++index) {
    const MlpLayer& previous = network.layers[index - 1];
    // Found out only on the way: the layers before the mismatch have then already run and hold new
    // activations.
    if (network.layers[index].inputs != previous.outputs) return kErrBadArgument;
    // The whole activation array is handed on, not just the previous layer's outputs, which gives
    // the accelerated way values up to the padded row length if the array is long enough.
    Cls_RunFirstLayer(previous.activations, network.layers[index], allowAccelerated);
  }
  return kOk;
}

// Serves every layer of a network, not just the first. The sums go through two stages in the same
// array: at first they hold the plain products, and the portable loop then replaces each by its
// scaled value.
void Cls_RunFirstLayer(std::span<const int32_t> inputs, MlpLayer& layer, bool allowAccelerated) {
  if (!allowAccelerated || !MatVecAccelerated(inputs, layer)) Cls_MatVecScalar(inputs, layer);
  // Counts the outputs that are finished. If the wide vectors completed 16 of 20, the loop below
  // would do the last 4; without them it does all.
  int output = 0;
#ifdef LUMORIX_VECTOR_DOT_ROWS
  if (vectorUnit.bits == 256) {
    output = network_vectors::FinishOutputsWide({layer.sums.data(), layer.biases.data(), layer.scale, layer.outputs,
                                                 layer.activations.data(), kWideActivation.data()});
  }
#endif
  for (; output < layer.outputs; ++output) {
    layer.sums[output] = ScaledSum(layer.sums[output], layer.biases[output], layer.scale);
    layer.activations[output] = Cls_Activation(layer.sums[output]);
  }
}

// Each value has one weight and one bias of its own and is replaced in place, so both spans must
// be at least as long as `values`. With value 100, weight 50, bias 2 and scale 1200, the sum is
// 5000 + 1024 = 6024, which scales to 36, the index into the activation table.
void Cls_RunDiagonalLayer(std::span<int32_t> values, int scale, std::span<const int8_t> weights,
                          std::span<const int8_t> biases) {
  for (size_t index = 0; index < values.size(); ++index) {
    values[index] = Cls_Activation(ScaledSum(int64_t{weights[index]} * values[index], biases[index], scale));
  }
}

// Both layers are given the same hidden count, which Cls_RunNetwork checks between neighbours. On
// failure whatever was allocated is freed and `network` is null.
int Cls_NewTwoLayerNetwork(int inputs, int hidden, int outputs, MlpNetwork*& network) {
  network = NewNetwork(2);
  if (network && Cls_AllocLayer(0, inputs, hidden, network->layers[0]) == kOk &&
      Cls_AllocLayer(1, hidden, outputs, network->layers[1]) == kOk) {
    return kOk;
  }
  Cls_FreeNetwork(network);
  return kErrOutOfMemory;
}

int Cls_ReadNetwork(const CIoCallbacks& stream, MlpNetwork*& network, bool keepSelectionBits) {
  // Cleared before the first read, so that every early return leaves the caller with null and not
  // with an old pointer.
  network = nullptr;
  uint8_t layerCount = 0;
  if (!Lang_ReadU8(layerCount, stream)) return kErrMalformedData;
  // A first byte of 2 means two layers with one-byte map entries. A first byte of 100 means
  // two-byte entries, and the layer count is in the byte that follows.
  const bool hasWideMap = layerCount >= kWideMapMarker;
  uint8_t contextOffset = 0;
  if (hasWideMap && !Lang_ReadU8(layerCount, stream)) return kErrMalformedData;
  // At least one layer is required because Cls_RunNetwork runs the first without looking at the
  // count.
  if (layerCount < 1 || layerCount > kMaxNetworkLayers) return kErrBadDataFile;
  if (!Lang_ReadU8(contextOffset, stream)) return kErrMalformedData;

  network = NewNetwork(layerCount);
  if (!network) return kErrOutOfMemory;
  network->contextOffset = contextOffset;
  int status = kOk;
  for (int index = 0; index < layerCount && status == kOk; ++index) {
    status = Cls_ReadLayer(stream, network->layers[index]);
  }
  // The class map comes after the layers and can be read only then, as its length depends on the
  // network's outputs.
  if (status == kOk) status = ReadClassMap(stream, *network, hasWideMap ? 2 : 1, keepSelectionBits);
  // The one place where a half-read network is released, whichever step failed.
  if (status != kOk) Cls_FreeNetwork(network);
  return status;
}

void Cls_FreeLayerBuffers(MlpLayer& layer) { Cls_FreePointerSlot(layer.weights); }

void Cls_FreeNetwork(MlpNetwork*& network) {
  if (!network) return;
  // The weights go before the record, which holds the only pointers to them. The loop covers all
  // layer slots and not just those in use.
  for (MlpLayer& layer : network->layers) Cls_FreeLayerBuffers(layer);
  Cls_FreePointerSlot(network);
}

}  // namespace lumorix
