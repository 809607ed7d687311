/*
 * Links text regions to pictures, then tidies the linked captions. LA_FindCaptions writes the
 * caption type and linkedId, which LA_GroupCaptions and LA_ExtendCaptionLeft read, so it has to
 * run before them. Grouping merges the captions of one picture side by side of it, and extending
 * moves left edges only outwards.
 */
#include "engine/layout/captions.h"

#include <algorithm>

#include "engine/core/pool_allocator.h"
#include "engine/layout/caption_score.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/text_merging.h"

namespace lumorix {
namespace {

enum class Side { kAbove, kBelow, kRight, kLeft };

bool IsCaption(const LATextRgn& text) { return text.textType == LATextType::kCaption && text.typeInfo; }

// Height decides first, so a caption above and to the right counts as above. With a picture from
// 100 to 300, a centre at 90 is above, but one at 100 is beside.
Side SideOf(const LABox& picture, const LABox& caption) {
  const int centre = caption.TwiceCentreY() / 2;
  if (centre < picture.top) return Side::kAbove;
  if (centre > picture.bottom) return Side::kBelow;
  return caption.TwiceCentreX() >= picture.TwiceCentreX() ? Side::kRight : Side::kLeft;
}

void GroupCaptionsOf(LAPage& page, const LAPicRgn& picture) {
  // All sides are decided first, since merging moves the centres.
  PoolVector<RgnIdList> sides;
  for (const Side side : {Side::kAbove, Side::kBelow, Side::kRight, Side::kLeft}) {
    sides.push_back(LA_CollectTexts(page, [&](const LATextRgn& text) {
      return IsCaption(text) && text.typeInfo->linkedId == picture.id && SideOf(picture, text) == side;
    }));
  }
  for (RgnIdList& captions : sides) LA_MergeListInOrder(page, captions);
}

}  // namespace

// Cross-multiplying in 64 bits avoids rounding; exactly 60 percent of the page area already fails,
// while exactly 92 percent of its width passes.
bool LA_IsCaptionPicture(const LAPage& page, const LAPicRgn& picture) {
  const int64_t pageWidth = page.stats.PageWidth();
  const int64_t pageHeight = page.stats.PageHeight();
  return picture.Area() * 10 < 6 * pageWidth * pageHeight && picture.Width() * 100 <= 92 * pageWidth &&
         picture.Height() * 100 <= 98 * pageHeight;
}

void LA_FindCaptions(LAPage& page) {
  for (const LAPicRgn* picture : page.regions.Pictures()) LA_FindCaptionsOfPicture(page, *picture, /*enabled=*/true);
}

void LA_FindCaptionsOfPicture(LAPage& page, const LAPicRgn& picture, bool enabled) {
  const LAPageStats& stats = page.stats;
  if (stats.ContentWidth() < 1 || stats.PageWidth() < 1 || stats.PageHeight() < 1) return;
  if (!LA_IsCaptionPicture(page, picture)) return;
  for (LATextRgn* text : page.regions.Texts()) {
    if (!text->IsBodyCandidate() && text->textType != LATextType::kCaption) continue;
    if (!LA_ScoreRegionPair(page, picture, *text, enabled)) continue;
    text->SetTextType(LATextType::kCaption);
    text->typeInfo->linkedId = picture.id;
    // Compares with the picture's middle, not its bottom: for a picture from 100 to 300, text
    // starting at 210 counts as below even when it stands beside.
    text->typeInfo->belowPicture = text->top >= picture.TwiceCentreY() / 2;
  }
}

void LA_GroupCaptions(LAPage& page) {
  for (const LAPicRgn* picture : page.regions.Pictures()) GroupCaptionsOf(page, *picture);
  page.RecomputeTextStats();
}

void LA_ExtendCaptionLeft(LAPage& page) {
  for (LATextRgn* text : page.regions.Texts()) {
    if (!IsCaption(*text)) continue;
    const LAPicRgn* picture = page.regions.FindPicture(text->typeInfo->linkedId, /*includeAbsorbed=*/true);
    if (picture == nullptr || text->bottom <= picture->bottom) continue;
    // left2 limits the widening: with the picture's left at 100, a left2 of 80 gives 100 and one
    // of 120 gives 120.
    const int left = std::max(text->left2, picture->left);
    if (left < text->left) page.regions.SetTextLeft(*text, left);
  }
}

}  // namespace lumorix
