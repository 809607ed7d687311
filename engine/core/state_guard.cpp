// Which interface call is allowed in which state of the engine.
#include <algorithm>

#include "engine/core/error_codes.h"
#include "engine/core/status.h"

namespace lumorix {
namespace {

using enum StatusFlag;
using Call = InterfaceId;

// The conditions for one interface call. An empty set on either side sets no condition, so a row
// with kNothing twice, such as that of kGetStatus, lets its call through in every state, a fatal
// error included.
struct StateGuardRow {
  InterfaceId call;
  StatusFlags forbidden;  // Any of them refuses the call.
  StatusFlags required;   // All of them are needed.
};

constexpr StatusFlags kNothing;
// A page that is prepared already counts as work here. The row of kPrepare uses this set, so a
// second prepare is refused for as long as kPrepared stays set.
constexpr StatusFlags kPageInWork{kFatalError, kPrepared, kRecognizing};
// Does not contain kPrepared, so a page waiting to be recognised is not busy. The row of kEndPage
// adds that flag; the row of kEndSession does not, because Eng_ReleaseSession discards a prepared
// page itself.
constexpr StatusFlags kBusy{kFatalError,     kRowsArriving, kRecognizing,
                            kProcessingPage, kWritingText,  kBuildingRegionMap};
// Taking one from a single-bit flag leaves all the bits below it, as 8 - 1 is 7, or bits 0 to 2.
// The value of kCharsetTableLoaded therefore matters: that flag and higher ones do not refuse a
// call guarded by this set.
constexpr StatusFlags kAnyState = StatusFlags::FromBits(static_cast<uint32_t>(kCharsetTableLoaded) - 1);

// A row that no operation uses yet.
constexpr InterfaceId Reserved(uint32_t id) { return static_cast<InterfaceId>(id); }

// The rows tie the session cycle together: D_ResetPage needs kIdle and swaps it for kSessionOpen,
// and D_EndSession swaps it back, so kShutdown, which needs kIdle, is refused in between.
constexpr StateGuardRow kRows[] = {
    {Call::kLoadData, kPageInWork, kNothing},
    {Reserved(2), kPageInWork, kNothing},
    {Call::kAddUserWord, kFatalError, kNothing},
    {Call::kDiscardImage, kFatalError, kImageDescribed},
    {Call::kStopOutput, kNothing, kSessionOpen},
    {Call::kCancel, kFatalError, kPrepared},
    {Call::kEndPage, kBusy | kPrepared, kSessionOpen},
    {Call::kEndSession, kBusy, kSessionOpen},
    {Call::kMeasureSkew, kBusy, kImageComplete},
    {Call::kGetInteractState, kFatalError, kPaused},
    {Call::kGetFormatText, kBusy, kSessionOpen},
    {Call::kMakeFormatText, kBusy, kSessionOpen},
    {Call::kGetPictureInfo, {kFatalError, kImageDescribed}, kSessionOpen},
    {Call::kGetImageInfo, kFatalError, kImageComplete},
    {Call::kGetMemoryStats, kNothing, kNothing},
    {Call::kPageText, kFatalError, kSessionOpen},
    {Reserved(17), kFatalError, kSessionOpen},
    {Call::kGetStatus, kNothing, kNothing},
    {Call::kGetPageThumbnail, kFatalError, kImageComplete},
    {Reserved(20), kBusy, kSessionOpen},
    {Reserved(21), kFatalError, kReviewWaiting},
    {Reserved(22), kFatalError, kImageComplete},
    {Reserved(23), {kFatalError, kRecognizing, kWritingText}, kSessionOpen},
    {Call::kShutdown, kNothing, kIdle},
    {Call::kGetImageValues, kFatalError, kSessionOpen},
    {Reserved(26), kFatalError, kSessionOpen},
    {Call::kGetRegion, kFatalError, kSessionOpen},
    {Call::kGetParameters, kFatalError, kNothing},
    {Call::kPutFormatText, kBusy, kSessionOpen},
    {Call::kPutText, kPageInWork | kWritingText, kSessionOpen},
    {Call::kPutImageData, kFatalError, kImageDescribed},
    {Call::kLoadAdaptiveData, kBusy, kSessionOpen},
    {Call::kDefineImageRegion, kFatalError, kSessionOpen},
    {Call::kSaveAdaptiveData, kBusy, kSessionOpen},
    {Reserved(35), kFatalError, kSessionOpen},
    {Call::kSetMode, kBusy, kImageComplete},
    {Reserved(37), kFatalError, kSessionOpen},
    {Call::kRecognize, {kFatalError, kRecognizing}, kPrepared},
    {Call::kRecognizeRegions, {kFatalError, kRecognizing}, {kImageComplete, kPrepared}},
    {Reserved(40), kFatalError, kImageComplete},
    {Reserved(41), kFatalError, kNothing},
    {Call::kSetImage, kBusy | kImageDescribed, kSessionOpen},
    {Reserved(43), kFatalError, kSessionOpen},
    {Call::kPrepare, kPageInWork, kSessionOpen},
    {Call::kResetRegionCursor, kFatalError, kSessionOpen},
    {Call::kUnloadLanguages, kPageInWork, kNothing},
    {Reserved(48), kPageInWork, kNothing},
    {Call::kDeleteRegion, kBusy, kSessionOpen},
    {Call::kSetMemorySettings, kFatalError, kSessionOpen},
    {Call::kDefineRegion, kPageInWork, kNothing},
    {Call::kSetParameters, kFatalError, kNothing},
    // A start-up inside a session would reset the pool table and leak the session.
    {Call::kStartup, {kFatalError, kIdle, kSessionOpen}, kNothing},
    {Call::kResetPage, kFatalError, kIdle},
    {Call::kRotateImage, kBusy, kImageComplete},
    {Reserved(56), kBusy, kImageComplete},
    {Reserved(57), kBusy, kImageComplete},
    {Reserved(58), kAnyState, kNothing},
    {Reserved(59), kPageInWork, kNothing},
    {Reserved(60), kPageInWork, kNothing},
    {Reserved(61), kPageInWork, kNothing},
    {Reserved(62), kPageInWork, kNothing},
    {Reserved(63), kFatalError, kNothing},
    {Reserved(0), kNothing, kIdle},
};

}  // namespace

// The result is a position in kRows, not the call's number, so rows can be reordered freely as
// long as each call has one row; with two, only the first would count.
int Eng_FindCallRow(InterfaceId call) {
  const auto* row = std::ranges::find(kRows, call, &StateGuardRow::call);
  return row != std::end(kRows) ? static_cast<int>(row - kRows) : -1;
}

// Changes no state, so an entry point can ask first and return the refusal as it is. With only
// kSessionOpen and kPrepared set, kEndSession passes, but kEndPage gets kErrWrongState because its
// row forbids kPrepared.
int Eng_CheckCallState(InterfaceId call) {
  const int index = Eng_FindCallRow(call);
  // A call without a row is refused in every state, so a new interface call needs a row before it
  // can work.
  if (index < 0) return kErrWrongState;
  const StatusFlags flags = Eng_StatusFlags();
  // A fatal error can leave a session that nothing may close, and shutting down is the only way out of it.
  if (call == Call::kShutdown && flags.Has(kFatalError)) return kOk;
  return !flags.HasAny(kRows[index].forbidden) && flags.HasAll(kRows[index].required) ? kOk : kErrWrongState;
}

}  // namespace lumorix
