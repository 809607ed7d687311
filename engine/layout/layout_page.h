// The working object of one run of layout analysis: the import fills it, the passes work on it, the export writes it
// back to the zones. Everything in it lives only as long as the run.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/layout/column_records.h"
#include "engine/layout/page_statistics.h"
#include "engine/layout/region_list.h"

namespace lumorix {

class LATextCover;

struct LAOptions {
  bool mergeFlows = true;            // Merge the regions of one flow of text.
  bool groupCaptions = true;         // Merge the captions on one side of a picture.
  bool mergeFrameText = true;        // Merge the text inside one frame.
  bool separateHeadlines = false;    // Headlines (text type 8, separateType8) stay apart in every merge.
  bool mergeHeadersFooters = true;   // Merge those of one position.
  bool chainHeadersFooters = false;  // Merge all headers, then all footers, from left to right.
  bool dropHeadersFooters = false;   // Turn them back into body text.
  bool mergeAcrossPictures = true;   // Merge zones even with a picture between them.
};

class LAPage {
 public:
  LAPage(int pageWidth, int pageHeight, const ZoneAccessTable* table);
  ~LAPage();
  LAPage(const LAPage&) = delete;
  LAPage& operator=(const LAPage&) = delete;

  LARgnList regions;
  LAPageStats stats;
  const ZoneAccessTable* zoneTable;  // May be null.
  LAOptions options;
  int sectionCount = 0;
  PoolVector<LAColumnRecord> columnRecords;  // One for each section, once built.
  PoolVector<uint8_t> rowProfile;            // Scratch of the stacking test: one cell for each unit of x.
  bool prepared = false;
  bool findNonBodyText = true;     // Written directly: there is no SetFindNonBodyText.
  PoolPtr<LATextCover> textCover;  // A grid of the texts for the column repair; see text_cover.h.
  bool textCoverOpen = false;      // A repair pass is running, and tells the grid of every box it changes.

  // The reading order once there is one, else the text array: the walk FirstInOrder, NextInOrder.
  const PtrArray<LATextRgn>& InOrder() const {
    return regions.ReadingOrder().IsEmpty() ? regions.Texts() : regions.ReadingOrder();
  }
  const LAColumnRecord* ColumnRecord(int section) const;  // Null when there is none.
  int MeanSizeX5() const { return stats.MeanSizeX5(); }

  void RecomputePictureStats();
  void RecomputeTextStats();
  void AccumulateTableFonts(int tableId, const LAFontAttributes& cellFont);
  void AnalyzeTables();

  // These three are decided at their first use and then kept.
  bool IsShortPage();  // The text is less than 85 mm high.
  LABand HeaderBand();
  LABand FooterBand();

 private:
  std::optional<bool> shortPage_;  // shortPage: empty while undecided.
  std::optional<LABand> headerBand_;
  std::optional<LABand> footerBand_;
};

}  // namespace lumorix
