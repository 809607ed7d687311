/*
 * Joins the text zones of a page whose layout is simple. The pass leaves alone small pages, pages
 * with a picture inside and pages of several columns. On the rest it merges the zones itself or,
 * when one of them is continued or masked, only sets an engine parameter. The tests work on a copy
 * of the zones taken before any merge and return to the table for the words alone.
 */
#include <algorithm>
#include <vector>

#include "engine/core/parameters.h"
#include "engine/core/pool_allocator.h"
#include "engine/layout/layout_analysis.h"
#include "engine/zones/zone_access.h"
#include "engine/zones/zone_merging.h"
#include "engine/zones/zone_separation.h"

namespace lumorix {
namespace {

constexpr size_t kMostJoinedZones = 2500;

struct TextZone {
  int id = 0;
  ZoneRect rect;
  int lineCount = 1;
  bool grouped = false;
  bool continued = false;
  bool masked = false;
};

using TextZones = PoolVector<TextZone>;

// The copy lets IsMultiColumnPage compare zones in nested loops, which the table's one running
// walk could not serve.
TextZones ReadZones(const ZoneAccessTable& table) {
  TextZones zones;
  table.FirstZone();
  for (ZoneEntry entry; table.NextZone(entry) == 0;) {
    TextZone& zone = zones.emplace_back();
    zone.id = entry.zone;
    zone.grouped = entry.group >= 0;
    zone.continued = table.IsZoneContinued(zone.id) != 0;
    zone.masked = table.HasContentMask(zone.id) != 0;
    table.GetZoneTextRect(zone.id, zone.rect);
    table.GetZoneLineCount(zone.id, zone.lineCount);
  }
  return zones;
}

// A business card or a label.
bool IsSmallPage(const ZoneRect& page) { return page.right - page.left < 1017 && page.bottom - page.top < 636; }

// Pictures at the very edge are the scanner's black borders.
bool HasNoInnerPicture(const ZoneAccessTable& table, const ZoneRect& page) {
  // An inner picture keeps this distance from all four sides: on a page 2000 wide, its left is at
  // least 25 and its right at most 1975. One that comes nearer on a single side is passed over,
  // however far in it reaches.
  constexpr int kBorder = 25;
  table.FirstPicture();
  for (PictureEntry picture; table.NextPicture(picture) == 0;) {
    const ZoneRect& rect = picture.rect;
    if (rect.left >= kBorder && rect.top >= kBorder && rect.right <= page.right - page.left - kBorder &&
        rect.bottom <= page.bottom - page.top - kBorder) {
      return false;
    }
  }
  return true;
}

// Means over a zone's lines.
struct LineStatistics {
  int words = 0;
  int lengthUnits = 0;  // The line's length in heights of its first word.
};

// Goes through the words once and closes a line whenever the line number changes. A zone without
// words gives zeros, and `lines` starts at 1, so the divisions never meet 0.
LineStatistics ZoneLineStats(const ZoneAccessTable& table, int zone) {
  ZoneWordEntry lineStart;
  if (table.BeginZoneLines(zone) != 0 || table.NextLineWord(lineStart) != 0) return {};
  int lines = 1;
  int words = 1;
  int units = 0;
  int unitSum = 0;
  int lineRight = lineStart.rect.right;
  for (ZoneWordEntry word; table.NextLineWord(word) == 0; ++words) {
    if (word.line != lineStart.line) {
      const int height = lineStart.rect.bottom - lineStart.rect.top;
      // A line from 100 to 699 whose first word is 30 high gives 600 / 30 + 1 = 21. With a height
      // of 0 the value of the line before is used again.
      if (height != 0) units = (lineRight - lineStart.rect.left + 1) / height + 1;
      unitSum += units;
      ++lines;
      lineStart = word;
    }
    // Follows the test for a new line, which still needs the right end of the line before.
    lineRight = word.rect.right;
  }
  return {words / lines, unitSum / lines};
}

// As opposed to a list of numbers or labels.
bool IsColumnOfText(const ZoneAccessTable& table, const TextZone& zone) {
  // Settles short zones before their words are read. The means are whole numbers: 11 words on 4
  // lines give 2 and fail the test on words, 12 give 3 and pass.
  if (zone.lineCount <= 3) return false;
  const LineStatistics statistics = ZoneLineStats(table, zone.id);
  return statistics.words > 2 || statistics.lengthUnits > 12;
}

// HasZoneRight and HasZoneLeft are isRight and isLeft below; HasTextZoneRight adds IsColumnOfText of the other zone.
bool IsMultiColumnPage(const ZoneAccessTable& table, const TextZones& zones) {
  // Two columns come up in both orders, so the test for text needs only the right-hand case.
  // Beside a continued zone, one ungrouped neighbour in the same rows is enough. The walks over
  // words stand last, so that they run only for pairs already side by side.
  for (const TextZone& zone : zones) {
    for (const TextZone& other : zones) {
      const bool sharesRows = other.rect.top <= zone.rect.bottom && zone.rect.top <= other.rect.bottom;
      if (&other == &zone || other.grouped || !sharesRows) continue;
      const bool isRight = zone.rect.left < other.rect.left;
      const bool isLeft = other.rect.right < zone.rect.right;
      if (zone.continued && (isRight || isLeft)) return true;
      if (isRight && IsColumnOfText(table, zone) && IsColumnOfText(table, other)) return true;
    }
  }
  return false;
}

// After a merge, what the merged zones leave touching is cut apart again, text before non-text.
bool Zone_MergeTouchingZones() { return Zone_SeparateTouchingZones(); }

void JoinTextZones(const TextZones& zones) {
  PoolVector<int> ids;
  for (const TextZone& zone : zones) {
    // Zones of a group are left out, and so are those beyond the first 2500.
    if (!zone.grouped && ids.size() < kMostJoinedZones) ids.push_back(zone.id);
  }
  if (ids.empty()) return;
  Zone_MergeZones(ids, /*useRules=*/true, /*refuseSplit=*/false);
  Zone_MergeTouchingZones();
  Zone_SplitDisjointZones();
}

}  // namespace

void LA_RunZoneJoinPass() {
  ZoneAccessTable table;
  Zat_FillTable(table, ZoneAccessMode::kRegionTable);
  ZoneRect page;
  table.GetPageRect(page);
  if (IsSmallPage(page) || !HasNoInnerPicture(table, page)) return;
  const TextZones zones = ReadZones(table);
  if (IsMultiColumnPage(table, zones)) return;

  // One such zone anywhere on the page keeps the pass from merging; the parameter is then all it
  // leaves behind.
  if (std::any_of(zones.begin(), zones.end(), [](const TextZone& zone) { return zone.continued || zone.masked; })) {
    Prop_SetEngineParam(EngineParam::kMergeAllZones, 1);
  } else {
    JoinTextZones(zones);
  }
}

}  // namespace lumorix
