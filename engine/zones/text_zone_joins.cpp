#include "engine/zones/text_zone_joins.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "engine/bitmap/bitmap_internal.h"
#include "engine/bitmap/run_list.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"
#include "engine/page/image_set.h"
#include "engine/page/label_map.h"
#include "engine/page/segmentation_parameters.h"
#include "engine/zones/box_bands.h"
#include "engine/zones/growing_zone.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_records.h"
#include "engine/zones/zone_remap.h"

namespace lumorix {
namespace {

RegionKind KindOf(int zone) { return Zone_RegionOrNone(zone).kind; }

bool IsTableOrCell(int zone) { return KindOf(zone) == RegionKind::kTable || KindOf(zone) == RegionKind::kTableCell; }

bool IsFrameTableOrCell(int zone) { return KindOf(zone) == RegionKind::kFrame || IsTableOrCell(zone); }

PoolVector<int> PlainTextZones() {
  PoolVector<int> zones = Zone_CollectOutlined(kTextZones);
  std::erase_if(zones, IsFrameTableOrCell);
  return zones;
}

// --- Covered zones ---

bool IsRuleOfTable(const ZoneRecord& rule, const Rect& table, const ZoningScale& scale) {
  const Rect& box = rule.Bounds();
  if (rule.list == kHorizontalRuleZones) {
    return box.left >= table.left - scale.xDpi / 8 && box.right <= table.right + scale.xDpi / 8;
  }
  return rule.list == kVerticalRuleZones && box.top >= table.top - scale.yDpi / 8 &&
         box.bottom <= table.bottom + scale.yDpi / 8;
}

// For a zone that lies mostly, but not wholly, in the box of a text zone.
bool BelongsToText(const ZoneRecord& smaller, const ZoneRecord& text, GrowingZone& growing, const ZoningScale& scale) {
  const int width = Zone_SpanX(smaller.Bounds());
  const int height = Zone_SpanY(smaller.Bounds());
  const bool isWord = width <= 3 * scale.xDpi / 4 && width * 3 <= Zone_SpanX(text.Bounds()) && height <= scale.yDpi / 3;
  const bool isUprightStrip =
      width < scale.xDpi / 2 && int64_t{height} * scale.xDpi * 2 > int64_t{width} * scale.yDpi * 3;
  // The text's area costs a walk round its outline, which may have taken in thousands of specks.
  const auto textFillsItsBox = [&] { return int64_t{growing.Area()} * 100 > text.area * 80; };
  return isWord || isUprightStrip || Zone_SpanY(text.Bounds()) <= scale.yDpi || smaller.list == kHorizontalRuleZones ||
         textFillsItsBox();
}

// `growing` is the larger's outline.
bool Covers(const ZoneRecord& larger, const ZoneRecord& smaller, GrowingZone& growing, const ZoningScale& scale) {
  const int64_t overlap = Poly_BoxOverlapArea(larger.Shape(), smaller.Shape());
  if (overlap <= 0 || KindOf(larger.zone) == RegionKind::kTableCell || IsFrameTableOrCell(smaller.zone)) return false;
  if (KindOf(larger.zone) == RegionKind::kTable) return IsRuleOfTable(smaller, larger.Bounds(), scale);
  // Either answer covers.
  return (larger.list == kTextZones && overlap * 100 > smaller.area * 70 &&
          BelongsToText(smaller, larger, growing, scale)) ||
         growing.Holds(smaller.Shape());
}

// --- Pieces of one line ---

void FindRulesAround(LineRecord& line, const Rect& box, std::span<const int> rules, const ZoningScale& scale) {
  int upperBottom = 0;
  int lowerTop = INT16_MAX;
  for (const int id : rules) {
    const Rect& rule = Zone_Shape(id).box;
    if (rule.left > box.left + scale.xDpi / 40 || rule.right + scale.xDpi / 40 < box.right) continue;
    if (rule.top <= box.top && box.top - rule.bottom <= scale.yDpi / 4 && rule.bottom > upperBottom) {
      upperBottom = rule.bottom;
      line.upperRule = id;
    }
    if (rule.bottom >= box.bottom && rule.top - box.bottom <= scale.yDpi / 4 && rule.top < lowerTop) {
      lowerTop = rule.top;
      line.lowerRule = id;
    }
  }
}

PoolVector<LineRecord> MakeLineRecords(const ZoningScale& scale) {
  const PoolVector<int> rules = Zone_CollectOutlined(kHorizontalRuleZones);
  PoolVector<LineRecord> lines;
  for (const int zone : PlainTextZones()) {
    const Polygon& shape = Zone_Shape(zone);
    const int height = Zone_SpanY(shape.box);
    const int meanWidth = height != 0 ? Poly_Area(shape) / height : Zone_SpanX(shape.box);
    lines.push_back({zone, shape.box.left, shape.box.top, height, meanWidth});
    FindRulesAround(lines.back(), shape.box, rules, scale);
  }
  return lines;
}

bool StartsLine(const LineRecord& line, const ZoningScale& scale) {
  const bool isSpeck = line.meanWidth < scale.xDpi / 8 && line.height < scale.yDpi / 8;
  return !line.absorbed && line.height <= scale.yDpi / 3 && !isSpeck;
}

// The places of the lines, leftmost first, filed by their tops in bands, so that a line is extended by the pieces at
// its own height only: of the others, each would be passed over in turn. A line's top changes only as it extends, and
// the pieces that it then looks at lie after it, so the tops filed stay true for every place still looked at.
class LinesByTop {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  LinesByTop(std::span<const LineRecord> lines, int bandHeight) : bandHeight_(std::max(bandHeight, 1)) {
    if (lines.empty()) return;
    const auto [lowest, highest] = std::ranges::minmax(lines, {}, &LineRecord::top);
    firstTop_ = lowest.top;
    bandStarts_.assign(static_cast<size_t>(BandOf(highest.top)) + 2, 0);
    for (const LineRecord& line : lines) ++bandStarts_[BandOf(line.top) + 1];
    for (size_t band = 1; band < bandStarts_.size(); ++band) bandStarts_[band] += bandStarts_[band - 1];
    places_.resize(lines.size());
    PoolVector<uint32_t> filled(bandStarts_.begin(), bandStarts_.end() - 1);
    for (uint32_t place = 0; place < lines.size(); ++place) places_[filled[BandOf(lines[place].top)]++] = place;
  }

  // The first place after `after` whose top may lie from `low` to `high`, or kNone.
  size_t Next(int low, int high, size_t after) const {
    if (low > high || bandStarts_.empty()) return kNone;
    const int lastBand = static_cast<int>(bandStarts_.size()) - 2;
    size_t next = kNone;
    for (int band = std::max(BandOf(low), 0); band <= std::min(BandOf(high), lastBand); ++band) {
      const auto begin = places_.begin() + bandStarts_[band];
      const auto end = places_.begin() + bandStarts_[band + 1];
      const auto found = std::upper_bound(begin, end, after);
      if (found != end) next = std::min<size_t>(next, *found);
    }
    return next;
  }

 private:
  // Rounded down, so that a top above the first falls in a band before it.
  int BandOf(int top) const {
    const int offset = top - firstTop_;
    return offset >= 0 ? offset / bandHeight_ : -((-offset - 1) / bandHeight_) - 1;
  }

  int bandHeight_;
  int firstTop_ = 0;
  PoolVector<uint32_t> bandStarts_;  // Into places_, one a band and one past the last.
  PoolVector<uint32_t> places_;      // Ascending within a band.
};

int64_t shortLineSteps = 0;

int ExtendLine(std::span<LineRecord> lines, size_t place, const LinesByTop& byTop, const ZoningScale& scale) {
  LineRecord& line = lines[place];
  const int slack = scale.yDpi / 12;
  const int wordGap = std::max(line.height * (4 * scale.xDpi / (3 * scale.yDpi)), scale.xDpi / 4);
  const int widestGap = std::min({scale.textWidth / 5, wordGap, scale.xDpi / 15});
  // Only a piece whose top lies within the slack of the line's can join it or end the search.
  const auto next = [&](size_t after) { return byTop.Next(line.top - slack + 1, line.top + slack - 1, after); };
  for (size_t at = next(place); at != LinesByTop::kNone; at = next(at)) {
    ++shortLineSteps;
    LineRecord& piece = lines[at];
    if (piece.absorbed || piece.upperRule != line.upperRule || piece.lowerRule != line.lowerRule) continue;
    if (std::abs(piece.top - line.top) >= slack || piece.top > line.Bottom() || piece.Bottom() < line.top) continue;
    if (piece.Bottom() > line.Bottom() + slack || piece.left - Zone_Shape(line.zone).box.right > widestGap) break;
    if (piece.Bottom() + slack < line.Bottom()) continue;
    if (const int status = Zone_JoinInto(piece.zone, line.zone, AddedBox::kOfLower); status != kOk) return status;
    piece.absorbed = true;
    line.top = piece.top;
  }
  return kOk;
}

// --- Zones that stand on a rule ---

// By label: the zone that has its pixels now; 0 for none, and for what a picture has taken.
using LabelOwners = std::array<uint16_t, kLastZoneId + 1>;

LabelOwners FindLabelOwners() {
  Zone_ResolveRemap();
  LabelOwners owners = {};
  for (int label = 1; label <= kLastZoneId; ++label) {
    const int zone = Zone_GetRemap(label);
    const Region* owner = zone != kNoZoneLabel ? Rgn_Find(zone) : nullptr;
    const bool takenByPicture = zone != label && Zone_RegionOrNone(label).list != kNonTextZones && owner != nullptr &&
                                owner->list == kNonTextZones;
    if (owner != nullptr && !takenByPicture) owners[label] = static_cast<uint16_t>(zone);
  }
  return owners;
}

bool StandsOn(const Region& upper, const Region& lower, const ZoningScale& scale) {
  const bool onRule = lower.list == kHorizontalRuleZones && !IsTableOrCell(upper.id) && !IsTableOrCell(lower.id);
  if (!onRule && lower.kind != RegionKind::kFrame) return false;
  const Rect& above = upper.shape.box;
  const Rect& below = lower.shape.box;
  const int shared = std::min(above.right, below.right) - std::max(above.left, below.left);
  return below.left + scale.xDpi / 6 >= above.left && below.right <= above.right + scale.xDpi / 6 &&
         shared * 100 >= std::min(Zone_SpanX(above), Zone_SpanX(below)) * 75;
}

int JoinDownwards(int upper, int lower, LabelOwners& owners) {
  BoxOutline both(Rect_Union(Zone_Shape(upper).box, Zone_Shape(lower).box));
  const int upperList = Zone_RegionOrNone(upper).list;
  if (Zone_RegionOrNone(lower).list == kHorizontalRuleZones && upperList != kHorizontalRuleZones) {
    Rgn_SetAttr(lower, RegionAttr::kList, upperList);
  }
  for (int label = 1; label <= kLastZoneId; ++label) {
    if (owners[label] != upper) continue;
    owners[label] = static_cast<uint16_t>(lower);
    Zone_SetRemap(label, lower);
  }
  return Zone_Absorb(upper, lower, both.AsPolygon());
}

// --- Narrow zones ---

// The sizes are those from before any join.
struct NarrowRecord {
  int zone;
  Rect box;
  bool done;
};

struct Neighbour {
  int zone = 0;
  int distance = kPolyNoEdge;

  void Consider(const NarrowRecord& other, int x, std::initializer_list<int> rows, LookDirection direction) {
    for (const int y : rows) {
      if (y <= other.box.top || y >= other.box.bottom) continue;
      const int found = Poly_HorizontalDistance(x, y, Zone_Shape(other.zone), direction);
      if (found < distance) *this = {other.zone, found};
    }
  }
};

struct Neighbours {
  Neighbour left;
  Neighbour right;
};

bool IsNarrow(const Rect& box, const ZoningScale& scale) {
  const int width = Zone_SpanX(box);
  const int height = Zone_SpanY(box);
  return (width <= scale.xDpi / 3 && height <= scale.yDpi / 2) ||
         (width <= 3 * scale.xDpi / 4 && height <= scale.yDpi / 3) || width <= scale.xDpi / 4;
}

// Only zones that reach over all the rows of the narrow one count.
Neighbours FindNeighbours(const NarrowRecord& narrow, std::span<const NarrowRecord> records, const ZoningScale& scale) {
  const Polygon& shape = Zone_Shape(narrow.zone);
  int rightTop = 0;
  int rightBottom = 0;
  int leftTop = 0;
  int leftBottom = 0;
  Poly_SideSpans(shape, rightTop, rightBottom, leftTop, leftBottom);
  const int middle = (shape.box.top + shape.box.bottom) / 2;
  const int top = narrow.box.top;
  const int bottom = narrow.box.bottom;
  const int slack = scale.yDpi / 30;

  Neighbours nearest;
  for (const NarrowRecord& other : records) {
    if (other.done || other.zone == narrow.zone) continue;
    if (other.box.top > top + slack || other.box.bottom + slack < bottom) continue;
    if (other.box.bottom <= top || other.box.top > bottom) continue;
    const Rect& otherBox = Zone_Shape(other.zone).box;
    if (shape.box.right < otherBox.right) {
      nearest.right.Consider(other, shape.box.right, {(rightTop + rightBottom) / 2, middle, top, bottom},
                             LookDirection::kRight);
    }
    if (shape.box.left > otherBox.left) {
      nearest.left.Consider(other, shape.box.left, {(leftTop + leftBottom) / 2, middle, top, bottom},
                            LookDirection::kLeft);
    }
  }
  return nearest;
}

// Bullets and numbers stand left of their text, so the right neighbour is preferred. 0 for none.
int ChooseNeighbour(const Rect& box, const Neighbours& nearest, const ZoningScale& scale) {
  const bool veryNarrow = Zone_SpanX(box) <= scale.xDpi / 4;
  const bool mayBeNoise = Zone_SpanY(box) > scale.yDpi / 4 && Seg_Parameters().speckledVariant;
  if (veryNarrow && mayBeNoise) return 0;
  const int right = nearest.right.distance;
  const int weightedLeft = nearest.left.zone != 0 ? nearest.left.distance * 3 / 2 : kPolyNoEdge;
  const bool rightIsClose = right <= scale.xDpi / 3;
  if (rightIsClose && right <= weightedLeft) return nearest.right.zone;
  if (weightedLeft <= scale.xDpi / 20) return nearest.left.zone;
  return !rightIsClose && veryNarrow && right < scale.xDpi / 2 ? nearest.right.zone : 0;
}

int JoinUnlessRuledOff(int narrow, int neighbour) {
  OwnedPolygon joined;
  if (const int status = Zone_JoinOutlines(narrow, neighbour, AddedBox::kOfLower, joined); status != kOk) return status;
  const Bitmap* rules = Page_ImageSet().vRuleMask;
  if (rules &&
      Zone_OutlineTouchesMask(joined, *rules, Zone_LabelMapShiftX(kMapLevel), Zone_LabelMapShiftY(kMapLevel))) {
    return kOk;
  }
  Zone_MergeRunLists(narrow, neighbour, neighbour);
  return Zone_Absorb(narrow, neighbour, joined);
}

// --- The caller's zones ---

bool ContinuesDownwards(const Rect& upper, const Rect& lower, const ZoningScale& scale) {
  const int overlap = upper.bottom - lower.top;
  const int offset = std::max(std::abs(upper.right - lower.right), std::abs(upper.left - lower.left));
  return upper.top < lower.top && overlap < scale.yDpi / 3 &&
         2 * overlap < std::min(Zone_SpanY(upper), Zone_SpanY(lower)) && offset < scale.xDpi / 3 &&
         3 * offset < std::min(Zone_SpanX(upper), Zone_SpanX(lower));
}

int UniteOutlines(int absorbed, int keeper) {
  OwnedPolygon united;
  if (const int status = Poly_Union(Zone_Shape(absorbed), Zone_Shape(keeper), united); status != kOk) return status;
  Rgn_Delete(absorbed);
  return Zone_SetOutline(keeper, united) < 0 ? kZoneNotRedefined : kOk;
}

}  // namespace

// Drops `smaller` when it is too small to keep, or joins it into `larger`, whose outline `growing` is, when that covers
// it. False on a failed join, whose status `status` then holds.
bool AbsorbIfCovered(ZoneRecord& larger, ZoneRecord& smaller, GrowingZone& growing, int64_t leastArea,
                     const ZoningScale& scale, int& status) {
  if (smaller.IsGone()) return true;
  if (smaller.area < leastArea) {
    Zone_SetRemap(smaller.zone, kNoZoneLabel);
    Zone_DeleteLabelledZone(smaller.zone);
    smaller.area = 0;
  } else if (Covers(larger, smaller, growing, scale)) {
    status = growing.Absorb(smaller.zone, AddedBox::kOfLower);
    if (status != kOk) return false;
    smaller.area = 0;
  }
  return true;
}

// The smaller records that a larger one may cover, filed by their places in the list. Only the zones of larger
// records change as records are absorbed, and those of gone ones vanish, so the boxes filed stay true for the places
// still to be tried.
class RecordBands {
 public:
  static bool Pays(std::span<const ZoneRecord> records) {
    constexpr int kFewRecords = 64;
    return std::ssize(records) > kFewRecords && std::ssize(records) <= BoxBands::kLastKey + 1;
  }

  explicit RecordBands(std::span<const ZoneRecord> records) : bands_(Pool_MakeUnique<BoxBands>()) {
    bands_->Reset(Zone_PageRect());
    for (size_t place = 0; place < records.size(); ++place)
      bands_->File(static_cast<int>(place), records[place].Bounds());
  }

  // As the try of every later record, for the ones whose box does not meet the larger's cannot be covered by it. The
  // larger's box is taken again after each join that moved it.
  int AbsorbCovered(std::span<ZoneRecord> records, size_t larger, GrowingZone& growing, int64_t leastArea,
                    const ZoningScale& scale) const {
    ZoneRecord& keeper = records[larger];
    int next = static_cast<int>(larger) + 1;
    int status = kOk;
    for (Rect box = keeper.Bounds(); box.IsWellFormed(); box = keeper.Bounds()) {
      bool moved = false;
      BoxBands::ForEach(bands_->Near(box.left, box.top, box.right, box.bottom), next, [&](int place) {
        if (!AbsorbIfCovered(keeper, records[place], growing, leastArea, scale, status)) return false;
        next = place + 1;
        moved = keeper.Bounds() != box;
        return !moved;
      });
      if (status != kOk || !moved) break;
    }
    return status;
  }

 private:
  PoolPtr<BoxBands> bands_;
};

int Zone_AbsorbCoveredTextZones() {
  const ZoningScale scale;
  const int64_t leastArea = int64_t{scale.xDpi} * scale.yDpi / 600;
  PoolVector<ZoneRecord> records = Zone_MakeRecords({kTextZones, kHorizontalRuleZones, kVerticalRuleZones});
  Zone_SortRecordsByArea(records);
  // The first larger record drops every later one too small to keep: after it, only covering is left to try.
  std::optional<RecordBands> bands;
  for (size_t larger = 0; larger < records.size(); ++larger) {
    if (records[larger].IsGone()) continue;
    // The keeper's outline goes into the region table once, when its turn ends.
    GrowingZone growing(records[larger].zone);
    int status = kOk;
    if (bands) {
      status = bands->AbsorbCovered(records, larger, growing, leastArea, scale);
    } else {
      for (ZoneRecord& smaller : std::span(records).subspan(larger + 1)) {
        if (!AbsorbIfCovered(records[larger], smaller, growing, leastArea, scale, status)) break;
      }
    }
    const int stored = growing.Store();
    if (status != kOk) return status;
    if (stored != kOk) return stored;
    if (!bands && RecordBands::Pays(records)) bands.emplace(records);
  }
  return kOk;
}

int Zone_JoinShortTextZones() {
  const ZoningScale scale;
  PoolVector<LineRecord> lines = MakeLineRecords(scale);
  Zone_SortRecordsByLeft(lines);
  const LinesByTop byTop(lines, scale.yDpi / 12);
  for (size_t place = 0; place < lines.size(); ++place) {
    if (!StartsLine(lines[place], scale)) continue;
    if (const int status = ExtendLine(lines, place, byTop, scale); status != kOk) return status;
  }
  return kOk;
}

int64_t Zone_ShortLineSteps() { return shortLineSteps; }

int Zone_JoinAcrossRules() {
  constexpr int kCellsAtOnce = 4;
  const LabelMap* map = Zone_GetLabelMap();
  if (map == nullptr || map->image == nullptr) return kOk;
  const ZoningScale scale;
  LabelOwners owners = FindLabelOwners();
  const auto ownerOf = [&](uint16_t label) { return label <= kLastZoneId ? owners[label] : kNoZoneLabel; };
  const LabelExtent extent = map->zoneExtent;
  for (int y = extent.minY + 1; y <= extent.maxY; ++y) {
    const uint16_t* const above = map->image->Row<uint16_t>(y - 1);
    const uint16_t* const below = map->image->Row<uint16_t>(y);
    for (int x = extent.minX; x <= extent.maxX; ++x) {
      // A cell labelled as the one above it has that one's owner; most of a page is such cells, four are read at once.
      while (x + kCellsAtOnce <= extent.maxX + 1 &&
             std::memcmp(above + x, below + x, sizeof(uint16_t) * kCellsAtOnce) == 0)
        x += kCellsAtOnce;
      if (x > extent.maxX) break;
      const int upper = ownerOf(above[x]);
      const int lower = ownerOf(below[x]);
      if (upper == lower || upper == kNoZoneLabel || lower == kNoZoneLabel) continue;
      if (!StandsOn(Zone_RegionOrNone(upper), Zone_RegionOrNone(lower), scale)) continue;
      if (const int status = JoinDownwards(upper, lower, owners); status != kOk) return status;
    }
  }
  return kOk;
}

int Zone_JoinNarrowTextZones() {
  const ZoningScale scale;
  PoolVector<NarrowRecord> records;
  for (const int zone : PlainTextZones()) {
    const Rect& box = Zone_Shape(zone).box;
    records.push_back({zone, box, Zone_SpanY(box) == 0});
  }
  for (NarrowRecord& record : records) {
    if (record.done || !IsNarrow(record.box, scale)) continue;
    const int neighbour = ChooseNeighbour(record.box, FindNeighbours(record, records, scale), scale);
    if (neighbour == 0) continue;
    if (const int status = JoinUnlessRuledOff(record.zone, neighbour); status != kOk) return status;
    record.done = true;
  }
  return kOk;
}

int Zone_JoinFlaggedTextZones() {
  const ZoningScale scale;
  int current = 0;
  Rect currentBox;  // As it was before the zone took in any other.
  for (const int zone : Zone_CollectOutlined(kReadingOrder)) {
    if (!Rgn_TestFlags(zone, RegionFlag::kFixed) || KindOf(zone) == RegionKind::kFrame) continue;
    const Polygon& shape = Zone_Shape(zone);
    if (current != 0 && Poly_Crosses(Zone_Shape(current), shape) && ContinuesDownwards(currentBox, shape.box, scale)) {
      if (const int status = UniteOutlines(zone, current); status != kOk) return status;
    } else {
      current = zone;
      currentBox = shape.box;
    }
  }
  return kOk;
}

bool Zone_OutlineTouchesMask(const Polygon& outline, const Bitmap& mask, int shiftX, int shiftY) {
  const std::span<const Vertex> vertices = outline.Vertices();
  if (vertices.empty()) return false;
  const auto inBuffer = [&](Vertex vertex) {
    return Vertex::At((vertex.x >> shiftX) + mask.frame.leftMargin, (vertex.y >> shiftY) + mask.frame.topMargin);
  };
  Vertex previous = vertices.back();
  for (const Vertex vertex : vertices) {
    if (Zone_SegmentTouchesMask(inBuffer(previous), inBuffer(vertex), mask)) return true;
    previous = vertex;
  }
  return false;
}

bool Zone_SegmentTouchesMask(Vertex from, Vertex to, const Bitmap& mask) {
  const ByteOrderScope order(mask, ByteOrder::kEngine);
  int x = from.x;
  int y = from.y;
  const auto onBlack = [&] {
    return x >= 0 && y >= 0 && x < mask.stride * 8 && y < mask.totalRows && Bmp_GetPixelAbs(mask, x, y);
  };
  const int across = std::abs(to.x - from.x);
  const int down = std::abs(to.y - from.y);
  // One axis at a time, so that the line cannot slip through a diagonal stroke.
  for (int error = across - down; !onBlack();) {
    if (x == to.x && y == to.y) return false;
    if (y == to.y || (x != to.x && error > 0)) {
      x += to.x > x ? 1 : -1;
      error -= 2 * down;
    } else {
      y += to.y > y ? 1 : -1;
      error += 2 * across;
    }
  }
  return true;
}

bool Zone_MergeRunLists(int first, int second, int target) {
  const RunList* a = Zone_RegionOrNone(first).runList;
  const RunList* b = Zone_RegionOrNone(second).runList;
  if (a == nullptr || b == nullptr) return false;
  const CurrentPoolScope livesWithTheRegion(PoolLevel::kPermanent);
  RunList* united = Rect_NewRunList();
  if (Rect_UnionRunLists(a, b, united) == kOk && Rgn_SetPtrAttr(target, RegionAttr::kRunList, united) == kOk)
    return true;
  Run_FreeZoneRuns(united);
  return false;
}

}  // namespace lumorix
