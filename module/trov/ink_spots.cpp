#include "module/trov/ink_spots.h"

#include <algorithm>

namespace lumorix {
namespace {

constexpr int kNarrowestSpot = 2;

struct ColumnInk {
  std::vector<int> counts;
  std::vector<bool> runsOff;  // Still inked a whole strip's depth below the strip.
};

// Ink that hangs out at the bottom deepens the strip, as a mark that sits low does. Ink that runs on for as deep
// again, a frame or the dark edge of a scan, belongs to no mark of this line: its walk stops there and deepens nothing.
ColumnInk CountColumnInk(const host::CImage& image, InkStrip& strip) {
  const int deepestWalk = 2 * strip.depth;
  ColumnInk ink = {.counts = std::vector<int>(strip.width), .runsOff = std::vector<bool>(strip.width)};
  for (int column = 0; column < strip.width; ++column) {
    int rowsWalked = 0;
    while (strip.top + rowsWalked < image.info.height) {
      if (rowsWalked == deepestWalk) {
        ink.runsOff[column] = true;
        break;
      }
      const bool isInk = image.IsInk(strip.left + column, strip.top + rowsWalked++);
      if (!isInk && rowsWalked > strip.depth) break;
      ink.counts[column] += isInk;
    }
    if (!ink.runsOff[column]) strip.depth = std::max(strip.depth, rowsWalked - 1);
  }
  return ink;
}

// The column has ink below the strip's top. Where it runs off the line, the spot ends with the strip.
void MeasureColumn(const host::CImage& image, const InkStrip& strip, int x, bool runsOff, SpotBottom rule,
                   host::HostRect& spot) {
  spot.top = strip.top;
  while (!image.IsInk(x, spot.top)) ++spot.top;
  if (rule == SpotBottom::kFirstGap) {
    const int deepest = runsOff ? strip.top + strip.depth : image.info.height;
    spot.bottom = spot.top;
    while (spot.bottom < deepest && image.IsInk(x, spot.bottom)) ++spot.bottom;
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

  const ColumnInk ink = CountColumnInk(image, strip);
  const std::vector<int>& counts = ink.counts;
  const auto columnOf = [&](auto column) { return static_cast<int>(column - counts.begin()); };
  const auto xOf = [&](auto column) { return strip.left + columnOf(column); };
  std::vector<host::HostRect> spots;
  for (auto end = counts.begin(); end != counts.end() && spots.size() < mostSpots;) {
    const auto start = std::find_if(end, counts.end(), [](int count) { return count != 0; });
    end = std::find(start, counts.end(), 0);
    if (end - start < kNarrowestSpot) continue;
    host::HostRect spot = {.left = xOf(start), .right = xOf(end)};
    const auto fullest = std::max_element(start, end);
    MeasureColumn(image, strip, xOf(fullest), ink.runsOff[columnOf(fullest)], bottom, spot);
    if (spot.bottom > spot.top) spots.push_back(spot);
  }
  return spots;
}

}  // namespace lumorix
