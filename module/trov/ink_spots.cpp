#include "module/trov/ink_spots.h"

#include <algorithm>

namespace lumorix {
namespace {

constexpr int kNarrowestSpot = 2;

std::vector<int> CountColumnInk(const host::CImage& image, InkStrip& strip) {
  std::vector<int> counts(strip.width);
  for (int column = 0; column < strip.width; ++column) {
    int rowsWalked = 0;
    while (strip.top + rowsWalked < image.info.height) {
      const bool isInk = image.IsInk(strip.left + column, strip.top + rowsWalked++);
      if (!isInk && rowsWalked > strip.depth) break;
      counts[column] += isInk;
    }
    strip.depth = std::max(strip.depth, rowsWalked - 1);
  }
  return counts;
}

// The column has ink below the strip's top.
void MeasureColumn(const host::CImage& image, const InkStrip& strip, int x, SpotBottom rule, host::HostRect& spot) {
  spot.top = strip.top;
  while (!image.IsInk(x, spot.top)) ++spot.top;
  if (rule == SpotBottom::kFirstGap) {
    spot.bottom = spot.top;
    while (spot.bottom < image.info.height && image.IsInk(x, spot.bottom)) ++spot.bottom;
  } else {
    spot.bottom = strip.top + strip.depth;
    while (spot.bottom > spot.top && !image.IsInk(x, spot.bottom - 1)) --spot.bottom;
  }
}

}  // namespace

std::vector<host::HostRect> FindInkSpots(const host::CImage& image, InkStrip strip, SpotBottom bottom,
                                         size_t mostSpots) {
  strip.width = std::min(strip.width, image.info.width - strip.left);
  strip.depth = std::min(strip.depth, image.info.height - strip.top);
  if (strip.left < 0 || strip.top < 0 || strip.width <= 0) return {};

  const std::vector<int> counts = CountColumnInk(image, strip);
  const auto xOf = [&](auto column) { return strip.left + static_cast<int>(column - counts.begin()); };
  std::vector<host::HostRect> spots;
  for (auto end = counts.begin(); end != counts.end() && spots.size() < mostSpots;) {
    const auto start = std::find_if(end, counts.end(), [](int count) { return count != 0; });
    end = std::find(start, counts.end(), 0);
    if (end - start < kNarrowestSpot) continue;
    host::HostRect spot = {.left = xOf(start), .right = xOf(end)};
    MeasureColumn(image, strip, xOf(std::max_element(start, end)), bottom, spot);
    if (spot.bottom > spot.top) spots.push_back(spot);
  }
  return spots;
}

}  // namespace lumorix
