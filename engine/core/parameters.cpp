/*
 * Holds the engine's settings and serves them to the engine and its caller. Tables of rows give
 * each parameter its id, type, default and lock; the generic property functions work on these
 * tables and store the values in `settings`, while the memory settings live in the pool's own
 * record. Eng_LoadStartupParams and Eng_InitParameters load the defaults, after which
 * D_SetParameters changes values for the caller and Prop_SetEngineParam for the engine. The unit
 * remembers which of the two last set the resolution mode, so that the engine can withdraw its own
 * choice.
 */
#include "engine/core/parameters.h"

#include "engine/core/engine.h"
#include "engine/core/lifecycle_internal.h"
#include "engine/core/pool_internal.h"
#include "engine/core/property_table.h"

namespace lumorix {
namespace {

using enum PropType;
using enum EngineParam;

// The locks used in the rows below, given as the status flags under which a value is closed to
// change. A row without a lock names no such state.
constexpr StatusFlags kInSession = StatusFlag::kSessionOpen;
constexpr StatusFlags kWhileRecognizing = StatusFlag::kRecognizing;
constexpr StatusFlags kOncePrepared{StatusFlag::kPrepared, StatusFlag::kRecognizing};

// The budget is 150 x 1024 x 1024 and the reserve 50 x 1024.
PropDesc startupRows[] = {
    {StartupParam::kMemoryBudget, kInteger, 157'286'400, kInSession},
    {StartupParam::kMemoryReserve, kInteger, 51'200, kInSession},
    {StartupParam::kFirstBlockSpans, kInteger, 60'000, kInSession},
    {StartupParam::kFreeSpansLowWater, kInteger, 3'200, kInSession},
    {StartupParam::kRegionShapeType, kInteger, static_cast<int>(ShapeType::kPolygon), kInSession},
    {StartupParam::kAcceleratedKernels, kInteger, 0, kInSession},
};

// A new parameter needs a row with the next free id, because the number of rows fixes both the
// size of the value store and the highest id that can be read. String rows carry no default.
PropDesc engineRows[] = {
    {kSmallestTextPoints, kInteger, 5},
    {kLargestTextPoints, kInteger, 72},
    {kReviewImageOptionA, kInteger, 1, kWhileRecognizing},
    {kReviewImageOptionB, kInteger, 1, kWhileRecognizing},
    {kReviewImageRowAlignment, kInteger, 32, kWhileRecognizing},
    {kInteractionDisplay, kInteger, 0},
    {kFineSkewThreshold, kInteger, 55},
    {kSkewThreshold, kInteger, 109},
    {kSkewConfidenceThreshold, kInteger, 0},
    {kWordReview, kInteger, 0},
    {kRescoringLimit, kInteger, 999},
    {kReviewDialogue, kInteger, 0},
    {kConfidenceWindowTop, kInteger, 999},
    {kQuestionableThreshold, kInteger, 0},
    {kForcedFlushSerial, kInteger, -30'000},
    {kResolutionMode, kInteger, kNormalResolutionMode, kOncePrepared},
    {kThoroughRecognition, kInteger, 1, kOncePrepared},
    {kInteractionCallbacks, kInteger, 1},
    {kTablesFirst, kInteger, 0},
    {kSpare20, kInteger, 0},
    {kDropHeadersFooters, kInteger, 0},
    {kPlainPageFormat, kInteger, 1},
    {kPlainLayoutRun, kInteger, 1},
    {kKeepSpecialZonesApart, kInteger, 0},
    {kDefaultOutputFormat, kInteger, static_cast<int>(OutputFormat::kLatin1Text)},
    {kLineEndStyle, kInteger, kLineEndLf},
    {kWriteWordConfidences, kInteger, 0},
    {kWriteCharConfidences, kInteger, 0},
    {kWriteWordBoxes, kInteger, 0},
    {kWriteCharBoxes, kInteger, 0},
    {kWordBoxesInPixels, kInteger, 0},
    {kStartWithA4Paper, kInteger, 0},
    {kStartingMinimumScaling, kInteger, 100},
    {kPlainTextOption, kInteger, 1000},
    {kRewriteWrittenLines, kInteger, 1},
    {kFieldMarkers, kInteger, 0},
    {kPostScriptDrawPictures, kInteger, 0},
    {kPostScriptFitStrings, kInteger, 0},
    {kPostScriptPictureWords, kInteger, 0},
    {kPdfMode, kInteger, 1},
    {kPdfPictureWordThreshold, kInteger, 0},
    {kPdfPictureUnconfirmedWords, kInteger, 0},
    {kPdfPictureSuspectWords, kInteger, 0},
    {kOpeningSingleQuote, kString},
    {kClosingSingleQuote, kString},
    {kOpeningDoubleQuote, kString},
    {kClosingDoubleQuote, kString},
    {kDecimalSeparator, kString},
    {kThousandsSeparator, kString},
    {kDocumentName, kString},
    {kHtmlBasePath, kString},
    {kHtmlFirstPagePath, kString},
    {kHtmlFlowingName, kString},
    {kHtmlNextFlowingName, kString},
    {kHtmlPositionedName, kString},
    {kHtmlNextPositionedName, kString},
    {kHtmlTitle, kString},
    {kSpareText58, kString},
    {kHtmlIndexName, kString},
    {kHtmlStyleSheetName, kString},
    {kHtmlIndexTitle, kString},
    {kQuestionableMark, kString},
    {kRejectMark, kString},
    {kDistrustFarCacheMatches, kInteger, 0},
    {kPageModelLayoutOption, kInteger, 0},
    {kMergeAllZones, kInteger, 0},
    {kSpare67, kInteger, 0},
    {kMarginTest, kInteger, 0},
    {kMarginWidth, kInteger, 0},
    {kZoneJoinPass, kInteger, 0},
    {kRecognizeYen, kInteger, 0},
};

// These rows have neither default nor lock; the values are those the pool holds at the time.
PropDesc memoryRows[] = {{MemorySetting::kBudget, kInteger}, {MemorySetting::kReserve, kInteger}};

void* LocateMemorySetting(void* block, const PropDesc& row) {
  auto& limits = *static_cast<MemoryLimits*>(block);
  // Every id but the budget's leads to the reserve, so a third memory setting would need a branch
  // of its own.
  return row.id == static_cast<uint32_t>(MemorySetting::kBudget) ? &limits.budget : &limits.reserve;
}

// In both tables the ids run from 1 without gaps, which the single-value readers rely on.
using StartupParams = PropValues<std::size(startupRows) + 1>;
using EngineParams = PropValues<std::size(engineRows) + 1>;

constexpr PropTable kStartupTable{startupRows, StartupParams::Locate};
constexpr PropTable kEngineTable{engineRows, EngineParams::Locate};
constexpr PropTable kMemoryTable{memoryRows, LocateMemorySetting};

struct Settings {
  StartupParams startup;
  EngineParams engine;
  // A narrowed copy of two engine parameters. It is renewed by Eng_InitParameters and
  // D_SetParameters, not by Prop_SetEngineParam.
  TextSizeLimits textSizes;
  bool resolutionModeIsOwn = false;  // It was last set by the engine and not by its caller.
  bool accelerated = false;
  bool substitutions = false;
};
Settings settings;

template <uint32_t kIdLimit>
int IntegerOf(const PropValues<kIdLimit>& values, uint32_t id) {
  // The value is read straight from its slot without a search through the table. The six startup
  // rows give a limit of 7, so ids 1 to 6 are read, while 0 and 7 give kNoSuchProperty. The row's
  // type is not checked.
  return id >= 1 && id < kIdLimit ? values.integers[id] : kNoSuchProperty;
}

void PropagateParameters() {
  // Must run after any change to the two text sizes, or Eng_TextSizeLimits goes on returning the
  // old ones.
  settings.textSizes = {static_cast<uint16_t>(Prop_GetEngineParam(kSmallestTextPoints)),
                        static_cast<uint16_t>(Prop_GetEngineParam(kLargestTextPoints))};
  Eng_PageGeometry().direction = 0;
}

}  // namespace

int Eng_LoadStartupParams(std::span<const PropRecord> records) {
  // The defaults go in first, so the records need to name only the values that differ, and nothing
  // of an earlier load remains.
  Prop_LoadDefaults(kStartupTable, &settings.startup);
  return Prop_SetAll(records, kStartupTable, &settings.startup);
}

void Eng_InitParameters() {
  Prop_LoadDefaults(kEngineTable, &settings.engine);
  PropagateParameters();
}

void Prop_FreeEngineStrings() { Prop_FreeStrings(kEngineTable, &settings.engine); }

int Prop_GetStartupParam(StartupParam id) { return IntegerOf(settings.startup, static_cast<uint32_t>(id)); }

int Prop_GetEngineParam(EngineParam id) { return IntegerOf(settings.engine, static_cast<uint32_t>(id)); }

const char* Prop_GetEngineParamPtr(EngineParam id) {
  // The cast presumes the id of a string row; integer parameters are read with
  // Prop_GetEngineParam.
  return static_cast<const char*>(Prop_GetRaw(static_cast<uint32_t>(id), kEngineTable, &settings.engine));
}

// Returns nothing, so a change refused by the lock is dropped without the calling code hearing of
// it. Code that depends on the new value has to read it back.
void Prop_SetEngineParam(EngineParam id, int value) {
  const int status = Prop_Set(PropRecord::Int(id, value), kEngineTable, &settings.engine);
  // The value is the engine's own only when the lock let the change through.
  if (status == kOk && id == kResolutionMode) settings.resolutionModeIsOwn = true;
}

void Eng_UndoOwnResolutionMode() {
  // Suppose D_SetMode was asked to smooth and chose kLowResolutionMode: the mode is then the
  // engine's own and goes back to normal here. If the caller sets the mode afterwards, the mark is
  // gone and the caller's value stays. The change passes through the lock like any other.
  if (settings.resolutionModeIsOwn) Prop_SetEngineParam(kResolutionMode, kNormalResolutionMode);
}

const TextSizeLimits& Eng_TextSizeLimits() { return settings.textSizes; }

bool Eng_IsAccelEnabled() { return settings.accelerated; }

// The flag starts false and is changed only here; the startup parameter kAcceleratedKernels is not
// consulted.
void Eng_SetAccelEnabled(bool enabled) { settings.accelerated = enabled; }

void Eng_SetSubstitutions(bool enabled) { settings.substitutions = enabled; }

bool Eng_SubstitutionsEnabled() { return settings.substitutions; }

int D_SetParameters(std::span<const PropRecord> engineParams) {
  // A refusal at this point also keeps the loop from starting, since its condition tests the
  // status before the first record.
  int status = Eng_CheckCallState(InterfaceId::kSetParameters);
  // Each record takes effect as it comes: those before a refused one stay in force, and a value set so stays the
  // caller's.
  for (size_t i = 0; status == kOk && i < engineParams.size(); ++i) {
    status = Prop_Set(engineParams[i], kEngineTable, &settings.engine);
    if (status == kOk && engineParams[i].Names(kResolutionMode)) settings.resolutionModeIsOwn = false;
  }
  // Runs after a refused record too, because the records before it are already in force and the
  // text sizes have to match them.
  PropagateParameters();
  return status;
}

int D_GetParameters(std::span<PropRecord> engineParams) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kGetParameters)) return refusal;
  return Prop_GetAll(engineParams, kEngineTable, &settings.engine);
}

int D_GetMemoryStats(MemoryStats& stats) {
  const int status = Eng_CheckCallState(InterfaceId::kGetMemoryStats);
  // A refused call clears the caller's record, so that no figures from an earlier call are taken
  // for current ones.
  stats = status == kOk ? Pool_GetMemoryStats() : MemoryStats{};
  return status;
}

int D_GetMemorySettings(std::span<PropRecord> memorySettings) {
  // Uses the interface id of D_GetParameters, so both calls are allowed in the same states.
  if (const int refusal = Eng_CheckCallState(InterfaceId::kGetParameters)) return refusal;
  return Prop_GetAll(memorySettings, kMemoryTable, &Pool_MemorySettings());
}

int D_SetMemorySettings(std::span<const PropRecord> memorySettings) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kSetMemorySettings)) return refusal;
  MemoryLimits& limits = Pool_MemorySettings();
  if (const int status = Prop_SetAll(memorySettings, kMemoryTable, &limits); status != kOk) return status;
  // Called once all records are in, so that budget and reserve reach the pool as a pair. If the
  // records name only one of them, the other goes along with the value it already had.
  return Pool_SetLimits(limits.budget, limits.reserve);
}

}  // namespace lumorix
