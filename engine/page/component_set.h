// The connected components of one labelling run, over a whole bitmap, a box of it, or the part under a window of runs.
// A set comes from the current pool and keeps its records in pools of its own, so that freeing it is cheap and a set
// that is forgotten still goes when the page has been processed.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {

struct Bitmap;
struct IpRunNode;
struct Rect;
struct RunList;

constexpr uint16_t kNoSeed = 0xFFFF;
// A long walk over a set's records lets the user cancel after every so many of them.
constexpr int kRecordsPerTick = 100;

// Coordinates are those of the labelled bitmap's buffer: its margins count.
struct CcrRecord {
  uint32_t index = 0;  // In its set.
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  int pixels = 0;
  uint16_t seedX = kNoSeed;  // A pixel of the component; only in sets without run data.
  uint16_t seedY = kNoSeed;
  int runs = 0;
  RunList* runData = nullptr;
  CcrRecord* next = nullptr;
  uint32_t flags = 0;  // Free for the users.

  int Right() const { return x + width - 1; }
  int Bottom() const { return y + height - 1; }
};

// Sees a finished component before it is stored and answers whether to keep it. `runChain` is null without run data.
using CcrFilter = bool (*)(const CcrRecord& component, const IpRunNode* runChain, void* context);

struct CcrOptions {
  bool eightConnected = true;
  bool withRunData = false;
  CcrFilter filter = nullptr;
  void* filterContext = nullptr;
};

// How the runs of a window lie on the bitmap (offsets are added before the shifts magnify) and what is labelled there.
struct CcrWindowOptions {
  int xShift = 0;
  int yShift = 0;
  int xOffset = 0;
  int rowOffset = 0;
  int minWidth = 0;
  int minHeight = 0;
  bool whiteRuns = false;  // Label the white components instead.
};

struct CcrSet {
  PoolId recordPool = kNoPool;
  PoolId runListPool = kNoPool;  // These two only with run data.
  PoolId runArrayPool = kNoPool;
  int count = 0;
  CcrRecord* first = nullptr;  // In the order in which the components end.
  CcrRecord* last = nullptr;
  CcrOptions options;
  bool incomplete = false;  // The labelling ran out of memory: the records stop short of the window's end.
};

// All three return null only without memory. `box` is in buffer coordinates; null stands for the whole image.
CcrSet* Ccr_BuildRecordsInBox(Bitmap& bitmap, const Rect* box, const CcrOptions& options);
CcrSet* Ccr_BuildRecords(const Bitmap& bitmap, const RunList& window, const CcrWindowOptions& placement,
                         const CcrOptions& options);
CcrSet* Ccr_BuildRecordsFromMask(const Bitmap& bitmap, Bitmap& mask, const CcrWindowOptions& placement,
                                 const CcrOptions& options);
void Ccr_Free(CcrSet* set);

struct CcrSetDeleter {
  void operator()(CcrSet* set) const { Ccr_Free(set); }
};
using OwnedCcrSet = std::unique_ptr<CcrSet, CcrSetDeleter>;

// In list order; empty for null.
PoolVector<CcrRecord*> Ccr_GetRecordArray(const CcrSet* set);

// Paints the record where it was found or, with `atOrigin`, its box's corner on the image origin. -1 without run data.
int Ccr_PaintRecord(const CcrRecord& record, Bitmap& bitmap, bool atOrigin);
// Paints the chain that a filter is given, placed as by Bmp_PaintRunList.
void Ccr_PaintRunChain(const IpRunNode* runChain, const CcrRecord& component, Bitmap& bitmap, int dx, int dy,
                       int xShift, int yShift);

// Ascending order of component measures, for std::sort.
constexpr bool Ccr_CompareInt32(int32_t a, int32_t b) { return a < b; }

// The serial number in the names of the sets' pools.
int Ccr_NextPoolNumber();
int Ccr_GetPoolNumber();
void Ccr_ResetPoolNumber();

}  // namespace lumorix
