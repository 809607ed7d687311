// The bits of D_SetMode, which say what is done to a complete page image before it is recognised.
#pragma once

#include <cstdint>

#include "engine/core/flag_set.h"

namespace lumorix {

enum class ModeBit : uint32_t {
  kSmooth = 0x1,
  kEraseGraphics = 0x2,  // From the page rows.
  kAutoZone = 0x4,
  kTurnClockwise = 0x8,
  kTurnAnticlockwise = 0x10,
  kTurnHalf = 0x20,
  kFaxPage = 0x40,  // Low-resolution mode, and a search for the header line at the top.
  kTestDirection = 0x80,
  kInvert = 0x100,
  kWideAnalysis = 0x200,  // For speckled pages: other speckle elements, filtered from the start.
  kSpare400 = 0x400,      // Nothing reads it, but it survives a retry.
  kTestInverted = 0x800,
  kTurnIfSideways = 0x1000,
  kDeskew = 0x2000,
  kInvertIfBlack = 0x4000,
  kDetectDotMatrix = 0x8000,
  kTestPageQuality = 0x20000,  // May choose the low-resolution mode.
  kFindTopBand = 0x40000,
  kMeasureSkew = 0x80000,
  kUseSeparationMask = 0x100000,
  kFindPictures = 0x200000,  // And inverse text.
  kLayoutGivenZones = 0x400000,
  kSkipLayout = 0x800000,      // With kAutoZone.
  kSparePictures = 0x1000000,  // The speckle filter leaves pictures alone.
};
using ModeBits = FlagSet<ModeBit>;

constexpr ModeBits kQuarterTurnBits{ModeBit::kTurnClockwise, ModeBit::kTurnAnticlockwise};
constexpr ModeBits kTurnBits = kQuarterTurnBits | ModeBit::kTurnHalf;
constexpr ModeBits kDirectionTestBits{ModeBit::kTestDirection, ModeBit::kTurnIfSideways};

}  // namespace lumorix
