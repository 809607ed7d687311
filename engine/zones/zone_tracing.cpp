#include "engine/zones/zone_tracing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/bitmap_internal.h"
#include "engine/core/error_codes.h"
#include "engine/core/interaction.h"
#include "engine/core/pool_containers.h"
#include "engine/words/code_list.h"
#include "engine/zones/auto_zoning.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

// The bits of a cell while a mask is traced. The scan takes the flags away as it passes.
constexpr uint16_t kLabelBits = 0x1FFF;
constexpr uint16_t kForeground = 0x2000;
constexpr uint16_t kBesideContour = 0x4000;  // White, and next to a contour that has been followed.
constexpr uint16_t kOnContour = 0x8000;

enum Direction { kRight, kUp, kLeft, kDown };

int64_t eraseSteps = 0;

constexpr int kStepX[] = {1, 0, -1, 0};
constexpr int kStepY[] = {0, -1, 0, 1};

Direction Clockwise(Direction direction) { return static_cast<Direction>((direction + 3) % 4); }

Direction CounterClockwise(Direction direction) { return static_cast<Direction>((direction + 1) % 4); }

// A cell at which a contour turns. The contour runs clockwise along the outer sides of its cells, so a downward edge
// lies on a cell's right side and a leftward one on its bottom.
struct Corner {
  int x;
  int y;
  Direction arriving;
  Direction leaving;

  bool OnRightSide() const { return arriving == kDown || leaving == kDown; }
  bool OnBottom() const { return arriving == kLeft || leaving == kLeft; }
};

bool MayClaim(uint16_t cell, LabelMode mode) {
  if (mode == LabelMode::kEmptyCells) return cell == kNoZoneLabel;
  return mode != LabelMode::kLabelledCells || cell != kNoZoneLabel;
}

void Widen(LabelExtent& extent, int start, int end, int y) {
  extent.minX = std::min(extent.minX, static_cast<int16_t>(start));
  extent.maxX = std::max(extent.maxX, static_cast<int16_t>(end));
  extent.minY = std::min(extent.minY, static_cast<int16_t>(y));
  extent.maxY = std::max(extent.maxY, static_cast<int16_t>(y));
}

template <LabelMode kMode>
void MarkForegroundIn(const Bitmap& mask, LabelMap& map, int list) {
  for (int y = 0; y < mask.height; ++y) {
    uint16_t* const cells = map.image->Row<uint16_t>(y);
    Bmp_ForEachBlackRun(mask.ImageRow(y), 0, mask.width, [&](int start, int end) {
      // The mode is fixed for the loop, which then marks several cells at once.
      for (uint16_t& cell : std::span(cells + start, cells + end + 1)) {
        cell |= MayClaim(cell, kMode) ? kForeground : 0;
      }
      Widen(map.zoneExtent, start, end, y);
      if (list == kTextZones) Widen(map.textExtent, start, end, y);
    });
  }
}

void MarkForeground(const Bitmap& mask, LabelMap& map, LabelMode mode, int list) {
  const ByteOrderScope order(mask, ByteOrder::kEngine);
  switch (mode) {
    case LabelMode::kEmptyCells: return MarkForegroundIn<LabelMode::kEmptyCells>(mask, map, list);
    case LabelMode::kLabelledCells: return MarkForegroundIn<LabelMode::kLabelledCells>(mask, map, list);
    default: return MarkForegroundIn<LabelMode::kEveryCell>(mask, map, list);
  }
}

constexpr int kCellBlock = 8;

// Takes the marks from eight cells of background, read as two words; false, with nothing changed, when one of them
// is foreground.
bool ClearBackgroundBlock(uint16_t* cells) {
  constexpr uint64_t kForegrounds = 0x0001000100010001 * kForeground;
  constexpr uint64_t kLabels = 0x0001000100010001 * kLabelBits;
  std::array<uint64_t, 2> block;
  static_assert(sizeof block == kCellBlock * sizeof *cells);
  std::memcpy(block.data(), cells, sizeof block);
  if (((block[0] | block[1]) & kForegrounds) != 0) return false;
  block = {block[0] & kLabels, block[1] & kLabels};
  std::memcpy(cells, block.data(), sizeof block);
  return true;
}

int FailureOf(int regionStatus) { return regionStatus == kErrOutOfMemory ? kLabelOutOfMemory : kTracingFailed; }

class Tracer {
 public:
  Tracer(LabelMap& map, int list, RegionKind kind) : map_(map), image_(*map.image), list_(list), kind_(kind) {}

  int ScanRow(int y) {
    uint16_t* const cells = image_.Row<uint16_t>(y);
    for (int x = 0; x < image_.width; ++x) {
      // Most of a row is background, which only loses its marks; eight cells of it are done at once.
      while (x + kCellBlock <= image_.width && ClearBackgroundBlock(cells + x)) x += kCellBlock;
      if (x >= image_.width) break;
      if ((cells[x] & kForeground) == 0) {
        cells[x] &= kLabelBits;
        continue;
      }
      if ((cells[x] & kOnContour) == 0) {
        if (const int status = StartZone(x, y); status != kOk) return status;
      }
      const uint16_t label = LabelOf(cells[x]);
      if (label == kNoZoneLabel) continue;  // The area has turned out to lie off the page.
      cells[x] = label;
      while ((cells[x + 1] & kForeground) != 0) cells[++x] = label;
      const bool holeBegins = (cells[x + 1] & kBesideContour) == 0;
      if (holeBegins) FollowContour(x, y, kRight, label);
    }
    return kOk;
  }

 private:
  uint16_t LabelOf(uint16_t cell) const {
    if ((cell & kIndirectLabel) == 0) return cell & kLabelBits;
    const int index = cell & kIndirectIndexMask;
    const CodeList* members = index <= map_.combinationCapacity ? map_.combinations[index] : nullptr;
    return members != nullptr && !members->Codes().empty() ? members->Codes().front() : kNoZoneLabel;
  }

  // Walks round the white that lies on the `whiteSide` of the cell, and leaves the turns in corners_.
  void FollowContour(int x, int y, Direction whiteSide, uint16_t label) {
    uint16_t* const start = image_.Row<uint16_t>(y) + x;
    uint16_t* cell = start;
    corners_.clear();
    Direction heading = whiteSide;
    const auto turnTo = [&](Direction direction) {
      corners_.push_back({x, y, heading, direction});
      heading = direction;
    };
    for (Direction probe = Clockwise(whiteSide);;) {
      uint16_t* const next = cell + kStepX[probe] + kStepY[probe] * image_.stride;
      if ((*next & kForeground) != 0 || LabelOf(*next) == label) {
        if (probe != heading) turnTo(probe);
        x += kStepX[probe];
        y += kStepY[probe];
        cell = next;
        *cell = cell > start ? label | kForeground | kOnContour : label;
        probe = CounterClockwise(probe);
        continue;
      }
      if (next > start) *next |= kBesideContour;
      if (probe == Clockwise(heading)) turnTo(probe);
      if (cell == start && probe == whiteSide) break;
      probe = Clockwise(probe);
    }
    *start = label;
  }

  // Valid until the next contour is followed.
  Polygon OutlineOnPage() {
    const Rect page = Zone_PageRect();
    bool clamped = false;
    vertices_.clear();
    for (const Corner& corner : corners_) {
      const int x = corner.OnRightSide() ? ((corner.x + 1) << map_.xShift) - 1 : corner.x << map_.xShift;
      const int y = corner.OnBottom() ? ((corner.y + 1) << map_.yShift) - 1 : corner.y << map_.yShift;
      clamped = clamped || !page.Contains(x, y);
      vertices_.push_back(Vertex::At(std::min<int>(x, page.right), std::min<int>(y, page.bottom)));
    }
    Polygon outline = {static_cast<int>(vertices_.size()), {}, vertices_.data()};
    if (clamped) Poly_RemoveCollinear(outline);
    return outline;
  }

  // Clears every cell of the image, border included, that holds `label`: those of the contour just followed, and any
  // that an earlier zone of the same id left behind. The first erase walks the whole image and notes where each
  // label lies; later ones clear only the contour's box and where their id lay then, which is all that can hold it.
  void EraseLabel(int label, int startX, int startY) {
    if (labelExtents_.empty()) {
      EraseEverywhere(label);
      return;
    }
    LabelExtent area = labelExtents_[label];
    labelExtents_[label] = {};
    Widen(area, startX, startX, startY);
    for (const Corner& corner : corners_) Widen(area, corner.x, corner.x, corner.y);
    for (int y = area.minY; y <= area.maxY; ++y) {
      std::span<uint16_t> cells(image_.Row<uint16_t>(y) + area.minX, area.maxX - area.minX + 1);
      eraseSteps += std::ssize(cells);
      for (uint16_t& cell : cells) {
        if ((cell & kLabelBits) == label) cell = kNoZoneLabel;
      }
    }
  }

  void EraseEverywhere(int label) {
    labelExtents_.assign(kLastZoneId + 1, LabelExtent{});
    for (int y = -image_.border; y < image_.height + image_.border; ++y) {
      uint16_t* const cells = image_.Row<uint16_t>(y);
      eraseSteps += image_.stride;
      for (int x = -image_.border; x < image_.stride - image_.border; ++x) {
        const int held = cells[x] & kLabelBits;
        if (held == label) {
          cells[x] = kNoZoneLabel;
        } else if (held != kNoZoneLabel && held <= kLastZoneId) {
          Widen(labelExtents_[held], x, x, y);
        }
      }
    }
  }

  // At the first cell of an area. A region table without a free slot holds too many zones as surely as one whose next
  // slot is the engine's own; a region or an outline that cannot be had is out of memory.
  int StartZone(int x, int y) {
    const int zone = Rgn_SetAttr(kNewRegion, RegionAttr::kList, list_);
    if (zone == kErrBadRegion) return kTooManyZones;
    if (zone < 1) return FailureOf(zone);
    if (zone > kLastZoneId) {
      Rgn_Delete(zone);
      return kTooManyZones;
    }
    FollowContour(x, y, kUp, static_cast<uint16_t>(zone));
    const Polygon outline = OutlineOnPage();
    constexpr int kFewestCorners = 4;
    if (outline.vertexCount < kFewestCorners) {
      Rgn_Delete(zone);
      EraseLabel(zone, x, y);
      return kOk;
    }
    if (const int defined = Zone_SetOutline(zone, outline); defined < 0) return FailureOf(defined);
    Rgn_SetAttr(zone, RegionAttr::kKind, kind_);
    Zone_CountNewLabel(map_, zone);
    return kOk;
  }

  LabelMap& map_;
  LabelImage& image_;
  int list_;
  RegionKind kind_;
  PoolVector<Corner> corners_;
  PoolVector<Vertex> vertices_;
  // Where each zone id lay on the image when the first empty zone was erased; empty until then.
  PoolVector<LabelExtent> labelExtents_;
};

bool CanTrace(const Bitmap& mask, const LabelImage& image) {
  return image.type == LabelType::kZoneWords && image.border >= 1 && !image.flag && mask.width == image.width &&
         mask.height == image.height;
}

}  // namespace

int64_t Zone_LabelErasingSteps() { return eraseSteps; }

int Zone_TraceMaskZones(Bitmap* mask, LabelMap* map, LabelMode mode, int list, RegionKind kind) {
  if (mask == nullptr || map == nullptr || map->image == nullptr || !CanTrace(*mask, *map->image)) {
    return kLabelBadArgument;
  }
  Bmp_FillMargins(*mask, /*black=*/false);
  MarkForeground(*mask, *map, mode, list);
  Eng_Tick();
  Ccr_FillLabelBorder(*map->image, kNoZoneLabel);
  Tracer tracer(*map, list, kind);
  for (int y = 0; y < map->image->height; ++y) {
    if (const int status = tracer.ScanRow(y); status != kOk) return status;
  }
  Ccr_FillLabelBorder(*map->image, kNoZoneLabel);
  Eng_Tick();
  return kOk;
}

void Zone_LabelBoxToPageBox(Rect& rect, const Box& origin, int shiftX, int shiftY) {
  const Rect page = Zone_PageRect();
  rect = Rect::FromEdges((rect.left - origin.left) << shiftX, (rect.top - origin.top) << shiftY,
                         std::min<int>(((rect.right - origin.left + 1) << shiftX) - 1, page.right),
                         std::min<int>(((rect.bottom - origin.top + 1) << shiftY) - 1, page.bottom));
}

}  // namespace lumorix
