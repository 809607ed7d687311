// The auxiliary regions in which the page analysis leaves three of its masks behind, as run lists, for zoning and
// recognition. The masks have the label map's size.
#pragma once

#include <span>

namespace lumorix {

struct Bitmap;
struct Rect;

// The areas outside the page's wide white spaces, and the graphics. Both regions exist even for blank masks. 0, or
// kInnerOutOfMemory when either cannot be had: without them the page would read as empty.
[[nodiscard]] int Page_DefineMaskRegions(const Bitmap* content, const Bitmap* graphics);

// The places where a horizontal rule meets a vertical one, at which zones are cut apart; with rectangle-list shapes
// also `ruleRects`. Without any junction there is no such region.
void Page_DefineJunctionRegion(const Bitmap* vRules, const Bitmap* hRules, std::span<Rect> ruleRects);

}  // namespace lumorix
