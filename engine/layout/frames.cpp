/*
 * Finds frames drawn by rulings on a page and takes the text inside them out of the body. Boxes
 * with sides become closed frames, and pairs of horizontal bars become open ones.
 * LA_FindFramesAndRulings adds the frames to the page's regions and marks the rulings and pictures
 * around them. LA_TypeFrameText relies on those frames: it makes text in a closed frame a non-body
 * member of that frame and, if the options ask for it, merges the members.
 */
#include "engine/layout/frames.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/pool_allocator.h"
#include "engine/layout/captions.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/region_geometry.h"
#include "engine/layout/stacking.h"
#include "engine/layout/text_merging.h"
#include "engine/layout/zone_exchange.h"

namespace lumorix {
namespace {

constexpr int kFrameId = 1;  // Shared by all frames.
constexpr int kMinFrameSide = 40;
constexpr int kMaxBarDistance = 750;

// Both sides or neither are present. The top is missing when inverse text forms it.
struct FrameRulings {
  LAHRulingRgn* top = nullptr;
  LAHRulingRgn* bottom = nullptr;
  LAVRulingRgn* left = nullptr;
  LAVRulingRgn* right = nullptr;
};

// Rulings need not touch to count as joined: ends 69 apart still meet, ends 70 apart do not.
bool EndsMeet(int a, int b) { return std::abs(a - b) < 70; }

// Gives the first match in the order of the array, which need not be the nearest, or null.
template <typename Ruling, typename Predicate>
Ruling* FirstRuling(const PtrArray<Ruling>& rulings, Predicate wanted) {
  const auto found =
      std::find_if(rulings.begin(), rulings.end(), [&](const Ruling* ruling) { return wanted(*ruling); });
  return found == rulings.end() ? nullptr : *found;
}

// The chain runs right, bottom, left, top and back to right. Without a top ruling it stops at the
// left one, whose link is not set.
void LinkClockwise(const FrameRulings& rulings, std::optional<int> LARulingRgn::*link) {
  rulings.right->*link = rulings.bottom->id;
  rulings.bottom->*link = rulings.left->id;
  if (rulings.top == nullptr) return;
  rulings.left->*link = rulings.top->id;
  rulings.top->*link = rulings.right->id;
}

// A box round most of the text is the border of the page, not a frame.
void LA_MakeFrame(LAPage& page, const LABox& box, const FrameRulings& rulings) {
  const bool closed = rulings.left != nullptr;
  const int bodyHeight = page.stats.BodyBottom() - page.stats.BodyTop() + 1;
  // With body text from 200 to 2199 the height is 2000, so a box of 1340 or more is taken for the
  // border. Its rulings are still linked, but as a wide pair, and no frame is added.
  if (box.bottom - box.top >= 67 * bodyHeight / 100) {
    if (closed) LinkClockwise(rulings, &LARulingRgn::widePairId);
    return;
  }
  page.regions.AddFrame(kFrameId, box).closed = closed;
  if (closed) {
    LinkClockwise(rulings, &LARulingRgn::framePairId);
  } else if (rulings.top != nullptr) {
    // Two bars have no sides to chain, so they simply point at each other.
    rulings.top->openFramePairId = rulings.bottom->id;
    rulings.bottom->openFramePairId = rulings.top->id;
  }
}

// Follows the rulings clockwise from the right end of `lid`; true when they close a box.
bool FindFrameUnder(LAPage& page, const LABox& lid, LAHRulingRgn* topRuling) {
  LAVRulingRgn* right = FirstRuling(page.regions.VRulings(), [&](const LABox& ruling) {
    // The walk starts from the bottom of the lid, which may be a ruling or a text region.
    return EndsMeet(ruling.top, lid.bottom) && EndsMeet(ruling.right, lid.right);
  });
  if (right == nullptr) return false;
  LAHRulingRgn* bottom = FirstRuling(page.regions.HRulings(), [&](const LABox& ruling) {
    // The minimum distance also keeps the lid itself from being found as the bottom.
    return ruling.top - lid.bottom >= kMinFrameSide && EndsMeet(ruling.bottom, right->bottom) &&
           EndsMeet(ruling.right, right->right);
  });
  if (bottom == nullptr) return false;
  LAVRulingRgn* left = FirstRuling(page.regions.VRulings(), [&](const LABox& ruling) {
    // Without the minimum width a thin right side could be found again as the left one.
    return right->right - ruling.left >= kMinFrameSide && EndsMeet(ruling.left, bottom->left) &&
           EndsMeet(ruling.top, lid.bottom) && EndsMeet(ruling.bottom, bottom->bottom);
  });
  if (left == nullptr) return false;
  LA_MakeFrame(page, {lid.bottom, left->left, bottom->bottom, right->right}, {topRuling, bottom, left, right});
  // Also true when the box was taken for the page border and no frame was added.
  return true;
}

bool LA_FindFrameBelowText(LAPage& page, const LATextRgn& text) { return FindFrameUnder(page, text, nullptr); }

void LA_FindRuledFrames(LAPage& page) {
  for (LAHRulingRgn* ruling : page.regions.HRulings()) FindFrameUnder(page, *ruling, ruling);
  for (LATextRgn* text : page.regions.Texts()) {
    // The search comes last in the condition because it adds a frame when it succeeds; other text
    // must not get that far.
    if (text->IsBodyCandidate() && text->maskedZone && LA_FindFrameBelowText(page, *text)) {
      text->SetNonBody(LANonBodyKind::kFramed);
    }
  }
}

LAHRulingRgn* NearestBarBelow(const LAPage& page, const LAHRulingRgn& top) {
  LAHRulingRgn* nearest = nullptr;
  for (LAHRulingRgn* bar : page.regions.HRulings()) {
    const int distance = bar->top - top.top;
    // The lower limit rules out `top` itself, at distance 0, and the bars above it, whose distance
    // is negative.
    if (bar->ClosesBox() || distance < kMinFrameSide || distance > kMaxBarDistance) continue;
    if (!EndsMeet(bar->left, top.left) || !EndsMeet(bar->right, top.right)) continue;
    if (nearest == nullptr || bar->bottom < nearest->bottom) nearest = bar;
  }
  return nearest;
}

void LA_FindBarPairFrames(LAPage& page) {
  for (LAHRulingRgn* top : page.regions.HRulings()) {
    if (top->ClosesBox() || top->right - top->left < kMinFrameSide) continue;
    if (LAHRulingRgn* bottom = NearestBarBelow(page, *top)) {
      // The sides are left null, which is what makes the frame an open one. Its width is that of
      // the upper bar.
      LA_MakeFrame(page, {top->top, top->left, bottom->bottom, top->right}, {.top = top, .bottom = bottom});
    }
  }
}

void LA_MarkRulingsInFrames(LAPage& page) {
  for (const LAFrameRgn* frame : page.regions.Frames()) {
    // Marks accumulate, so one enclosing frame, open or closed, is enough.
    for (LARulingRgn* ruling : page.regions.HRulings()) ruling->insideFrame |= frame->Contains(*ruling);
    for (LARulingRgn* ruling : page.regions.VRulings()) ruling->insideFrame |= frame->Contains(*ruling);
  }
}

void LA_CollectFrameContents(LAPage& page) {
  // In nested frames a picture or text is entered in each closed frame around it, not just in the
  // innermost.
  for (LAFrameRgn* frame : page.regions.Frames()) {
    if (!frame->closed) continue;
    for (LAPicRgn* picture : page.regions.Pictures()) {
      if (!frame->Contains(*picture)) continue;
      picture->frameId = frame->id;
      frame->AddPicture(*picture);
    }
    for (const LATextRgn* text : page.regions.Texts()) {
      if (frame->Contains(*text)) frame->AccumulateText(*text);
    }
  }
}

void LA_MarkRulingsNearPictures(LAPage& page) {
  constexpr int kMargin = 15;
  for (const LAPicRgn* picture : page.regions.Pictures()) {
    if (!LA_IsCaptionPicture(page, *picture)) continue;
    for (LAVRulingRgn* ruling : page.regions.VRulings()) {
      // The ruling has to lie wholly within the picture's box widened by the margin: for a picture
      // from 100 to 400 that is 85 to 415.
      ruling->nearPicture |= ruling->left >= picture->left - kMargin && ruling->right <= picture->right + kMargin &&
                             ruling->top >= picture->top - kMargin && ruling->bottom <= picture->bottom + kMargin;
    }
  }
}

LAFrameRgn* SmallestClosedFrameAround(const LAPage& page, const LATextRgn& text) {
  LAFrameRgn* smallest = nullptr;
  for (LAFrameRgn* frame : page.regions.Frames()) {
    if (!frame->closed || !frame->Contains(text)) continue;
    // Of nested frames the innermost takes the text, so a text becomes a member of one frame only.
    if (smallest == nullptr || frame->Area() < smallest->Area()) smallest = frame;
  }
  return smallest;
}

bool LA_MergeFrameText(LAPage& page, RgnIdList& members) {
  if (LA_ListHasSideBySide(members)) return false;
  // A copy, because the loop below removes members from the list while it still indexes the texts.
  const PoolVector<LATextRgn*> texts = members.Regions();
  for (const LATextRgn* text : texts) {
    if (page.options.separateHeadlines && text->importedType == LATextType::kHeadline) {
      ZoneSetBody(page.zoneTable, text->id);
    }
  }
  // The list is first tried as a whole. If that fails, the texts are merged one by one into the
  // first; those that succeed stay merged even when the result is false.
  if (LA_MergeZoneList(page, members)) {
    page.regions.MergeTextList(members);
    return true;
  }
  bool mergedAll = true;
  for (size_t index = 1; index < texts.size(); ++index) {
    if (LA_MergeTextPair(page, *texts[0], *texts[index])) {
      members.Remove(texts[index]->id);
    } else {
      mergedAll = false;
    }
  }
  return mergedAll;
}

void FillFrameWithItsText(LAPage& page, const LAFrameRgn& frame) {
  // Only a lone text can stand for the frame. The statistics are recomputed in either case, since
  // merging has changed the texts.
  if (const PoolVector<LATextRgn*> texts = frame.members.Regions(); texts.size() == 1) {
    page.regions.CopyBoxAndFlags(*texts[0], frame);
    LA_ComputeSecondBoxes(page);
  }
  page.RecomputeTextStats();
}

}  // namespace

void LA_FindFramesAndRulings(LAPage& page) {
  // Both searches must precede the next two steps, which walk the frames found. Ruled boxes come
  // before bar pairs, which pass over bars that already close a box.
  LA_FindRuledFrames(page);
  LA_FindBarPairFrames(page);
  LA_MarkRulingsInFrames(page);
  LA_CollectFrameContents(page);
  LA_MarkRulingsNearPictures(page);
}

void LA_TypeFrameText(LAPage& page, bool restoreTypes) {
  for (LATextRgn* text : page.regions.Texts()) {
    if (!text->IsBodyCandidate()) continue;
    for (const LAFrameRgn* frame : page.regions.Frames()) {
      // An open frame only leaves a mark; its text keeps its type and does not become a member.
      text->insideOpenFrame |= !frame->closed && frame->Contains(*text);
    }
    LAFrameRgn* frame = SmallestClosedFrameAround(page, *text);
    if (frame == nullptr) continue;
    text->SetNonBody(LANonBodyKind::kFramed);
    frame->AddMember(text->id);
  }
  for (LAFrameRgn* frame : page.regions.Frames()) {
    // Done before merging, which joins the later members to the first one.
    LA_OrderByTop(frame->members);
    if (!page.options.mergeFrameText || frame->members.IsEmpty()) continue;
    if (LA_MergeFrameText(page, frame->members)) {
      FillFrameWithItsText(page, *frame);
    } else if (restoreTypes) {
      // Reaches only the members still on the list, as texts merged pair by pair have been taken
      // off it.
      for (LATextRgn* text : frame->members.Regions()) text->RestoreImportedType();
    }
  }
}

}  // namespace lumorix
