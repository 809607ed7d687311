// Column assignment sees the page as a stack of sections, each cut into columns. These records live for one
// assignment or one consistency check, and never own their regions.
#pragma once

#include <memory>

#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/layout/layout_region.h"

namespace lumorix {

class LAPage;
struct LASection;

// A column of a section, or just a group of regions. A region is a member at most once.
struct LAColumn {
  LASection* owner = nullptr;
  int sectionIndex = kNoSection;
  int columnIndex = kNoColumn;
  int left = -1;  // These four: the members' box.
  int right = -1;
  int top = -1;
  int bottom = -1;
  int lineSum = 0;
  int left2 = -1;  // These four: the stripe of the page that a column of a grid covers.
  int right2 = -1;
  int top2 = -1;
  int bottom2 = -1;
  PoolVector<LATextRgn*> regions = {};
  int mergeCount = 0;           // The groups merged into this one.
  PoolPtr<LAColumn> next = {};  // Members that form a row with another.
  bool marked = false;          // A cluster made of several: a table.
};

using LAColumns = PoolVector<PoolPtr<LAColumn>>;

// Set up by LASection_Init; destroying it clears it.
struct LASection {
  LASection() = default;
  LASection(const LASection&) = delete;
  LASection& operator=(const LASection&) = delete;
  ~LASection();

  LAPage* page = nullptr;
  int sectionIndex = kNoSection;
  int order = -1;     // Its place among the candidate layouts.
  LAColumns columns;  // From left to right.
  LATextRgn* seed = nullptr;
  LAColumn rest;  // The regions that no column takes.
};

// --- The records ---
void LASection_Init(LASection& section, LAPage& page, int sectionIndex);
// Destroys the columns and the rest group, and lets go of the page.
void LASection_Clear(LASection& section);
// Releases the members' array and the chained groups; the first form also frees the record and leaves `column` null.
void LAColumn_Destroy(PoolPtr<LAColumn>& column);
void LAColumn_Destroy(LAColumn& column);
void LA_FreeColumnArray(LAColumns& columns);  // Destroys every column, and leaves the array empty.

// --- The members of a column or group ---
bool LAColumn_Contains(const LAColumn& column, const LATextRgn& region);
void LAColumn_Add(LAColumn& column, LATextRgn& region);
void LAColumn_Remove(LAColumn& column, const LATextRgn& region);
void LAColumn_RemoveAll(LAColumn& column, const LAColumn& leaving);
void LAColumn_AddAll(LAColumn& column, const LAColumn& other);
void LAColumn_MoveAll(LAColumn& from, LAColumn& to);
void LAColumn_Absorb(LAColumn& group, const LAColumn& other);  // Adds its members, and counts the merge.
void LAColumn_Clear(LAColumn& column);
LAColumn LAColumn_Clone(const LAColumn& column);  // The indices, the owner and the members.
void LAColumn_RecomputeBox(LAColumn& column);
void LAColumn_SortByTop(LAColumn& column);
// Merges the regions and their zones. Returns the one member that is left, or null for an empty group.
LATextRgn* LAColumn_MergeIntoFirst(LAColumn& column);
void LAColumn_Retype(const LAColumn& column, LATextType from, LATextType to);

// --- Measures of a column or group ---
int LAColumn_Lines(const LAColumn& column);  // As they are now; lineSum does not follow a new measurement.
int64_t LAColumn_Area(const LAColumn& column);
// Weighted by lines; -1 without members. Computed at each call, so no cache needs a validity mark (meanWidthValid).
int LAColumn_MeanWidth(const LAColumn& column);
PoolVector<int> LAColumn_Edges(const LAColumn& column, int LABox::*edge);            // One for each member.
LATextRgn* LAColumn_LargestRegion(const LAColumn& column);                           // By lines, then by area.
LATextRgn* LAColumn_MostOverlapping(const LAColumn& column, const LAColumn& other);  // Horizontally.

enum class LAColumnExtent { kBox, kStripe };

struct LAOverhang {
  int overhang = 0;  // On the worse side; negative when the region lies well inside.
  int columnWidth = 0;
};
LAOverhang LAColumn_Overhang(const LAColumn& column, const LABox& region, LAColumnExtent extent);

// --- Building the columns of a section ---
constexpr int kMaxSections = 50;
constexpr int kMaxColumns = 25;
constexpr int kScratchSection = -2;  // The index of a section that only owns groups.

// One group for each pair of section and column index among the page's plain text, in order of appearance.
LAColumns LA_GroupBySectionColumn(LASection& scratch);
void LASection_FillFromGroups(LASection& section, const LAColumns& groups);
// Lays empty columns, each as wide as the seed with its gutters, across the page. Returns their number.
int LASection_MakeEqualColumns(LASection& section, LATextRgn& seed);
void LASection_AssignRegions(LASection& section, bool textOnly);
void LASection_PlaceRegion(LASection& section, LATextRgn& region);
// The column that the region overhangs least; kNoColumn unless that is by less than `share` of its width.
int LASection_BestColumn(const LASection& section, const LABox& region, float share, LAColumnExtent extent);
void LASection_ClearColumns(LASection& section);  // Of their members, and the rest group too.
void LASection_DropEmptyColumns(LASection& section);

// So many narrow columns are more likely a table or a form. Dissolving makes all of it non-body text.
bool LASection_TooManyColumns(const LASection& section);
bool LASection_TallRestRegions(const LASection& section);
void LASection_Dissolve(LASection& section);

// --- Measures of a section. The totals include the rest group. ---
int LASection_CountNonEmpty(const LASection& section);
LABox LASection_Bounds(const LASection& section);
int LASection_TotalMembers(const LASection& section);
int LASection_TotalLines(const LASection& section);
int64_t LASection_TotalArea(const LASection& section);
int LASection_RestLines(const LASection& section);

struct LALineHeightStats {
  float heightPerLine = -1;
  int meanSectionIndex = kNoSection;
};
LALineHeightStats LASection_LineHeightStats(const LASection& section);  // Over the members of three lines or more.

}  // namespace lumorix
