// The connected components of a bitmap as fragments. The labelling's source lives only for the call, so fragments
// made with LabellingMode::kBoxesOnly can never build their runs.
#pragma once

#include "engine/bitmap/bitmap.h"
#include "engine/fragments/fragment_builders.h"

namespace lumorix {

void Bmp_ExtractFragments(const Bitmap& bitmap, OCR::FragmentContainer& container, bool eightConnected,
                          LabellingMode mode, FragmentFilter filter = nullptr, void* filterContext = nullptr);

// Of the part of the image inside a box. Extraction inside an area, Bmp_ExtractFragmentsInRect, is this form for a
// box and the next one for an area given as runs.
void Bmp_ExtractFragmentsRegion(const Bitmap& bitmap, Box box, OCR::FragmentContainer& container, bool eightConnected,
                                LabellingMode mode, FragmentFilter filter = nullptr, void* filterContext = nullptr);

// Of the pixels under the runs, which are moved by (dx, dy) and then magnified by the shifts.
void Bmp_ExtractFragmentsInRuns(const Bitmap& bitmap, const RunList& runs, int xShift, int yShift, int dx, int dy,
                                OCR::FragmentContainer& container, bool eightConnected, LabellingMode mode,
                                FragmentFilter filter = nullptr, void* filterContext = nullptr);

}  // namespace lumorix
