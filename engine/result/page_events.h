// The events that describe the page rather than its words: header, zones, tables, pictures, fonts and rules.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/pool_allocator.h"

namespace lumorix {

struct Region;

// The regions of a container's chain, in order.
PoolVector<const Region*> Trov_ChainOf(const Region& container);

void Trov_EmitHeader();
// Opens the page, whose size is given in pixels, and lists its zones and pictures.
void Trov_EmitPageRecords(int width, int height);
// While a region is read only to count its characters, with its document thrown away afterwards, the page lists
// that region's zone alone (and the cells of its chain), and no pictures or rules: counting each small zone of a
// page then costs what the zone holds, not what the page holds, unless the page's zones have chains. 0 lists
// everything again.
void Trov_SetCountedRegion(int region);
// Does nothing for a region without a flow-group record.
void Trov_EmitTableStart(const Region& region);
// Defines a font of the statistics table in the document.
void Trov_EmitFont(int index);
// Leaves out the rules that are no longer than a hundredth of the page. The rules are numbered on from `sequence`,
// which runs on over every image block of the page.
void Trov_EmitRules(int pageWidth, int pageHeight, int& sequence);
// How many text zones the rules have been compared with, over the engine's run.
int64_t Trov_TextZonesLookedAtByRules();
// How many regions the pages' zone lists have looked at, over the engine's run.
int64_t Trov_ZonesLookedAtByZoneLists();

}  // namespace lumorix
