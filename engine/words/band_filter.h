// The union with which fragments, Chunks, words and lines grow their boxes, and the band of rows outside which the
// word stages take nothing for text.
#pragma once

#include <algorithm>

#include "engine/bitmap/box.h"

namespace lumorix {

// What a union starts from.
constexpr Box kUnionStartBox = {.top = 32767, .bottom = 0, .left = 32767, .right = 0};

constexpr void Word_InitEmptyBox(Box& box) { box = kUnionStartBox; }

constexpr void Word_UnionBox(Box& box, const Box& other) {
  box = {std::min(box.top, other.top), std::max(box.bottom, other.bottom), std::min(box.left, other.left),
         std::max(box.right, other.right)};
}

// Has no width or no height when the two are apart.
constexpr Box Word_IntersectBoxes(const Box& a, const Box& b) {
  return {std::max(a.top, b.top), std::min(a.bottom, b.bottom), std::max(a.left, b.left), std::min(a.right, b.right)};
}

// The start-up hook of the word stages, which need no pools.
void Word_CreatePools();

// Opens the band to every row.
void Word_ResetBand();
void Word_SetBandLow(int row);
int Word_GetBandLow();
void Word_SetBandHigh(int row);

// Whether the middle of these rows lies outside the band; its limits are inside.
bool Word_IsOutsideBand(int top, int bottom);

}  // namespace lumorix
