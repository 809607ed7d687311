/*
 * Moves the two frames of a page buffer into separate areas, the left one from the buffer's start
 * and the right one up to its end. The order matters: right-hand rows whose source the left area
 * covers are saved first, then the left page is moved, then the right page is moved and completed
 * from the saved rows. If the two areas overlap, the top of the right one goes to the stash, and
 * each call of Page_ExchangeStash then switches which page is whole.
 */
#include "engine/page/page_split.h"

#include <algorithm>
#include <cstring>

#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/page/page_rows.h"

namespace lumorix {
namespace {

// The whole bytes of each buffer row that go to one page.
struct Half {
  int firstByte = 0;
  int byteCount = 0;
  ptrdiff_t stride = 0;

  Half(int firstColumn, int lastColumn, int bufferStride) : firstByte(firstColumn / 8) {
    // Columns 0 to 1240 need 156 bytes; 0 to 1239 also get 156, one of them spare. At the right
    // edge the spare byte can lie past the row, so byteCount is cut there while stride keeps the
    // full width.
    const int wanted = (lastColumn + 7) / 8 - firstByte + 1;
    byteCount = std::min(wanted, bufferStride - firstByte);
    stride = Page_RoundUp(wanted, 4);
  }

  void CopyRow(const PackedPage& buffer, int row, uint8_t* destination) const {
    // Source and destination can overlap within the same buffer, so this has to be memmove.
    std::memmove(destination, buffer.data + static_cast<ptrdiff_t>(row) * buffer.stride + firstByte, byteCount);
    std::fill(destination + byteCount, destination + stride, 0);
  }
};

struct Layout {
  Half left;
  Half right;
  int contentRows;
  int pageRows;  // Rounded up.
  int areaRows;  // With the white rows on the side that faces the other page.
  ptrdiff_t bufferBytes;

  Layout(const PageFrames& frames, const PackedPage& buffer)
      : left(frames.left, frames.leftRight, buffer.stride),
        right(frames.rightLeft, frames.right, buffer.stride),
        contentRows(frames.bottom - frames.top + 1),
        pageRows(Page_RoundUp(contentRows, 32)),
        areaRows(pageRows + kImageMarginRows),
        bufferBytes(static_cast<ptrdiff_t>(buffer.stride) * buffer.rows) {}

  ptrdiff_t LeftAreaBytes() const { return left.stride * areaRows; }
  int WhiteRows() const { return areaRows - contentRows; }
  // The first rows of the right area, which fall inside the left one.
  int StashedRows() const {
    // Only whole right rows that fit behind the left area count. With 320000 buffer bytes, a left
    // area of 160000, a right stride of 164 and 1000 area rows, 975 rows fit and 25 are stashed.
    return static_cast<int>(std::max<ptrdiff_t>(areaRows - (bufferBytes - LeftAreaBytes()) / right.stride, 0));
  }
};

// The top of the right area, as far as it is stashed or comes from rows that the left page will overwrite.
PoolVector<uint8_t> SaveTopOfRightArea(const Layout& layout, const PageFrames& frames, const PackedPage& buffer) {
  const auto coveredRows = static_cast<int>((layout.LeftAreaBytes() + buffer.stride - 1) / buffer.stride);
  // The second term makes the saved rows number at least StashedRows(), since the stash is filled
  // from them alone.
  const int contentRows =
      std::clamp(std::max(coveredRows - frames.top, layout.StashedRows() - layout.WhiteRows()), 0, layout.contentRows);
  // Nothing writes the first WhiteRows() rows, so they depend on the vector starting out zeroed.
  PoolVector<uint8_t> saved((layout.WhiteRows() + contentRows) * layout.right.stride);
  for (int row = 0; row < contentRows; ++row) {
    layout.right.CopyRow(buffer, frames.top + row, saved.data() + (layout.WhiteRows() + row) * layout.right.stride);
  }
  return saved;
}

void MoveLeftPage(const Layout& layout, const PageFrames& frames, const PackedPage& buffer) {
  // Top to bottom: the left stride is at most the buffer's, so a written row never reaches source
  // rows still to be read.
  for (int row = 0; row < layout.contentRows; ++row) {
    layout.left.CopyRow(buffer, frames.top + row, buffer.data + row * layout.left.stride);
  }
  std::fill(buffer.data + layout.contentRows * layout.left.stride, buffer.data + layout.LeftAreaBytes(), 0);
}

}  // namespace

bool Page_CanSplitBuffer(const PageFrames& frames, const PackedPage& buffer) {
  const auto inOrder = [](int first, int last, int count) { return 0 <= first && first <= last && last < count; };
  if (!inOrder(frames.top, frames.bottom, buffer.rows) || !inOrder(frames.left, frames.leftRight, 8 * buffer.stride) ||
      !inOrder(frames.rightLeft, frames.right, 8 * buffer.stride)) {
    return false;
  }
  // Layout is built only after the frames are known to be in order. The limits below keep both
  // moves from overrunning their sources and StashedRows() from exceeding areaRows.
  const Layout layout(frames, buffer);
  const ptrdiff_t widerStride = std::max(layout.left.stride, layout.right.stride);
  return widerStride <= buffer.stride && widerStride * layout.areaRows <= layout.bufferBytes;
}

std::optional<SplitBuffer> Page_SplitPageBuffer(const PageFrames& frames, const PackedPage& buffer) {
  if (!Page_CanSplitBuffer(frames, buffer)) return std::nullopt;
  const Layout layout(frames, buffer);
  const ptrdiff_t rightStride = layout.right.stride;
  const ptrdiff_t stashBytes = layout.StashedRows() * rightStride;
  auto* const stash = static_cast<uint8_t*>(stashBytes > 0 ? Pool_AllocAtLevel(stashBytes, PoolLevel::kPage) : nullptr);
  // The stash is obtained before any row moves, so failing here leaves the buffer as it was.
  if (stashBytes > 0 && stash == nullptr) return std::nullopt;

  uint8_t* const rightArea = buffer.data + layout.bufferBytes - layout.areaRows * rightStride;
  const PoolVector<uint8_t> saved = SaveTopOfRightArea(layout, frames, buffer);
  MoveLeftPage(layout, frames, buffer);
  // Bottom to top, the mirror of the left move, because these rows travel towards the buffer's
  // end. It stops at the saved rows, whose sources the left page may have overwritten.
  for (int row = layout.areaRows - 1; row * rightStride >= std::ssize(saved); --row) {
    layout.right.CopyRow(buffer, frames.top + row - layout.WhiteRows(), rightArea + row * rightStride);
  }
  std::copy_n(saved.begin(), stashBytes, stash);
  std::copy(saved.begin() + stashBytes, saved.end(), rightArea + stashBytes);
  return SplitBuffer{
      .left = {buffer.data, static_cast<int>(layout.left.stride), layout.pageRows},
      .right = {rightArea + kImageMarginRows * rightStride, static_cast<int>(rightStride), layout.pageRows},
      .stash = {stash, static_cast<size_t>(stashBytes)},
      .overlap = rightArea};
}

void Page_ExchangeStash(const SplitBuffer& split) {
  std::swap_ranges(split.stash.begin(), split.stash.end(), split.overlap);
}

}  // namespace lumorix
