#include "engine/writers/picture_encoder.h"

#include <algorithm>
#include <vector>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/bitmap.h"
#include "engine/bitmap/zone_run_iterator.h"
#include "engine/core/byte_buffer.h"
#include "engine/core/engine.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/gray_reduction.h"
#include "engine/writers/band_coder.h"

namespace lumorix {
namespace {

constexpr int kDefaultBandRows = 64;
constexpr int kGreyBits = 4;
constexpr uint8_t kTwoWhiteGreys = 0xFF;
constexpr int kLongestOutputSide = 1 << 24;

struct PicCoder {
  PicInfo info;
  RunList runs;                  // A copy: the region's own list is dropped whenever regions change.
  int runRowShift = 0;           // A row of `runs` stands for 2^shift page rows.
  int greyFactor = 0;            // Page pixels to a grey one.
  int nextRow = 0;               // Of the output.
  ByteBuffer* output = nullptr;  // The unread bytes of the last band.

  int SourceWidth() const { return info.right - info.left + 1; }
  int SourceHeight() const { return info.bottom - info.top + 1; }
  bool IsResampled() const { return info.width != SourceWidth() || info.height != SourceHeight(); }
  bool IsGrey() const { return info.bitsPerSample == kGreyBits; }
  int NextBandRows() const { return std::min(info.bandRows, info.height - nextRow); }

  void DropOutput() {
    Util_BufDestroy(output);
    output = nullptr;
  }
};

constexpr int PackedBytes(int bits) { return (bits + 7) / 8; }

PicCoder* CoderOf(int region) { return Rgn_GetPtrAttr<PicCoder>(region, RegionAttr::kPictureCoder); }

void Enc_FreePicture(void* block) {
  auto* coder = static_cast<PicCoder*>(block);
  if (!coder) return;
  Rect_FreeRunList(coder->runs);
  coder->DropOutput();
  Pool_Free(coder);
}

// Preparation

int Enc_OpenPictureRuns(int region, PicCoder& coder) {
  ZoneRunIterator iterator;
  const ScopeGuard close([&] { Run_FreeZoneRuns(iterator.zoneRuns); });
  if (Run_OpenZone(iterator, region) != kOk) return kErrRegionWithoutPixels;
  coder.runRowShift = iterator.shift;
  const CurrentPoolScope livesWithTheRegion(PoolLevel::kPermanent);
  return Rect_CopyRunList(iterator.open, coder.runs) == kOk ? kOk : kErrOutOfMemory;
}

int TargetDpi(int asked, int imageDpi) {
  constexpr int kLowest = 50;
  constexpr int kHighest = 600;
  if (asked == -1) return imageDpi;
  if (asked < kLowest && asked < imageDpi) return kLowest;
  return asked > kHighest && asked > imageDpi ? kHighest : asked;
}

int OutputLength(int pixels, int scalePercent, int targetDpi, int imageDpi) {
  const int64_t length = int64_t{pixels} * std::clamp(scalePercent, 20, 500) * targetDpi / (int64_t{imageDpi} * 100);
  return static_cast<int>(std::clamp<int64_t>(length, 1, kLongestOutputSide));
}

int Enc_SetupPictureCoder(const Region& region, PicCoder& coder) {
  const PageImageState& image = Img_State();
  const Rect& box = region.shape.box;
  if (!box.IsWellFormed() || image.xDpi < 1 || image.yDpi < 1) return kErrRegionWithoutPixels;

  PicInfo& info = coder.info;
  info.top = box.top;
  info.bottom = box.bottom;
  info.left = box.left;
  info.right = box.right;
  info.valueRangeLow = image.valueRangeLow;
  info.valueRangeHigh = image.valueRangeHigh;
  info.xDpi = TargetDpi(region.targetXDpi, image.xDpi);
  info.yDpi = TargetDpi(region.targetYDpi, image.yDpi);
  info.width = OutputLength(box.Width(), region.scalePercent, info.xDpi, image.xDpi);
  info.height = OutputLength(box.Height(), region.scalePercent, info.yDpi, image.yDpi);

  const int rowsPerSourceRow = (info.height - 1) / std::max(box.Height() - 1, 1);
  info.bandRows = std::max(region.bandRows < 1 ? kDefaultBandRows : region.bandRows, rowsPerSourceRow);
  info.coderType = static_cast<PicCoderType>(region.coderType);
  info.packFlag = Enc_WritesPlainRows(info.coderType);
  if (info.packFlag || info.coderType == PicCoderType::kPackBits) info.rowBytes = PackedBytes(info.width);

  info.bitsPerSample = region.bitsPerSample;
  if (info.bitsPerSample == 1) return kOk;
  info.padFlag = 1;
  const int factor = coder.greyFactor = image.xDpi / info.xDpi;
  const bool canReduce = factor == 2 || factor == 4 || factor == 8;
  return coder.IsGrey() && info.coderType == PicCoderType::kPackBits && canReduce ? kOk : kErrBadArgument;
}

// Source rows

// The page's pixels from column `left` on; those outside the page are white.
void CopyPageRow(int left, int y, std::span<uint8_t> row) {
  const PageImageState& image = Img_State();
  const bool onPage = image.page.data && y >= 0 && y < image.height;
  const auto byteAt = [&](int index) {
    return onPage && index >= 0 && index < image.page.bytesPerRow
               ? image.page.data[ptrdiff_t{y} * image.page.bytesPerRow + index]
               : 0;
  };
  int index = left >> 3;
  for (uint8_t& byte : row) {
    byte = static_cast<uint8_t>((byteAt(index) << 8 | byteAt(index + 1)) >> (8 - (left & 7)));
    ++index;
  }
}

// Cuts the rows of a picture out of the page image.
class PictureRows {
 public:
  explicit PictureRows(const PicCoder& coder)
      : coder_(coder),
        pixels_(PackedBytes(coder.SourceWidth())),
        mask_(pixels_.size()),
        resampled_(PackedBytes(coder.info.width)) {}

  // What lies outside the region's runs is white. The row lasts until the next call.
  std::span<const uint8_t> Source(int row) {
    const PicInfo& info = coder_.info;
    const int y = info.top + row;
    const int runRow = (y >> coder_.runRowShift) - coder_.runs.firstRow;
    std::ranges::fill(mask_, 0);
    if (y <= info.bottom && runRow >= 0 && runRow < coder_.runs.rowCount) {
      for (const PixelRun& run : coder_.runs.Row(runRow)) {
        const int first = std::max<int>(run.start, info.left);
        const int last = std::min<int>(run.end, info.right);
        if (first <= last) Bmp_SetBitRange(mask_.data(), first - info.left, last - info.left);
      }
    }
    CopyPageRow(info.left, y, pixels_);
    for (size_t i = 0; i < pixels_.size(); ++i) pixels_[i] &= mask_[i];
    return pixels_;
  }

  std::span<const uint8_t> Output(int row) {
    if (!coder_.IsResampled()) return Source(row);
    const uint8_t* source = Source(SourceIndex(row, coder_.SourceHeight(), coder_.info.height)).data();
    std::ranges::fill(resampled_, 0);
    for (int x = 0; x < coder_.info.width; ++x) {
      if (Bmp_GetRowBit(source, SourceIndex(x, coder_.SourceWidth(), coder_.info.width))) {
        resampled_[x / 8] |= 0x80 >> x % 8;
      }
    }
    return resampled_;
  }

 private:
  // First maps to first and last to last.
  static int SourceIndex(int index, int sourceLength, int outputLength) {
    return static_cast<int>(int64_t{index} * (sourceLength - 1) / std::max(outputLength - 1, 1));
  }

  const PicCoder& coder_;
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t> mask_;
  std::vector<uint8_t> resampled_;
};

// Bands

int AddGreyRows(const PicCoder& coder, int rowCount, BandCoder& band) {
  const int factor = coder.greyFactor;
  const BitmapPtr bitmap(Bmp_Create(coder.SourceWidth(), rowCount * factor));
  if (!bitmap) return kErrOutOfMemory;
  PictureRows rows(coder);
  for (int y = 0; y < bitmap->height; ++y)
    std::ranges::copy(rows.Source(coder.nextRow * factor + y), bitmap->ImageRow(y));

  int stride = 0;
  uint8_t* buffer = nullptr;
  uint8_t* firstPixel = nullptr;
  Bmp_DownsampleToGray(*bitmap, stride, buffer, firstPixel, factor);
  if (!buffer) return kErrOutOfMemory;
  const ScopeGuard freeGrey([&] { Pool_Free(buffer); });

  // The reduction ignores the scale, so an enlarged picture is wider than its pixels.
  std::vector<uint8_t> row(PackedBytes(coder.info.width * kGreyBits), kTwoWhiteGreys);
  const size_t reducedBytes = PackedBytes((coder.SourceWidth() + factor - 1) / factor * kGreyBits);
  for (int y = 0; y < rowCount; ++y) {
    std::copy_n(firstPixel + ptrdiff_t{y} * stride, std::min(row.size(), reducedBytes), row.begin());
    band.AddRow(row);
  }
  return kOk;
}

// Returns the bytes that the sink's stream took. The caller moves on to the next band.
int CodeBand(const PicCoder& coder, BitSink& sink) {
  BandCoder band(coder.info.coderType, coder.info.width, sink);
  if (coder.IsGrey()) {
    if (const int status = AddGreyRows(coder, coder.NextBandRows(), band); status != kOk) return status;
  } else {
    PictureRows rows(coder);
    for (int row = 0; row < coder.NextBandRows(); ++row) band.AddRow(rows.Output(coder.nextRow + row));
  }
  band.Finish();
  return sink.Finish();
}

class ByteBufferStream : public CIoObj {
 public:
  explicit ByteBufferStream(ByteBuffer* buffer) : buffer_(buffer) {}

  int Write(const void* data, int itemSize, int count) override {
    const int written = std::max(Util_BufWrite(buffer_, data, itemSize, count), 0);
    failed_ |= written != count;
    return written;
  }
  bool failed() const { return failed_; }

 private:
  ByteBuffer* buffer_;
  bool failed_ = false;
};

}  // namespace

int Enc_PreparePicture(int region) {
  Rgn_SetAttrDestructor(RegionAttr::kPictureCoder, Enc_FreePicture);
  const Region* record = Rgn_Find(region);
  if (!record || Rgn_SetPtrAttr(region, RegionAttr::kPictureCoder, nullptr) < 0) return kErrUnreadableRegion;

  PicCoder* coder = Pool_New<PicCoder>();
  if (!coder) return kErrOutOfMemory;
  ScopeGuard freeCoder([&] { Enc_FreePicture(coder); });
  if (const int status = Enc_OpenPictureRuns(region, *coder); status != kOk) return status;
  if (const int status = Enc_SetupPictureCoder(*record, *coder); status != kOk) return status;
  if (Rgn_SetPtrAttr(region, RegionAttr::kPictureCoder, coder) < 0) return kErrUnreadableRegion;
  freeCoder.Dismiss();
  return kOk;
}

const PicInfo* Enc_PictureInfo(int region) {
  const PicCoder* coder = CoderOf(region);
  return coder ? &coder->info : nullptr;
}

int D_GetPictureInfo(int region, PicInfo& info) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kGetPictureInfo)) return refusal;
  const Region* record = region < 1 ? nullptr : Rgn_Find(region);
  if (!record || record->list != kNonTextZones) return kErrBadRegion;
  const PicInfo* prepared = Enc_PictureInfo(region);
  if (!prepared) return kErrNoPictureCoder;
  info = *prepared;
  return kOk;
}

int Enc_EncodeNextBand(int region) {
  constexpr int kSinkBytes = 64;
  PicCoder* coder = CoderOf(region);
  if (!coder) return kErrNoPictureCoder;
  coder->DropOutput();
  if (coder->NextBandRows() < 1) return kErrNoOutput;

  const int rowBytes = std::min(PackedBytes(coder->info.width), PackedBytes(kMaxImageSide));
  coder->output = Util_BufCreate(rowBytes * 128, rowBytes * 16, Pool_Alloc, Pool_Free);
  if (!coder->output) return 0;
  ByteBufferStream stream(coder->output);
  BitSink sink(stream.callbacks(), kSinkBytes, false);
  const int size = CodeBand(*coder, sink);
  if (size < 0 || stream.failed()) {
    coder->DropOutput();
    return kErrOutOfMemory;
  }
  coder->nextRow += coder->NextBandRows();
  return size;
}

int Enc_ReadEncoded(int region, int count, CIoCallbacks& stream) {
  PicCoder* coder = CoderOf(region);
  if (!coder) return kErrNoPictureCoder;
  ByteBuffer* output = coder->output;
  if (!output) return kErrNoOutput;
  const int offered = std::clamp(count, 0, output->Unread());
  const int taken = stream.Write(output->read, 1, offered);
  output->read += offered;
  if (output->Unread() == 0) coder->DropOutput();
  return taken < offered ? kErrShortData : offered;
}

int Enc_WriteBandToStream(int region, CIoCallbacks& stream, int bufferSize, bool ascii85) {
  PicCoder* coder = CoderOf(region);
  if (!coder) return kErrNoPictureCoder;
  if (coder->IsResampled() || coder->IsGrey() || coder->info.coderType == PicCoderType::kRaw) {
    return kErrCoderNotStreamable;
  }
  if (coder->NextBandRows() < 1) return kErrNoOutput;
  BitSink sink(stream, bufferSize, ascii85);
  const int written = CodeBand(*coder, sink);
  coder->nextRow += coder->NextBandRows();
  return written;
}

bool Enc_ClipToPageImage(Rect& box) {
  const int width = Img_State().page.width;
  const int height = Img_State().height;
  if (box.top >= height || box.left >= width || !box.IsWellFormed()) return false;
  box = Rect::FromEdges(std::max<int>(box.left, 0), std::max<int>(box.top, 0), std::min<int>(box.right, width - 1),
                        std::min<int>(box.bottom, height - 1));
  return true;
}

int Enc_PageRectToBytes(const Rect& box, CIoCallbacks& stream, bool ascii85, int& rowBytes, bool invert) {
  Rect clipped = box;
  if (!Img_State().page.data || !Enc_ClipToPageImage(clipped) || clipped != box) return 0;
  rowBytes = PackedBytes(box.Width());
  std::vector<uint8_t> row(rowBytes);
  BitSink inOnePiece(stream, INT32_MAX, ascii85);
  for (int y = box.top; y <= box.bottom; ++y) {
    CopyPageRow(box.left, y, row);
    row.back() &= static_cast<uint8_t>(0xFF << (-box.Width() & 7));
    for (const uint8_t byte : row) inOnePiece.PutByte(invert ? static_cast<uint8_t>(~byte) : byte);
  }
  return inOnePiece.Finish();
}

}  // namespace lumorix
