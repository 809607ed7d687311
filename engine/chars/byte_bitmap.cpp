#include "engine/chars/byte_bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/fragments/span.h"
#include "engine/words/band_filter.h"

namespace lumorix {
namespace {

constexpr size_t kMaxFragmentLabel = 255;

// The innermost ChunkPaintScope, or null.
ChunkPaintScope* innermostPaintScope = nullptr;
// Most spans of a glyph are a stroke's width, too short to be worth a call to memset.
constexpr int kShortSpan = 16;

// Sets `length` bytes, 1 to kShortSpan, to the value that fills each byte of `pattern`, with two stores of a word that
// may overlap but stay inside the run.
inline void FillShortRun(uint8_t* start, uint64_t pattern, int length) {
  const auto storeTwice = [&](auto word) {
    std::memcpy(start, &word, sizeof word);
    std::memcpy(start + length - sizeof word, &word, sizeof word);
  };
  if (length >= 8) {
    storeTwice(pattern);
  } else if (length >= 4) {
    storeTwice(static_cast<uint32_t>(pattern));
  } else {
    // One to three bytes: the first, the middle and the last cover them all.
    const auto value = static_cast<uint8_t>(pattern);
    start[0] = value;
    start[length / 2] = value;
    start[length - 1] = value;
  }
}

void SetSize(ByteBitmap& bitmap, int width, int height) {
  const bool isEmpty = width < 1 || height < 1 || width > UINT16_MAX || height > UINT16_MAX;
  bitmap.width = isEmpty ? 0 : static_cast<uint16_t>(width);
  bitmap.height = isEmpty ? 0 : static_cast<uint16_t>(height);
}

// `glyph` is white and has the size of the chunk's box, or is empty.
void PaintChunk(Chunk& chunk, ByteBitmap& glyph) {
  chunk.inkCount = 0;
  if (glyph.Area() == 0) return;
  uint8_t label = 0;
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    // The numbers wrap past 255; the one that would wrap to 0, which is white, is painted as 255, so that no fragment
    // loses its ink.
    const uint8_t value = ++label == 0 ? 255 : label;
    chunk.inkCount += Cls_PaintFragment(chunk.box, value, *comb->fragment, glyph.pixels);
  }
}

struct RowShape {
  int firstInk = -1;
  int longestRun = 0;
};

PoolVector<RowShape> MeasureRows(const ByteBitmap& glyph) {
  PoolVector<RowShape> rows(glyph.height);
  for (int y = 0; y < glyph.height; ++y) {
    int run = 0;
    for (int x = 0; x < glyph.width; ++x) {
      run = glyph.At(x, y) ? run + 1 : 0;
      if (run > 0 && rows[y].firstInk < 0) rows[y].firstInk = x;
      rows[y].longestRun = std::max(rows[y].longestRun, run);
    }
  }
  return rows;
}

// The slight lean of a stem, as a staircase.
struct Lean {
  int totalShift = 0;
  int rowsPerStair = 1;
  bool leansRight = false;

  int ShiftOfRow(int y) const {
    if (totalShift == 0) return 0;
    return leansRight ? totalShift - y / rowsPerStair : y / rowsPerStair;
  }
};

Lean MeasureLean(const PoolVector<RowShape>& rows, int width) {
  constexpr int kRowsApart = 10;
  const int height = static_cast<int>(rows.size());
  int pairs = 0;
  int drift = 0;
  for (int y = 0; y < height - kRowsApart; ++y) {
    const int offset = rows[y].firstInk - rows[y + kRowsApart].firstInk;
    if (std::abs(offset) > 1) continue;
    ++pairs;
    drift += offset;
  }
  if (drift == 0) return {};
  const int rowsPerColumn = (kRowsApart + 1) * pairs / std::abs(drift);
  const int totalShift = height / rowsPerColumn;
  if (16 * totalShift > width) return {};
  return {.totalShift = totalShift, .rowsPerStair = rowsPerColumn + 1, .leansRight = drift > 0};
}

}  // namespace

ScratchGlyph& ScratchGlyph::operator=(const ScratchGlyph& other) {
  Assign(other);
  return *this;
}

void ScratchGlyph::Reset(int newWidth, int newHeight) {
  SetSize(*this, newWidth, newHeight);
  if (!storage_) storage_.emplace();
  storage_->assign(Area(), 0);
  pixels = storage_->data();
  capacity = static_cast<uint32_t>(storage_->size());
}

void ScratchGlyph::Assign(const ByteBitmap& source) {
  if (&source == this) return;
  Reset(source.width, source.height);
  std::copy_n(source.pixels, Area(), pixels);
  tag = source.tag;
}

bool Cls_NewByteBitmap(ByteBitmap*& bitmap, int width, int height) {
  if (bitmap) return false;
  bitmap = Pool_New<ByteBitmap>();
  if (bitmap && !Cls_ResizeByteBitmap(*bitmap, width, height)) Cls_FreeByteBitmap(bitmap);
  return bitmap != nullptr;
}

void Cls_FreeByteBitmap(ByteBitmap*& bitmap) {
  if (!bitmap) return;
  Pool_Free(bitmap->pixels);
  Pool_Free(std::exchange(bitmap, nullptr));
}

int Cls_ReserveByteBitmap(ByteBitmap& bitmap, size_t bytes) {
  if (bytes <= bitmap.capacity) return kOk;
  // White: a resize that replaces the buffer does not whiten it again.
  uint8_t* larger = Pool_New<uint8_t>(static_cast<PoolSize>(bytes));
  if (!larger) return kErrOutOfMemory;
  Pool_Free(std::exchange(bitmap.pixels, larger));
  bitmap.capacity = static_cast<uint32_t>(bytes);
  return kOk;
}

bool Cls_ResizeByteBitmap(ByteBitmap& bitmap, int width, int height) {
  SetSize(bitmap, width, height);
  // A buffer that has to be replaced comes white from the pools.
  const bool isReplaced = bitmap.Area() > bitmap.capacity;
  const bool hasRoom = Cls_ReserveByteBitmap(bitmap, bitmap.Area()) == kOk;
  if (!hasRoom) SetSize(bitmap, 0, 0);
  if (!hasRoom || !isReplaced) std::fill_n(bitmap.pixels, bitmap.capacity, 0);
  return hasRoom;
}

bool Cls_CopyByteBitmap(ByteBitmap& destination, const ByteBitmap& source) {
  if (Cls_ReserveByteBitmap(destination, source.Area()) != kOk) return false;
  destination.tag = source.tag;
  SetSize(destination, source.width, source.height);
  std::copy_n(source.pixels, source.Area(), destination.pixels);
  return true;
}

void Cls_RenderChunkGlyph(Chunk& chunk, ByteBitmap& glyph) {
  chunk.inkCount = 0;
  if (Cls_ResizeByteBitmap(glyph, chunk.box.Width(), chunk.box.Height())) PaintChunk(chunk, glyph);
}

const ByteBitmap& Cls_ViewChunkGlyph(Chunk& chunk, ScratchGlyph& scratch) {
  if (chunk.glyph) return *chunk.glyph;
  if (innermostPaintScope && &innermostPaintScope->chunk() == &chunk) return innermostPaintScope->View(chunk);
  scratch.Reset(chunk.box.Width(), chunk.box.Height());
  PaintChunk(chunk, scratch);
  return scratch;
}

ChunkPaintScope::ChunkPaintScope(const Chunk& chunk)
    : chunk_(chunk), outer_(std::exchange(innermostPaintScope, this)) {}

ChunkPaintScope::~ChunkPaintScope() { innermostPaintScope = outer_; }

bool ChunkPaintScope::IsPaintedFrom(const Chunk& chunk) const {
  if (!isPainted_ || paintedBox_ != chunk.box) return false;
  int count = 0;
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    if (count == paintedCount_ || paintedFragments_[count] != comb->fragment) return false;
    ++count;
  }
  return count == paintedCount_;
}

const ByteBitmap& ChunkPaintScope::View(Chunk& chunk) {
  if (IsPaintedFrom(chunk)) {
    chunk.inkCount = paintedInk_;
    return painted_;
  }
  painted_.Reset(chunk.box.Width(), chunk.box.Height());
  PaintChunk(chunk, painted_);
  paintedBox_ = chunk.box;
  paintedCount_ = 0;
  isPainted_ = true;
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    if (paintedCount_ == kMostFragments) {
      isPainted_ = false;
      break;
    }
    paintedFragments_[paintedCount_++] = comb->fragment;
  }
  paintedInk_ = chunk.inkCount;
  return painted_;
}

ByteBitmap* Cls_KeepChunkGlyph(Chunk& chunk) {
  if (!chunk.glyph && Chunk_NewGlyph(chunk, chunk.box.Width(), chunk.box.Height())) PaintChunk(chunk, *chunk.glyph);
  return chunk.glyph;
}

int Cls_RenderWordGlyph(const WordChunk& word, ByteBitmap& image, std::span<SpanFragment* const> fragments) {
  if (!Cls_ResizeByteBitmap(image, word.box.Width(), word.box.Height())) return kErrOutOfMemory;
  uint8_t label = 0;
  for (const SpanFragment* fragment : fragments.first(std::min(fragments.size(), kMaxFragmentLabel))) {
    ++label;
    if (!fragment->flags.Has(SpanFragmentFlag::kExcluded)) Cls_PaintFragment(word.box, label, *fragment, image.pixels);
  }
  if (!fragments.empty()) return kOk;
  for (const SpanFragment* fragment = word.fragments; fragment && label < kMaxFragmentLabel;
       fragment = fragment->next) {
    Cls_PaintFragment(word.box, ++label, *fragment, image.pixels);
  }
  return kOk;
}

int Cls_PaintFragment(const Box& window, uint8_t value, const SpanFragment& fragment, uint8_t* pixels) {
  const int64_t left = window.left;
  const int64_t right = window.right;
  const int64_t top = window.top;
  const auto rows = static_cast<uint64_t>(window.Height());
  const int64_t stride = window.Width();
  const uint64_t pattern = uint64_t{value} * 0x0101010101010101;
  int64_t painted = 0;
  const auto paint = [&](const Span& span) {
    const int64_t first = std::max<int64_t>(span.first, left);
    const int64_t length = std::min<int64_t>(span.last, right) - first + 1;
    const int64_t row = span.row - top;
    if (static_cast<uint64_t>(row) >= rows || length < 1) return;
    uint8_t* const start = pixels + (row * stride + (first - left));
    if (length <= kShortSpan) {
      FillShortRun(start, pattern, static_cast<int>(length));
    } else {
      std::memset(start, value, length);
    }
    painted += length;
  };
  // The chain is walked two Spans a turn, the two pointers taking turns as the one behind, so that neither is copied.
  const Span* behind = nullptr;
  for (const Span* span = fragment.firstSpan; span;) {
    paint(*span);
    behind = span->Other(behind);
    if (!behind) break;
    paint(*behind);
    span = behind->Other(span);
  }
  return static_cast<int>(painted);
}

bool Cls_TrimByteBitmap(ByteBitmap& bitmap, int& top, int& left) {
  Box ink = kUnionStartBox;
  for (int y = 0; y < bitmap.height; ++y) {
    const uint8_t* row = bitmap.Row(y);
    int first = 0;
    while (first < bitmap.width && !row[first]) ++first;
    if (first == bitmap.width) continue;
    int last = bitmap.width - 1;
    while (!row[last]) --last;
    Word_UnionBox(ink, Box::FromEdges(y, y, first, last));
  }
  if (ink == kUnionStartBox) return false;
  top = ink.top;
  left = ink.left;
  Cls_CropByteBitmap(bitmap, ink);
  return true;
}

bool Cls_TrimByteBitmap(ByteBitmap& bitmap) {
  int top = 0;
  int left = 0;
  return Cls_TrimByteBitmap(bitmap, top, left);
}

void Cls_CropByteBitmap(ByteBitmap& bitmap, const Box& kept) {
  const size_t width = kept.Width();
  if (width == bitmap.width) {
    // Whole rows lie one after another: they move in one piece, or not at all.
    if (kept.top > 0) std::memmove(bitmap.pixels, bitmap.Row(kept.top), width * kept.Height());
  } else {
    for (int y = 0; y < kept.Height(); ++y) {
      std::memmove(bitmap.pixels + y * width, bitmap.Row(kept.top + y) + kept.left, width);
    }
  }
  SetSize(bitmap, kept.Width(), kept.Height());
}

void Cls_PasteByteBitmap(const ByteBitmap& source, ByteBitmap& destination, int x, int y) {
  const int endRow = std::min<int>(source.height, destination.height - y);
  const int endColumn = std::min<int>(source.width, destination.width - x);
  for (int row = std::max(0, -y); row < endRow; ++row) {
    for (int column = std::max(0, -x); column < endColumn; ++column) {
      if (source.At(column, row)) destination.Row(y + row)[x + column] = source.Row(row)[column];
    }
  }
}

void Cls_CompressTallGlyph(ByteBitmap& glyph) {
  const int width = glyph.width;
  const int height = glyph.height;
  const PoolVector<RowShape> rows = MeasureRows(glyph);
  const Lean lean = MeasureLean(rows, width);
  const size_t newWidth = width - lean.totalShift;

  const auto isBar = [&](const RowShape& row) { return row.longestRun > width / 2 - width / 16; };
  const int bars = static_cast<int>(std::count_if(rows.begin(), rows.end(), isBar));
  const int dropPeriod = (height - (3 * bars > height ? 0 : bars)) * 100 / 60;

  int kept = 0;
  int accumulator = height;
  for (int y = 0; y < height; ++y) {
    if (!isBar(rows[y])) {
      const bool isDropped = accumulator >= dropPeriod;
      accumulator += height - (isDropped ? dropPeriod : 0);
      if (isDropped) continue;
    }
    std::memmove(glyph.pixels + kept++ * newWidth, glyph.Row(y) + lean.ShiftOfRow(y), newWidth);
  }
  SetSize(glyph, static_cast<int>(newWidth), kept);
}

}  // namespace lumorix
