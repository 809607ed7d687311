// What a page's resolution decides: how far the page analysis reduces each axis, and the thresholds that the
// recognition stages derive, which are set up anew only when the resolution slot changes.
#pragma once

#include <optional>

namespace lumorix {

// Tenths of a millimetre and micrometres in an inch: the engine's lengths against the page's dots per inch.
inline constexpr int kTenthMmPerInch = 254;
inline constexpr int kMicronsPerTenthMm = 100;
inline constexpr int kMicrometresPerInch = kTenthMmPerInch * kMicronsPerTenthMm;

struct ResolutionClass {
  int dpiClass = 0;  // 100, 200, 300, 400 or 600.
  int shift = 0;     // The reduction to the working image, 0 to 3.
  int workingDpi = 0;
};

struct ResolutionClasses {
  ResolutionClass x;
  ResolutionClass y;
};

int Eng_ResolutionClass(int dpi);
// The classes of a resolution pair, or none when the two axes are too far apart.
std::optional<ResolutionClasses> Eng_ClassifyResolution(int xDpi, int yDpi);
// Classes the resolution of the acquired image. 0, or kInnerFailure when the two axes are too far apart.
[[nodiscard]] int Eng_SetResolutionClasses();
const ResolutionClasses& Eng_ResolutionClasses();

// Chooses the template cache's slot for this resolution and the resolution mode. 0 or kErrNoResolutionSlot.
[[nodiscard]] int Eng_SetupResolution(int xDpi, int yDpi);
// The same. A slot is free when it holds no labels; while the current slot holds this resolution and mode, nothing is
// set up again.
[[nodiscard]] int Eng_SelectResolutionSlot(int xDpi, int yDpi);

}  // namespace lumorix
