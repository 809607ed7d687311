/*
 * Turns the extents recorded for the analysed pages into one paper size, one scaling and a text
 * area for each orientation. FA_PageExtentStats reduces the document's pageExtents to sums and
 * maxima, and FitPaper derives from them the paper, then the scaling, then the margins, each step
 * resting on the one before. The page records must therefore be in the list before
 * FA_ComputePageSetup is called.
 */
#include "engine/format/page_setup.h"

#include <algorithm>

#include "engine/core/resolution.h"
#include "engine/format/page_extents.h"
#include "engine/result/units.h"

namespace lumorix {
namespace {

constexpr int kInch = kTenthMmPerInch;  // The margins.
constexpr int kNarrowestMargin = 64;

struct Extent {
  int width;
  int height;
};

DocRect PrintedArea(const PageExtentRecord& page) {
  const DocRect& text = page.content;
  const DocRect& pictures = page.pictures;
  // The -1 of a page without pictures must not enter the minimum, or it would pull the left and
  // top edges out to -1.
  if (pictures.right < 0) return text;
  return {std::min(text.left, pictures.left), std::max(text.right, pictures.right), std::min(text.top, pictures.top),
          std::max(text.bottom, pictures.bottom)};
}

// The limits exceed the paper's own sides, because FitPaper scales the excess away. An area of
// 2000 by 3200 stays on A4 if that is preferred and otherwise goes on legal paper.
PaperClass ChoosePaper(PaperClass preferred, int across, int along) {
  if (preferred == PaperClass::kA4) return across <= 2268 && along <= 3268 ? PaperClass::kA4 : PaperClass::kA3;
  if (across > 2336 || along > 3942) return PaperClass::kA3;
  return along >= 3067 ? PaperClass::kLegal : PaperClass::kLetter;
}

// Rounds down and never enlarges: 2900 on a side of 2970 gives (2970 - 128) * 100 / 2900 = 98. An
// extent below 1 counts as 1, so that the division is defined.
int ScalingToFit(int extent, int paperSide) {
  return std::min((paperSide - 2 * kNarrowestMargin) * 100 / std::max(extent, 1), 100);
}

// Keeps the pages' usual corner as far as the paper allows; several pages are centred across it instead.
TextArea PlaceText(const OrientationStats& pages, const OrientationStats& allPages, int scaling, Extent paper) {
  const Extent text{(scaling * pages.maxWidth + 50) / 100, (scaling * pages.maxHeight + 50) / 100};
  // Text 1500 wide on paper 2159 wide leaves 659; a usual left edge of 700 is then drawn back to
  // 659 - 64 = 595.
  const auto startAt = [](int usual, int room) {
    return std::min(std::max(usual, kNarrowestMargin), std::max(room - kNarrowestMargin, 0));
  };
  TextArea area;
  if (allPages.pages == 1) {
    area.left = startAt(allPages.AverageLeft(), paper.width - text.width);
    area.right = std::min(area.left - 1 + text.width, paper.width - kNarrowestMargin);
  } else {
    area.left = (paper.width - text.width) / 2;
    area.right = area.left - 1 + text.width;
  }
  area.top = startAt(allPages.AverageTop(), (paper.height - text.height) / 2);
  area.bottom = std::min(area.top - 1 + text.height, paper.height - kNarrowestMargin);
  return area;
}

// The same margins on the paper turned so that it becomes `growth` wider.
TextArea Turned(TextArea area, int growth) { return {area.top, area.left, area.right + growth, area.bottom - growth}; }

void FitPaper(const PageExtentStats& stats, PageSetup& setup) {
  // A landscape page lies turned on the paper, so its height runs along the short side. One
  // scaling serves both orientations.
  const int across = std::max(stats.portrait.maxWidth, stats.landscape.maxHeight);
  const int along = std::max(stats.portrait.maxHeight, stats.landscape.maxWidth);
  setup.paper = ChoosePaper(setup.paper, across, along);
  const int shortSide = FA_PaperWidth(setup.paper);
  const int longSide = FA_PaperHeight(setup.paper);
  setup.scaling = std::min(ScalingToFit(along, longSide), ScalingToFit(across, shortSide));
  int16_t& minimumScaling = Doc_Document().minimumScaling;
  minimumScaling = std::min(minimumScaling, ToDocValue(setup.scaling));

  const OrientationStats allPages{.pages = stats.portrait.pages + stats.landscape.pages,
                                  .topSum = stats.portrait.topSum + stats.landscape.topSum,
                                  .leftSum = stats.portrait.leftSum + stats.landscape.leftSum};
  setup.portrait = PlaceText(stats.portrait, allPages, setup.scaling, {shortSide, longSide});
  setup.landscape = PlaceText(stats.landscape, allPages, setup.scaling, {longSide, shortSide});
  // There is at least one page here, so one of the two areas is real and can be turned for the
  // other. On letter paper a right edge at 2095 moves by 635 to 2730, and is 64 from the side both
  // times.
  if (stats.portrait.pages == 0) setup.portrait = Turned(setup.landscape, shortSide - longSide);
  if (stats.landscape.pages == 0) setup.landscape = Turned(setup.portrait, longSide - shortSide);
}

}  // namespace

int FA_PaperWidth(PaperClass paper) {
  if (paper == PaperClass::kLetter || paper == PaperClass::kLegal) return 2159;
  return paper == PaperClass::kA4 ? 2100 : 2970;
}

int FA_PaperHeight(PaperClass paper) {
  switch (paper) {
    case PaperClass::kLetter: return 2794;
    case PaperClass::kLegal: return 3556;
    case PaperClass::kA4: return 2970;
    default: return 4200;
  }
}

PageExtentStats FA_PageExtentStats() {
  PageExtentStats stats;
  for (const PageExtentRecord& page : Doc_Document().pageExtents) {
    const DocRect area = PrintedArea(page);
    OrientationStats& alike = page.landscape ? stats.landscape : stats.portrait;
    ++alike.pages;
    // Both edges belong to the area, hence the 1: from 100 to 1599 is 1500 wide.
    alike.maxWidth = std::max(alike.maxWidth, area.right - area.left + 1);
    alike.maxHeight = std::max(alike.maxHeight, area.bottom - area.top + 1);
    alike.topSum += area.top;
    alike.leftSum += area.left;
    stats.tablesFirstPages += page.tablesFirst;
  }
  return stats;
}

PageSetup FA_ComputePageSetup() {
  constexpr int kWidestBottomMargin = 3 * kInch / 2;
  PageSetup setup;
  if (Doc_Document().preferA4) setup.paper = PaperClass::kA4;
  const PageExtentStats stats = FA_PageExtentStats();
  if (stats.tablesFirstPages > 0) {
    FitPaper(stats, setup);
  } else {
    setup.portrait = {kInch, kInch, FA_PaperWidth(setup.paper) - kInch, FA_PaperHeight(setup.paper) - kInch};
    // On turned paper the portrait's bottom edge becomes the right edge, and its right edge the
    // bottom one.
    setup.landscape = {kInch, kInch, setup.portrait.bottom, setup.portrait.right};
  }
  // Holds for both ways of setting the margins: the bottom margin is at most an inch and a half,
  // even when the text ends higher up.
  setup.portrait.bottom = std::max(setup.portrait.bottom, FA_PaperHeight(setup.paper) - kWidestBottomMargin);
  setup.landscape.bottom = std::max(setup.landscape.bottom, FA_PaperWidth(setup.paper) - kWidestBottomMargin);
  return setup;
}

}  // namespace lumorix
