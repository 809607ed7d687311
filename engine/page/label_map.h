// Rasters of labels. A LabelImage is a plain raster of 8-bit or 16-bit labels with a border of cells around it; the
// LabelMap is the page's one 16-bit label image, at half the working resolution, into which zones are painted under
// their ids. Both come from the general pools; the zones module owns the page's map (Zone_GetLabelMap).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumorix {

struct CodeList;
struct CodePairList;

enum class LabelType : uint32_t {
  kBytes = 1,
  kWords = 2,
  kZoneWords = 3,  // 16 bits, the top ones reserved for zone tracing.
};

struct LabelImage {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t border = 0;  // Cells around the image on every side.
  uint16_t stride = 0;  // In labels.
  LabelType type = LabelType::kBytes;
  bool flag = false;       // Kept for the users.
  void* labels = nullptr;  // Starts with the top-left border cell.

  size_t CellCount() const { return static_cast<size_t>(height + 2 * border) * stride; }
  // The cell of image pixel (0, y); the border lies at negative indices. `Label` must match `type`.
  template <typename Label>
  Label* Row(int y) const {
    return static_cast<Label*>(labels) + static_cast<ptrdiff_t>(y + border) * stride + border;
  }
};

// Inclusive extent of what has been painted, in label-map pixels. Starts empty.
struct LabelExtent {
  int16_t minX = INT16_MAX;
  int16_t maxX = -1;
  int16_t minY = INT16_MAX;
  int16_t maxY = -1;
};

// A label with this bit stands for several overlapping zones; its other bits index LabelMap::combinations.
constexpr uint16_t kIndirectLabel = 0x1000;
constexpr uint16_t kIndirectIndexMask = 0x0FFF;

struct LabelMap {
  // 16-bit, border 1. Made by the first Ccr_ResetLabelMap, freed early once the zones have their run lists; a map
  // without it reads as blank.
  LabelImage* image = nullptr;
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t xShift = 0;  // From page pixels to map pixels.
  int16_t yShift = 0;
  LabelExtent zoneExtent;  // Box A: of all zones.
  LabelExtent textExtent;  // Box B: of the text zones.

  // The first region array, by direct label: (other label, their combined label) pairs, or null.
  CodePairList** partners = nullptr;
  uint16_t partnerCapacity = 0;  // The highest usable index.
  int16_t highestLabel = 0;      // Kept by the zone code, like labelCount.
  uint16_t labelCount = 0;

  // The second region array, by indirect index: the labels combined, or null.
  CodeList** combinations = nullptr;
  uint16_t combinationCapacity = 0;  // The highest usable index.
  int16_t highestCombination = 0;
};

constexpr int kLabelOutOfMemory = 3;
constexpr int kLabelBadArgument = 4;

// Zero-filled, with rows padded to a multiple of `alignment` labels. Null for bad arguments or without memory.
LabelImage* Ccr_CreateLabelImage(int width, int height, int border, LabelType type, bool flag, int alignment);
void Ccr_FreeLabelImage(LabelImage*& image);
void Ccr_FillLabelImage(LabelImage& image, int label);         // The border too.
int Ccr_FillLabelBorder(LabelImage& image, int label);         // 0 or kLabelBadArgument.
void Ccr_ReplaceLabel(LabelImage& image, int from, int into);  // The border too.

// Without its image, which the first Ccr_ResetLabelMap makes.
LabelMap* Ccr_CreateLabelMap(int width, int height, int xShift, int yShift, int partnerCapacity,
                             int combinationCapacity);
// Empties the extents and fills the image, made anew when missing, with `label`. 0 or kLabelOutOfMemory.
[[nodiscard]] int Ccr_ResetLabelMap(LabelMap& map, int label);
void Ccr_FreeLabelMap(LabelMap*& map);

// Which cells a mask may claim. Only kCombine keeps the label that a cell held before.
enum class LabelMode {
  kEveryCell = 0,
  kMarkOnly = 1,
  kEmptyCells = 2,
  kLabelledCells = 3,
  kCombine = 4,
};

// False when a combination could not be made; the cell is then 0.
bool Ccr_PaintLabel(uint16_t& cell, uint16_t label, LabelMap& map, LabelMode mode);
// The label of a cell that holds `held` and is painted with `painted`; 0 without memory. `remap`, when given, gets
// the result at the index of `held`.
uint16_t Ccr_CombineLabels(uint16_t painted, uint16_t held, LabelMap& map, uint16_t* remap);
[[nodiscard]] int Ccr_GrowRegionArray1(LabelMap& map, int label);
[[nodiscard]] int Ccr_GrowRegionArray2(LabelMap& map);

}  // namespace lumorix
