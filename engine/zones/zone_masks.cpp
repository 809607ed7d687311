#include "engine/zones/zone_masks.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "engine/bitmap/paint.h"
#include "engine/bitmap/rect_algebra.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

int64_t comparisons = 0;
int64_t pixelsPainted = 0;

constexpr size_t kRememberedZones = 8;

// The shape that a zone was last painted with, sorted by top, then left.
struct PaintedZone {
  int zone = 0;
  uint64_t lastUse = 0;  // 0 for a record not in use.
  PoolVector<Rect> rects;
};

struct ZoneMasks {
  Bitmap* maskA = nullptr;
  Bitmap* maskB = nullptr;
  PoolVector<int> horizontalRules;
  // The masks are only ever painted black while they last, so what is filed here is black in both. The zones painted
  // most recently are kept: those that merges and growths keep reshaping.
  std::array<PaintedZone, kRememberedZones> painted = {};
  uint64_t paintings = 0;
} state;

// What the small rectangles of a zone are merged against.
struct Fitting {
  Bitmap& obstacles;
  int shiftX;
  int shiftY;
  int minWidth;
  int minHeight;

  // Null for a polygon zone.
  RectListPtr Fit(int zone, int growth) const {
    RectListPtr rects(Rgn_GetRectList(zone, growth));
    if (!rects) return nullptr;
    Rect_ClipRectList(*rects, Zone_PageRect());
    Bmp_MergeSmallRects(*rects, minWidth, minHeight, obstacles, shiftX, shiftY);
    Rect_ClipRectList(*rects, Zone_PageRect());
    return rects;
  }
};

Bitmap* PaintMask(RegionPredicate belongs) {
  Bitmap* const mask = Zone_CreateLabelMapBitmap(kMapLevel);
  if (mask) Rgn_PaintMatching(*mask, Zone_LabelMapShiftX(kMapLevel), Zone_LabelMapShiftY(kMapLevel), 0, 0, belongs);
  return mask;
}

void PaintRectangles(const RectList& rects, Bitmap* mask) {
  if (mask) Bmp_FillRectList(&rects, *mask, 0, 0, -Zone_LabelMapShiftX(kMapLevel), -Zone_LabelMapShiftY(kMapLevel));
}

void PaintIntoBothMasks(const RectList& rects) {
  for (const Rect& rect : rects) pixelsPainted += rect.IsWellFormed() ? rect.Area() : 0;
  PaintRectangles(rects, state.maskA);
  PaintRectangles(rects, state.maskB);
}

// The record of `zone`, or the one used longest ago, emptied for it.
PaintedZone& RecordOf(int zone) {
  PaintedZone* oldest = &state.painted.front();
  for (PaintedZone& record : state.painted) {
    if (record.lastUse != 0 && record.zone == zone) return record;
    if (record.lastUse < oldest->lastUse) oldest = &record;
  }
  *oldest = PaintedZone{};
  oldest->zone = zone;
  return *oldest;
}

// The rectangles of `shape` that `before` does not hold as they are; both are sorted by top, then left.
PoolVector<Rect> NotAlreadyIn(std::span<const Rect> shape, std::span<const Rect> before) {
  PoolVector<Rect> fresh;
  size_t next = 0;
  for (const Rect& rect : shape) {
    while (next < before.size() && Rect_CompareTopLeft(before[next], rect)) ++next;
    bool held = false;
    for (size_t same = next; !held && same < before.size() && !Rect_CompareTopLeft(rect, before[same]); ++same) {
      held = before[same] == rect;
    }
    if (!held) fresh.push_back(rect);
  }
  return fresh;
}

// What of `fresh` the well-formed rectangles of `painted` leave. An ill-formed rectangle may still paint a pixel of a
// reduced mask, so a list that has one is painted as it is.
RectListPtr LeftToPaint(PoolVector<Rect>& fresh, std::span<const Rect> painted) {
  RectListPtr rest(Rect_NewRectList(static_cast<int>(fresh.size()), fresh.data(), /*copy=*/true));
  if (!rest || !std::ranges::all_of(fresh, &Rect::IsWellFormed)) return rest;
  PoolVector<Rect> cuts;
  std::ranges::copy_if(painted, std::back_inserter(cuts), &Rect::IsWellFormed);
  const int count = static_cast<int>(cuts.size());
  const RectList borrowed = {.ownsRects = false, .count = count, .capacity = count, .rects = cuts.data()};
  Rect_SubtractInPlace(rest.get(), &borrowed);
  return rest;
}

// The zones that a fitted zone is kept apart from, text zones before the others, and their rectangles filed in a grid
// of cells over the page, so that a fitted zone is compared only with the rectangles near its own. A zone's
// rectangles are filed again, under a new generation, when it has been fitted itself. A test answers as comparing the
// fitted zone with each other zone in turn would, and sorts the fitted rectangles whenever that would have.
class OtherZones {
 public:
  OtherZones() {
    const Rect page = Zone_PageRect();
    cellSize_ = kSmallestCell;
    while (int64_t{page.Width() / cellSize_ + 1} * (page.Height() / cellSize_ + 1) > kMostCells) cellSize_ *= 2;
    columns_ = page.Width() / cellSize_ + 1;
    rows_ = page.Height() / cellSize_ + 1;
    cells_.resize(static_cast<size_t>(columns_) * rows_);
    for (const int list : {kTextZones, kNonTextZones}) {
      for (const int id : Rgn_Collect(list)) {
        if (Rgn_Find(id)->kind != RegionKind::kTableCell) zones_.emplace_back().id = id;
      }
    }
    meetable_.resize(zones_.size());
    boxCells_.resize(cells_.size());
    for (size_t index = 0; index < zones_.size(); ++index) {
      const int id = zones_[index].id;
      if (id >= std::ssize(indexOf_)) indexOf_.resize(id + 1, -1);
      indexOf_[id] = static_cast<int>(index);
      File(static_cast<int>(index));
    }
  }

  bool TouchAnother(RectList& rects, int zone) {
    Rect box;
    if (Rect_BoundingBox(rects, box) != kOk) return false;
    // Only the zones whose boxes lie near this one's may meet it; the flags of those found are cleared again after.
    const auto consider = [&](const FiledBox& filed) {
      ++comparisons;
      const Other& other = zones_[filed.other];
      if (filed.generation != other.generation || meetable_[filed.other] != 0) return;
      if (other.id == zone || !Rect_Touches(box, Rgn_Find(other.id)->shape.box) || BoxesApart(box, other.rectsBox))
        return;
      meetable_[filed.other] = 1;
      meeting_.push_back(filed.other);
    };
    const Rect near = CellsOf(box.left, box.top, box.right, box.bottom);
    for (int row = near.top; row <= near.bottom; ++row) {
      for (int column = near.left; column <= near.right; ++column) {
        for (const FiledBox& filed : boxCells_[static_cast<size_t>(row) * columns_ + column]) consider(filed);
      }
    }
    for (const FiledBox& filed : wideBoxes_) consider(filed);
    if (meeting_.empty()) return false;
    const bool touches = TouchesMeetable(rects);
    for (const int index : meeting_) meetable_[index] = 0;
    meeting_.clear();
    return touches;
  }

  void Refitted(int zone) {
    const int index = zone < std::ssize(indexOf_) ? indexOf_[zone] : -1;
    if (index < 0) return;
    ++zones_[index].generation;
    File(index);
  }

 private:
  // The fitted rectangles against those of the zones that may meet them, sorted first as the comparison of two lists
  // sorts them.
  bool TouchesMeetable(RectList& rects) const {
    Rect_SortRectList(&rects);
    for (const Rect& rect : rects) {
      if (std::ranges::any_of(wide_, [&](const Filed& filed) { return Touches(rect, filed); })) return true;
      const Rect reach = CellsOf(rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1);
      for (int row = reach.top; row <= reach.bottom; ++row) {
        for (int column = reach.left; column <= reach.right; ++column) {
          const PoolVector<Filed>& cell = cells_[static_cast<size_t>(row) * columns_ + column];
          if (std::ranges::any_of(cell, [&](const Filed& filed) { return Touches(rect, filed); })) return true;
        }
      }
    }
    return false;
  }

  static constexpr int kSmallestCell = 32;  // Pixels.
  static constexpr int64_t kMostCells = 4096;
  static constexpr int kWideCells = 16;      // A rectangle over more cells than this is kept apart, in one list.
  static constexpr int kWideBoxCells = 256;  // And so is a zone's box.

  struct Other {
    int id = 0;
    int generation = 0;
    bool hasRects = false;
    Rect rectsBox;
  };
  struct Filed {
    Rect rect;
    int other = 0;
    int generation = 0;
  };
  // A zone's box, grown by the pixel within which two boxes touch, in the cells that it covers.
  struct FiledBox {
    int other = 0;
    int generation = 0;
  };

  // As a comparison of the two lists would tell at once from their bounding boxes.
  static bool BoxesApart(const Rect& a, const Rect& b) {
    constexpr int kReach = 2;
    return a.bottom + kReach < b.top || b.bottom + kReach < a.top || a.right + kReach < b.left ||
           b.right + kReach < a.left;
  }

  bool Touches(const Rect& rect, const Filed& filed) const {
    return filed.generation == zones_[filed.other].generation && meetable_[filed.other] != 0 &&
           Rect_Touches(rect, filed.rect);
  }

  // The cells that the pixels from (left, top) to (right, bottom) fall in; those beyond the page, in the cells at its
  // edges.
  Rect CellsOf(int left, int top, int right, int bottom) const {
    const auto cell = [&](int pixel, int count) { return std::clamp(pixel, 0, count * cellSize_) / cellSize_; };
    return Rect::FromEdges(std::min(cell(left, columns_), columns_ - 1), std::min(cell(top, rows_), rows_ - 1),
                           std::min(cell(right, columns_), columns_ - 1), std::min(cell(bottom, rows_), rows_ - 1));
  }

  void File(int index) {
    Other& other = zones_[index];
    const RectListPtr rects(Rgn_GetRectList(other.id, 0));
    other.hasRects = rects && Rect_BoundingBox(*rects, other.rectsBox) == kOk;
    if (!other.hasRects) return;
    const Rect& box = Rgn_Find(other.id)->shape.box;
    const FiledBox filedBox = {index, other.generation};
    const Rect boxCells = CellsOf(box.left - 1, box.top - 1, box.right + 1, box.bottom + 1);
    if (int64_t{boxCells.Width()} * boxCells.Height() > kWideBoxCells) {
      wideBoxes_.push_back(filedBox);
    } else {
      for (int row = boxCells.top; row <= boxCells.bottom; ++row) {
        for (int column = boxCells.left; column <= boxCells.right; ++column) {
          boxCells_[static_cast<size_t>(row) * columns_ + column].push_back(filedBox);
        }
      }
    }
    for (const Rect& rect : *rects) {
      const Filed filed = {rect, index, other.generation};
      const Rect cells = CellsOf(rect.left, rect.top, rect.right, rect.bottom);
      if (int64_t{cells.Width()} * cells.Height() > kWideCells) {
        wide_.push_back(filed);
        continue;
      }
      for (int row = cells.top; row <= cells.bottom; ++row) {
        for (int column = cells.left; column <= cells.right; ++column) {
          cells_[static_cast<size_t>(row) * columns_ + column].push_back(filed);
        }
      }
    }
  }

  int cellSize_ = kSmallestCell;
  int columns_ = 0;
  int rows_ = 0;
  PoolVector<Other> zones_;
  PoolVector<int> indexOf_;       // Into zones_, by zone id; -1 for none.
  PoolVector<uint8_t> meetable_;  // For the test under way, of the zones in meeting_.
  PoolVector<int> meeting_;
  PoolVector<PoolVector<Filed>> cells_;
  PoolVector<Filed> wide_;
  PoolVector<PoolVector<FiledBox>> boxCells_;
  PoolVector<FiledBox> wideBoxes_;
};

void FitList(int list, const Bitmap* mask, bool keepApart) {
  const BitmapPtr obstacles(mask != nullptr ? Bmp_Clone(*mask, /*copyPixels=*/true) : nullptr);
  if (!obstacles) return;
  Bmp_SwapOnce(*obstacles);
  const Fitting fitting = {*obstacles, Zone_LabelMapShiftX(kMapLevel), Zone_LabelMapShiftY(kMapLevel),
                           Img_State().xDpi / 2, Img_State().yDpi / 2};
  std::optional<OtherZones> others;
  if (keepApart) others.emplace();
  for (const int zone : Rgn_Collect(list)) {
    if (list == kNonTextZones && Rgn_TestFlags(zone, RegionFlag::kFixed)) continue;
    const RectListPtr rects = fitting.Fit(zone, /*growth=*/1);
    if (!rects || (others && others->TouchAnother(*rects, zone))) continue;
    Zone_SetRectangles(zone, *rects);
    if (others) others->Refitted(zone);
    PaintRectangles(*rects, state.maskA);
    if (list != kSecondaryZones) PaintRectangles(*rects, state.maskB);
  }
}

}  // namespace

void Zone_BuildZoneMasks() {
  state = {PaintMask(Rgn_IsMaskAZone), PaintMask(Rgn_IsMaskBZone), Rgn_Collect(kTextZones)};
  std::erase_if(state.horizontalRules, [](int id) { return Rgn_Find(id)->kind != RegionKind::kHorizontalRule; });
}

void Zone_FreeZoneMasks() {
  Bmp_Free(state.maskA);
  Bmp_Free(state.maskB);
  Zone_ForgetZoneMasks();
}

void Zone_ForgetZoneMasks() { state = {}; }

void Zone_PaintIntoZoneMasks(const RectList& rectangles) { PaintIntoBothMasks(rectangles); }

// Painting is setting pixels, which is the same whatever the order: the shape is painted sorted, without the
// rectangles painted the last time, and then without the pixels of those. Where memory is short the whole shape is
// painted and nothing is kept.
void Zone_PaintZoneIntoZoneMasks(int zone, const RectList& rectangles) {
  if (state.maskA == nullptr && state.maskB == nullptr) return;
  if (Pool_IsMemoryLow()) {
    state.painted = {};
    return PaintIntoBothMasks(rectangles);
  }
  PaintedZone& record = RecordOf(zone);
  PoolVector<Rect> shape(rectangles.begin(), rectangles.end());
  if (!std::ranges::is_sorted(shape, Rect_CompareTopLeft)) std::ranges::stable_sort(shape, Rect_CompareTopLeft);
  PoolVector<Rect> fresh = NotAlreadyIn(shape, record.rects);
  // Without memory for what is left, the whole shape is painted: what is kept must be black.
  const RectListPtr rest = LeftToPaint(fresh, record.rects);
  if (rest) {
    PaintIntoBothMasks(*rest);
  } else if (!fresh.empty()) {
    PaintIntoBothMasks(rectangles);
  }
  record.rects = std::move(shape);
  record.lastUse = ++state.paintings;
}

int64_t Zone_MaskPixelsPainted() { return pixelsPainted; }

const Bitmap* Zone_ZoneMask(bool withoutSecondaryPieces) { return withoutSecondaryPieces ? state.maskB : state.maskA; }

std::span<int> Zone_HorizontalRuleZones() { return state.horizontalRules; }

int Zone_FitZonesToMasks(bool keepApart) {
  if (!Zone_MakesRectLists()) return kInnerFailure;
  FitList(kTextZones, state.maskA, keepApart);
  FitList(kNonTextZones, state.maskB, keepApart);
  FitList(kSecondaryZones, state.maskA, keepApart);
  return kOk;
}

int64_t Zone_FitComparisons() { return comparisons; }

int Zone_FitFlaggedNonTextZones(int shiftX, int shiftY, int minWidth, int minHeight) {
  if (!Zone_MakesRectLists()) return kInnerFailure;
  const Rect page = Zone_PageRect();
  const BitmapPtr obstacles(Bmp_Create(page.Width() >> shiftX, page.Height() >> shiftY, kNoFrame));
  if (!obstacles) return kInnerOutOfMemory;
  Rgn_PaintMatching(*obstacles, shiftX, shiftY, 0, 0, Rgn_IsMaskAZone);
  Bmp_SwapOnce(*obstacles);
  const Fitting fitting = {*obstacles, shiftX, shiftY, minWidth, minHeight};
  for (const int zone : Rgn_Collect(kNonTextZones)) {
    if (!Rgn_TestFlags(zone, RegionFlag::kFixed)) continue;
    if (const RectListPtr rects = fitting.Fit(zone, /*growth=*/0)) Zone_SetRectangles(zone, *rects);
  }
  return kOk;
}

}  // namespace lumorix
