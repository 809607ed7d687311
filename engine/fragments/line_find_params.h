// What line finding needs to know about the page: its resolution and the sizes derived from it.
#pragma once

namespace lumorix {

struct LineFindParams {
  // In thousandths of an inch.
  static constexpr int kLargestCharacter = 2000;
  static constexpr int kSmallestCharacter = 40;
  static constexpr int kSpeck = 6;

  static constexpr LineFindParams ForResolution(int xDpi, int yDpi) {
    return {.xDpi = xDpi,
            .yDpi = yDpi,
            .maxHeight = yDpi * kLargestCharacter / 1000,
            .minWidth = xDpi * kSmallestCharacter / 1000,
            .minHeight = yDpi * kSmallestCharacter / 1000,
            .speckWidth = xDpi * kSpeck / 1000,
            .speckHeight = yDpi * kSpeck / 1000};
  }

  int xDpi = 0;
  int yDpi = 0;
  // In pixels. Only fragments whose height is within the two limits decide where lines lie.
  int maxHeight = 0;
  int minWidth = 0;
  int minHeight = 0;
  int speckWidth = 0;
  int speckHeight = 0;
};

}  // namespace lumorix
