// What layout analysis knows of a text zone. Before recognition it lives in a LaZoneAttr kept with the zone's region;
// the output loop then copies it into the zone of the document model.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/flag_set.h"

namespace lumorix {

enum class ZoneLayoutType : int16_t {
  kBody = 1,
  kCaption = 2,  // Without a linked picture: other text outside the body.
  kKeptOut = 3,  // A caller's zone, or a fax header, that zoning leaves alone.
  kHeadline = 4,
  kLeftHeader = 5,
  kCentreHeader = 6,
  kRightHeader = 7,
  kLeftFooter = 8,
  kCentreFooter = 9,
  kRightFooter = 10,
  kFrameText = 3000,
};

enum class ZoneLayoutFlag : uint32_t {
  kGroupStart = 0x1,  // Starts a column section, and with it a flow group.
  kRuledColumns = 0x2,
  kGroupMember = 0x4,  // A table cell.
  kContinued = 0x10,   // Continues in another zone: a frame or a table.
  kSpareA = 0x20,
  kSpareB = 0x40,
  kSpareC = 0x80,
  kMarkB = 0x100,
  kPicture = 0x200,  // A headline zone (region kind 3).
  kCaptionAbove = 0x400,
  kRegularColumns = 0x800,
  kFullColumns = 0x1000,
  kSpareD = 0x2000,
  kRightEdgeStrip = 0x4000,
  kMarkA = 0x10000,
};

// Layout values 1 to 6, in that order.
enum class ZoneLayoutValue { kLinkedZone, kTopPicture, kFirstColumn, kLastColumn, kFirstRow, kLastRow };

constexpr int kNoLinkedZone = -2;

struct ColumnPair {
  int left = 0;
  int right = 0;
};

// From the general pools; freed with its region. Lengths are page pixels.
struct LaZoneAttr {
  int groupId = -2;
  ZoneLayoutType layoutType = ZoneLayoutType::kBody;
  int16_t columnCount = 0;             // Of the zone's section.
  ColumnPair* columnPairs = nullptr;   // Owned. Only the zone that starts a section has them.
  int storedPairCount = 0;             // The length of columnPairs, which may differ from columnCount.
  int16_t linkedZone = kNoLinkedZone;  // A caption's picture.
  int16_t topPicture = -1;             // The picture at the top of the section.
  int16_t firstColumn = -1;            // These four: a cell's place in its table.
  int16_t lastColumn = -1;
  int16_t firstRow = -1;
  int16_t lastRow = -1;
  FlagSet<ZoneLayoutFlag> flags;
  int16_t columnIndex = 0;
  std::array<uint32_t, 4> borders = {};  // Top, left, bottom, right.
};

}  // namespace lumorix
