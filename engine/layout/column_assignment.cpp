/*
 * Scores the page's present columns, and for each section with faults builds rival layouts, one
 * from the existing indices and others grown from seed regions. The rivals are ranked by what they
 * leave in `rest`, and the winner is kept by section index. Once all sections are done, the
 * leftovers are gathered across the page and table zones are marked. Both steps read the regions'
 * section indices, so these are cleared last.
 */
#include "engine/layout/column_assignment.h"

#include <algorithm>
#include <array>

#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/layout/column_consistency.h"
#include "engine/layout/column_repair.h"
#include "engine/layout/heap_sort.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/layout_passes.h"
#include "engine/layout/loose_text.h"
#include "engine/layout/region_relations.h"
#include "engine/layout/section_typing.h"

namespace lumorix {
namespace {

// By section index; null where the columns were sound or no layout was found.
using ChosenSections = std::array<PoolPtr<LASection>, kMaxSections>;

// --- Candidate layouts ---

PoolPtr<LASection> NewSection(LAPage& page, int sectionIndex) {
  auto section = Pool_MakeUnique<LASection>();
  LASection_Init(*section, page, sectionIndex);
  return section;
}

// A layout without columns is dropped here, which is how one emptied by
// LASection_RejectIfSideBySide leaves the contest. `order` records the place before sorting.
void AddIfUsable(LACandidates& candidates, PoolPtr<LASection> layout) {
  if (layout->columns.empty()) return;
  layout->order = static_cast<int>(candidates.size());
  candidates.push_back(std::move(layout));
}

PoolPtr<LASection> LayoutFromIndices(LAPage& page, int section, const LAColumns& groups) {
  auto layout = NewSection(page, section);
  LASection_FillFromGroups(*layout, groups);
  LASection_Regularize(*layout);
  return layout;
}

PoolPtr<LASection> LayoutFromSeed(LAPage& page, LATextRgn& seed) {
  auto layout = NewSection(page, seed.sectionIndex);
  if (LASection_MakeEqualColumns(*layout, seed) == 0) return layout;
  LASection_AssignRegions(*layout, /*textOnly=*/false);
  LASection_SplitIntruders(*layout, /*remeasure=*/true);
  LASection_RejectIfSideBySide(*layout);
  return layout;
}

bool IsTextOfSection(const LAPage& page, const LATextRgn& text, int section) {
  return text.sectionIndex == section && !LA_IsEdgeStrip(text, page.stats.PageWidth());
}

// The most lines, up to five, that the regions holding the greater part of the section's text have.
int TypicalLineCount(const LAPage& page, int section) {
  const auto linesInRegionsOf = [&](int minLines) {
    int lines = 0;
    for (const LATextRgn* text : page.InOrder()) {
      if (IsTextOfSection(page, *text, section) && text->lineCount >= minLines) lines += text->lineCount;
    }
    return lines;
  };
  // Regions of 3, 3 and 1 lines total 7; 5 and 4 find nothing, but at 3 the six lines are more
  // than half, so the answer is 3. A section without text falls through to 0, and AddSeedLayouts
  // then tries no seed.
  const int total = linesInRegionsOf(0);
  int minLines = 5;
  while (minLines > 0 && 2 * linesInRegionsOf(minLines) <= total) --minLines;
  return minLines;
}

// Tries ever shorter regions as seeds. Returns the number of lines at which one first gave a layout.
int AddSeedLayouts(LAPage& page, int section, LACandidates& candidates) {
  // The list may already hold the layout made from the indices, so success is growth beyond this
  // size, not a list that isn't empty.
  const size_t before = candidates.size();
  for (int minLines = TypicalLineCount(page, section); minLines >= 1; --minLines) {
    for (LATextRgn* text : page.InOrder()) {
      if (IsTextOfSection(page, *text, section) && text->textType != LATextType::kTable &&
          text->lineCount >= minLines) {
        AddIfUsable(candidates, LayoutFromSeed(page, *text));
      }
    }
    // Checked only after every region of this length has been tried, so all the seeds that work at
    // it compete.
    if (candidates.size() > before) return minLines;
  }
  return 1;
}

// Whether a layout that leaves out a few more lines than the first, but less area, should win.
bool IsWorthTheLines(const LACandidates& candidates, const LASection& rival, int lineAllowance) {
  const LASection& first = *candidates[0];
  const int64_t firstArea = LAColumn_Area(first.rest);
  const int64_t rivalArea = LAColumn_Area(rival.rest);
  // Unless the rival at least halves the area left out, no single large region may exceed the
  // allowance. The rival's rest cannot be empty here, since LA_PreferCandidate passes only layouts
  // that leave out more lines than the first.
  if (2 * rivalArea > firstArea && LAColumn_LargestRegion(rival.rest)->lineCount > lineAllowance) return false;
  const auto votesFor = [&](const LASection& layout) {
    return std::count_if(candidates.begin(), candidates.end(),
                         [&](const auto& other) { return other->columns.size() == layout.columns.size(); });
  };
  // Each candidate votes for its own number of columns: 5 votes against 2 stop the rival, 4
  // against 2 do not.
  if (votesFor(first) > 2 * votesFor(rival)) return false;
  // With a total area of 1000, a saving of up to 100 is little, and the rival may then leave out
  // at most three more lines.
  const bool gainsLittle = firstArea - rivalArea <= (LASection_TotalArea(first) + 5) / 10;
  return !gainsLittle || LASection_RestLines(rival) - LASection_RestLines(first) <= 3;
}

void LA_PreferCandidate(LACandidates& candidates) {
  const int firstLines = LASection_RestLines(*candidates[0]);
  // A tenth of the lines, rounded: 42 lines allow 4, 20 are raised to 3, and 500 are held at 30.
  const int lineAllowance = std::clamp((LASection_TotalLines(*candidates[0]) + 5) / 10, 3, 30);
  auto best = candidates.begin();
  for (auto rival = candidates.begin(); rival != candidates.end(); ++rival) {
    const int extraLines = LASection_RestLines(**rival) - firstLines;
    if (extraLines < 1 || extraLines > lineAllowance) continue;
    if (LAColumn_Area((*rival)->rest) < LAColumn_Area((*best)->rest)) best = rival;
  }
  if (best != candidates.begin() && IsWorthTheLines(candidates, **best, lineAllowance)) {
    // Rotating moves the winner to the front and keeps the others in their order: A, B, C becomes
    // C, A, B.
    std::rotate(candidates.begin(), best, best + 1);
  }
}

PoolPtr<LASection> LayOutSection(LAPage& page, int section, const LAColumns& groups) {
  LACandidates candidates;
  AddIfUsable(candidates, LayoutFromIndices(page, section, groups));
  const int seedLines = AddSeedLayouts(page, section, candidates);
  // The section's entry in ChosenSections then stays null, which the later passes test for.
  if (candidates.empty()) return nullptr;
  LA_OrderCandidates(candidates, /*byArea=*/seedLines < 3);

  PoolPtr<LASection> best = std::move(candidates[0]);
  if (LASection_TooManyColumns(*best) || LASection_TallRestRegions(*best)) LASection_Dissolve(*best);
  LASection_MoveRowMatesToRest(*best);
  LASection_ClassifyText(*best, seedLines);
  LA_ColumnsFitGrid(best->columns, /*remeasure=*/true);  // Only to have those measured that stick out.
  return best;
}

// --- The page ---

bool IsTableZone(const LAPage& page, const LATextRgn& text) {
  return page.zoneTable != nullptr && page.zoneTable->IsZoneContinued(text.id) == 1;
}

void RememberTableZones(LAPage& page) {
  for (LATextRgn* text : page.InOrder()) {
    if (!IsTableZone(page, *text)) continue;
    // Saved before the imported type is recorded and set again after it, so the region keeps its
    // present text type.
    const LATextType type = text->textType;
    text->SetImportedType(LATextType::kTable);
    text->SetTextType(type);
  }
}

// One shared column takes the leftovers of all chosen sections, so that stacks and tables are
// looked for across section borders. Non-body text that has no section joins them.
void GatherLooseText(LAPage& page, const ChosenSections& chosen) {
  LASection collector;
  LASection_Init(collector, page, kNoSection);
  for (const auto& section : chosen) {
    if (section) LAColumn_AddAll(collector.rest, section->rest);
  }
  for (LATextRgn* text : page.InOrder()) {
    if (text->textType == LATextType::kNonBody && text->sectionIndex < 0) LAColumn_Add(collector.rest, *text);
  }
  LA_BuildStacksAndTables(collector.rest);
  LASection_Clear(collector);
}

void MarkTableZones(LAPage& page, const ChosenSections& chosen) {
  for (LATextRgn* text : page.InOrder()) {
    const int section = text->sectionIndex;
    // Only grouped sections, below kMaxSections, can be chosen; a region of any other section is passed over.
    if (section < 0 || section >= kMaxSections || !chosen[section] || !IsTableZone(page, *text)) continue;
    const int column = LASection_BestColumn(*chosen[section], *text, 0.1f, LAColumnExtent::kBox);
    LA_MarkTable(*text, page.zoneTable, /*outsideColumns=*/column == kNoColumn);
  }
}

void ClearIndices(LAPage& page) {
  for (LATextRgn* text : page.regions.Texts()) {
    text->columnStart = false;
    text->sectionIndex = kNoSection;
    text->columnIndex = kNoColumn;
  }
}

}  // namespace

void LA_AssignColumnsAndClassify(LAPage& page, const LAOptions& options) {
  LA_SetStructureOptions(page, options);
  LA_AssignColumns(page);
  LA_ClassifyFinish(page);
}

void LA_AssignColumns(LAPage& page) {
  LASection scratch;
  LASection_Init(scratch, page, kScratchSection);
  LAColumns groups = LA_GroupBySectionColumn(scratch);
  if (LA_ScoreSectionGroups(groups, /*remeasure=*/true).Total() == 0) return LA_FreeColumnArray(groups);
  RememberTableZones(page);
  LA_MarkEdgeStrips(page);
  ChosenSections chosen;
  for (int section = 0; section < kMaxSections; ++section) {
    // A section without faults keeps its columns and gets no entry in `chosen`.
    if (LA_ScoreSection(groups, section, /*remeasure=*/true).Total() == 0) continue;
    chosen[section] = LayOutSection(page, section, groups);
  }
  LA_FreeColumnArray(groups);
  LASection_Clear(scratch);
  GatherLooseText(page, chosen);
  MarkTableZones(page, chosen);
  ClearIndices(page);
}

void LA_OrderCandidates(LACandidates& candidates, bool byArea) {
  const auto fillsOneColumn = [](const auto& layout) { return LASection_CountNonEmpty(*layout) == 1; };
  // For an empty list all_of is true, so sorting goes by area and LA_PreferCandidate never reads a
  // missing first candidate.
  byArea = byArea || std::all_of(candidates.begin(), candidates.end(), fillsOneColumn);
  PoolVector<float> leftOut;
  for (const auto& layout : candidates) {
    // A float holds whole numbers exactly only up to 16777216, so larger areas that differ
    // slightly can compare as equal.
    leftOut.push_back(static_cast<float>(byArea ? LAColumn_Area(layout->rest) : LASection_RestLines(*layout)));
  }
  LA_HeapSortPaired(leftOut, std::span(candidates));
  if (!byArea) LA_PreferCandidate(candidates);
}

}  // namespace lumorix
