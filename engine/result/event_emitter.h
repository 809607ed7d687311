// How the output loop sends page events to the document model, and converts image pixels for them.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/page_image.h"
#include "engine/core/resolution.h"
#include "engine/result/trov_event.h"

namespace lumorix {

constexpr TrovArg Trov_ToArg(int value) { return TrovArg::Integer(value); }
constexpr TrovArg Trov_ToArg(char letter) { return TrovArg::Character(letter); }
constexpr TrovArg Trov_ToArg(const char* text) { return TrovArg::String(text ? text : ""); }

template <typename... Args>
void Trov_Emit(TrovTag tag, const Args&... args) {
  const std::array<TrovArg, sizeof...(Args)> packed{Trov_ToArg(args)...};
  Doc_ApplyTrovEvent({tag, static_cast<int>(packed.size()), packed.data()});
}

// Halves are rounded away from zero.
constexpr int Trov_PixelsToTenthMm(int pixels, int dpi) {
  const int scaled = static_cast<int16_t>(pixels) * kTenthMmPerInch;
  return dpi < 1 ? 0 : static_cast<int16_t>((scaled + (scaled < 0 ? -dpi : dpi) / 2) / dpi);
}

inline int Trov_XToTenthMm(int pixels) { return Trov_PixelsToTenthMm(pixels, Img_State().xDpi); }
inline int Trov_YToTenthMm(int pixels) { return Trov_PixelsToTenthMm(pixels, Img_State().yDpi); }

}  // namespace lumorix
