// Between the engine's zones and a layout page: the import at the start of a run, the export at its end, and the few
// changes that passes write through at once.
#pragma once

#include <span>

#include "engine/layout/layout_region.h"

namespace lumorix {

class LAPage;

enum class LAImportTypes {
  kFrameTextOnly,  // Every other zone starts as body text.
  kHeadlinesToo,
  kAll,  // What an earlier run has exported.
};

enum class LAExport { kEverything, kTypesOnly, kOrderOnly };

void ImportZones(LAPage& page, const ZoneAccessTable& table, LAImportTypes types);
void ImportTextZonesSimply(LAPage& page, const ZoneAccessTable& table);  // Their boxes only.
// The stroke width, in hundredths of the font size, above which a zone is bold.
int PageBoldThreshold(const ZoneAccessTable& table);
void ExportResults(LAPage& page, const ZoneAccessTable& table, LAExport what);

// Each does nothing, and answers false, without a table or when the table lacks the operation.
void ZoneSetRect(const ZoneAccessTable* table, int zone, const LABox& box);
void ZoneSetRect16(const ZoneAccessTable* table, int zone, const ZoneBorders& borders);
bool ZoneMerge(const ZoneAccessTable* table, int survivor, int absorbed);
bool ZoneMergeSet(const ZoneAccessTable* table, std::span<int> zones);  // May reorder `zones`.
bool ZoneRecognizeCounts(const ZoneAccessTable* table, int zone, ZoneRecognitionCounts& counts);
void ZoneDemote(const ZoneAccessTable* table, int zone);
void ZoneSetBody(const ZoneAccessTable* table, int zone);
// A picture's zone only ever grows.
void PictureExtendLeft(const ZoneAccessTable* table, int zone, int left);
void PictureExtendRight(const ZoneAccessTable* table, int zone, int right);
void PictureExtendTo(const ZoneAccessTable* table, int zone, const LABox& box);

}  // namespace lumorix
