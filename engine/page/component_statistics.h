// Sizes and shapes of the connected components in a region of a packed image: their list, their means and the extreme
// ones. A CompStats is a plain value; the image, in the engine's byte order, must outlive it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/bitmap/bitmap.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {

struct IpRunNode;

struct CompProps {
  uint32_t x = 0;  // Relative to the region.
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pixels = 0;
  uint32_t area = 0;     // Of the box.
  uint32_t density = 0;  // Percent of the box.
  uint32_t aspect = 0;   // The width in percent of the height.
};

using CompProperty = uint32_t CompProps::*;

// A listed component, from which its CompProps follow.
struct CompEntry {
  uint32_t x = 0;  // Relative to the region.
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pixels = 0;
};

// Inclusive; a property of 0 sets no limit.
struct CompLimits {
  CompProps minima;
  CompProps maxima;
};

struct CompStats {
  uint8_t* data = nullptr;
  int stride = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool eightConnected = false;

  bool listed = false;
  PoolVector<CompEntry> components;  // In labelling order.
  size_t cursor = 0;

  bool computed = false;
  int count = 0;
  CompProps means;
  CompProps meanSquares;
  CompProps widest;
  CompProps tallest;
  CompProps largestArea;
  CompProps mostPixels;
  CompProps densest;
  CompProps medians;
};

CompStats Cst_Create(uint8_t* data, int stride, int x, int y, int width, int height, bool eightConnected);
CompStats Cst_CreateAlias(uint8_t* data, int stride, int x, int y, int width, int height, bool eightConnected);
// `box` is in image coordinates; null stands for the whole image.
CompStats Cst_CreateForBitmap(const Bitmap& bitmap, const Box* box, bool eightConnected);
CompStats Cst_CloneEmpty(const CompStats& stats);
// Releases the list and forgets the statistics.
void Cst_Free(CompStats& stats);

// Lists the components.
void Cst_Collect(CompStats& stats);
// A blank bitmap of the region's size.
BitmapPtr Cst_CreatePaintBitmap(const CompStats& stats);
// Lists those within the limits and returns a new bitmap of the region's size with their pixels, or null.
BitmapPtr Cst_CollectFiltered(CompStats& stats, const CompProps& minima, const CompProps& maxima);
// The listed components that lie within the limits.
CompStats Cst_Filter(const CompStats& stats, const CompProps& minima, const CompProps& maxima);
void Cst_ClearList(CompStats& stats);

// The means and extremes, once; from the list when there is one.
void Cst_Compute(CompStats& stats);
int Cst_Count(CompStats& stats);
void Cst_Medians(CompStats& stats, std::span<const CompProperty> properties);

enum class CompSelector {
  kMeans,
  kMeanSquares,
  kWidest,
  kTallest,
  kLargestArea,
  kMostPixels,
  kDensest,
  kMedians,
  kFirstListed,
  kNextListed,
};
// Nothing past the end of the list.
std::optional<CompProps> Cst_Get(CompStats& stats, CompSelector selector);
// Lets go of what Cst_Get returned.
void Cst_FreeProps(std::optional<CompProps>& props);

// A new bitmap with the whole bytes of the image that cover the listed components' boxes; null without any. The region
// must start on a byte.
BitmapPtr Cst_RenderComponents(const CompStats& stats);

CompProps Cst_PropsFromBox(int x, int y, int width, int height, int pixels);
CompProps Cst_PropsFromEntry(const CompEntry& entry);

// Property by property, in unsigned arithmetic. A CompProps carries no list link here: the place of a component in
// its list is its link, so the plain, alias and linked copies are one.
void Cst_CopyProps(const CompProps& from, CompProps& to);
void Cst_CopyPropsAlias(const CompProps& from, CompProps& to);
void Cst_CopyPropsLinked(const CompProps& from, CompProps& to);
void Cst_CopyEntry(const CompEntry& from, CompEntry& to);
void Cst_ClearProps(CompProps& props);
void Cst_AddProps(const CompProps& props, CompProps& sums);
CompProps Cst_SquareProps(const CompProps& props);
// Nothing for a divisor of 0.
void Cst_DivideProps(CompProps& props, uint32_t divisor);
// Ascending, for sorts of property values.
constexpr bool Cst_CompareU32(uint32_t a, uint32_t b) { return a < b; }

bool Cst_PassesLimits(const CompProps& props, const CompLimits& limits);
PoolVector<uint32_t> Cst_ListProperty(const CompStats& stats, CompProperty property);
uint32_t Cst_MedianOf(PoolVector<uint32_t> values);  // Of at least one.
int Cst_RunChainPixels(const IpRunNode* chain);

}  // namespace lumorix
