/*
 * Holds the state of one run and keeps its totals in step with the regions. Passes that merge or
 * retype regions call the recompute methods afterwards, which rebuild the totals from nothing.
 */
#include "engine/layout/layout_page.h"

#include "engine/layout/stacking.h"
#include "engine/layout/text_cover.h"

namespace lumorix {

LAPage::LAPage(int pageWidth, int pageHeight, const ZoneAccessTable* table)
    : regions(table), stats(pageWidth, pageHeight), zoneTable(table) {}

// Defined here, where text_cover.h completes the type that `textCover` owns.
LAPage::~LAPage() = default;

const LAColumnRecord* LAPage::ColumnRecord(int section) const {
  return section >= 0 && section < std::ssize(columnRecords) ? &columnRecords[section] : nullptr;
}

void LAPage::RecomputePictureStats() {
  stats.ResetPictures();
  for (const LAPicRgn* picture : regions.Pictures()) stats.AddPicture(*picture);
  LA_SizeProfile(*this);
}

void LAPage::RecomputeTextStats() {
  stats.ResetText();
  for (const LATextRgn* text : regions.Texts()) stats.AddText(*text);
  LA_SizeProfile(*this);
}

void LAPage::AccumulateTableFonts(int tableId, const LAFontAttributes& cellFont) {
  LATableRgn* table = regions.FindTable(tableId);
  if (table == nullptr || table->lineCount + cellFont.lineCount < 1) return;
  LAFontAttributes font = cellFont;
  // Three lines of size 10 and a cell with two of size 15 give five lines of size 12, with the
  // table's votes. A table with fewer than two lines takes over the cell's values instead.
  if (table->lineCount > 1) {
    if (table->lineCount >= cellFont.lineCount) font = {table->boldVote, table->italicVote, table->fixedPitchVote};
    font.lineCount = table->lineCount + cellFont.lineCount;
    font.fontSize = (table->fontSize * table->lineCount + cellFont.fontSize * cellFont.lineCount) / font.lineCount;
  }
  table->SetFontAttributes(font);
}

void LAPage::AnalyzeTables() {
  for (LATableRgn* table : regions.Tables()) {
    const LAColumnRecord* record = ColumnRecord(table->sectionIndex);
    const int column = table->columnIndex;
    const bool inColumn = record != nullptr && column >= 0 && column < std::ssize(record->columnPairs);
    // Without a column record the grid gets kLayoutUnset as its left edge.
    table->AnalyzeGrid(regions, inColumn ? record->columnPairs[column].left : kLayoutUnset);
  }
}

bool LAPage::IsShortPage() {
  // Statistics must be computed before the first call; later recomputation does not change the
  // answer.
  if (!shortPage_) shortPage_ = stats.IsShortText();
  return *shortPage_;
}

LABand LAPage::HeaderBand() {
  if (!headerBand_) headerBand_ = stats.HeaderBandValues();
  return *headerBand_;
}

LABand LAPage::FooterBand() {
  if (!footerBand_) footerBand_ = stats.FooterBandValues();
  return *footerBand_;
}

}  // namespace lumorix
