// The sequences in which the layout passes run over an imported page. Classification finds headers, footers,
// captions, framed text and footnotes; the structure sequence finds sections, columns and the reading order. Both
// follow LAPage::options.
#pragma once

namespace lumorix {

class LAPage;
struct LAOptions;

enum class LAMergeAll {
  kNever,
  kIfFlowing,  // The text-like regions, if the page is one flowing column.
  kAlways,     // The regions of every type.
};

void LA_PreparePage(LAPage& page);
void LA_RecomputeStats(LAPage& page);

void LA_ClassifyRegions(LAPage& page);
void LA_ClassifyStart(LAPage& page);   // Its beginning: neighbours, side text, merged pictures.
void LA_ClassifyFinish(LAPage& page);  // Its end: merges or drops headers and footers, and groups captions.

// Each first copies into the page the options that concern it.
void LA_ClassifyWithOptions(LAPage& page, const LAOptions& options);
void LA_AnalyzeLayout(LAPage& page, const LAOptions& options, LAMergeAll mergeAll);
void LA_ClassifyAndAnalyze(LAPage& page, const LAOptions& options, LAMergeAll mergeAll);
void LA_SetStructureOptions(LAPage& page, const LAOptions& options);

// Classification and a reading order, without columns.
void LA_ReorderClassified(LAPage& page);
// Offers the specks and slivers among the text to LARgnList::DropTextZone.
void LA_DropSmallTextRegions(LAPage& page);

}  // namespace lumorix
