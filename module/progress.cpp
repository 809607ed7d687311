/*
 * Turns the engine's progress ticks into percentages for the host's callback, and the host's
 * answer into a cancel request. One file-wide record holds the callback, the stage and its tick
 * count, so BeginProgress has to come before a page's ticks, and EnterStage restarts the count
 * whenever the stage changes.
 */
#include "module/progress.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "module/log.h"

namespace lumorix {
namespace {

struct StageShare {
  uint32_t firstPercent;
  uint32_t lastPercent;
  uint32_t ticksPerPercent;
};
constexpr StageShare kShares[] = {{0, 10, 5}, {10, 90, 15}, {90, 100, 10}};  // By PageStage.

struct ProgressState {
  host::ProgressCallback callback = nullptr;
  void* context = nullptr;
  host::ProgressRecord record;
  PageStage stage = PageStage::kPreparation;
  uint32_t ticks = 0;
  uint32_t lastTickReport = 0;  // Carries over from page to page.
  bool cancelAsked = false;
};
ProgressState progress;

// Whether the host asks to cancel.
bool Report(uint32_t percent) {
  progress.record = {.percent = percent};
  return progress.callback && progress.callback(&progress.record, progress.context) != 0;
}

}  // namespace

void BeginProgress(host::ProgressCallback callback, void* context) {
  progress.callback = callback;
  progress.context = context;
  progress.cancelAsked = false;
  EnterStage(PageStage::kPreparation);
  Report(0);
}

void EnterStage(PageStage stage) {
  progress.stage = stage;
  progress.ticks = 0;
}

void CompleteProgress() { Report(100); }

void ForgetProgressCallback() {
  progress.callback = nullptr;
  progress.context = nullptr;
}

void C_interact(InteractCode code) {
  Log_Entry("C_interact", "%d", static_cast<int>(code));
  if (code != InteractCode::kProgressTick) return;

  const StageShare& share = kShares[static_cast<int>(progress.stage)];
  // Integer division adds one per cent for each ticksPerPercent ticks: in recognition, tick 15
  // gives 10 + 15 / 15 = 11, and from tick 1200 on the ceiling of 90 holds.
  const uint32_t percent = std::min(share.firstPercent + ++progress.ticks / share.ticksPerPercent, share.lastPercent);
  // A repeated percentage returns before the host is called, so such a tick cannot cancel either.
  if (percent == progress.lastTickReport) return;
  progress.lastTickReport = percent;
  if (!Report(percent)) return;
  progress.cancelAsked = true;
  D_Cancel();
}

bool HostAskedToCancel() { return progress.cancelAsked; }

}  // namespace lumorix
