// Feature records: the samples of one measurement (a line spacing, an edge, a tab position) in one font, kept as a
// range and an average so that paragraphs and tables of the same style can be found and can share them.
#pragma once

#include <cstdint>

#include "engine/result/document.h"

namespace lumorix {

// The first six are also the slots of a paragraph descriptor.
enum class FzType : uint16_t {
  kLineSpacing = 0,
  kFirstLineLeft = 1,  // The centre, for a centred paragraph.
  kLeftMargin = 2,
  kHangingIndent = 3,
  kFlushRight = 4,
  kRaggedRight = 5,
  kBlockSpacing = 6,  // The line pitch of the page: from one block's last baseline to the next one's first.
  kTabPosition = 7,
};
constexpr int kFzTypeCount = 8;

constexpr bool IsVerticalMeasure(FzType type) { return type == FzType::kLineSpacing || type == FzType::kBlockSpacing; }

struct FzRecord {
  FzRecord* next = nullptr;
  int16_t refPerm = -1;  // References of committed descriptors; -1 while the record is temporary and on no list.
  uint16_t refTemp = 0;  // References of temporary descriptors.
  FzType type = FzType::kLineSpacing;
  int16_t font = kUnset;
  int16_t min = kUnset;
  int16_t max = kUnset;
  // kRaggedRight: the smallest right edge with the next line's first word added. kTabPosition: the TabKind.
  int16_t extra = kUnset;
  int32_t count = 0;
  int32_t sum = 0;
};

// The rounded mean; kUnset without samples.
int FA_FuzzyAverage(const FzRecord& record);

// Adds the value to the permanent record of that type and font which it fits, or to a new one. Null without memory.
FzRecord* FA_AddFzSample(int value, FzType type, int font);

// Sets the matching tolerances back to their normal values.
void FA_ResetRecordDefaults();

}  // namespace lumorix
