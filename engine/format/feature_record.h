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

  bool IsTemporary() const { return refPerm < 0; }
};

// Tolerances are counted in quarter units: quarters of the line height of the record's font for a vertical measure,
// else of its average character width.

// The rounded mean; kUnset without samples.
int FA_FuzzyAverage(const FzRecord& record);
int FA_FzAverageQuarter(const FzRecord& record);
int FA_FzAverageHalf(const FzRecord& record);

// The range between the `max` and the `extra` of a ragged right edge.
void FA_FzRightRange(const FzRecord& record, int& low, int& high);
// Whether left..right comes within four character widths of that range.
bool FA_FzNear(int left, int right, const FzRecord& record);
// Whether the record's range, widened to the value, stays below twice the tolerance of its type.
bool FA_FzAccepts(int value, const FzRecord& record);
// A null record, and an `a` that is a right edge, match anything.
bool FA_FzMatch(const FzRecord* a, const FzRecord* b);

// A temporary record without references or samples.
void FA_InitFz(FzRecord& record, FzType type);
void FA_FzAddSample(int value, FzRecord& record);

// The permanent records of a type, the latest first. The three left edges share one list.
DocList<FzRecord>& FA_PermanentFzList(FzType type);

// The permanent record of that type and font which the value fits, or null.
FzRecord* FA_FindFzForValue(int value, FzType type, int font);
// Adds the value to that record, or to a new permanent one. Null without memory.
FzRecord* FA_AddFzSample(int value, FzType type, int font);
// The permanent record that could absorb this one, or null.
FzRecord* FA_FindPermanentFz(const FzRecord& record);

// `into` takes over the samples and the temporary references; `from` is deleted.
void FA_MergeFz(FzRecord* from, FzRecord& into);
// Puts a temporary record on its list, without looking for an equivalent.
void FA_MakeFzPermanent(FzRecord& record);
// The record itself, made permanent, or the permanent equivalent that has absorbed it.
FzRecord* FA_PermanentFz(FzRecord* record);

void FA_DeleteFz(FzRecord* record);
// For a record that is on no list.
void FA_DiscardFz(FzRecord* record);
// Releases every permanent record, whoever refers to it.
void FA_FreeFzLists();

// Doubles the tolerances of left edges and tab positions, for the search for aliases; and sets them back.
void FA_WidenTolerances();
void FA_ResetRecordDefaults();

}  // namespace lumorix
