#include "engine/page/seeded_painting.h"

#include "engine/bitmap/paint.h"
#include "engine/core/interaction.h"
#include "engine/page/component_set.h"

namespace lumorix {
namespace {

using namespace morph;

Mask PaintList(CcrRecords records, const MaskPlacement& placement, View content) {
  const Mask seeds = BlankLike(content);
  const Mask boxes = BlankLike(content);
  if (!seeds || !boxes) return nullptr;
  for (size_t i = 0; i < records.size(); ++i) {
    Ccr_PlotSeed(*records[i], placement, *seeds);
    if ((i + 1) % kRecordsPerTick == 0) Eng_TickCheckAbort();
  }
  Bmp_FillRectPtrs(records, *boxes, placement.dx, placement.dy, -placement.xShift, -placement.yShift);
  return Reconstruct(seeds, content, FillMode::kEightConnected) & boxes;
}

}  // namespace

void Ccr_PlotSeed(const CcrRecord& component, const MaskPlacement& placement, Bitmap& mask) {
  const int x = (component.seedX >> placement.xShift) - placement.dx;
  const int y = (component.seedY >> placement.yShift) - placement.dy;
  if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) return;
  Bmp_SetPixelAbs(mask, mask.frame.leftMargin + x, mask.frame.topMargin + y, true);
}

PaintedSplit Ccr_PaintSeededLists(const ComponentSplit& split, const MaskPlacement& placement, View content,
                                  View rules) {
  PaintedSplit painted;
  painted.text = PaintList(split.text, placement, content);
  painted.other = PaintList(split.other, placement, content) - painted.text;
  if (rules) painted.other = painted.other - rules;
  return painted;
}

}  // namespace lumorix
