// Freshly traced zones are raw: blocks lie in pieces, and rules, labels and small graphics lie inside pictures. A
// fixed sequence of passes joins them, after which the label map carries the ids of the zones that are left.
// Statuses are 0, kZoneNotRedefined or the failure of a polygon operation; joins made before a failure stay.
#pragma once

#include "engine/bitmap/bitmap.h"

namespace lumorix {

struct Polygon;

// The text and graphics masks, in which the passes count pixels. Null for a mask that holds nothing.
struct MaskCopies {
  BitmapPtr text;
  BitmapPtr graphics;
};

MaskCopies Zone_CopyTextAndGraphicsMasks(bool wantText, bool wantGraphics);
// Frees both copies before the copies themselves go.
void Zone_FreeMaskCopyPair(MaskCopies& copies);

// Needs a remap table that has just been reset.
[[nodiscard]] int Zone_PostProcessZones(const MaskCopies& copies, const Bitmap* graphicsMask,
                                        const Bitmap* separationMask);

// Bridges the notches of up to half an inch in the outlines of a list's zones.
[[nodiscard]] int Zone_FillZoneNotches(int list);
// Larger graphics take in the smaller ones that they mostly cover.
[[nodiscard]] int Zone_AbsorbContainedGraphics();
// Graphics take in the rules and the scraps of text that lie in them.
[[nodiscard]] int Zone_GraphicsAbsorbText(const MaskCopies& copies, const Bitmap* graphicsMask,
                                          const Bitmap* separationMask);

// Whether over a third of the outline's box is black in an image of half the label map's resolution.
bool Zone_IsDenseOnImage(const Polygon& outline, const Bitmap& image);

}  // namespace lumorix
