/*
 * Keeps samples of a measurement as fuzzy ranges and finds, for a new value or record, a permanent
 * record in the same font that it fits. A record starts temporary and off the lists;
 * FA_PermanentFz then merges it into an equivalent one or lists it, and the caller must go on with
 * the pointer it returns. The lists and the tolerance switch are shared state, so
 * FA_WidenTolerances changes the outcome of searches until FA_ResetRecordDefaults. Callers count
 * the references, apart from the temporary ones that a merge carries over.
 */
#include "engine/format/feature_record.h"

#include <algorithm>
#include <cstdlib>

#include "engine/format/format_internal.h"
#include "engine/format/format_memory.h"
#include "engine/result/units.h"

namespace lumorix {
namespace {

struct {
  DocList<FzRecord> lists[kFzTypeCount];
  bool wideTolerances = false;
} permanent;

bool IsRightEdge(FzType type) { return type == FzType::kFlushRight || type == FzType::kRaggedRight; }

// In quarter units.
int Tolerance(FzType type) {
  // FA_FzRangeHolds compares with twice these figures: a flush right edge may spread over less
  // than 8 quarter units, two characters, and a ragged one over less than 32, eight characters.
  if (IsVerticalMeasure(type)) return 1;
  if (IsRightEdge(type)) return type == FzType::kFlushRight ? 4 : 16;
  return permanent.wideTolerances ? 6 : 3;
}

// The font's extent in the direction of the measure, in tenths of a millimetre.
int FontSize(int fontIndex, FzType measure) {
  const DocFont& font = Doc_Font(fontIndex);
  return IsVerticalMeasure(measure) ? font.lineHeight : static_cast<int>((int64_t{font.averageWidth} + 50) / 100);
}

// The difference must stay under a quarter of the smaller size: 40 agrees with 49, as 9 < 10, but
// not with 50.
bool SizesAgree(int size, int otherSize) { return std::abs(size - otherSize) < std::min(size, otherSize) >> 2; }

bool InRange(int value, const FzRecord& record) { return record.min <= value && value <= record.max; }

bool AreTabsOfDifferentKind(const FzRecord& record, const FzRecord& other) {
  return record.type == FzType::kTabPosition && record.extra != other.extra;
}

bool AcceptsRangeOf(const FzRecord& record, const FzRecord& host) {
  if (AreTabsOfDifferentKind(record, host)) return false;
  // A record without samples has nothing to disagree with, so it matches whatever the other one
  // holds.
  if (FA_FuzzyAverage(record) < 0 || FA_FuzzyAverage(host) < 0) return true;
  return FA_FzAccepts(record.min, host) && FA_FzAccepts(record.max, host);
}

template <typename Test>
FzRecord* FindPermanent(FzType type, int font, Test test) {
  for (FzRecord& record : FA_PermanentFzList(type)) {
    if (record.font == font && test(record)) return &record;
  }
  return nullptr;
}

// The totals of an imported record may be anything, so they wrap rather than overflow.
void AddToTotals(FzRecord& record, int64_t sum, int64_t count) {
  record.sum = static_cast<int32_t>(record.sum + sum);
  record.count = static_cast<int32_t>(record.count + count);
}

}  // namespace

int FA_FuzzyAverage(const FzRecord& record) {
  // Half the count is added to round: 101 over 2 samples gives (101 + 1) / 2 = 51.
  return record.count < 1 ? kUnset : static_cast<int>((int64_t{record.sum} + (record.count >> 1)) / record.count);
}

int FA_FzAverageQuarter(const FzRecord& record) {
  return Out_ToQuarterUnitsForMeasure(FA_FuzzyAverage(record), record);
}

int FA_FzAverageHalf(const FzRecord& record) { return (FA_FzAverageQuarter(record) + 1) / 2; }

void FA_FzRightRange(const FzRecord& record, int& low, int& high) {
  // Samples can bring the two limits in either order, so they are sorted here.
  low = std::min(record.max, record.extra);
  high = std::max(record.max, record.extra);
}

bool FA_FzNear(int left, int right, const FzRecord& record) {
  constexpr int kFourCharacters = 16;
  int low = 0;
  int high = 0;
  FA_FzRightRange(record, low, high);
  // The gap between the two ranges is 0 when they overlap. For 200..210 against 180..195 it is
  // max(180 - 210, 200 - 195, 0) = 5.
  return std::max({low - right, left - high, 0}) < Out_QuarterCharWidthsToTenthMm(kFourCharacters, record.font);
}

bool FA_FzRangeHolds(int value, const FzRecord& record, FzType toleranceOf) {
  // The whole widened range is measured, not the distance to the average, so a series of slightly
  // shifted samples cannot drag a record along without limit.
  const int range = std::max<int>(record.max, value) - std::min<int>(record.min, value);
  return Out_ToQuarterUnitsForMeasure(range, record) < 2 * Tolerance(toleranceOf);
}

bool FA_FzAccepts(int value, const FzRecord& record) {
  // A merge can leave a range wider than the tolerance; the first test lets such a record go on
  // accepting the values inside it.
  return InRange(value, record) || FA_FzRangeHolds(value, record, record.type);
}

bool FA_FzMatch(const FzRecord* a, const FzRecord* b) {
  if (!a || !b || IsRightEdge(a->type)) return true;
  const int sizeA = FontSize(a->font, a->type);
  const int sizeB = FontSize(b->font, a->type);
  if (!SizesAgree(sizeA, sizeB)) return false;
  // The record in the smaller font acts as host, so that its finer units set the scale of the
  // tolerance. With equal sizes the host is `b`.
  const FzRecord& larger = sizeA >= sizeB ? *a : *b;
  const FzRecord& smaller = sizeA >= sizeB ? *b : *a;
  if (larger.type != FzType::kRaggedRight) return AcceptsRangeOf(larger, smaller);
  int low = 0;
  int high = 0;
  FA_FzRightRange(larger, low, high);
  return FA_FzNear(low, high, smaller);
}

void FA_InitFz(FzRecord& record, FzType type) { record = {.type = type}; }

FzRecord* FA_NewFz(FzType type, int font) {
  FzRecord* record = FA_AllocFzRecord();
  if (!record) return nullptr;
  FA_InitFz(*record, type);
  record->font = ToDocValue(font);
  return record;
}

void FA_FzAddSample(int value, FzRecord& record) {
  const int16_t sample = ToDocValue(value);
  // The first sample replaces the unset bounds. Later ones widen the range, except for a tab
  // position, whose bounds stay at the first sample while its average still moves.
  if (record.count == 0) {
    record.min = record.max = sample;
  } else if (record.type != FzType::kTabPosition) {
    record.min = std::min(record.min, sample);
    record.max = std::max(record.max, sample);
  }
  AddToTotals(record, sample, 1);
}

DocList<FzRecord>& FA_PermanentFzList(FzType type) {
  // Insertion, search and removal all have to come through here, or a record of an indent would be
  // sought on a list that it is not on.
  const bool isIndent = type == FzType::kFirstLineLeft || type == FzType::kHangingIndent;
  return permanent.lists[static_cast<int>(isIndent ? FzType::kLeftMargin : type)];
}

FzRecord* FA_FindFzForValue(int value, FzType type, int font) {
  // A record that already holds the value goes before a later one that would have to grow: 120
  // joins an older 118..121 rather than a newer 122..124.
  FzRecord* holder = FindPermanent(type, font, [&](const FzRecord& record) { return InRange(value, record); });
  if (holder) return holder;
  return FindPermanent(type, font, [&](const FzRecord& record) { return FA_FzRangeHolds(value, record, record.type); });
}

FzRecord* FA_AddFzSample(int value, FzType type, int font) {
  FzRecord* record = FA_FindFzForValue(value, type, font);
  if (!record) {
    record = FA_NewFz(type, font);
    if (!record) return nullptr;
    FA_MakeFzPermanent(*record);
  }
  FA_FzAddSample(value, *record);
  return record;
}

FzRecord* FA_FindPermanentFz(const FzRecord& record) {
  // A record that encloses the whole range is preferred, since it absorbs the other without
  // growing.
  FzRecord* holder = FindPermanent(record.type, record.font, [&](const FzRecord& other) {
    return other.min <= record.min && record.max <= other.max && !AreTabsOfDifferentKind(record, other);
  });
  if (holder) return holder;
  const int size = FontSize(record.font, record.type);
  return FindPermanent(record.type, record.font, [&](const FzRecord& other) {
    return IsRightEdge(record.type) || (SizesAgree(size, size) && AcceptsRangeOf(record, other));
  });
}

// The two must be different records. `from` is released at the end, so the caller has to redirect
// whatever still points to it.
void FA_MergeFz(FzRecord* from, FzRecord& into) {
  into.refTemp += from->refTemp;
  // Adding the totals weights the average by samples: 2 around 100 and 6 around 104 give 824 / 8 =
  // 103.
  AddToTotals(into, from->sum, from->count);
  // Negative bounds are unset ones; they are passed over, or an empty `from` would pull the
  // minimum down.
  if (from->max >= 0) into.max = std::max(into.max, from->max);
  if (from->min >= 0) into.min = std::min(into.min, from->min);
  if (into.type == FzType::kRaggedRight) into.extra = std::min(into.extra, from->extra);
  FA_DeleteFz(from);
}

void FA_MakeFzPermanent(FzRecord& record) {
  // Zero ends the temporary state. The record must not be on a list yet: linking it twice would
  // break the chain.
  record.refPerm = 0;
  FA_PermanentFzList(record.type).Prepend(&record);
}

FzRecord* FA_PermanentFz(FzRecord* record) {
  if (!record || !record->IsTemporary()) return record;
  FzRecord* equivalent = FA_FindPermanentFz(*record);
  if (equivalent) {
    FA_MergeFz(record, *equivalent);
    return equivalent;
  }
  FA_MakeFzPermanent(*record);
  return record;
}

void FA_DeleteFz(FzRecord* record) {
  if (!record->IsTemporary()) {
    // The list and the page's references let go of the record before it is released, so that
    // neither keeps a pointer to freed memory.
    FA_PermanentFzList(record->type).Unlink(record);
    for (FzRecord** reference : FA_PageFeatureReferences()) {
      if (*reference == record) *reference = nullptr;
    }
  }
  FA_DiscardFz(record);
}

void FA_DiscardFz(FzRecord* record) { FA_ReleaseFz(record); }

std::array<FzRecord**, 5> FA_PageFeatureReferences() {
  PageFormatValues& page = Doc_Document().format;
  return {&page.blockSpacing, &page.runLeft, &page.runRight, &page.referenceLeft, &page.referenceRight};
}

void FA_FreeFzLists() {
  // Descriptors that hold these records are left with stale pointers, so they must not be followed
  // afterwards.
  for (DocList<FzRecord>& list : permanent.lists) list.FreeAll(FA_ReleaseFz);
  for (FzRecord** reference : FA_PageFeatureReferences()) *reference = nullptr;
}

// Unlike FA_FreeFzLists, it leaves the page's references as they are, and it also switches wide
// tolerances off.
void FA_ForgetFzLists() { permanent = {}; }

void FA_WidenTolerances() { permanent.wideTolerances = true; }

void FA_ResetRecordDefaults() { permanent.wideTolerances = false; }

}  // namespace lumorix
