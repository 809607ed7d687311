// Line finding works on level rows even when a zone is slightly skewed. Instead of rotating the image, each fragment
// gets a row shift that depends on its column. Angles are in degrees, positive when the text rises to the right.
#pragma once

#include "engine/fragments/fragment_container.h"

namespace lumorix {

struct RowShear {
  double tangent = 0;
  int baseShift = 0;  // Keeps every shift at 1 or more.
  int top = 0;        // The range that holds the shifted rows of all fragments.
  int bottom = 0;

  int ShiftOf(const OCR::Fragment& fragment) const {
    return static_cast<int>(fragment.CentreColumn() * tangent + 0.5) + baseShift;
  }
};

double Line_SkewTangent(double angle);

// 0 when there are too few fragments to tell.
double Line_EstimateSkew(const OCR::FragmentVector& fragments);

// Writes the row shift of every fragment.
RowShear Line_ShearFragments(OCR::FragmentList& fragments, double angle);

}  // namespace lumorix
