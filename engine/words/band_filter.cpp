#include "engine/words/band_filter.h"

namespace lumorix {
namespace {

struct TextBand {
  int low = -1;
  int high = 32767;
} band;

}  // namespace

void Word_CreatePools() {}

void Word_ResetBand() { band = {}; }

void Word_SetBandLow(int row) { band.low = row; }

int Word_GetBandLow() { return band.low; }

void Word_SetBandHigh(int row) { band.high = row; }

bool Word_IsOutsideBand(int top, int bottom) {
  const int middle = (top + bottom) >> 1;
  return middle < band.low || middle > band.high;
}

}  // namespace lumorix
