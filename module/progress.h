// The bridge from the engine's progress ticks to the host's callback. The engine cannot tell how much work is left, so
// each stage of a page turns its ticks into a share of the percentage that grows up to a ceiling.
#pragma once

#include "engine/core/interaction.h"
#include "host/module_interface.h"

namespace lumorix {

enum class PageStage { kPreparation, kRecognition, kOutput };

// Reports 0 per cent. The callback may be null.
void BeginProgress(host::ProgressCallback callback, void* context);
void EnterStage(PageStage stage);
// Reports 100 per cent.
void CompleteProgress();
// The callback is the host's only for the one page.
void ForgetProgressCallback();

// The engine's interaction hook. When the host answers a report, the engine is asked to cancel, which it does only
// during recognition.
void C_interact(InteractCode code);
// Whether the host has asked to cancel since the page began: the engine also cancels a page that it gives up when its
// store of runs is full, which is a failure and not the host's doing.
bool HostAskedToCancel();

}  // namespace lumorix
