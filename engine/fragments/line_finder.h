// Finds the lines of a zone whose lines do not run straight across it: wavy lines, or columns whose lines lie at
// different heights. It cuts the zone into vertical slices, finds the line bands of each and links them into lines.
// A finder lives on its caller's stack and serves one zone.
#pragma once

#include "engine/fragments/fragment_container.h"
#include "engine/fragments/line_find_params.h"
#include "engine/fragments/skew_shear.h"

namespace lumorix {

struct ZoneLineSet;

struct LineFinder {
  int zoneId = 0;
  Box zoneBox = kEmptyFragmentBox;
  OCR::FragmentList* source = nullptr;  // The fragments that no line has taken yet.
  ZoneLineSet* target = nullptr;
  double skew = 0;
  RowShear shear;
  bool shearGiven = false;
};

void Line_InitLineFinder(LineFinder& finder, const LineFindParams& params, double skew, int zoneId,
                         OCR::FragmentList& source, ZoneLineSet& target);
void Line_DestroyLineFinder(LineFinder& finder);

// For fragments that already have their row shifts.
inline void Line_SetFinderShear(LineFinder& finder, const RowShear& shear) {
  finder.shear = shear;
  finder.shearGiven = true;
}

// True when the zone needed the finder, which has then built its lines.
bool Line_TryFinderPath(LineFinder& finder);

// Builds the lines only to rate them, in percent: the share of text-like ink, and the confidence of that share.
void Line_ScoreZoneFragments(LineFinder& finder, int& textShare, int& confidence);

}  // namespace lumorix
