#include "engine/result/page_events.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "engine/bitmap/rect_grid.h"
#include "engine/chars/kept_storage.h"
#include "engine/core/char_filter.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/region.h"
#include "engine/core/status.h"
#include "engine/format/font_table.h"
#include "engine/result/document.h"
#include "engine/result/event_emitter.h"
#include "engine/result/output_loop.h"
#include "engine/zones/rulings.h"

namespace lumorix {
namespace {

// An event that ends in a list.
class ListEvent {
 public:
  template <typename... Args>
  explicit ListEvent(TrovTag tag, const Args&... args) : tag_(tag), args_{Trov_ToArg(args)...} {}

  void Add(int value) { args_.push_back(TrovArg::Integer(value)); }
  void AddPairs(const int32_t* edges, int count, int (*convert)(int)) {
    for (int i = 0; i < count; ++i) {
      Add(convert(edges[i]));
      Add(convert(edges[i + 1]));
    }
  }
  void Emit() const { Doc_ApplyTrovEvent({tag_, static_cast<int>(args_.size()), args_.data()}); }

 private:
  TrovTag tag_;
  PoolVector<TrovArg> args_;
};

// Those that the document model has numbers for.
PoolVector<const Region*> RegionsOf(int list) {
  PoolVector<const Region*> regions;
  for (const int id : Rgn_Collect(list)) {
    if (id <= kMaxDocZoneNumber) regions.push_back(Rgn_Find(id));
  }
  return regions;
}

DocRect PageRectOf(const Region& region) {
  const Rect& box = region.shape.box;
  return DocRect::FromEdges(Trov_XToTenthMm(box.left), Trov_XToTenthMm(box.right), Trov_YToTenthMm(box.top),
                            Trov_YToTenthMm(box.bottom));
}

void EmitLanguages(const Region& region) {
  ListEvent event(TrovTag::kLanguages, Prop_GetStatus(StatusField::kCodePage));
  std::span<const uint32_t> languages;
  if (Rgn_GetLanguages(region.id, languages) > 0) {
    for (const uint32_t language : languages) event.Add(static_cast<int>(language));
  }
  event.Emit();
}

// The column index has no argument named for it; it takes the one left free before the flags, where the reader
// of the event looks for it.
void Trov_EmitZoneFormat(const LaZoneAttr& layout) {
  ListEvent event(TrovTag::kZoneFormat, layout.groupId, static_cast<int>(layout.layoutType), layout.columnCount,
                  layout.linkedZone, layout.topPicture, layout.firstColumn, layout.lastColumn, layout.firstRow,
                  layout.lastRow, layout.columnIndex, static_cast<int>(layout.flags.bits()));
  for (int i = 0; layout.columnPairs && i < std::min<int>(layout.columnCount, layout.storedPairCount); ++i) {
    event.Add(Trov_XToTenthMm(layout.columnPairs[i].left));
    event.Add(Trov_XToTenthMm(layout.columnPairs[i].right));
  }
  event.Emit();
}

void Trov_EmitZone(const Region& region, int sequence) {
  const auto* layout = static_cast<const LaZoneAttr*>(region.layoutRecord);
  const auto border = [&](int side) { return layout ? static_cast<int>(layout->borders[side]) : 0; };
  const DocRect rect = PageRectOf(region);
  Trov_Emit(TrovTag::kZone, region.id, sequence, rect.top,
            Trov_YToTenthMm(region.shape.box.bottom - region.shape.box.top),
            region.kind == RegionKind::kTableCell ? 'c' : 'C', region.beginFieldText, region.endFieldText, region.name,
            rect.top, rect.left, rect.right, rect.bottom, border(0), border(1), border(2), border(3),
            region.contentMask == ContentMask::kBuilt);
  EmitLanguages(region);
  if (layout) Trov_EmitZoneFormat(*layout);
  if (Rgn_IsContainerKind(region.id)) Trov_EmitTableStart(region);
}

// The region read only to be counted, whose document is thrown away, or 0.
int countedRegion = 0;
int64_t zonesLookedAtByLists = 0;

// Where no region has a chain, the counted region is listed only as itself, and only where the walk over the reading
// order would list it: the table answers that without the walk.
void EmitCountedZoneAlone() {
  ++zonesLookedAtByLists;
  const Region* region = Rgn_Find(countedRegion);
  if (region == nullptr || countedRegion > kMaxDocZoneNumber || region->kind == RegionKind::kTableCell) return;
  if (Rgn_ReadingOrderReaches(countedRegion)) Trov_EmitZone(*region, region->readingOrder);
}

// When a region is only counted, the zones of the others are walked past as if listed: the walk keeps the choice of
// whether the counted one is listed, and with what numbers, and the page's other records cost nothing.
void Trov_EmitZoneList() {
  if (countedRegion != 0 && Rgn_CountChainedRegions() == 0) {
    EmitCountedZoneAlone();
    return;
  }
  const auto listed = [](int id) { return countedRegion == 0 || id == countedRegion; };
  const PoolVector<const Region*> zones = RegionsOf(kReadingOrder);
  zonesLookedAtByLists += std::ssize(zones);
  for (const Region* region : zones) {
    if (region->list != kTextZones || region->kind == RegionKind::kTableCell) continue;
    if (listed(region->id)) Trov_EmitZone(*region, region->readingOrder);
    if (!Rgn_IsContainerKind(region->id)) continue;
    int sequence = 0;
    // A table's cells are listed from its chain: they are listed nowhere else, and a word in an unlisted zone is fatal.
    for (const Region* member : Trov_ChainOf(*region)) {
      ++sequence;
      if (listed(region->id) || listed(member->id)) Trov_EmitZone(*member, sequence);
    }
  }
}

void Trov_EmitPictures() {
  if (countedRegion != 0) return;
  for (const Region* region : RegionsOf(kNonTextZones)) {
    const DocRect rect = PageRectOf(*region);
    Trov_Emit(TrovTag::kPicture, region->id, region->readingOrder, region->coderType, rect.left, rect.top, rect.right,
              rect.bottom, region->name);
  }
}

// The family letter, with a 'C' for a condensed face or an 'E' for an expanded one.
std::string FontNameOf(int index) {
  constexpr int kCondensedBelow = 80;
  constexpr int kExpandedFrom = 141;
  constexpr int kHeadlinePoints = 20;
  const std::string family = Font_Record(index)->family;
  if (family.empty()) return family;
  const bool sansHeadline = !Font_IsSerif(index) && Font_GetPointSize(index) >= kHeadlinePoints;
  if (sansHeadline || Font_GetWidthPercent(index) < kCondensedBelow) return family + 'C';
  return Font_GetWidthPercent(index) >= kExpandedFrom ? family + 'E' : family;
}

// The two points of a rule that a text zone must hold for the rule to stand in text: the middles of a horizontal
// rule's top and bottom edges, or of a vertical one's left and right edges.
std::array<Rect, 2> EndsOfRule(const Box& rule, RuleDirection direction) {
  const int centreX = (rule.left + rule.right) / 2;
  const int centreY = (rule.top + rule.bottom) / 2;
  const auto point = [](int x, int y) { return Rect::FromEdges(x, y, x, y); };
  if (direction == RuleDirection::kHorizontal) return {point(centreX, rule.top), point(centreX, rule.bottom)};
  return {point(rule.left, centreY), point(rule.right, centreY)};
}

// The text zones' boxes and ids, gathered once for all the rules asked about while the region table stays as it
// is, and a grid over them: a page of many ruled frames has as many zones as rules, and a rule asks only whether any
// zone holds one of two points.
struct TextZoneIndex {
  bool held = false;
  uint64_t builtAt = 0;
  PoolVector<Rect> boxes;
  PoolVector<int> ids;
  RectGrid grid;
};

// Never destroyed: the pools may be gone by the time the program ends.
Lasting<TextZoneIndex> textZoneIndex;
int64_t textZonesLookedAt = 0;

// The index goes back to the pools with the other blocks kept between calls, at each page's end.
void ReleaseTextZoneIndex() {
  TextZoneIndex released;
  std::swap(released, *textZoneIndex);
}

KeptStorageNode textZoneStorage{&ReleaseTextZoneIndex};

// Generous for the grid's cells and the scratch of its building.
constexpr int64_t kIndexBytesAZone = 256;

// False when memory is too short to index the zones; the rule is then tested against each zone in turn.
bool HoldTextZoneIndex() {
  TextZoneIndex& index = *textZoneIndex;
  if (index.held && index.builtAt == Rgn_ChangeCount()) return true;
  ReleaseTextZoneIndex();
  const PoolVector<int> ids = Rgn_Collect(kTextZones);
  if (Pool_IsMemoryLow() || !Pool_CanAllocate(static_cast<PoolSize>(std::ssize(ids) * kIndexBytesAZone))) return false;
  if (!textZoneStorage.isListed) Cls_ListKeptStorage(textZoneStorage);
  index.ids.assign(ids.begin(), ids.end());
  for (const int id : ids) index.boxes.push_back(Rgn_Find(id)->shape.box);
  RectGrid_Build(index.grid, index.boxes);
  index.builtAt = Rgn_ChangeCount();
  index.held = true;
  return true;
}

// A removal leaves the change count as it was, so a zone found in the index must still be a text zone.
bool IsStillTextZone(int id) {
  const Region* region = Rgn_Find(id);
  return region && region->list == kTextZones;
}

bool IsRuleInTextRegion(const Box& rule, RuleDirection direction) {
  const std::array<Rect, 2> ends = EndsOfRule(rule, direction);
  if (!HoldTextZoneIndex()) {
    return std::ranges::any_of(Rgn_Collect(kTextZones), [&](int id) {
      ++textZonesLookedAt;
      const Rect& zone = Rgn_Find(id)->shape.box;
      return Rect_Intersects(zone, ends[0]) || Rect_Intersects(zone, ends[1]);
    });
  }
  const TextZoneIndex& index = *textZoneIndex;
  bool inText = false;
  for (const Rect& end : ends) {
    RectGrid_ForEachMeeting(index.grid, end, [&](size_t found) {
      ++textZonesLookedAt;
      inText = IsStillTextZone(index.ids[found]);
      return !inText;
    });
    if (inText) return true;
  }
  return false;
}

void Trov_EmitRule(const Ruling& rule, RuleDirection direction, int length, int sequence) {
  const char style = rule.gap == 0 ? 's' : rule.flags.Has(RulingFlag::kDoubleThirdStyle) ? 't' : 'd';
  Trov_Emit(TrovTag::kRule, Trov_XToTenthMm((rule.x0 + rule.x1) / 2), Trov_YToTenthMm((rule.y0 + rule.y1) / 2),
            static_cast<char>(direction), length, style, Trov_YToTenthMm(rule.thickness), Trov_YToTenthMm(rule.gap),
            sequence, 'I', IsRuleInTextRegion(Box::FromEdges(rule.y0, rule.y1, rule.x0, rule.x1), direction));
}

}  // namespace

PoolVector<const Region*> Trov_ChainOf(const Region& container) {
  PoolVector<const Region*> chain;
  for (int id = container.chain; id >= 1 && id <= kMaxDocZoneNumber && std::ssize(chain) < kMaxDocZoneNumber;) {
    const Region* member = Rgn_Find(id);
    if (!member) break;
    chain.push_back(member);
    id = member->chain;
  }
  return chain;
}

void Trov_EmitHeader() {
  Trov_Emit(TrovTag::kHeader, kTrovVersion, static_cast<char>(TrovDialect::kModel), kEngineVersion);
  Trov_Emit(TrovTag::kDocumentName, Doc_Document().name);
}

void Trov_EmitPageRecords(int width, int height) {
  const PageImageState& image = Img_State();
  const char orientation = Trov_XToTenthMm(width) > Trov_YToTenthMm(height) ? 'L' : 'P';
  Trov_Emit(TrovTag::kPageStart, 0, orientation, 1, 'S', image.accumulatedRotation, 0, image.xDpi, image.yDpi);
  Trov_EmitZoneList();
  Trov_EmitPictures();
}

void Trov_EmitTableStart(const Region& region) {
  const auto* group = static_cast<const FlowGroup*>(region.flowGroup);
  if (!group) return;
  const int columns = group->columnEdges ? group->columnCount : 0;
  const int rows = group->rowEdges ? group->rowCount : 0;
  const DocRect rect = PageRectOf(region);
  ListEvent event(TrovTag::kTableStart, region.id, rect.left, rect.top, rect.right, rect.bottom, columns, rows, 0);
  event.AddPairs(group->columnEdges, columns, Trov_XToTenthMm);
  event.AddPairs(group->rowEdges, rows, Trov_YToTenthMm);
  event.Emit();
}

void Trov_EmitFont(int index) {
  if (!Font_Record(index)) return;
  const char style = kTrovFontStyleLetters[(Font_IsBold(index) ? 1 : 0) + (Font_IsItalic(index) ? 2 : 0)];
  Trov_Emit(TrovTag::kFont, index, FontNameOf(index).c_str(), style, Font_IsSerif(index) ? 'q' : 's',
            Font_GetAvgCharWidth(index), Font_IsFixedPitch(index) ? 'F' : 'V', Font_GetTallHeight(index),
            Font_GetMidMeasure(index), Font_GetSmallHeight(index), Font_GetPointSize(index),
            Font_GetWidthPercent(index));
}

void Trov_EmitRules(int pageWidth, int pageHeight, int& sequence) {
  Rgn_MarkMatchedHRulings();
  if (countedRegion != 0) return;
  for (const Ruling* rule = Rgn_GetHRulings(); rule; rule = rule->next) {
    if (rule->flags.Has(RulingFlag::kMatched) || rule->x1 - rule->x0 <= pageWidth / 100) continue;
    Trov_EmitRule(*rule, RuleDirection::kHorizontal, Trov_XToTenthMm(rule->x1 - rule->x0), sequence++);
  }
  for (const Ruling* rule = Rgn_GetVRulings(); rule; rule = rule->next) {
    if (rule->flags.Has(RulingFlag::kMatched) || rule->y1 - rule->y0 <= pageHeight / 100) continue;
    Trov_EmitRule(*rule, RuleDirection::kVertical, Trov_YToTenthMm(rule->y1 - rule->y0), sequence++);
  }
}

bool Trov_IsRuleInTextRegion(const Box& rule, RuleDirection direction) { return IsRuleInTextRegion(rule, direction); }

void Trov_SetCountedRegion(int region) { countedRegion = region; }

int64_t Trov_TextZonesLookedAtByRules() { return textZonesLookedAt; }

int64_t Trov_ZonesLookedAtByZoneLists() { return zonesLookedAtByLists; }

}  // namespace lumorix
