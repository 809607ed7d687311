/*
 * Puts the layout passes in their working order over one shared LAPage. Each sequence prepares the
 * page if that has not been done, and `prepared` stops a second preparation when classification
 * and structure run on the same page. The passes hand on their results through the regions, the
 * statistics and the options in the page, so moving a step changes what later ones see.
 */
#include "engine/layout/layout_passes.h"

#include "engine/layout/captions.h"
#include "engine/layout/frames.h"
#include "engine/layout/headers_footers.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/non_body_text.h"
#include "engine/layout/pictures.h"
#include "engine/layout/reading_order.h"
#include "engine/layout/region_geometry.h"
#include "engine/layout/sections.h"
#include "engine/layout/stacking.h"
#include "engine/layout/text_merging.h"

namespace lumorix {
namespace {

void LA_MarkRightEdgeStrips(LAPage& page) {
  for (LATextRgn* text : page.regions.Texts()) {
    if (LA_IsRightEdgeStrip(page, *text)) text->rightEdgeStrip = true;
  }
}

// A box 140 wide and 300 high is caught by its small area, one 140 by 400 is not. Near the left or
// right edge a width of up to 100 is enough at any height; near means within an eighth of the page
// width, at most 100.
bool IsSuspiciouslySmall(const LABox& box, int pageWidth) {
  const int width = box.Width();
  const int height = box.Height();
  const int margin = std::min(pageWidth / 8, 100);
  if (box.Area() <= 50000 && (width <= 150 || height <= 70)) return true;
  if (width <= 45 || height <= 45) return true;
  return width <= 100 && (box.left <= margin || pageWidth - box.right <= margin);
}

}  // namespace

void LA_RecomputeStats(LAPage& page) {
  page.RecomputePictureStats();
  page.RecomputeTextStats();
}

void LA_PreparePage(LAPage& page) {
  // Comes first, since IsShortPage below decides from these statistics and keeps its answer.
  LA_RecomputeStats(page);
  LA_MarkWideRegions(page);
  LA_FindFramesAndRulings(page);
  LA_ComputeSecondBoxes(page);
  if (!page.IsShortPage()) LA_MarkRightEdgeStrips(page);
  page.prepared = true;
}

void LA_ClassifyStart(LAPage& page) {
  LA_MarkBetweenNeighbours(page);
  LA_LinkNeighbours(page);
  LA_MarkSideText(page);
  LA_MergePictures(page);
}

void LA_ClassifyFinish(LAPage& page) {
  // Has to precede the drop, after which no header or footer is left to collect.
  if (page.options.chainHeadersFooters) LA_ChainHeadersFooters(page);
  if (page.options.dropHeadersFooters) {
    LA_DropHeadersFooters(page);
  } else if (page.options.mergeHeadersFooters) {
    // Repeated because short pages skipped it in LA_ClassifyRegions and chaining may have changed
    // the boxes.
    LA_ClassifyHeaderFooterPosition(page);
    LA_MergeHeadersFootersByClass(page);
  }
  if (page.options.groupCaptions) LA_GroupCaptions(page);
}

void LA_ClassifyRegions(LAPage& page) {
  if (!page.prepared) LA_PreparePage(page);
  LA_ClassifyStart(page);
  if (!page.IsShortPage()) {
    LA_FindHeaders(page);
    LA_FindFooters(page);
    LA_ClassifyHeaderFooterPosition(page);
  }
  // LA_ClassifyStart linked the neighbours before headers and footers had their types, so the
  // links are renewed before captions are sought.
  LA_LinkNeighbours(page);
  LA_FindCaptions(page);
  LA_TypeFramesAndFootnotes(page);
  page.RecomputeTextStats();
  LA_ClassifyFinish(page);
}

// Leaves mergeFlows and mergeAcrossPictures as the page has them; LA_SetStructureOptions sets
// those.
void LA_ClassifyWithOptions(LAPage& page, const LAOptions& options) {
  page.options.chainHeadersFooters = options.chainHeadersFooters;
  page.options.dropHeadersFooters = options.dropHeadersFooters;
  page.options.mergeHeadersFooters = options.mergeHeadersFooters;
  page.options.groupCaptions = options.groupCaptions;
  page.options.mergeFrameText = options.mergeFrameText;
  page.options.separateHeadlines = options.separateHeadlines;
  LA_ClassifyRegions(page);
}

void LA_SetStructureOptions(LAPage& page, const LAOptions& options) {
  page.options.mergeFlows = options.mergeFlows;
  page.options.mergeFrameText = options.mergeFrameText;
  page.options.dropHeadersFooters = options.dropHeadersFooters;
  page.options.mergeAcrossPictures = options.mergeAcrossPictures;
  page.options.separateHeadlines = options.separateHeadlines;
}

void LA_AnalyzeLayout(LAPage& page, const LAOptions& options, LAMergeAll mergeAll) {
  LA_SetStructureOptions(page, options);
  if (!page.prepared) LA_PreparePage(page);
  if (mergeAll == LAMergeAll::kAlways || (mergeAll == LAMergeAll::kIfFlowing && LA_IsFlowingPage(page))) {
    LA_MergeAll(page, mergeAll == LAMergeAll::kAlways);
  }
  if (page.options.dropHeadersFooters) LA_DropHeadersFooters(page);
  // Keeps the boxes as they are before the merge on the next line can change them.
  LA_SavePictureBoxes(page);
  LA_MergePictures(page);
  LA_FindSections(page);
  // The rest waits for LA_AppendTrailing, after the pictures are extended. LA_ReorderClassified
  // has no such step and passes true.
  LA_BuildFlowsAndOrder(page, /*appendRest=*/false);
  LA_BuildColumnRecords(page);
  LA_ExtendPicturesInSections(page);
  LA_AppendTrailing(page);
  // Last, because it looks up each table's column in the records built above.
  page.AnalyzeTables();
}

void LA_ClassifyAndAnalyze(LAPage& page, const LAOptions& options, LAMergeAll mergeAll) {
  page.options = options;
  LA_ClassifyRegions(page);
  LA_AnalyzeLayout(page, options, mergeAll);
}

void LA_ReorderClassified(LAPage& page) {
  LA_ClassifyRegions(page);
  LA_FindSections(page);
  LA_ClassifyHeaderFooterPosition(page);
  LA_BuildFlowsAndOrder(page, /*appendRest=*/true);
  page.AnalyzeTables();
}

void LA_DropSmallTextRegions(LAPage& page) {
  if (!page.prepared) LA_RecomputeStats(page);
  const int pageWidth = page.stats.PageWidth();
  // A copy, so that dropping a zone cannot disturb the loop.
  const PtrArray<LATextRgn> beforeDropping = page.regions.Texts();
  for (LATextRgn* text : beforeDropping) {
    if (IsSuspiciouslySmall(*text, pageWidth)) page.regions.DropTextZone(*text, pageWidth);
  }
}

}  // namespace lumorix
