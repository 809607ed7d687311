// Writes the body of a zone as TROV text: its paragraphs and tab blocks or, in dialect 'L', its lines as they are
// stored.
#pragma once

#include <climits>

#include "engine/result/trov_line_writer.h"

namespace lumorix {

constexpr int kNoSpacingWritten = INT_MIN;

// What the zones written by one call have in common.
struct TrovPageState {
  PageDoc& page;
  TrovDialect dialect;
  TrovOptions options;
  int previousBlockBottom = page.extents.text.top;
  int writtenSpacing = kNoSpacingWritten;  // The half lines of the last 'V' record.
};

// The record that opens a format block.
void Trov_WriteZoneFormat(TrovPageState& state, const DocZone& zone);
void Trov_WriteZone(TrovPageState& state, DocZone& zone, int sequence);
// Does nothing unless a run of indented paragraphs is open.
void Trov_CloseIndentedRun(const TrovPageState& state);

void Trov_WriteZoneBodyV3(const TrovPageState& state, DocZone& zone);

}  // namespace lumorix
