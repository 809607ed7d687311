#include "engine/fragments/row_sources.h"

#include <algorithm>
#include <array>
#include <cstdint>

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
constexpr uint32_t kBitsPerByte = 8;
constexpr uint32_t kLastBit = kBitsPerByte - 1;

using ByteTable = std::array<uint32_t, 256>;

// The scan of one block's packed rows. Bits count from the top bit of a byte, which is the leftmost pixel.
struct RowScanState {
  uint32_t rowIndex = 0;
  uint32_t rowCount = 0;
  uint32_t cachedByte = 0;  // The bits of the current byte still to scan: the runs already taken are cleared.
  ByteTable firstBlack{};   // White bits above the first black one; 8 for a white byte.
  ByteTable firstRunEnd{};  // Index of the last bit of the first black run; 8 for a white byte.
  ByteTable rest{};         // The byte with its first black run cleared.
};

struct BitmapScan {
  RowScanState rows;
  Span* pendingBatch = nullptr;  // Runs scanned and not yet handed out.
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

constexpr uint32_t TopBit(uint32_t index) { return 0x80u >> index; }

void BuildByteTables(RowScanState& scan) {
  for (uint32_t byte = 0; byte < scan.rest.size(); ++byte) {
    uint32_t bit = 0;
    while (bit < kBitsPerByte && (byte & TopBit(bit)) == 0) ++bit;
    scan.firstBlack[byte] = bit;
    uint32_t rest = byte;
    if (bit < kBitsPerByte) {
      rest &= ~TopBit(bit);
      while (bit < kLastBit && (byte & TopBit(bit + 1)) != 0) rest &= ~TopBit(++bit);
    }
    scan.firstRunEnd[byte] = bit;
    scan.rest[byte] = rest;
  }
}

// The byte of `row` whose top bit is column `position`, with the columns from `width` on cleared: padding bits may
// be black. Nothing is read at or beyond the width.
uint32_t MaskedByteAt(const uint8_t* row, uint32_t position, int width) {
  const int64_t columns = int64_t{width} - position;
  if (columns <= 0) return 0;
  const uint32_t byte = row[position / kBitsPerByte];
  return columns >= kBitsPerByte ? byte : byte & (0xFF00u >> columns) & 0xFFu;
}

struct ScanGeometry {
  int width = 0;  // Never negative.
  int stride = 0;
  int left = 0;  // The block's place on the page, added to every run.
  int top = 0;
  uint32_t rowCount = 0;
};

// The scan's position, copied out of the block and the state for the length of one call.
struct ScanCursor {
  uint8_t* row = nullptr;
  uint32_t position = 0;  // The column of the current byte's top bit.
  uint32_t byte = 0;      // What is left of that byte.
  uint32_t rowIndex = 0;
};

ScanGeometry GeometryOf(const ImageBlock& block) {
  return {.width = std::max(block.width, 0),
          .stride = block.bytesPerRow,
          .left = block.left,
          .top = block.top,
          .rowCount = state.bitmap.rows.rowCount};
}

ScanCursor LoadCursor(const ImageBlock& block) {
  const RowScanState& scan = state.bitmap.rows;
  return {.row = block.read,
          .position = static_cast<uint32_t>(block.bitPosition),
          .byte = scan.cachedByte,
          .rowIndex = scan.rowIndex};
}

void StoreCursor(const ScanCursor& at, ImageBlock& block) {
  RowScanState& scan = state.bitmap.rows;
  block.read = at.row;
  block.bitPosition = static_cast<int>(at.position);
  scan.cachedByte = at.byte;
  scan.rowIndex = at.rowIndex;
}

// Moves to the first byte of the next row; false after the last row, which leaves the cursor past the rows.
bool StartNextRow(ScanCursor& at, const ScanGeometry& geometry) {
  ++at.rowIndex;
  at.row += geometry.stride;
  at.position = 0;
  const bool inside = at.rowIndex < geometry.rowCount;
  at.byte = inside ? MaskedByteAt(at.row, 0, geometry.width) : 0;
  return inside;
}

// Skips white bytes whole, across rows, to the byte holding the next run's first pixel; false at the block's end.
bool FindRunStart(ScanCursor& at, const ScanGeometry& geometry) {
  if (at.rowIndex >= geometry.rowCount) return false;
  while (at.byte == 0) {
    at.position += kBitsPerByte;
    if (at.position < static_cast<uint32_t>(geometry.width)) {
      at.byte = MaskedByteAt(at.row, at.position, geometry.width);
    } else if (!StartNextRow(at, geometry)) {
      return false;
    }
  }
  return true;
}

// Takes the first run of the current byte, following it through the bytes that it fills, and clears it.
void TakeRun(ScanCursor& at, const ScanGeometry& geometry, Span& span) {
  const RowScanState& scan = state.bitmap.rows;
  const int row = geometry.top + static_cast<int>(at.rowIndex);
  const int first = geometry.left + static_cast<int>(at.position + scan.firstBlack[at.byte]);
  uint32_t end = scan.firstRunEnd[at.byte];
  while (end == kLastBit) {
    if (at.position + kBitsPerByte >= static_cast<uint32_t>(geometry.width)) {
      SetRun(span, row, first, geometry.left + geometry.width - 1);
      StartNextRow(at, geometry);
      return;
    }
    at.position += kBitsPerByte;
    at.byte = MaskedByteAt(at.row, at.position, geometry.width);
    if (scan.firstBlack[at.byte] > 0) {  // The run ended with the previous byte.
      SetRun(span, row, first, geometry.left + static_cast<int>(at.position) - 1);
      return;
    }
    end = scan.firstRunEnd[at.byte];
  }
  SetRun(span, row, first, geometry.left + static_cast<int>(at.position + end));
  at.byte = scan.rest[at.byte];
}

int ChainLength(Span* end) {
  int length = 0;
  for ([[maybe_unused]] const Span& span : SpanWalk(end)) ++length;
  return length;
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
  Span* freeHead = Span_FreeListHead(1);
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
  RowScanState& scan = state.bitmap.rows;
  BuildByteTables(scan);
  RewindBlock(block);
  scan.rowIndex = 0;
  scan.rowCount = static_cast<uint32_t>(std::max(block.rowsHeld, 0));
  scan.cachedByte = scan.rowCount > 0 ? MaskedByteAt(block.data, 0, block.width) : 0;
}

int Run_NextScanRun(Span& span, ImageBlock& block) {
  const ScanGeometry geometry = GeometryOf(block);
  ScanCursor at = LoadCursor(block);
  const bool found = FindRunStart(at, geometry);
  if (found) TakeRun(at, geometry, span);
  StoreCursor(at, block);
  return found ? kPullItem : kPullEndOfStrip;
}

int Run_ScanRuns(Span*& batch, Span*& freeHead, ImageBlock& block) {
  const ScanGeometry geometry = GeometryOf(block);
  ScanCursor at = LoadCursor(block);
  batch = nullptr;
  Span* last = nullptr;
  int status = kPullItem;
  for (int count = 0; count < kRunsPerBatch; ++count) {
    if (!freeHead) {
      status = kPullMemoryLow;
      break;
    }
    if (!FindRunStart(at, geometry)) {
      status = kPullEndOfStrip;
      break;
    }
    Span& span = Span_TakeEnd(freeHead);
    TakeRun(at, geometry, span);
    Span_Append(batch, last, span);
  }
  StoreCursor(at, block);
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
  int status = kPullItem;
  if (!scan.pendingBatch) {
    Span* freeHead = Span_FreeListHead(kRunsPerBatch);
    status = Run_ScanRuns(scan.pendingBatch, freeHead, *block);
    Span_SetFreeListHead(freeHead);
    if (status == kPullItem) Span_ReduceFreeCount(ChainLength(scan.pendingBatch));
  }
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
