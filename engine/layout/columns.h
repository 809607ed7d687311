// Column assignment sees the page as a stack of sections, each cut into columns. These records live for one
// assignment or one consistency check, and never own their regions.
#pragma once

#include <memory>
#include <vector>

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
  std::vector<LATextRgn*> regions = {};
  int mergeCount = 0;                   // The groups merged into this one.
  std::unique_ptr<LAColumn> next = {};  // Members that form a row with another.
  bool marked = false;                  // A cluster made of several: a table.
};

using LAColumns = std::vector<std::unique_ptr<LAColumn>>;

struct LASection {
  LASection(LAPage& layoutPage, int index) : page(layoutPage), sectionIndex(index) { rest.owner = this; }
  LASection(const LASection&) = delete;
  LASection& operator=(const LASection&) = delete;

  LAPage& page;
  int sectionIndex;
  int order = -1;     // Its place among the candidate layouts.
  LAColumns columns;  // From left to right.
  LATextRgn* seed = nullptr;
  LAColumn rest;  // The regions that no column takes.
};

bool LAColumn_Contains(const LAColumn& column, const LATextRgn& region);
void LAColumn_RecomputeBox(LAColumn& column);

}  // namespace lumorix
