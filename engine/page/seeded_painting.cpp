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

// The fill looks at whole words of a row, so the window starts on one, as the content does.
Window Widened(const Window& box, int margin, const Bitmap& content) {
  constexpr int kWordPixels = 32;
  return {std::max(box.left - margin, 0) / kWordPixels * kWordPixels, std::max(box.top - margin, 0) / 2 * 2,
          std::min<int>(box.right + margin, content.width), std::min<int>(box.bottom + margin, content.height)};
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

// Whether every component of the window's content that holds a seed stays off the sides where the window cuts the
// content, and so is a whole component of the content. A fill's passes carry nothing from one component to another,
// so on such a window the limited passes give what they give on the whole content.
bool HoldsSeededComponents(View seeds, View windowContent, const Window& window, const Bitmap& content) {
  if (window.Covers(content) || !HasInk(seeds)) return true;
  const Mask marker = Copy(seeds);
  const Mask remainder = Copy(windowContent);
  const Mask filled = BlankLike(windowContent);
  if (!marker || !remainder || !filled ||
      Bmp_ReconstructBySeeds(*marker, *remainder, *filled, FillMode::kEightConnected) != kOk) {
    return false;
  }
  const int width = window.Width();
  const int height = window.Height();
  return (window.left == 0 || CountInkInBox(*filled, 0, 0, 1, height) == 0) &&
         (window.top == 0 || CountInkInBox(*filled, 0, 0, width, 1) == 0) &&
         (window.right == content.width || CountInkInBox(*filled, width - 1, 0, 1, height) == 0) &&
         (window.bottom == content.height || CountInkInBox(*filled, 0, height - 1, width, 1) == 0);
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
// lists' boxes and the margin, and widens until the components that the seeds reach lie wholly inside it.
PaintedSplit Ccr_PaintSeededLists(const ComponentSplit& split, const MaskPlacement& placement, View content, View rules,
                                  int margin) {
  if (!content) return {};
  constexpr int kLeastReach = 32;
  constexpr int kGrowth = 4;
  const int mostReach = std::max(content->width, content->height);
  const Window boxes = BoxesOf(split, placement, *content);
  bool firstTry = true;
  for (int reach = std::clamp(std::max(margin, kLeastReach), 0, mostReach);;
       reach = std::min(reach * kGrowth, mostReach), firstTry = false) {
    const Window window = Widened(boxes, reach, *content);
    const MaskPlacement placed = InWindow(placement, window);
    const Mask windowContent = Crop(content, window.left, window.top, window.Width(), window.Height());
    const Mask textSeeds = PlotSeeds(split.text, placed, windowContent, firstTry);
    const Mask otherSeeds = PlotSeeds(split.other, placed, windowContent, firstTry);
    if (reach < mostReach && (!HoldsSeededComponents(textSeeds, windowContent, window, *content) ||
                              !HoldsSeededComponents(otherSeeds, windowContent, window, *content))) {
      continue;
    }
    PaintedSplit painted;
    painted.x = window.left;
    painted.y = window.top;
    painted.text = PaintList(split.text, placed, windowContent, textSeeds);
    painted.other = PaintList(split.other, placed, windowContent, otherSeeds) - painted.text;
    if (rules) painted.other = painted.other - Crop(rules, window.left, window.top, window.Width(), window.Height());
    return painted;
  }
}

}  // namespace lumorix
