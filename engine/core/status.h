// What the engine knows about itself: the status fields, the flags that record its state, the guard that refuses an
// interface call in the wrong state, and the reports of fatal errors.
#pragma once

#include <cstdint>

#include "engine/core/flag_set.h"
#include "engine/core/property.h"

namespace lumorix {

constexpr char kEngineVersion[] = "LMX12.6f";

// Setting a counter adds to it (never below 0), and 0 resets it.
enum class StatusField : uint32_t {
  kFlags = 1,               // StatusFlags. Setting n sets the bits n, -n clears them, 0 clears all.
  kWordsPulled = 2,         // Counter.
  kWordsFinished = 3,       // Counter.
  kCharacters = 4,          // Counter.
  kUnmarkedCharacters = 5,  // Counter: those whose chunk is not marked as doubtful.
  kProgressPercent = 6,     // Only rises; 0 or less resets it.
  kPageNumber = 7,          // As given to the last D_GetPageText.
  kSingleRegion = 8,        // The region being recognised on its own, or 0.
  kTextDirection = 9,       // 1 or -1; 0 when not tested.
  kSkewAngle = 10,          // As measured, in 1/32768 of a turn.
  kSkewToCorrect = 11,      // What is left of it.
  kSkewConfidence = 12,
  kLastRotation = 13,       // The last small rotation of the page image, -910..910.
  kPageOrientation = 14,    // kPageUpright, kPageUpsideDown, or 0 when undecided.
  kPageInverted = 15,       // The page is mostly black.
  kLargestPointCount = 16,  // Among the regions' shapes.
  kInitialised = 17,
  kFatalErrorCode = 18,
  kVersion = 19,          // A text, read through D_GetStatus.
  kPageSplit = 20,        // The crop has split the image into two pages.
  kDoubledAxis = 21,      // A DoubledAxis.
  kRegionShapeType = 22,  // The ShapeType of the regions that the engine makes; also the zoning mode.
  kCodePage = 23,         // Of the loaded shape data (1252, 1250, ...), or 0.
  kLexiconsUsable = 24,
  kWordsForcedForMemory = 26,  // Counter: words that the word driver let through unfinished, short of memory.
  kFontCount = 28,             // Counter.
  kTemplateCacheEntries = 29,  // Counter.
  kRunLengthClass = 30,        // 1 or 2 once the page is prepared, else 0.
  kConfidentCharacters = 31,   // Counter.
};

constexpr int kPageUpright = 2;
constexpr int kPageUpsideDown = -2;

int Prop_GetStatus(StatusField id);
int Prop_SetStatus(StatusField id, int value);  // 0 or kErrNoSuchParameter.

enum class StatusFlag : uint32_t {
  kIdle = 0x1,  // Started, and no session open.
  kSessionOpen = 0x2,
  kCancelRequested = 0x4,
  kStopOutputRequested = 0x8,
  kImageDescribed = 0x10,  // Rows are expected.
  kRowsArriving = 0x20,
  kPrepared = 0x40,
  kRecognizing = 0x80,
  kProcessingPage = 0x100,
  kWritingText = 0x200,
  kBuildingRegionMap = 0x400,
  kShapesLoaded = 0x800,
  kPaused = 0x1000,
  kReviewWaiting = 0x2000,
  kImageComplete = 0x10000,
  kTextImported = 0x80000,  // By D_PutText.
  kTextFinalised = 0x200000,
  kFinalisingText = 0x400000,
  kLayoutAnalysed = 0x800000,
  kFatalError = 0x1000000,
  kCharsetTableLoaded = 0x2000000,
};
using StatusFlags = FlagSet<StatusFlag>;

StatusFlags Eng_StatusFlags();
void Eng_SetStatusFlags(StatusFlags flags);
void Eng_ClearStatusFlags(StatusFlags flags);

inline bool Eng_HasStatus(StatusFlag flag) { return Eng_StatusFlags().Has(flag); }
inline bool Eng_IsCancelRequested() { return Eng_HasStatus(StatusFlag::kCancelRequested); }
inline bool Eng_IsOutputStopped() { return Eng_HasStatus(StatusFlag::kStopOutputRequested); }

// Holds a busy flag for a scope, so that an exception does not leave it set.
class [[nodiscard]] StatusFlagScope {
 public:
  explicit StatusFlagScope(StatusFlag flag) : flag_(flag) { Eng_SetStatusFlags(flag); }
  StatusFlagScope(const StatusFlagScope&) = delete;
  StatusFlagScope& operator=(const StatusFlagScope&) = delete;
  ~StatusFlagScope() { Eng_ClearStatusFlags(flag_); }

 private:
  StatusFlag flag_;
};

// True when no shape data are loaded, or they are of this code page.
bool Eng_ShapeCodePageMatches(int codePage);

// The rows of the state guard. The numbers in between are reserved.
enum class InterfaceId : uint32_t {
  kLoadData = 1,
  kAddUserWord = 3,
  kDiscardImage = 4,
  kStopOutput = 5,
  kCancel = 6,
  kEndPage = 7,
  kEndSession = 8,
  kMeasureSkew = 9,
  kGetInteractState = 10,
  kGetFormatText = 11,
  kMakeFormatText = 12,
  kGetPictureInfo = 13,
  kGetImageInfo = 14,
  kGetMemoryStats = 15,
  kPageText = 16,
  kGetStatus = 18,
  kGetPageThumbnail = 19,
  kShutdown = 24,
  kGetImageValues = 25,
  kGetRegion = 27,
  kGetParameters = 28,
  kPutFormatText = 29,
  kPutText = 30,
  kPutImageData = 31,
  kLoadAdaptiveData = 32,
  kDefineImageRegion = 33,
  kSaveAdaptiveData = 34,
  kSetMode = 36,
  kRecognize = 38,
  kRecognizeRegions = 39,
  kSetImage = 42,
  kPrepare = 44,
  kResetRegionCursor = 45,
  kUnloadLanguages = 47,
  kDeleteRegion = 49,
  kSetMemorySettings = 50,
  kDefineRegion = 51,
  kSetParameters = 52,
  kStartup = 53,
  kResetPage = 54,
  kRotateImage = 55,
};

// 0, or kErrWrongState when the call is not allowed in the engine's present state.
[[nodiscard]] int Eng_CheckCallState(InterfaceId call);
int Eng_FindCallRow(InterfaceId call);  // The index of its row, or -1.

// The code of an inner module as the interface reports it.
int Eng_MapError(int innerCode);

enum class FatalCode : int {
  kNoOutputQueue = 6,
  kMalformedMarkup = 12,
  kNoMemoryForDocument = 13,
  kMalformedFormatText = 16,
  kForeignMarkupHeader = 17,
  kFormatTextTooLong = 20,
  kForeignFormatTextVersion = 23,
  kWordAbsorbedItself = 1001,
  kInconsistentWord = 1004,
  kUnknownRowSourceStatus = 1012,
};

// Thrown by Util_Abort and caught by no engine function: whoever calls the D_ interface must catch it. Nothing on the
// way may be noexcept, so never abort from a destructor or a comparator.
struct EngineFatalError {
  int code;
};

// Sets the fatal flag, records the code and tells the hook. From then on the engine refuses work until D_Shutdown.
void Eng_FatalError(int code);
// Whether a fatal error's code (a FatalCode, or kErrOutOfMemory from the pools) says that memory could not be had.
bool Eng_IsMemoryFatalCode(int code);
// The same for a caller that cannot go on: throws EngineFatalError.
// Takes no kind of abort: there is only the one, a fatal error.
[[noreturn]] void Util_Abort(FatalCode code);

}  // namespace lumorix
