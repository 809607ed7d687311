/*
 * Absorbs neighbouring pieces and the pieces within a frame into one picture, and separately asks
 * the zone table to extend the pictures' zones. Merging changes the regions, but the zone targets
 * start from the boxes kept by LA_SavePictureBoxes, so that call must come before the other two.
 * Widening to columns reads the column records, so it comes after the sections are known.
 */
#include "engine/layout/pictures.h"

#include <algorithm>

#include "engine/layout/captions.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/region_geometry.h"
#include "engine/layout/zone_exchange.h"

namespace lumorix {
namespace {

bool LA_BothHaveCaptionLines(const LAPage& page, const LAPicRgn& a, const LAPicRgn& b) {
  const auto& texts = page.regions.Texts();
  const auto hasCaptionLine = [&](const LAPicRgn& picture) {
    return std::any_of(texts.begin(), texts.end(), [&](auto* text) { return LA_IsCaptionLineBelow(picture, *text); });
  };
  return hasCaptionLine(a) && hasCaptionLine(b);
}

// Grown to the top and bottom of its partner, and leftwards up to it, as far as its free space allows.
LABox ExtendedTowards(const LAPicRgn& picture, const LABox& partner) {
  constexpr int kGap = 25;
  LABox box = picture.saved;
  if (box.top > partner.top) box.top = std::max(partner.top, picture.top2);
  if (box.bottom < partner.bottom) box.bottom = std::min(partner.bottom, picture.bottom2);
  // Of a side-by-side pair, this moves only the right-hand picture. With the partner ending at 400
  // and this box starting at 500, the new left edge is 425, or 450 if the free space begins there.
  if (partner.right + kGap < box.left) box.left = std::max(partner.right + kGap, picture.left2);
  return box;
}

void LA_ExtendPicturePair(const LAPage& page, const LAPicRgn& a, const LAPicRgn& b) {
  // Both targets start from saved boxes, so a merge that has just enlarged `a` does not distort
  // them.
  PictureExtendTo(page.zoneTable, a.id, ExtendedTowards(a, b.saved));
  PictureExtendTo(page.zoneTable, b.id, ExtendedTowards(b, a.saved));
}

void MergeSideBySidePictures(LAPage& page) {
  const auto& pictures = page.regions.AllPictures();
  for (auto first = pictures.begin(); first != pictures.end(); ++first) {
    LAPicRgn& picture = **first;
    if (picture.absorbed) continue;
    // Searching only behind `first` tests each pair once. A picture takes at most one partner
    // here, the first that fits.
    const auto found = std::find_if(first + 1, pictures.end(), [&](const LAPicRgn* other) {
      return !other->absorbed && LA_PicturesMergeable(page, &picture, other);
    });
    if (found == pictures.end()) continue;
    LAPicRgn& partner = **found;
    // Two pictures with a caption line each remain separate regions, yet their zones are still
    // drawn towards each other below.
    if (!LA_BothHaveCaptionLines(page, picture, partner)) LARgnList::AbsorbPicture(picture, partner);
    LA_ExtendPicturePair(page, picture, partner);
  }
}

void LA_MergeFramePictures(LAPage& page) {
  for (const LAFrameRgn* frame : page.regions.Frames()) {
    if (frame->largestPictureId == 0 || !frame->IsMostlyPicture()) continue;
    LAPicRgn* largest = page.regions.FindPicture(frame->largestPictureId, /*includeAbsorbed=*/false);
    // The side-by-side pass may already have absorbed the largest picture; the frame is then left
    // as it is.
    if (largest == nullptr) continue;
    largest->ExtendBox(*frame);
    for (const int id : frame->pictures) {
      LAPicRgn* other = page.regions.FindPicture(id, /*includeAbsorbed=*/false);
      if (other != nullptr && other != largest) LARgnList::AbsorbPicture(*largest, *other);
    }
  }
}

void ExtendPictureToColumn(const LAPage& page, const LAPicRgn& picture, const ColumnPair& column) {
  constexpr int kMinReach = 40;  // Into the column.
  const int left = std::max(column.left, picture.savedLeft2);
  // For a column from 100 to 500, a picture starting at 150 is widened to 100, or to 120 if its
  // free space ends there. One starting at 470 reaches only 30 into the column and keeps its left
  // edge.
  if (left < picture.saved.left && picture.saved.left <= column.right - kMinReach) {
    PictureExtendLeft(page.zoneTable, picture.id, left);
  }
  const int right = std::min(column.right, picture.savedRight2);
  if (right > picture.saved.right && picture.saved.right >= column.left + kMinReach) {
    PictureExtendRight(page.zoneTable, picture.id, right);
  }
}

}  // namespace

void LA_SavePictureBoxes(LAPage& page) {
  for (LAPicRgn* picture : page.regions.AllPictures()) picture->SaveBox();
}

void LA_MergePictures(LAPage& page) {
  MergeSideBySidePictures(page);
  LA_MergeFramePictures(page);
  page.RecomputePictureStats();
}

void LA_ExtendPicturesInSections(LAPage& page) {
  constexpr int kMinReach = 30;  // Into the section.
  LA_ExtendCaptionLeft(page);
  for (const LAColumnRecord& record : page.columnRecords) {
    const int top = record.sectionTop + kMinReach;
    const int bottom = std::max(record.sectionBottom - kMinReach, 0);
    for (const LAPicRgn* picture : page.regions.AllPictures()) {
      // In a section from 200 to 800, a picture ending at 225 only grazes the section and is
      // skipped. One that reaches far enough into two sections is fitted to the columns of both.
      if (picture->saved.top > bottom || picture->saved.bottom < top) continue;
      for (const ColumnPair& column : record.columnPairs) ExtendPictureToColumn(page, *picture, column);
    }
  }
}

}  // namespace lumorix
