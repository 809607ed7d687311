/*
 * Intersects a scaled window of runs with a bitmap row by row and hands the black or white pieces
 * to the labelling as run nodes. Ccr_InitRowSource fixes the first row and the row count; each
 * callback then delivers one row and advances rowsRead, so one source serves a single pass from
 * top to bottom.
 */
#include "engine/page/window_rows.h"

#include <algorithm>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/bitmap.h"
#include "engine/bitmap/run_list.h"
#include "engine/core/interaction.h"
#include "engine/fragments/row_passes.h"
#include "ipshared/src/i_label.h"
#include "ipshared/src/i_runs.h"

namespace lumorix {
namespace {

constexpr int kRowsPerTick = 600;

// Finds the first run of the colour in columns from..last.
bool FindRun(const IpContext* context, const Bitmap& bitmap, int y, int from, int last, IpColor colour, IpRun& run) {
  const uint8_t* const row = bitmap.ImageRow(y);
  // Empty when the window run lies outside the bitmap's columns, or when the previous run ended at
  // the last one.
  if (from > last) return false;
  if (bitmap.byteOrder == ByteOrder::kLibrary) {
    return i_NextRun(context, row, last, from, colour, run.first, run.last) == kIpOk;
  }
  const bool black = colour == IpColor::kBlack;
  run.first = (black ? Bmp_NextBlackBit : Bmp_NextWhiteBit)(row, from, last + 1);
  if (run.first < 0) return false;
  run.last = (black ? Bmp_BlackRunEnd : Bmp_WhiteRunEnd)(row, from, last + 1);
  return true;
}

// Stores the run in the node at the writer's cursor and moves the cursor on, to a new node of the labelling's pool
// when the row has none left.
IpStatus Ccr_AppendRunNode(int start, int end, IpRowWriter& row) { return row.Append(start, end); }

int ReadWindowRow(const IpContext* context, CcrRowSource& source, IpColor colour, IpRowWriter writer) {
  const Bitmap& bitmap = *source.bitmap;
  const CcrWindowOptions& placement = source.placement;
  const int y = source.firstRow + source.rowsRead;
  // A window placed above the bitmap still counts its rows there, and they come out empty. With a
  // yShift of 2, rows 0 to 3 all read window row 0.
  const auto windowRuns = y >= 0 ? source.window->Row(source.rowsRead >> placement.yShift) : std::span<PixelRun>();
  const int margin = bitmap.frame.leftMargin;
  // Keeps a run's end below kIpRowEnd once the margin is added.
  const int lastColumn = std::min<int>(bitmap.width, kIpRowEnd - margin) - 1;

  for (const PixelRun covered : windowRuns) {
    int from = std::max((covered.start + placement.xOffset) << placement.xShift, 0);
    // The window run's end is inclusive: with an xShift of 2 and an xOffset of 1, run 3..5 covers
    // columns 16..27.
    const int last = std::min(((covered.end + placement.xOffset + 1) << placement.xShift) - 1, lastColumn);
    for (IpRun run; FindRun(context, bitmap, y, from, last, colour, run); from = run.last + 1) {
      if (const IpStatus status = Ccr_AppendRunNode(run.first + margin, run.last + margin, writer); status != kIpOk) {
        return status;
      }
    }
  }
  writer.Finish();
  // The abort query runs only after every 600th row, when that row is already complete.
  return ++source.rowsRead % kRowsPerTick == 0 && Eng_TickQueryAbort() ? kIpCallbackFailed : kIpOk;
}

}  // namespace

CcrRowSource Ccr_InitRowSource(const Bitmap& bitmap, const RunList& window, const CcrWindowOptions& placement) {
  const int firstRow = (window.firstRow + placement.rowOffset) << placement.yShift;
  // With a yShift of 2, ten window rows from image row 16 give 40 rows, cut to 34 by a bitmap 50
  // high.
  const int rowCount = window.IsEmpty() ? 0 : std::min(bitmap.height - firstRow, window.rowCount << placement.yShift);
  // Only pointers are kept, so the bitmap and the window must outlive the source.
  return {.bitmap = &bitmap, .window = &window, .placement = placement, .firstRow = firstRow, .rowCount = rowCount};
}

int Ccr_WindowBlackRows(const IpContext* context, void* source, IpRunNode* firstNode, IpNodePool* runPool) {
  return ReadWindowRow(context, *static_cast<CcrRowSource*>(source), IpColor::kBlack, {context, firstNode, *runPool});
}

int Ccr_WindowWhiteRows(const IpContext* context, void* source, IpRunNode* firstNode, IpNodePool* runPool) {
  return ReadWindowRow(context, *static_cast<CcrRowSource*>(source), IpColor::kWhite, {context, firstNode, *runPool});
}

int Ccr_WindowOwnRows(const IpContext*, void* source, IpRunNode* firstNode, IpNodePool* runPool) {
  CcrRowSource& rows = *static_cast<CcrRowSource*>(source);
  // Counts in window rows, without the placement's shifts or an abort query.
  return Frag_NextRowRuns(*rows.window, rows.rowsRead++, firstNode, runPool);
}

}  // namespace lumorix
