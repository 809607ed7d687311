// The steps by which D_StartupIcr brings the engine into being and D_Shutdown takes it down.
#pragma once

namespace lumorix {

[[nodiscard]] int Eng_CreateModulePools();
// The level pools, the image library's context and the engine-wide tables. Returns an interface code.
[[nodiscard]] int Eng_Init();
void Eng_Quit();

// `request` is the value of StartupParam::kAcceleratedKernels.
void Eng_DecideAccel(int request);

// The progress callback that the image library can poll: one progress tick, never a cancel. The library's context is
// made without it, so no operation reaches it today.
int ipCbProgress(void* user);

// Makes the modules forget what they hold, without freeing it.
void Eng_HardReset();

}  // namespace lumorix
