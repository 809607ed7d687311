// The records that open a page of TROV text: the header, the page record and the lists of zones, pictures, rules and
// fonts.
#pragma once

#include "engine/core/engine.h"
#include "engine/result/trov_tags.h"

namespace lumorix {

struct DocZone;
struct PageDoc;

// In dialect 'E' or 'P'.
void Trov_WriteHeader(TrovDialect dialect);
void Trov_WritePageRecord(const PageDoc& page, TrovDialect dialect, bool tablesFirst);
void Trov_WriteZoneRecords(PageDoc& page, ZoneSelection selection);

// In dialect 'L'. The document's name goes with the first page written only.
void Trov_WriteHeaderV3();
void Trov_WritePageRecordV3(const PageDoc& page);
void Trov_WriteZoneRecordsV3(PageDoc& page, ZoneSelection selection);
void Trov_WritePictureRecords(const PageDoc& page, ZoneSelection selection);
void Trov_WriteRuleRecords(const PageDoc& page);
void Trov_WriteFontRecords();

// A zone without lines has no sides of its own and takes those of the page's text.
void Trov_FillUnsetSides(DocZone& zone, const PageDoc& page);

}  // namespace lumorix
