#include "engine/page/page_turn.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/raster_ops.h"
#include "engine/core/error_codes.h"
#include "engine/core/interaction.h"
#include "engine/core/page_processing.h"
#include "engine/core/pool.h"
#include "engine/page/page_rows.h"
#include "engine/page/run_statistics.h"
#include "engine/page/strip_decoder.h"

namespace lumorix {
namespace {

constexpr int kInnerCannotTurnInPlace = -10;

// Packed rows without any padding; both sides are multiples of 32.
struct PackedRows {
  uint8_t* data = nullptr;
  int width = 0;
  int height = 0;

  int Stride() const { return width / 8; }
  size_t Bytes() const { return static_cast<size_t>(Stride()) * height; }
  uint8_t* Row(int y) const { return data + static_cast<ptrdiff_t>(y) * Stride(); }
};

using PoolBytes = std::unique_ptr<uint8_t, decltype(&Pool_Free)>;

PoolBytes TryAllocate(size_t bytes) {
  return {static_cast<uint8_t*>(Pool_AllocNoAbort(static_cast<PoolSize>(bytes))), Pool_Free};
}

// White rows for the turned image: `band.height` of them, or fewer when memory is short. Some memory is held back
// meanwhile, so that the band does not take the very last.
PoolBytes Page_AllocTurnBand(PackedRows& band) {
  constexpr size_t kReserveBytes = 480;
  const PoolBytes reserve = TryAllocate(kReserveBytes);
  for (; band.height > 0; band.height = band.height * 3 / 4 / 32 * 32) {
    PoolBytes memory = TryAllocate(band.Bytes());
    band.data = memory.get();
    if (memory) return memory;
  }
  return {nullptr, Pool_Free};
}

void PaintRuns(const RunLengths& runs, uint8_t* row) {
  int start = 0;
  for (size_t i = 0; i < runs.size(); start += runs[i++]) {
    if (i % 2 == 1) Bmp_SetBitRange(row, start, start + runs[i] - 1);
  }
}

// Clockwise, the band's rows are the source's first columns read upwards; otherwise its last ones read downwards.
void TurnBand(const PackedRows& source, const PackedRows& band, bool clockwise) {
  std::array<RunLengths, 8> columns;
  for (int byte = 0; byte < band.height / 8; ++byte) {
    if (clockwise) {
      Run_ColumnRuns(source.Row(source.height - 1) + byte, source.height, -source.Stride(), columns);
    } else {
      Run_ColumnRuns(source.Row(0) + source.Stride() - 1 - byte, source.height, source.Stride(), columns);
    }
    for (int pixel = 0; pixel < 8; ++pixel)
      PaintRuns(columns[clockwise ? pixel : 7 - pixel], band.Row(8 * byte + pixel));
  }
}

void Page_TurnBandRight(const PackedRows& source, const PackedRows& band) { TurnBand(source, band, true); }
void Page_TurnBandLeft(const PackedRows& source, const PackedRows& band) { TurnBand(source, band, false); }

// Moves the columns that are not yet turned to the end of the buffer, which frees its start for the band.
PackedRows Page_PackRemainingColumns(const PackedRows& source, const PackedRows& band, bool clockwise) {
  const PackedRows rest = {source.data + band.Bytes(), source.width - band.height, source.height};
  for (int y = source.height - 1; y >= 0; --y) {
    std::memmove(rest.Row(y), source.Row(y) + (clockwise ? band.height / 8 : 0), rest.Stride());
  }
  return rest;
}

// `direction` is one of the quarter-turn bits.
int Page_TurnQuarter(PackedRows source, ModeBits direction) {
  if (direction != ModeBit::kTurnClockwise && direction != ModeBit::kTurnAnticlockwise) return kInnerCannotTurnInPlace;
  const bool clockwise = direction.Has(ModeBit::kTurnClockwise);
  while (source.width > 0) {
    Eng_Tick();
    PackedRows band = {.width = source.height, .height = source.width};
    const PoolBytes memory = Page_AllocTurnBand(band);
    if (!memory) return kInnerOutOfMemory;
    if (clockwise) {
      Page_TurnBandRight(source, band);
    } else {
      Page_TurnBandLeft(source, band);
    }
    const PackedRows rest = Page_PackRemainingColumns(source, band, clockwise);
    std::memcpy(source.data, band.data, band.Bytes());
    source = rest;
  }
  Eng_Tick();
  return kOk;
}

// The turner for rows in the engine's byte order. The band turners read the rows byte by byte, so the order needs no
// conversion for them.
int Page_TurnQuarterSwapped(PackedRows source, ModeBits direction) { return Page_TurnQuarter(source, direction); }

using QuarterTurner = int (*)(PackedRows source, ModeBits direction);

struct State {
  QuarterTurner quarterTurner = Page_TurnQuarterSwapped;  // Installed at engine start.
} state;

// Without padding, a half turn is the whole buffer read backwards.
void Page_HalfTurnImage(const PackedRows& image) {
  Eng_Tick();
  std::reverse(image.data, image.data + image.Bytes());
  Page_ReverseBits(image.data, image.data + image.Bytes());
  Eng_Tick();
}

int TurnImage(ImageBlock& image, int capacity, ModeBits turn) {
  const PackedRows padded = {image.data, 8 * image.bytesPerRow, Page_RoundUp(image.rowsHeld, 32)};
  if (image.moreBlocks) return kInnerCannotTurnInPlace;
  if (std::popcount(turn.bits()) > 1) return kInnerFailure;
  if (static_cast<int64_t>(padded.Bytes()) > capacity) return kInnerCannotTurnInPlace;
  std::fill(padded.Row(image.rowsHeld), padded.Row(padded.height), 0);
  if (turn.IsEmpty()) return kOk;

  if (turn.Has(ModeBit::kTurnHalf)) {
    Page_HalfTurnImage(padded);
    image.width = padded.width;
    image.rowsHeld = padded.height;
  } else {
    if (const int status = state.quarterTurner(padded, turn); status != kOk) return status;
    image.width = padded.height;
    image.rowsHeld = padded.width;
    image.bytesPerRow = padded.height / 8;
    std::swap(image.left, image.top);
  }
  image.write = padded.Row(padded.height);
  return kOk;
}

}  // namespace

int Page_InitTurn() {
  state = {.quarterTurner = Page_TurnQuarterSwapped};
  return kOk;
}

int Page_TurnImage(ImageBlock& image, int capacity, ModeBits mode) {
  return Eng_MapErrorSetValid(TurnImage(image, capacity, mode & kTurnBits));
}

int Page_InvertImage(const ImageBlock& view) {
  Eng_Tick();
  const BitmapPtr page = Page_WrapRows(Page_FirstRowOfView(view), view.bytesPerRow, Page_RowsOfView(view));
  if (!page) return kInnerOutOfMemory;
  // Cut to the image's own width, so that the padding of the rows stays white.
  page->width = static_cast<uint16_t>(view.width);
  Bmp_RasterOp(*page, *page, RasterOp::kCopyInverted);
  Eng_Tick();
  return kOk;
}

}  // namespace lumorix
