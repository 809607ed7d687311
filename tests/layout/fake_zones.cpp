#include "tests/layout/fake_zones.h"

#include <algorithm>

namespace lumorix::test {
namespace {

FakeZones* zones = nullptr;
int lastZone = 0;
int lastPicture = 0;
size_t nextRuling = 0;

ZoneRect RectOf(const LABox& box) { return {box.top, box.left, box.right, box.bottom}; }

template <typename Action>
int WithZone(int id, Action action) {
  const auto found = zones->text.find(id);
  if (found == zones->text.end()) return kZatFailed;
  action(found->second);
  return 0;
}

bool CanMerge(int survivor, int absorbed) {
  return survivor != absorbed && zones->text.contains(survivor) && zones->text.contains(absorbed) &&
         zones->allowMerge(survivor, absorbed);
}

void Merge(int survivor, int absorbed) {
  zones->text.at(survivor).box.ExtendBox(zones->text.at(absorbed).box);
  zones->text.at(survivor).lines += zones->text.at(absorbed).lines;
  zones->text.erase(absorbed);
}

void FillChanges(ZoneAccessTable& table) {
  table.MergeZones = [](int survivor, int absorbed) {
    if (!CanMerge(survivor, absorbed)) return kZatRefused;
    Merge(survivor, absorbed);
    return 0;
  };
  table.MergeZoneSet = [](std::span<int> ids) {
    for (size_t i = 1; i < ids.size(); ++i) {
      if (!CanMerge(ids[0], ids[i])) return kZatFailed;
    }
    for (size_t i = 1; i < ids.size(); ++i) Merge(ids[0], ids[i]);
    return 0;
  };
  table.DemoteZone = [](int id) { return zones->text.erase(id) != 0 ? 0 : kZatFailed; };
  table.SetPictureRect = [](int id, const ZoneRect& rect) {
    zones->pictures.at(id) = {rect.top, rect.left, rect.bottom, rect.right};
    return 0;
  };
  table.BeginReadingOrder = [] { return zones->order.clear(), 0; };
  table.AppendReadingOrder = [](int id) { return zones->order.push_back(id), 0; };
  table.EndReadingOrder = [] { return 0; };
}

void FillEnumerations(ZoneAccessTable& table) {
  table.FirstZone = [] { return lastZone = 0; };
  table.NextZone = [](ZoneEntry& entry) {
    const auto next = zones->text.upper_bound(lastZone);
    if (next == zones->text.end()) return kZatEnd;
    entry = {lastZone = next->first, next->second.type, next->second.group};
    return 0;
  };
  table.FirstPicture = [] { return lastPicture = 0; };
  table.NextPicture = [](PictureEntry& entry) {
    const auto next = zones->pictures.upper_bound(lastPicture);
    if (next == zones->pictures.end()) return kZatFailed;
    entry = {lastPicture = next->first, 1, RectOf(next->second)};
    return 0;
  };
  table.FirstRuling = [] { return nextRuling = 0, 0; };
  table.NextRuling = [](RulingEntry& entry) {
    if (nextRuling == zones->rulings.size()) return kZatFailed;
    entry = zones->rulings[nextRuling++];
    return 0;
  };
}

void FillQueries(ZoneAccessTable& table) {
  table.GetPageRect = [](ZoneRect& rect) { return rect = {0, 0, zones->pageWidth - 1, zones->pageHeight - 1}, 0; };
  table.GetPictureRect = [](int id, ZoneRect& rect) { return rect = RectOf(zones->pictures.at(id)), 0; };
  table.GetZoneRect = table.GetZoneTextRect = [](int id, ZoneRect& rect) {
    return WithZone(id, [&](FakeZone& zone) { rect = RectOf(zone.box); });
  };
  table.GetZoneFontInfo = [](int id, ZoneFontInfo& info) {
    return WithZone(id, [&](FakeZone& zone) {
      info = {.textHeight = zone.textHeight, .italic = zone.italic, .measure = zone.strokeWidth};
    });
  };
  table.GetZoneLineCount = [](int id, int& count) { return WithZone(id, [&](FakeZone& zone) { count = zone.lines; }); };
  table.GetZoneLaType = [](int id, ZoneLayoutType& type) {
    return WithZone(id, [&](FakeZone& zone) { type = zone.type; });
  };
  table.GetZoneLayoutValue = [](int id, ZoneLayoutValue which, int& value) {
    return WithZone(id,
                    [&](FakeZone& zone) { value = zone.values.contains(which) ? zone.values[which] : kNoLinkedZone; });
  };
  table.RecognizeZoneCounts = [](int id, ZoneRecognitionCounts& counts) {
    return WithZone(id, [&](FakeZone& zone) { counts = zone.counts; });
  };
  table.HasContentMask = [](int id) { return int{zones->text.at(id).masked}; };
  table.IsZoneContinued = [](int id) { return int{zones->text.contains(id) && zones->text.at(id).continued}; };
  table.IsGroupMember = [](int id) { return int{zones->text.at(id).group != kNoGroup}; };
  table.TestZoneFlag = [](int id, ZoneLayoutFlag flag) { return int{zones->text.at(id).flags.Has(flag)}; };
}

void FillSetters(ZoneAccessTable& table) {
  table.SetZoneLaType = [](int id, ZoneLayoutType type) {
    return WithZone(id, [&](FakeZone& zone) { zone.type = type; });
  };
  table.SetZoneColumnCount = [](int id, int count) {
    return WithZone(id, [&](FakeZone& zone) { zone.columnCount = count; });
  };
  table.SetZoneColumns = [](int id, std::span<const ColumnPair> pairs) {
    return WithZone(id, [&](FakeZone& zone) { zone.columns.assign(pairs.begin(), pairs.end()); });
  };
  table.SetZoneLayoutValue = [](int id, ZoneLayoutValue which, int value) {
    return WithZone(id, [&](FakeZone& zone) { zone.values[which] = value; });
  };
  table.SetZoneColumnIndex = [](int id, int index) {
    return WithZone(id, [&](FakeZone& zone) { zone.columnIndex = index; });
  };
  table.SetZoneFlag = [](int id, ZoneLayoutFlag flag, bool on) {
    return WithZone(id, [&](FakeZone& zone) { zone.flags.Assign(flag, on); });
  };
  table.SetGroupStart = [](int id, bool on) { return zones->table.SetZoneFlag(id, ZoneLayoutFlag::kGroupStart, on); };
  table.SetZoneContinued = [](int id, bool on) { return WithZone(id, [&](FakeZone& zone) { zone.continued = on; }); };
}

}  // namespace

FakeZones::FakeZones() {
  zones = this;
  FillChanges(table);
  FillEnumerations(table);
  FillQueries(table);
  FillSetters(table);
}

FakeZones::~FakeZones() { zones = nullptr; }

int FakeZones::AddText(const LABox& box, int lines) {
  text[++lastId_] = {.box = box, .lines = lines};
  return lastId_;
}

int FakeZones::AddPicture(const LABox& box) {
  pictures[++lastId_] = box;
  return lastId_;
}

void FakeZones::AddRuling(const LABox& box) {
  const bool horizontal = box.Width() > box.Height();
  const int thickness = horizontal ? box.Height() : box.Width();
  const int length = (horizontal ? box.Width() : box.Height()) - 1;
  rulings.push_back({.id = static_cast<int>(rulings.size()),
                     .kind = 1,
                     .horizontal = horizontal,
                     .x = box.left + (horizontal ? length : thickness) / 2,
                     .y = box.top + (horizontal ? thickness : length) / 2,
                     .thickness = thickness,
                     .length = length});
}

}  // namespace lumorix::test
