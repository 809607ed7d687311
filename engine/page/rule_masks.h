// Finds the rules of a page (ruling lines, table and frame lines) on the working image, once the graphics have left
// it, and keeps them in hRuleMask and vRuleMask. Taking them out of the working image leaves the text clean.
#pragma once

#include "engine/bitmap/rect.h"
#include "engine/core/pool_allocator.h"
#include "engine/zones/auto_zoning.h"

namespace lumorix {

struct Bitmap;
struct CcrRecord;
struct IpRunNode;
struct PageImageSet;

// Fills both masks and says in `found` which hold anything. 0 or an inner code.
[[nodiscard]] int Seg_DetectRules(PageImageSet& images, MasksFound& found);

// Checks the vertical rules against the page itself, then moves all rules from workImage to workScratch. `ruleRects`
// receives the page pixels of the vertical rules. 0 or an inner code.
[[nodiscard]] int Seg_FinishRules(const Bitmap& page, PageImageSet& images, MasksFound& found,
                                  PoolVector<Rect>& ruleRects);

// Nothing is a rule inside a zone of inverse text.
void Page_ClearRulesInContentZones(Bitmap& vRules, Bitmap& hRules);

// Takes the bars that are too thick for rules out of both masks and returns them; null without memory.
Bitmap* Page_TakeBarsFromRules(Bitmap& vRules, Bitmap& hRules);

// The context of Seg_FillSmallBox, a CcrFilter that keeps nothing but blackens the box of every component under both
// limits in a packed buffer with the labelled bitmap's geometry.
struct SmallBoxFiller {
  uint8_t* data = nullptr;
  int stride = 0;
  int widthLimit = 0;
  int heightLimit = 0;
};
bool Seg_FillSmallBox(const CcrRecord& component, const IpRunNode* runChain, void* filler);

}  // namespace lumorix
