// The straight rule lines of the page, kept in a horizontal and a vertical store from the page analysis to the end of
// the page. Each store is one block from the general pools.
#pragma once

#include <cstdint>

#include "engine/core/flag_set.h"
#include "engine/core/pool_containers.h"

namespace lumorix {

struct Rect;

enum class RulingFlag : uint16_t {
  kDoubleThirdStyle = 0x200,
  kMatched = 0x1000,  // The line-level rule finder reports the same rule.
};

// Inclusive page pixels; y0 = y1 on a horizontal ruling and x0 = x1 on a vertical one.
struct Ruling {
  Ruling* next = nullptr;
  int16_t x0 = 0;
  int16_t y0 = 0;
  int16_t x1 = 0;
  int16_t y1 = 0;
  int16_t thickness = 0;
  uint16_t gap = 0;  // Between the lines of a double rule; always 0.
  FlagSet<RulingFlag> flags;
};

// Engine start: empties both stores without freeing them.
void Rgn_ForgetRulings();
int Rgn_ResetRulingStores();  // The same; returns 0.
void Rgn_FreeRulings();
void Rgn_FreeHRulings();
void Rgn_FreeVRulings();

// Replace a store by an empty one with room for `capacity` rulings. 0, or -1 without memory.
int Rgn_AllocHRulings(int capacity);
int Rgn_AllocVRulings(int capacity);
int Rgn_AllocRulingStores(int verticalCapacity, int horizontalCapacity);  // The sum of both results.
int Rgn_HRulingCapacity();
int Rgn_VRulingCapacity();
// 0, or -1 when the store is full.
int Rgn_AddHRuling(int x0, int x1, int y, int thickness);
int Rgn_AddVRuling(int y0, int y1, int x, int thickness);
// These keep the rectangle's corners as the ends and take the thickness from it.
int Rgn_AddHRulingRect(const Rect& rect);
int Rgn_AddVRulingRect(const Rect& rect);
// Fills all of a record but its link.
void Rgn_SetRulingFromRect(const Rect& rect, Ruling& ruling, int thickness);

// The first ruling of a store, or null; follow `next`.
Ruling* Rgn_GetHRulings();
Ruling* Rgn_GetVRulings();

void Rgn_RotateRulings180();
void Rgn_MarkMatchedHRulings();
// Replaces `columns` by the x centres, ascending, of the vertical rulings that cross the middle row of top..bottom.
void Rgn_VRulingCrossings(PoolVector<int>& columns, int top, int bottom);
// Replaces the rulings by their pieces that lie in text zones.
void Rgn_ClipRulingsToTextZones();

// The distance between the ends of the common part of two inclusive intervals; 0 when they have none.
int Rgn_IntervalOverlap(int firstStart, int firstEnd, int secondStart, int secondEnd);
// The same for the columns of two horizontal rulings that lie close together; 0 for any others.
int Rgn_HRulingsOverlap(const Ruling& first, const Ruling& second);
// Counts up, and from 3 back to 0.
int& Rgn_StepCycle4(int& counter);

}  // namespace lumorix
