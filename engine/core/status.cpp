/*
 * Keeps the engine's status in one record indexed by StatusField, with a table saying which fields
 * exist and what they start from. Prop_SetStatus is the general way in, and what a value means
 * depends on the field: it may be added, kept as a maximum or stored as it is. The flag helpers
 * work directly on the flags word, which the state guard reads to allow or refuse interface calls.
 * Fatal errors are recorded here too, where D_GetStatus can still report them.
 */
#include "engine/core/status.h"

#include <algorithm>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/lifecycle_internal.h"
#include "engine/core/property_table.h"

namespace lumorix {
namespace {

using enum PropType;
using enum StatusField;

PropDesc statusRows[] = {
    {kFlags, kInteger, static_cast<int>(StatusFlag::kIdle)},
    {kWordsPulled, kInteger},
    {kWordsFinished, kInteger},
    {kCharacters, kInteger},
    {kUnmarkedCharacters, kInteger},
    {kProgressPercent, kInteger},
    {kPageNumber, kInteger},
    {kSingleRegion, kInteger},
    {kTextDirection, kInteger},
    {kSkewAngle, kInteger},
    {kSkewToCorrect, kInteger},
    {kSkewConfidence, kInteger},
    {kLastRotation, kInteger},
    {kPageOrientation, kInteger},
    {kPageInverted, kInteger},
    {kLargestPointCount, kInteger},
    {kInitialised, kInteger},
    {kFatalErrorCode, kInteger},
    {kVersion, kString},
    {kPageSplit, kInteger},
    {kDoubledAxis, kInteger},
    {kRegionShapeType, kInteger},
    {kCodePage, kInteger},
    {kLexiconsUsable, kInteger},
    {kWordsForcedForMemory, kInteger},
    {kFontCount, kInteger},
    {kTemplateCacheEntries, kInteger},
    {kRunLengthClass, kInteger},
    {kConfidentCharacters, kInteger},
};

using EngineStatus = PropValues<static_cast<uint32_t>(kConfidentCharacters) + 1>;
constexpr PropTable kStatusTable{statusRows, EngineStatus::Locate};

EngineStatus status;

// Does not check the id, which indexes the array directly; Prop_GetStatus and Prop_SetStatus ask
// Exists first.
int& ValueOf(StatusField id) { return status.integers[static_cast<uint32_t>(id)]; }

bool Exists(StatusField id) { return Prop_Find(static_cast<uint32_t>(id), kStatusTable) != nullptr; }

int ValueAfterSetting(StatusField id, int old, int value) {
  switch (id) {
    case kFlags:
      if (value > 0) return old | value;
      // A negative value clears flags: for -4, value - 1 is -5, which is ~4, so only bit 2 goes.
      // The subtraction is done in 64 bits because the least int minus one would overflow.
      return value == 0 ? 0 : static_cast<int>(old & (int64_t{value} - 1));
    case kWordsPulled:
    case kWordsFinished:
    case kCharacters:
    case kUnmarkedCharacters:
    case kFontCount:
    case kTemplateCacheEntries:
    case kConfidentCharacters:
    case kWordsForcedForMemory:
      if (value == 0) return 0;
      // The value is a step, not a total: 5 with a step of -8 gives 0, and a sum beyond the int
      // range stays at its maximum.
      return static_cast<int>(std::clamp<int64_t>(int64_t{old} + value, 0, std::numeric_limits<int>::max()));
    // Progress never falls back while positive values come in: 40 after 60 leaves 60. Zero or less
    // starts it again.
    case kProgressPercent: return value > 0 ? std::max(old, value) : 0;
    case kVersion: return old;
    default: return value;
  }
}

}  // namespace

void Eng_InitStatus() {
  Prop_LoadDefaults(kStatusTable, &status);
  // Without memory for the version, the fatal-error report has been made.
  static_cast<void>(Prop_Set(PropRecord::Text(kVersion, kEngineVersion), kStatusTable, &status));
  Prop_SetStatus(kInitialised, 1);
}

void Prop_FreeStatusStrings() { Prop_FreeStrings(kStatusTable, &status); }

// Drops the version text without freeing it, so Prop_FreeStatusStrings has to run first, as it
// does in StopModules.
void Eng_ForgetStatus() { status = {}; }

int Prop_GetStatus(StatusField id) { return Exists(id) ? ValueOf(id) : kNoSuchProperty; }

int Prop_SetStatus(StatusField id, int value) {
  if (!Exists(id)) return kErrNoSuchParameter;
  ValueOf(id) = ValueAfterSetting(id, ValueOf(id), value);
  return kOk;
}

StatusFlags Eng_StatusFlags() { return StatusFlags::FromBits(ValueOf(kFlags)); }

// Unlike Prop_SetStatus, where 0 wipes all flags, an empty set changes nothing here.
void Eng_SetStatusFlags(StatusFlags flags) { ValueOf(kFlags) |= static_cast<int>(flags.bits()); }

void Eng_ClearStatusFlags(StatusFlags flags) { ValueOf(kFlags) &= ~static_cast<int>(flags.bits()); }

bool Eng_ShapeCodePageMatches(int codePage) { return ValueOf(kCodePage) < 1 || ValueOf(kCodePage) == codePage; }

int D_GetStatus(std::span<PropRecord> statusFields) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kGetStatus)) return refusal;
  return Prop_GetAll(statusFields, kStatusTable, &status);
}

int Eng_MapError(int innerCode) {
  switch (innerCode) {
    case kOk: return kOk;
    case kInnerFailure: return kErrAnalysisFailed;
    case kInnerOutOfMemory: return kErrOutOfMemory;
    case kInnerLabelPaintFailure: return kErrLabelPaintFailed;
    case kInnerImageRefused: return kErrImageRefused;
    case kInnerRegionTableFull: return kErrBadRegion;
    default: return kErrInternal;
  }
}

// The flag and code are stored before Eng_Interact, so whatever runs during that call already
// finds them set.
void Eng_FatalError(int code) {
  Eng_SetStatusFlags(StatusFlag::kFatalError);
  Prop_SetStatus(kFatalErrorCode, code);
  Eng_Interact(InteractCode::kFatalError);
}

// Compares interface and fatal codes alike, since Eng_FatalError takes either as a plain int.
bool Eng_IsMemoryFatalCode(int code) {
  return code == kErrOutOfMemory || code == static_cast<int>(FatalCode::kNoMemoryForDocument) ||
         code == static_cast<int>(FatalCode::kNoOutputQueue);
}

void Util_Abort(FatalCode code) {
  Eng_FatalError(static_cast<int>(code));
  throw EngineFatalError{static_cast<int>(code)};
}

}  // namespace lumorix
