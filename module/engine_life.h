// Starting and stopping the engine for the host: the bodies of LumorixInit and LumorixQuit.
#pragma once

#include "host/results.h"

namespace lumorix {

// Starts the engine unless it runs, and takes over the host settings that may change from page to page.
[[nodiscard]] host::HostResult InitModule();
// After InitModule failed: whether the engine could not have the memory that it starts with.
bool EngineStartLackedMemory();
host::HostResult QuitModule();

// Switches on the markup records that the TROV parser relies on.
void SetInitialLmxState();

int LumorixSleep(int seconds);  // Returns 1.
double LumorixRandom();         // 0 to 1.

}  // namespace lumorix
