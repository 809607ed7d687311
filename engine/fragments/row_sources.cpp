#include "engine/fragments/row_sources.h"

#include <algorithm>

#include "engine/bitmap/zone_run_iterator.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/pull_codes.h"
#include "engine/core/region.h"
#include "engine/core/status.h"
#include "engine/fragments/labelling.h"
#include "engine/fragments/span_pool.h"
#include "engine/zones/region_runs.h"

namespace lumorix {
namespace {

constexpr int kRunsPerBatch = 2000;

struct BitmapScan {
  int row = 0;
  int rowCount = 0;
  Span* pendingBatch = nullptr;
  int region = 0;
};

struct ZoneScan {
  NextZoneCallback zones;
  ZoneRunIterator iterator;
  int shift = 0;
  int subRow = 0;  // Which of the image rows under the iterator's row comes next.
  int imageRow = 0;
  std::span<const PixelRun> buffered;  // What is left of that row's runs.
};

struct RowSources {
  SpanRowSource selected = nullptr;
  BitmapScan bitmap;
  ZoneScan zone;
  std::span<PixelRun> rowRunBuffer;
} state;

void SetRun(Span& span, int row, int first, int last) {
  span.row = static_cast<int16_t>(row);
  span.first = static_cast<int16_t>(first);
  span.last = static_cast<int16_t>(last);
}

void RewindBlock(ImageBlock& block) {
  block.read = block.data;
  block.bitPosition = 0;
  block.decodePhase = DecodePhase::kScanRunning;
}

int FirstTextZone() {
  const Region* first = Rgn_Find(1);
  if (first && first->list == kTextZones) return 1;
  Rgn_ResetCursor(kTextZones);
  const int zone = Rgn_Next(kTextZones);
  Rgn_ResetCursor(kTextZones);
  return zone;
}

bool AskForNextZone(void* context, int& zoneId) {
  const auto& zones = *static_cast<const NextZoneCallback*>(context);
  return zones.function(zones.context, zoneId) != 0;
}

void Span_OpenZoneRuns(const NextZoneCallback& zones) {
  const CurrentPoolScope recognitionPool(PoolLevel::kRecognition);
  ZoneScan& scan = state.zone;
  scan = {};
  scan.zones = zones;
  if (Eng_BuildRegionMap() != kOk) return;
  Run_InitZoneIterator(scan.iterator, zones.function ? AskForNextZone : nullptr, &scan.zones);
  scan.shift = Zone_GetRunListScale();
}

bool StepToNextImageRow(ZoneScan& scan) {
  if (scan.iterator.status != ZoneRunStatus::kRunning) return false;
  if (scan.subRow < (1 << scan.shift) && scan.iterator.runsInRow > 0) {
    Run_RestartRow(scan.iterator);
  } else if (Run_NextRow(scan.iterator) > 0) {
    scan.subRow = 0;
  } else {
    return false;
  }
  scan.imageRow = (scan.iterator.y << scan.shift) + scan.subRow++;
  return true;
}

void BufferImageRow(ZoneScan& scan, const ImageBlock& block) {
  const Region* zone = Rgn_Find(scan.iterator.zoneId);
  const IpColor ink = zone && zone->contentMask == ContentMask::kBuilt ? IpColor::kWhite : IpColor::kBlack;
  RowCursor cursor;
  cursor.image = block.data;
  cursor.stride = block.bytesPerRow;
  cursor.imageWidth = block.width;
  cursor.imageHeight = block.rowsHeld;
  cursor.imageRow = scan.imageRow;

  size_t count = 0;
  for (int first = 0, last = 0; Run_NextRun(scan.iterator, first, last) == 0;) {
    Frag_ForEachRunBetween(cursor, first, last, ink, [&](int start, int end) {
      if (count < state.rowRunBuffer.size()) state.rowRunBuffer[count++] = PixelRun::FromEnds(start, end);
    });
  }
  scan.buffered = state.rowRunBuffer.first(count);
}

bool Span_FillZoneRowRuns(ZoneScan& scan, const ImageBlock& block) {
  while (scan.buffered.empty()) {
    if (!StepToNextImageRow(scan)) return false;
    BufferImageRow(scan, block);
  }
  return true;
}

// Takes the Span off the head of the free list, but leaves the free count to the caller.
int Span_TakeZoneRun(Span*& span, int& region, ImageBlock& block) {
  ZoneScan& scan = state.zone;
  Span* freeHead = Span_FreeListHead();
  if (!freeHead) return kPullMemoryLow;
  if (!Span_FillZoneRowRuns(scan, block)) {
    Run_FreeZoneRuns(scan.iterator.zoneRuns);
    scan = {};
    block.decodePhase = DecodePhase::kIdle;
    return kPullEndOfPage;
  }
  const PixelRun run = scan.buffered.front();
  scan.buffered = scan.buffered.subspan(1);
  span = &Span_TakeEnd(freeHead);
  Span_SetFreeListHead(freeHead);
  SetRun(*span, scan.imageRow, run.start, run.end);
  region = scan.iterator.zoneId;
  block.read = block.data + static_cast<ptrdiff_t>(scan.imageRow) * block.bytesPerRow;
  block.bitPosition = run.end + 1;
  return kPullItem;
}

}  // namespace

SpanRowSource Span_PickRowSource(ImageBlock& block, const NextZoneCallback& zones) {
  const bool comesWithZones = block.rowSource != nullptr;
  if (block.depth == ImageDepth::kStoredItems && !comesWithZones) return Span_NextStoredRun;
  if (block.depth != ImageDepth::kPackedRows) return nullptr;
  if (comesWithZones) return Span_StartZoneRuns(&block, zones) == kOk ? Span_NextZoneRun : nullptr;
  Run_BeginRowScan(block);
  return Span_NextBitmapRun;
}

int Span_SelectRowSource(ImageBlock& block, const NextZoneCallback& zones) {
  state.selected = Span_PickRowSource(block, zones);
  if (!state.selected) return kNoRowSourceForBlock;
  state.bitmap.region = FirstTextZone();
  return kOk;
}

SpanRowSource Span_SelectedRowSource() { return state.selected; }

void Run_BeginRowScan(ImageBlock& block) {
  RewindBlock(block);
  state.bitmap.row = 0;
  state.bitmap.rowCount = block.rowsHeld;
}

int Run_NextScanRun(Span& span, ImageBlock& block) {
  for (BitmapScan& scan = state.bitmap; scan.row < scan.rowCount; ++scan.row) {
    int& x = block.bitPosition;
    const int start = x < block.width ? Bmp_NextBlackBit(block.read, x, block.width) : -1;
    if (start >= 0) {
      const int end = Bmp_BlackRunEnd(block.read, x, block.width);
      SetRun(span, block.top + scan.row, block.left + start, block.left + end);
      return kPullItem;
    }
    block.read += block.bytesPerRow;
    x = 0;
  }
  return kPullEndOfStrip;
}

int Run_ScanRuns(Span*& batch, ImageBlock& block) {
  batch = nullptr;
  Span* last = nullptr;
  int status = kPullItem;
  for (int count = 0; count < kRunsPerBatch && status == kPullItem; ++count) {
    Span* span = Span_FreeListHead();
    status = span ? Run_NextScanRun(*span, block) : kPullMemoryLow;
    if (status == kPullItem) Span_Append(batch, last, *Span_Take());
  }
  // An end met on the way is met again by the next call.
  if (batch) return kPullItem;
  if (status == kPullEndOfStrip) block.decodePhase = DecodePhase::kIdle;
  return status;
}

void Span_ForgetRowSource() {
  state.selected = nullptr;
  state.bitmap = {};
}

int Span_NextBitmapRun(Span*& span, int& region, ImageBlock* block) {
  BitmapScan& scan = state.bitmap;
  const int status = scan.pendingBatch ? kPullItem : Run_ScanRuns(scan.pendingBatch, *block);
  if (status == kPullEndOfStrip && (!block->moreBlocks || Eng_HasStatus(StatusFlag::kImageComplete))) {
    return kPullEndOfPage;
  }
  if (status != kPullItem) return status;
  span = &Span_TakeEnd(scan.pendingBatch);
  region = scan.region;
  return kPullItem;
}

int Span_NextStoredRun(Span*& span, int& region, ImageBlock* block) {
  constexpr int kBytesPerRun = 3;
  if (block->write - block->read < kBytesPerRun) return block->moreBlocks ? kPullEndOfStrip : kPullEndOfPage;
  span = Span_Take();
  if (!span) return kPullMemoryLow;
  SetRun(*span, block->read[0], block->read[1], block->read[2]);
  block->read += kBytesPerRun;
  region = 1;
  return kPullItem;
}

int Span_StartZoneRuns(ImageBlock* block, const NextZoneCallback& zones) {
  if (!block) return kInnerImageRefused;
  Span_OpenZoneRuns(zones);
  RewindBlock(*block);
  return kOk;
}

int Span_NextZoneRun(Span*& span, int& region, ImageBlock* block) {
  const int status = Span_TakeZoneRun(span, region, *block);
  if (status == kPullItem) Span_ReduceFreeCount(1);
  return status;
}

void Span_AllocRowRunBuffer(int width) {
  Span_FreeRowRunBuffer();
  const int mostRuns = std::max((width + 1) / 2, 1);
  void* block = Pool_AllocAtLevel(PoolSize{sizeof(PixelRun)} * mostRuns, PoolLevel::kAcquisition);
  if (block) state.rowRunBuffer = std::span(Pool_Construct<PixelRun>(block, mostRuns), mostRuns);
}

void Span_FreeRowRunBuffer() {
  Pool_Free(state.rowRunBuffer.data());
  Span_ForgetRowRunBuffer();
}

void Span_ForgetRowRunBuffer() {
  state.rowRunBuffer = {};
  state.zone.buffered = {};
}

}  // namespace lumorix
