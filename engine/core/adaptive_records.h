// The body of the adaptive-data blob: a header, then tagged records of the fonts and of the template cache's current
// slot. Each filter here reads or writes one record, as its stream says.
// The blob itself (AdaptiveBlob) is this header and these records in an XDR stream.
#pragma once

#include <cstdint>

#include "engine/chars/template_cache.h"
#include "engine/core/xdr.h"
#include "engine/format/font_table.h"

namespace lumorix {

constexpr uint32_t kAdaptiveMagic = 0xEAFC;
constexpr uint32_t kAdaptiveVersion = 4;

// The fonts come first; then each entry is followed by its labels and its template.
enum class AdaptiveTag : uint32_t {
  kFont = 0xAB01,
  kEntry = 0xAB02,
  kLabel = 0xAB04,
  kTemplate = 0xAB08,  // The number of cells, the template's header, the cells.
  kEnd = 0xAB7F,
};

struct AdaptiveHeader {
  uint32_t magic = kAdaptiveMagic;
  uint32_t version = kAdaptiveVersion;
  uint32_t entryCount = 0;
  uint32_t codePage = 0;
};

[[nodiscard]] bool Ad_Header(XdrStream& stream, AdaptiveHeader& header);
[[nodiscard]] bool Ad_SlotHeader(XdrStream& stream, MpdSlot& slot);
[[nodiscard]] bool Ad_FontRecord(XdrStream& stream, FontStatRecord& font);
[[nodiscard]] bool Ad_EntryRecord(XdrStream& stream, MpdEntry& entry);
[[nodiscard]] bool Ad_AlterRecord(XdrStream& stream, MpdAlter& label);
[[nodiscard]] bool Ad_TemplateHeader(XdrStream& stream, MpdTemplate& shape);

uint64_t Ad_CountCells(const MpdTemplate& shape);

// More than the blob of the present state needs.
int64_t Ad_EstimateSize();
[[nodiscard]] bool Ad_WriteBody(XdrStream& stream);
// Restores what the body holds, or nothing at all when it is refused: 0, kErrMalformedData, kErrCodePageMismatch or
// kErrNoResolutionSlot. Also kErrOutOfMemory.
[[nodiscard]] int Ad_ParseBlob(uint8_t* body, int length);

}  // namespace lumorix
