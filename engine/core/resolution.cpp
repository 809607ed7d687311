/*
 * Sorts a page's two dpi values into nominal classes, each with a right shift for the working
 * image, and picks the template cache's slot for a resolution. Eng_SetResolutionClasses reads the
 * image state and leaves its result in one record shared by the whole file, which
 * Eng_ResolutionClasses hands out by reference. Slot selection does not use that record: it takes
 * the dpi as arguments, and sets up the recognition stages again unless the current slot already
 * fits.
 */
#include "engine/core/resolution.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "engine/chars/character_geometry.h"
#include "engine/chars/chunk.h"
#include "engine/chars/line_estimate.h"
#include "engine/chars/template_cache.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_driver.h"
#include "engine/chars/word_source.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/status.h"
#include "engine/fragments/rule_segments.h"
#include "engine/fragments/thresholds.h"

namespace lumorix {
namespace {

ResolutionClasses classes;

// Classes 300 and 400 share shift 2, giving about 75 and 100 dpi; class 600 is divided by 8, also
// giving 75.
int ReductionShift(int dpiClass) {
  switch (dpiClass) {
    case 100: return 0;
    case 200: return 1;
    case 600: return 3;
    default: return 2;
  }
}

ResolutionClass Reduced(int dpi, int dpiClass, int shift) { return {dpiClass, shift, dpi >> shift}; }

void SetUpRecognitionStages() {
  Chunk_SetupWordPassLimit();
  Mpd_SetupGridCells();
  Mpd_SetupMatchSizes();
  Chunk_InitConfusableTable();
  Chunk_SetupHelpers();
  Rule_SetupResolution();
  Chunk_SetupWordSplit();
  Line_SetupResolution();
  Est_SetupResolution();
  Chunk_SetupResolution();
}

}  // namespace

// The upper bounds are exclusive: 149 is class 100 and 150 is class 200. Zero and negative values
// fall into class 100.
int Eng_ResolutionClass(int dpi) {
  if (dpi < 150) return 100;
  if (dpi < 250) return 200;
  if (dpi < 350) return 300;
  return dpi < 475 ? 400 : 600;
}

std::optional<ResolutionClasses> Eng_ClassifyResolution(int x, int y) {
  const int xClass = Eng_ResolutionClass(x);
  const int yClass = Eng_ResolutionClass(y);
  const auto isPair = [=](int low, int high) { return std::minmax(xClass, yClass) == std::minmax(low, high); };

  if (xClass == yClass || 2 * std::abs(x - y) < std::min(x, y)) {
    // The class closer to its own axis wins, and a tie goes to y: 300 by 400 is exact on both
    // axes, so both become class 400 and shrink to 75 and 100.
    const int common = std::abs(xClass - x) < std::abs(yClass - y) ? xClass : yClass;
    return ResolutionClasses{Reduced(x, common, ReductionShift(common)), Reduced(y, common, ReductionShift(common))};
  }
  // Separate shifts bring the axes level: 204 by 98 becomes 102 by 98.
  if (isPair(100, 200)) {
    return ResolutionClasses{Reduced(x, xClass, ReductionShift(xClass)), Reduced(y, yClass, ReductionShift(yClass))};
  }
  // One shift for both keeps the axes at their original ratio: 200 by 400 becomes 50 by 100.
  if (isPair(200, 400)) {
    return ResolutionClasses{Reduced(x, xClass, ReductionShift(400)), Reduced(y, yClass, ReductionShift(400))};
  }
  return std::nullopt;
}

int Eng_SetResolutionClasses() {
  const int x = Img_State().xDpi;
  const int y = Img_State().yDpi;
  if (const std::optional<ResolutionClasses> classified = Eng_ClassifyResolution(x, y)) {
    classes = *classified;
    return kOk;
  }
  // Each axis still gets its own class, but the shift stays from the call before and the working
  // dpi is 0.
  classes.x = {Eng_ResolutionClass(x), classes.x.shift, 0};
  classes.y = {Eng_ResolutionClass(y), classes.y.shift, 0};
  return kInnerFailure;
}

const ResolutionClasses& Eng_ResolutionClasses() { return classes; }

int Eng_SetupResolution(int xDpi, int yDpi) { return Eng_SelectResolutionSlot(xDpi, yDpi); }

int Eng_SelectResolutionSlot(int xDpi, int yDpi) {
  MpdCache& cache = Mpd_Cache();
  // This and the code page are set before any return, so they change even when the slot is kept or
  // none is found.
  Frag_SetResolution(xDpi, yDpi);
  cache.codePage = Prop_GetStatus(StatusField::kCodePage);

  const auto mode = static_cast<uint16_t>(Prop_GetEngineParam(EngineParam::kResolutionMode));
  // Ignores inUse, so the search below can also take up a matching slot that is not in use.
  const auto hasKey = [=](const MpdSlot& slot) {
    return slot.profile == mode && slot.xResolution == xDpi && slot.yResolution == yDpi;
  };
  if (cache.current != nullptr && cache.current->inUse != 0 && hasKey(*cache.current)) return kOk;

  auto slot = std::ranges::find_if(cache.slots, hasKey);
  // A new resolution takes the first slot that has learnt nothing, in use or not: otherwise every page would use one
  // up, and a restored slot keeps its labels.
  if (slot == cache.slots.end()) slot = std::ranges::find(cache.slots, 0, &MpdSlot::labelCount);
  if (slot == cache.slots.end()) return kErrNoResolutionSlot;

  slot->inUse = 1;
  slot->profile = mode;
  slot->xResolution = static_cast<uint16_t>(xDpi);
  slot->yResolution = static_cast<uint16_t>(yDpi);
  cache.current = &*slot;
  SetUpRecognitionStages();
  return kOk;
}

}  // namespace lumorix
