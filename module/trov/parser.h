// Reads a page's TROV text into zones of lines and characters. Records are states: those before a character give it
// its box, confidence, font and spaces, and those after it its leader, soft hyphen and line end.
#pragma once

#include <cstdint>
#include <string_view>

#include "module/trov/objects.h"
#include "module/trov/warnings.h"

namespace lumorix {

constexpr char kParserSource[] = "TROVObj";  // In log records.
constexpr uint8_t kUnrecognisedCode = 2;

struct TrovPage {
  TROV_STPAGE record;
  FontList fonts;
  ZoneList zones;
  int64_t letterTotal = 0;  // The most letters that its characters, leaders and soft hyphens may give.
};

// Whatever makes no sense is passed over.
void ParseTROV2Obj(std::string_view text, TrovPage& page, const ParserWarnings& warnings);

}  // namespace lumorix
