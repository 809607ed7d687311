// The slots that work alike in both modes of the zone access table. A DocZone and a LaZoneAttr name their layout
// fields alike and both modes keep FlowGroups, so these slots differ only in how they find the record.
#pragma once

#include <algorithm>
#include <span>

#include "engine/core/pool.h"
#include "engine/result/document.h"
#include "engine/result/units.h"
#include "engine/zones/zone_access.h"

namespace lumorix {

// The body of most slots: hands the record to `use` and answers 0, or fails when there is no record.
template <typename Record, typename Use>
int WithRecord(Record* record, Use use) {
  if (!record) return kZatFailed;
  use(*record);
  return 0;
}

// kFind leads from an id to the record, or to null.
template <auto kFind, auto kField>
int GetField(int id, int& value) {
  return WithRecord(kFind(id), [&](const auto& record) { value = static_cast<int>(record.*kField); });
}

template <auto kFind, auto kField>
int SetField(int id, int value) {
  return WithRecord(kFind(id), [&](auto& record) {
    record.*kField = static_cast<std::remove_reference_t<decltype(record.*kField)>>(value);
  });
}

// The first of left, right and centred that `flags` holds.
inline GroupAlignmentFlag LeadingAlignment(FlagSet<GroupAlignmentFlag> flags) {
  using enum GroupAlignmentFlag;
  for (const GroupAlignmentFlag flag : {kLeft, kRight, kCentred}) {
    if (flags.Has(flag)) return flag;
  }
  return kNone;
}

template <FlowGroup* (*kFind)(int)>
struct GroupSlots {
  static int GetAlignment(int id, uint32_t& alignment) {
    return WithRecord(kFind(id), [&](const FlowGroup& group) {
      const GroupAlignmentFlag flag = LeadingAlignment(group.alignment);
      const bool addsToCallersValue = flag == GroupAlignmentFlag::kRight || flag == GroupAlignmentFlag::kCentred;
      alignment = (addsToCallersValue ? alignment : 0) | static_cast<uint32_t>(flag);
    });
  }

  static int SetAlignment(int id, uint32_t alignment) {
    return WithRecord(kFind(id), [&](FlowGroup& group) {
      group.alignment.Set(LeadingAlignment(FlagSet<GroupAlignmentFlag>::FromBits(alignment)));
    });
  }

  static void Fill(ZoneAccessTable& table) {
    table.GetGroupAlignment = GetAlignment;
    table.SetGroupAlignment = SetAlignment;
    table.GetGroupValue = GetField<kFind, &FlowGroup::rowCount>;
    table.SetGroupValue = SetField<kFind, &FlowGroup::rowCount>;
    table.GetGroupColumnCount = GetField<kFind, &FlowGroup::columnCount>;
    table.SetGroupColumnCount = SetField<kFind, &FlowGroup::columnCount>;
  }
};

// kTestWithoutRecord is what a flag test answers for a zone that has no record.
template <typename Record, Record* (*kFind)(int), int kTestWithoutRecord>
struct LayoutSlots {
  static int16_t& ValueOf(Record& record, ZoneLayoutValue which) {
    int16_t* const values[] = {&record.linkedZone, &record.topPicture, &record.firstColumn,
                               &record.lastColumn, &record.firstRow,   &record.lastRow};
    return *values[static_cast<int>(which)];
  }

  static int GetValue(int zone, ZoneLayoutValue which, int& value) {
    return WithRecord(kFind(zone), [&](Record& record) { value = ValueOf(record, which); });
  }

  static int SetValue(int zone, ZoneLayoutValue which, int value) {
    return WithRecord(kFind(zone), [&](Record& record) { ValueOf(record, which) = ToDocValue(value); });
  }

  // kConvert leads from the record's unit to the table's, or back.
  template <int (*kConvert)(int)>
  static int GetColumns(int zone, std::span<ColumnPair> pairs) {
    return WithRecord(kFind(zone), [&](const Record& record) {
      const size_t count = std::min<size_t>(pairs.size(), record.storedPairCount);
      std::transform(record.columnPairs, record.columnPairs + count, pairs.begin(), Converted<kConvert>);
    });
  }

  template <int (*kConvert)(int)>
  static int SetColumns(int zone, std::span<const ColumnPair> pairs) {
    Record* record = kFind(zone);
    if (!record) return kZatFailed;
    const int count = static_cast<int>(pairs.size());
    Pool_Free(record->columnPairs);
    record->columnPairs = count > 0 ? Pool_New<ColumnPair>(count) : nullptr;
    record->storedPairCount = record->columnPairs ? count : 0;
    if (record->storedPairCount != count) return kZatFailed;
    std::transform(pairs.begin(), pairs.end(), record->columnPairs, Converted<kConvert>);
    return 0;
  }

  static int TestFlag(int zone, ZoneLayoutFlag flag) {
    const Record* record = kFind(zone);
    return record ? record->flags.Has(flag) : kTestWithoutRecord;
  }

  static int SetFlag(int zone, ZoneLayoutFlag flag, bool on) {
    return WithRecord(kFind(zone), [&](Record& record) { record.flags.Assign(flag, on); });
  }

  template <ZoneLayoutFlag kFlag>
  static int Test(int zone) {
    return TestFlag(zone, kFlag);
  }

  template <ZoneLayoutFlag kFlag>
  static int Set(int zone, bool on) {
    return SetFlag(zone, kFlag, on);
  }

  static void Fill(ZoneAccessTable& table) {
    table.GetZoneColumnCount = GetField<kFind, &Record::columnCount>;
    table.SetZoneColumnCount = SetField<kFind, &Record::columnCount>;
    table.GetZoneColumnIndex = GetField<kFind, &Record::columnIndex>;
    table.SetZoneColumnIndex = SetField<kFind, &Record::columnIndex>;
    table.GetZoneLayoutValue = GetValue;
    table.SetZoneLayoutValue = SetValue;
    table.IsGroupStart = Test<ZoneLayoutFlag::kGroupStart>;
    table.IsGroupMember = Test<ZoneLayoutFlag::kGroupMember>;
    table.SetGroupStart = Set<ZoneLayoutFlag::kGroupStart>;
    table.SetPictureZone = Set<ZoneLayoutFlag::kPicture>;
    table.SetZoneFlag = SetFlag;
  }

 private:
  template <int (*kConvert)(int)>
  static ColumnPair Converted(const ColumnPair& pair) {
    return {kConvert(pair.left), kConvert(pair.right)};
  }
};

}  // namespace lumorix
