#include "engine/page/seeded_painting.h"

#include <algorithm>

#include "engine/bitmap/paint.h"
#include "engine/bitmap/reconstruction.h"
#include "engine/core/error_codes.h"
#include "engine/core/interaction.h"
#include "engine/page/component_set.h"

namespace lumorix {
namespace {

using namespace morph;

// Columns left .. right - 1 and rows top .. bottom - 1 of the content.
struct Window {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Covers(const Bitmap& content) const {
    return left == 0 && top == 0 && right == content.width && bottom == content.height;
  }
};

// The box of the lists' boxes and seeds that fall inside the content, or an empty window at its corner.
Window BoxesOf(const ComponentSplit& split, const MaskPlacement& placement, const Bitmap& content) {
  Window box = {content.width, content.height, 0, 0};
  const auto add = [&](int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min<int>(right, content.width);
    bottom = std::min<int>(bottom, content.height);
    if (left >= right || top >= bottom) return;
    box = {std::min(box.left, left), std::min(box.top, top), std::max(box.right, right), std::max(box.bottom, bottom)};
  };
  const auto [xShift, yShift, dx, dy] = placement;
  for (const CcrRecords records : {CcrRecords(split.text), CcrRecords(split.other)}) {
    for (const CcrRecord* record : records) {
      add((record->x >> xShift) - dx, (record->y >> yShift) - dy, (record->Right() >> xShift) - dx + 1,
          (record->Bottom() >> yShift) - dy + 1);
      const int seedX = (record->seedX >> xShift) - dx;
      const int seedY = (record->seedY >> yShift) - dy;
      add(seedX, seedY, seedX + 1, seedY + 1);
    }
  }
  return box.left < box.right ? box : Window{};
}

// The fill looks at whole words of a row, so the window starts on a word, as the content does; and on an even row, so
// that halving the window pairs the rows that halving the content pairs.
Window Widened(const Window& box, int across, int down, const Bitmap& content) {
  constexpr int kWordPixels = 32;
  return {std::max(box.left - across, 0) / kWordPixels * kWordPixels, std::max(box.top - down, 0) / 2 * 2,
          std::min<int>(box.right + across, content.width), std::min<int>(box.bottom + down, content.height)};
}

MaskPlacement InWindow(const MaskPlacement& placement, const Window& window) {
  return {placement.xShift, placement.yShift, placement.dx + window.left, placement.dy + window.top};
}

// Ticks only when asked, so that a window tried again does not count its records twice.
Mask PlotSeeds(CcrRecords records, const MaskPlacement& placement, View model, bool tick) {
  Mask seeds = BlankLike(model);
  if (!seeds) return nullptr;
  for (size_t i = 0; i < records.size(); ++i) {
    Ccr_PlotSeed(*records[i], placement, *seeds);
    if (tick && (i + 1) % kRecordsPerTick == 0) Eng_TickCheckAbort();
  }
  return seeds;
}

// The window's sides that cut the content, as boxes one pixel thick in the window.
template <typename Visit>
void ForEachCutSide(const Window& window, const Bitmap& content, Visit visit) {
  const int width = window.Width();
  const int height = window.Height();
  if (window.left > 0) visit(0, 0, 1, height);
  if (window.top > 0) visit(0, 0, width, 1);
  if (window.right < content.width) visit(width - 1, 0, 1, height);
  if (window.bottom < content.height) visit(0, height - 1, width, 1);
}

// Whether every component of the window's content that holds a seed stays off the sides where the window cuts the
// content, and so is a whole component of the content. A fill's passes carry nothing from one component to another,
// so on such a window the limited passes give what they give on the whole content.
bool HoldsSeededComponents(View seeds, View windowContent, const Window& window, const Bitmap& content) {
  if (!windowContent) return false;
  bool cutsInk = false;
  ForEachCutSide(window, content, [&](int x, int y, int width, int height) {
    cutsInk = cutsInk || CountInkInBox(*windowContent, x, y, width, height) > 0;
  });
  if (!cutsInk || !HasInk(seeds)) return true;
  const Mask marker = Copy(seeds);
  const Mask remainder = Copy(windowContent);
  const Mask filled = BlankLike(windowContent);
  if (!marker || !remainder || !filled ||
      Bmp_ReconstructBySeeds(*marker, *remainder, *filled, FillMode::kEightConnected) != kOk) {
    return false;
  }
  bool reachesCut = false;
  ForEachCutSide(window, content, [&](int x, int y, int width, int height) {
    reachesCut = reachesCut || CountInkInBox(*filled, x, y, width, height) > 0;
  });
  return !reachesCut;
}

Mask PaintList(CcrRecords records, const MaskPlacement& placement, View windowContent, View seeds) {
  const Mask boxes = BlankLike(windowContent);
  if (!boxes) return nullptr;
  Bmp_FillRectPtrs(records, *boxes, placement.dx, placement.dy, -placement.xShift, -placement.yShift);
  return Reconstruct(seeds, windowContent, FillMode::kEightConnected) & boxes;
}

}  // namespace

void Ccr_PlotSeed(const CcrRecord& component, const MaskPlacement& placement, Bitmap& mask) {
  const int x = (component.seedX >> placement.xShift) - placement.dx;
  const int y = (component.seedY >> placement.yShift) - placement.dy;
  if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) return;
  Bmp_SetPixelAbs(mask, mask.frame.leftMargin + x, mask.frame.topMargin + y, true);
}

// A fill of the whole content for every list would cost the content's size each time. The window starts at the
// lists' boxes and the margins, and widens until the components that the seeds reach lie wholly inside it.
PaintedSplit Ccr_PaintSeededLists(const ComponentSplit& split, const MaskPlacement& placement, View content, View rules,
                                  int marginX, int marginY) {
  if (!content) return {};
  constexpr int kLeastReach = 4;
  constexpr int kGrowth = 4;
  const int mostReach = std::max(content->width, content->height);
  marginX = std::clamp(marginX, 0, mostReach);
  marginY = std::clamp(marginY, 0, mostReach);
  const Window boxes = BoxesOf(split, placement, *content);
  bool firstTry = true;
  for (int reach = std::min(kLeastReach, mostReach);; reach = std::min(reach * kGrowth, mostReach), firstTry = false) {
    const Window window = Widened(boxes, std::max(marginX, reach), std::max(marginY, reach), *content);
    const bool whole = window.Covers(*content);
    const auto cut = [&](View image) { return Crop(image, window.left, window.top, window.Width(), window.Height()); };
    const MaskPlacement placed = InWindow(placement, window);
    const Mask windowContent = whole ? Mask() : cut(content);
    const View inWindow = whole ? content : View(windowContent);
    const Mask textSeeds = PlotSeeds(split.text, placed, inWindow, firstTry);
    const Mask otherSeeds = PlotSeeds(split.other, placed, inWindow, firstTry);
    if (!whole && !HoldsSeededComponents(textSeeds | otherSeeds, inWindow, window, *content)) continue;
    PaintedSplit painted;
    painted.x = window.left;
    painted.y = window.top;
    painted.text = PaintList(split.text, placed, inWindow, textSeeds);
    painted.other = PaintList(split.other, placed, inWindow, otherSeeds) - painted.text;
    if (rules) painted.other = painted.other - (whole ? rules : View(cut(rules)));
    return painted;
  }
}

}  // namespace lumorix
