// The one interface through which layout analysis, format analysis and the writers read and change the zones of a
// page without knowing where they are kept: in the region table before recognition, in the document model after it.
// The table is a plain value owned by its caller. The cursors are module state, one set for each mode, so an
// enumeration cannot be nested with itself.
//
// Lengths are 0.1 mm. Operations answer 0, or kZatFailed for an unknown id, unless they say otherwise. An operation
// marked "document only" or "regions only" is null in the other mode.
//
// The flags and layout values without an operation of their own are served by one operation with a named enum:
//   TestZoneFlag2, SetZoneFlag2: TestZoneFlag, SetZoneFlag with ZoneLayoutFlag::kRuledColumns
//   TestZoneFlag20, SetZoneFlag20: TestZoneFlag, SetZoneFlag with ZoneLayoutFlag::kSpareA
//   TestZoneFlag40, SetZoneFlag40: TestZoneFlag, SetZoneFlag with ZoneLayoutFlag::kSpareB
//   TestZoneFlag80, SetZoneFlag80: TestZoneFlag, SetZoneFlag with ZoneLayoutFlag::kSpareC
//   TestZoneFlag100, SetZoneFlag100: TestZoneFlag, SetZoneFlag with ZoneLayoutFlag::kMarkB
//   TestZoneFlag400, SetZoneFlag400: TestZoneFlag, SetZoneFlag with ZoneLayoutFlag::kCaptionAbove
//   TestZoneFlag800, SetZoneFlag800: TestZoneFlag, SetZoneFlag with ZoneLayoutFlag::kRegularColumns
//   TestZoneFlag1000, SetZoneFlag1000: TestZoneFlag, SetZoneFlag with ZoneLayoutFlag::kFullColumns
//   TestZoneFlag2000, SetZoneFlag2000: TestZoneFlag, SetZoneFlag with ZoneLayoutFlag::kSpareD
//   TestZoneFlag4000, SetZoneFlag4000: TestZoneFlag, SetZoneFlag with ZoneLayoutFlag::kRightEdgeStrip
//   TestZoneFlag10000, SetZoneFlag10000: TestZoneFlag, SetZoneFlag with ZoneLayoutFlag::kMarkA
//   GetZoneLayoutValue1, SetZoneLayoutValue1: GetZoneLayoutValue, SetZoneLayoutValue with ZoneLayoutValue::kLinkedZone
//   GetZoneLayoutValue2, SetZoneLayoutValue2: GetZoneLayoutValue, SetZoneLayoutValue with ZoneLayoutValue::kTopPicture
//   GetZoneLayoutValue3, SetZoneLayoutValue3: GetZoneLayoutValue, SetZoneLayoutValue with ZoneLayoutValue::kFirstColumn
//   GetZoneLayoutValue4, SetZoneLayoutValue4: GetZoneLayoutValue, SetZoneLayoutValue with ZoneLayoutValue::kLastColumn
//   GetZoneLayoutValue5, SetZoneLayoutValue5: GetZoneLayoutValue, SetZoneLayoutValue with ZoneLayoutValue::kFirstRow
//   GetZoneLayoutValue6, SetZoneLayoutValue6: GetZoneLayoutValue, SetZoneLayoutValue with ZoneLayoutValue::kLastRow
// Layout analysis knows some operations by what it keeps in them:
//   GetZoneRuleCount: RecognizeZoneCounts
//   GetZoneLinkedZone, SetZoneLinkedZone: Get/SetZoneLayoutValue with ZoneLayoutValue::kLinkedZone
//   SetZoneTopPicture: SetZoneLayoutValue with ZoneLayoutValue::kTopPicture
//   SetCellFirstColumn, SetCellLastColumn: SetZoneLayoutValue with kFirstColumn, kLastColumn
//   SetCellFirstRow, SetCellLastRow: SetZoneLayoutValue with kFirstRow, kLastRow
//   SetGroupRowCount: SetGroupValue
//   SetZoneAlignment: SetZoneLayoutCode
//   SetZoneColumnStart: SetGroupStart
//   IsCaptionAbove, SetZoneCaptionAbove: TestZoneFlag, SetZoneFlag with ZoneLayoutFlag::kCaptionAbove
//   SetZoneRuledColumns: SetZoneFlag with ZoneLayoutFlag::kRuledColumns
//   SetZoneRegularColumns: SetZoneFlag with ZoneLayoutFlag::kRegularColumns
//   SetZoneFullColumns: SetZoneFlag with ZoneLayoutFlag::kFullColumns
//   SetZoneRightEdgeStrip: SetZoneFlag with ZoneLayoutFlag::kRightEdgeStrip
//   SetZoneMarkA, SetZoneMarkB: SetZoneFlag with ZoneLayoutFlag::kMarkA, kMarkB
#pragma once

#include <cstdint>
#include <span>

#include "engine/zones/zone_layout.h"

namespace lumorix {

struct DocZone;
struct PageDoc;

enum class ZoneAccessMode { kDocument = 1, kRegionTable = 2 };

constexpr int kZatFailed = -1;    // Not found or not supported. Also ends the pictures and the rulings.
constexpr int kZatEnd = -2;       // Ends the zones, the lines and the words.
constexpr int kZatRefused = -2;   // From the merges.
constexpr int kZatLineEnds = -3;  // From NextLineWord in the document: no word was delivered.
constexpr int kNoGroup = -1;

// Inclusive.
struct ZoneRect {
  int top = 0;
  int left = 0;
  int right = 0;
  int bottom = 0;
};

// The "16-bit rectangle": a side of the zone's frame is drawn when its value is not 0.
struct ZoneBorders {
  uint16_t top = 0;
  uint16_t left = 0;
  uint16_t right = 0;
  uint16_t bottom = 0;
};

struct ZoneEntry {
  int zone = 0;
  ZoneLayoutType type = ZoneLayoutType::kBody;
  int group = kNoGroup;
};

struct RulingEntry {
  int id = 0;  // In the region table: a running number from 0.
  int kind = 0;
  bool horizontal = false;
  int x = 0;  // The centre.
  int y = 0;
  int thickness = 0;
  int length = 0;
  uint16_t inText = 0;  // Not 0 when it touches a text zone.
  uint16_t mark = 0;
};

struct PictureEntry {
  int zone = 0;
  int kind = 0;
  ZoneRect rect;
};

struct ZoneWordEntry {
  int line = 0;
  int word = 0;
  int baseline = 0;
  ZoneRect rect;
};

struct ZoneLineEntry {
  int line = 0;
  int left = 0;
  int right = 0;
};

constexpr uint16_t kStyleUnknown = 65535;

// The document knows the dominant font, the region table the text measures; the rest is -1 or kStyleUnknown.
struct ZoneFontInfo {
  int pointSize = -1;
  int textHeight = -1;
  int bold = -1;
  bool italic = false;
  uint16_t fixedPitch = kStyleUnknown;
  int measure = -1;  // The stroke width in pixels.
  uint16_t notClass1 = kStyleUnknown;
  int xResolution = 0;
};

struct FontEntryInfo {
  bool italic = false;
  int pitch = 0;  // 1 proportional, 2 fixed.
  bool bold = false;
  bool notClass1 = false;
  int pointSize = 0;
};

struct ZoneRecognitionCounts {
  int characters = 0;
  int reliableCharacters = 0;
  int verticalRules = 0;
  int horizontalRules = 0;
};

enum class SplitDirection { kAtColumn = 0, kBetweenLines = 1 };

struct ZoneAccessTable {
  // --- Changing the set of zones ---
  int (*MergeZones)(int survivor, int absorbed) = nullptr;  // Also kZatRefused.
  int (*MergeZoneSet)(std::span<int> zones) = nullptr;      // Into the first. Always refused in the document.
  int (*SplitZone)(int zone, SplitDirection direction, int position) = nullptr;  // Always fails on regions.
  int (*ReservedOp)(std::span<const int> zones) = nullptr;                       // Regions only; does nothing.
  int (*DemoteZone)(int zone) = nullptr;                                         // Regions only.
  int (*GetZoneClass)(int zone, int& marginClass) = nullptr;                     // Regions only.
  // Regions only. Recognises the zone alone.
  int (*RecognizeZoneCounts)(int zone, ZoneRecognitionCounts& counts) = nullptr;
  void (*DeleteZone)(int zone) = nullptr;  // Document only.

  // --- Enumerations ---
  int (*FirstZone)() = nullptr;
  int (*FirstRuling)() = nullptr;
  int (*FirstPicture)() = nullptr;
  int (*NextZone)(ZoneEntry& entry) = nullptr;
  int (*NextRuling)(RulingEntry& entry) = nullptr;
  int (*NextPicture)(PictureEntry& entry) = nullptr;
  int (*BeginZoneLines)(int zone) = nullptr;
  int (*NextLineWord)(ZoneWordEntry& entry) = nullptr;
  int (*NextLine)(ZoneLineEntry& entry) = nullptr;  // Document only.

  // --- The page, pictures and rulings ---
  int (*GetPageRect)(ZoneRect& rect) = nullptr;
  int (*GetPictureRect)(int zone, ZoneRect& rect) = nullptr;
  int (*SetPictureRect)(int zone, const ZoneRect& rect) = nullptr;
  int (*SetRulingMarks)(int ruling, uint16_t mark, uint16_t inText) = nullptr;  // Document only.

  // --- Flow groups ---
  int (*NewGroup)() = nullptr;              // Document only. Returns the id.
  int (*DeleteGroup)(int group) = nullptr;  // Document only.
  int (*GetGroupRect)(int group, ZoneRect& rect) = nullptr;
  int (*SetGroupRect)(int group, const ZoneRect& rect) = nullptr;
  int (*GetGroupAlignment)(int group, uint32_t& alignment) = nullptr;  // May OR into the caller's value.
  int (*SetGroupAlignment)(int group, uint32_t alignment) = nullptr;
  int (*GetGroupValue)(int group, int& rowCount) = nullptr;
  int (*SetGroupValue)(int group, int rowCount) = nullptr;
  int (*GetGroupColumnCount)(int group, int& count) = nullptr;
  int (*SetGroupColumnCount)(int group, int count) = nullptr;
  // The document keeps count + 1 boundaries, the region table a left and a right for each column.
  int (*GetGroupColumns)(int group, std::span<int> positions) = nullptr;
  int (*SetGroupColumns)(int group, std::span<const int> positions) = nullptr;
  int (*GetZoneGroupId)(int zone, int& group) = nullptr;
  int (*SetZoneGroup)(int zone, int group) = nullptr;

  // --- A zone's geometry and text ---
  int (*GetZoneRect)(int zone, ZoneRect& rect) = nullptr;
  int (*SetZoneRect)(int zone, const ZoneRect& rect) = nullptr;          // Document only.
  int (*GetZoneRect16)(int zone, ZoneBorders& borders) = nullptr;        // Document only.
  int (*SetZoneRect16)(int zone, const ZoneBorders& borders) = nullptr;  // Document only.
  int (*GetZoneTextRect)(int zone, ZoneRect& rect) = nullptr;
  int (*GetZoneFont)(int zone, int& font) = nullptr;  // Document only.
  int (*GetZoneFontInfo)(int zone, ZoneFontInfo& info) = nullptr;
  int (*GetFontInfo)(int font, FontEntryInfo& info) = nullptr;  // Document only.
  int (*GetZoneLineCount)(int zone, int& count) = nullptr;      // An unmeasured region fails with a count of 1.

  // --- A zone's layout record ---
  int (*GetZoneLaType)(int zone, ZoneLayoutType& type) = nullptr;
  int (*SetZoneLaType)(int zone, ZoneLayoutType type) = nullptr;
  int (*GetZoneColumnCount)(int zone, int& count) = nullptr;
  int (*SetZoneColumnCount)(int zone, int count) = nullptr;
  int (*GetZoneColumns)(int zone, std::span<ColumnPair> pairs) = nullptr;  // Fills no more than are stored.
  int (*SetZoneColumns)(int zone, std::span<const ColumnPair> pairs) = nullptr;
  int (*GetZoneLayoutValue)(int zone, ZoneLayoutValue which, int& value) = nullptr;
  int (*SetZoneLayoutValue)(int zone, ZoneLayoutValue which, int value) = nullptr;
  int (*GetZoneColumnIndex)(int zone, int& index) = nullptr;
  int (*SetZoneColumnIndex)(int zone, int index) = nullptr;
  int (*GetZoneLayoutCode)(int zone, int& alignment) = nullptr;  // Document only.
  int (*SetZoneLayoutCode)(int zone, int alignment) = nullptr;   // Document only.

  // The tests answer 1 or 0; for an unknown zone the document answers kZatFailed and the region table 0.
  int (*IsPictureZone)(int zone) = nullptr;
  int (*HasContentMask)(int zone) = nullptr;
  int (*IsGroupStart)(int zone) = nullptr;
  int (*IsGroupMember)(int zone) = nullptr;
  int (*IsZoneContinued)(int zone) = nullptr;
  int (*TestZoneFlag)(int zone, ZoneLayoutFlag flag) = nullptr;  // For the flags without a test of their own.
  int (*SetPictureZone)(int zone, bool on) = nullptr;
  int (*SetGroupStart)(int zone, bool on) = nullptr;
  int (*SetGroupMember)(int zone, bool on) = nullptr;    // Also changes a region's kind.
  int (*SetZoneContinued)(int zone, bool on) = nullptr;  // Likewise.
  int (*SetZoneFlag)(int zone, ZoneLayoutFlag flag, bool on) = nullptr;

  // --- Reading order ---
  int (*BeginReadingOrder)() = nullptr;
  int (*AppendReadingOrder)(int zone) = nullptr;
  int (*EndReadingOrder)() = nullptr;  // The zones that were not appended follow the others.

  // --- Re-blocking, document only ---
  int (*BeginReblock)() = nullptr;
  int (*MoveToNewBlock)(int zone, int block, int firstWord, int lastWord) = nullptr;
  void (*EndReblock)() = nullptr;
};

// For the region table it first gives every text zone its LaZoneAttr. An unknown mode changes nothing. Returns 0.
int Zat_FillTable(ZoneAccessTable& table, ZoneAccessMode mode);

// Operations on the current page document that the writers call without a table.
int Zat_FirstRuling();
int Zat_NextRuling(RulingEntry& entry);
int Zat_GetZoneRect16(int zone, ZoneBorders& borders);
int Zat_IsZoneContinued(int zone);
// Null when there is no such zone or no page.
DocZone* Zat_FindZone(int zone);
DocZone* Zat_FindZoneInPage(const PageDoc* page, int zone);

int Zat_PxTo01mm(int dpi, int pixels);
int Zat_PxTo01mmSym(int dpi, int pixels);  // Rounds negative values like positive ones.
int Zat_01mmToPx(int tenths, int dpi);

}  // namespace lumorix
