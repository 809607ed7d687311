// Getting the recognised page out: the engine's side of D_FinishPageText, D_GetPageText and D_StopOutput.
#pragma once

#include "engine/core/engine.h"

namespace lumorix {

// The format being written, or last asked for.
OutputFormat Eng_CurrentOutputFormat();

// Destroys the page-output queue and returns to the default output format.
void Eng_OutRelease();

// Discards the page and its queued text; while the text is being finished or written, only asks that to stop.
void Eng_StopOutput();

}  // namespace lumorix
