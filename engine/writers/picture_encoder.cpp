#include "engine/writers/picture_encoder.h"

#include <algorithm>
#include <vector>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/bitmap.h"
#include "engine/bitmap/zone_run_iterator.h"
#include "engine/core/byte_buffer.h"
#include "engine/core/engine.h"
#include "engine/core/pool_allocator.h"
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
  PicCoderStages stages;
  bool directCopy = false;  // The output rows are the source rows.
  // Along an output row the source moves on by `resampleStep` pixels, and by one more whenever the remainders add up
  // to the denominator.
  int resampleStep = 0;
  int resampleRemainder = 0;
  int resampleDenominator = 1;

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

// A target outside 50..600 is pulled in only when it also lies beyond the image's own resolution on that side: 40 dpi
// for a 30 dpi image stays 40, but 30 dpi for a 300 dpi image becomes 50.
int TargetDpi(int asked, int imageDpi) {
  constexpr int kLowest = 50;
  constexpr int kHighest = 600;
  if (asked == kPageDpi) return imageDpi;
  if (asked < kLowest && asked < imageDpi) return kLowest;
  return asked > kHighest && asked > imageDpi ? kHighest : asked;
}

int OutputLength(int pixels, int scalePercent, int targetDpi, int imageDpi) {
  const int64_t length = int64_t{pixels} * std::clamp(scalePercent, 20, 500) * targetDpi / (int64_t{imageDpi} * 100);
  // At least one pixel, and few enough that a hostile scale cannot ask for gigabytes.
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
  // Never below one row (the band height divides), nor below the output rows that one source row becomes when enlarged.
  info.bandRows = std::max(region.bandRows < 1 ? kDefaultBandRows : region.bandRows, rowsPerSourceRow);
  info.coderType = static_cast<PicCoderType>(region.coderType);
  info.packFlag = Enc_WritesPlainRows(info.coderType);
  if (info.packFlag || info.coderType == PicCoderType::kPackBits) info.rowBytes = PackedBytes(info.width);
  coder.stages = Enc_CoderStages(info.coderType, info.packFlag != 0);
  coder.directCopy = !coder.IsResampled() && info.coderType == PicCoderType::kRaw;
  // The last output pixel takes the last source pixel.
  // Not held at 1 or more: a one-pixel source has no step to take, and one would read past it.
  const int widthSteps = box.Width() - 1;
  coder.resampleDenominator = std::max(info.width - 1, 1);
  coder.resampleStep = widthSteps / coder.resampleDenominator;
  coder.resampleRemainder = widthSteps % coder.resampleDenominator;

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

// First maps to first and last to last.
int SourceIndex(int index, int sourceLength, int outputLength) {
  return static_cast<int>(int64_t{index} * (sourceLength - 1) / std::max(outputLength - 1, 1));
}

// Consecutive source rows of the picture, as Enc_FillBand cuts them out of the page.
struct BandRows {
  int firstRow = 0;  // Of the picture.
  int rowBytes = 0;
  PoolVector<uint8_t> bytes;
  PoolVector<uint8_t> runMask;  // Scratch of one row.

  std::span<const uint8_t> Row(int pictureRow) const {
    return std::span(bytes).subspan(size_t(pictureRow - firstRow) * rowBytes, rowBytes);
  }
};

// The row of the picture at page row `y`: what lies outside the region's runs is white.
void Enc_FillRowFromRuns(const PicCoder& coder, int y, std::span<uint8_t> row, std::span<uint8_t> runMask) {
  const PicInfo& info = coder.info;
  const int runRow = (y >> coder.runRowShift) - coder.runs.firstRow;
  std::ranges::fill(runMask, 0);
  if (y <= info.bottom && runRow >= 0 && runRow < coder.runs.rowCount) {
    for (const PixelRun& run : coder.runs.Row(runRow)) {
      const int first = std::max<int>(run.start, info.left);
      const int last = std::min<int>(run.end, info.right);
      if (first <= last) Bmp_SetBitRange(runMask.data(), first - info.left, last - info.left);
    }
  }
  CopyPageRow(info.left, y, row);
  for (size_t i = 0; i < row.size(); ++i) row[i] &= runMask[i];
}

// The picture's rows from `firstRow` on.
void Enc_FillBand(const PicCoder& coder, int firstRow, int rowCount, BandRows& band) {
  band.firstRow = firstRow;
  band.rowBytes = PackedBytes(coder.SourceWidth());
  band.bytes.assign(size_t(rowCount) * band.rowBytes, 0);
  band.runMask.resize(band.rowBytes);
  for (int row = 0; row < rowCount; ++row) {
    const std::span rowBytes = std::span(band.bytes).subspan(size_t(row) * band.rowBytes, band.rowBytes);
    Enc_FillRowFromRuns(coder, coder.info.top + firstRow + row, rowBytes, band.runMask);
  }
}

// One byte a sample, of `bitsPerPixel` bits each, the leftmost from the top bits.
void Enc_UnpackSamples(std::span<const uint8_t> packed, int bitsPerPixel, std::span<uint8_t> samples) {
  const int perByte = 8 / bitsPerPixel;
  const uint8_t mask = static_cast<uint8_t>((1 << bitsPerPixel) - 1);
  for (size_t i = 0; i < samples.size(); ++i) {
    const int shift = 8 - bitsPerPixel * static_cast<int>(i % perByte + 1);
    samples[i] = static_cast<uint8_t>(packed[i / perByte] >> shift & mask);
  }
}

// Output sample i takes source sample floor(i * (source width - 1) / (output width - 1)).
void Enc_ResampleRow(const PicCoder& coder, std::span<const uint8_t> source, std::span<uint8_t> output) {
  const int denominator = coder.resampleDenominator;
  int accumulator = -denominator;
  size_t at = 0;
  for (uint8_t& sample : output) {
    sample = source[at];
    at += coder.resampleStep;
    accumulator += coder.resampleRemainder;
    if (accumulator >= 0) {
      ++at;
      accumulator -= denominator;
    }
  }
}

// The bits after the last sample are 0.
void Enc_PackSamples(std::span<const uint8_t> samples, int bitsPerSample, std::span<uint8_t> packed) {
  const int perByte = 8 / bitsPerSample;
  const uint8_t mask = static_cast<uint8_t>((1 << bitsPerSample) - 1);
  std::ranges::fill(packed, 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    const int shift = 8 - bitsPerSample * static_cast<int>(i % perByte + 1);
    packed[i / perByte] |= static_cast<uint8_t>((samples[i] & mask) << shift);
  }
}

// The fragment stage's grey reduction, which makes rows of its own length: the caller takes what it needs of each.
int Bmp_ReduceToGray(Bitmap& bitmap, int& stride, uint8_t*& buffer, uint8_t*& firstPixel, int factor) {
  return Bmp_DownsampleToGray(bitmap, stride, buffer, firstPixel, factor);
}

int AddGreyRows(const PicCoder& coder, int rowCount, BandCoder& band) {
  const int factor = coder.greyFactor;
  const BitmapPtr bitmap(Bmp_Create(coder.SourceWidth(), rowCount * factor));
  if (!bitmap) return kErrOutOfMemory;
  BandRows source;
  Enc_FillBand(coder, coder.nextRow * factor, bitmap->height, source);
  for (int y = 0; y < bitmap->height; ++y) std::ranges::copy(source.Row(source.firstRow + y), bitmap->ImageRow(y));

  int stride = 0;
  uint8_t* buffer = nullptr;
  uint8_t* firstPixel = nullptr;
  Bmp_ReduceToGray(*bitmap, stride, buffer, firstPixel, factor);
  if (!buffer) return kErrOutOfMemory;
  const ScopeGuard freeGrey([&] { Pool_Free(buffer); });

  // The reduction ignores the scale, so an enlarged picture is wider than its pixels.
  PoolVector<uint8_t> row(PackedBytes(coder.info.width * kGreyBits), kTwoWhiteGreys);
  const size_t reducedBytes = PackedBytes((coder.SourceWidth() + factor - 1) / factor * kGreyBits);
  for (int y = 0; y < rowCount; ++y) {
    std::copy_n(firstPixel + ptrdiff_t{y} * stride, std::min(row.size(), reducedBytes), row.begin());
    coder.stages.rowCoder(band, row);
  }
  return kOk;
}

// Through the coder's stages, straight from the packed rows.
void CodeSourceRows(const PicCoder& coder, int rowCount, BandCoder& band) {
  const PicCoderStages& stages = coder.stages;
  BandRows source;
  Enc_FillBand(coder, coder.nextRow, rowCount, source);
  if (stages.run) Enc_InitRunTables();
  for (int row = coder.nextRow; row < coder.nextRow + rowCount; ++row) {
    if (coder.directCopy) {
      band.sink.PutBytes(source.Row(row));
    } else if (stages.run) {
      Enc_RunsFromPackedRow(stages, band, source.Row(row));
    } else {
      stages.rowCoder(band, source.Row(row));
    }
  }
}

// Through samples of a byte each, to the size of the output.
void CodeResampledRows(const PicCoder& coder, int rowCount, BandCoder& band) {
  const PicCoderStages& stages = coder.stages;
  const PicInfo& info = coder.info;
  const int firstSource = SourceIndex(coder.nextRow, coder.SourceHeight(), info.height);
  const int lastSource = SourceIndex(coder.nextRow + rowCount - 1, coder.SourceHeight(), info.height);
  BandRows source;
  Enc_FillBand(coder, firstSource, lastSource - firstSource + 1, source);

  constexpr size_t kWorkAlignment = 32;
  const size_t workBytes = (std::max(coder.SourceWidth(), info.width) + kWorkAlignment - 1) & ~(kWorkAlignment - 1);
  PoolVector<uint8_t> unpacked(workBytes);
  PoolVector<uint8_t> resampled(workBytes);
  PoolVector<uint8_t> packed(PackedBytes(info.width));
  const std::span sourceSamples = std::span(unpacked).first(coder.SourceWidth());
  const std::span outputSamples = std::span(resampled).first(info.width);
  for (int row = coder.nextRow; row < coder.nextRow + rowCount; ++row) {
    Enc_UnpackSamples(source.Row(SourceIndex(row, coder.SourceHeight(), info.height)), 1, sourceSamples);
    Enc_ResampleRow(coder, sourceSamples, outputSamples);
    if (stages.run) {
      Enc_RunsFromSamples(stages, band, outputSamples);
      continue;
    }
    Enc_PackSamples(outputSamples, 1, packed);
    if (stages.rowCoder) {
      stages.rowCoder(band, packed);
    } else {
      band.sink.PutBytes(packed);
      for (int pad = 0; pad < band.padding; ++pad) band.sink.PutByte(band.padByte);
    }
  }
}

// Returns the bytes that the sink's stream took. The caller moves on to the next band.
int CodeBand(const PicCoder& coder, BitSink& sink) {
  const PicCoderStages& stages = coder.stages;
  BandCoder band(sink, coder.info.width);
  band.padByte = coder.info.padFlag ? 0xFF : 0x00;
  if (stages.bandBegin) stages.bandBegin(band);
  const int rowCount = coder.NextBandRows();
  if (coder.IsGrey()) {
    if (const int status = AddGreyRows(coder, rowCount, band); status != kOk) return status;
  } else if (coder.IsResampled()) {
    CodeResampledRows(coder, rowCount, band);
  } else {
    CodeSourceRows(coder, rowCount, band);
  }
  if (stages.bandEnd) stages.bandEnd(band);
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
  if (coder->IsResampled() || coder->IsGrey() || (!coder->stages.run && !coder->stages.rowCoder)) {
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
  PoolVector<uint8_t> row(rowBytes);
  BitSink inOnePiece(stream, INT32_MAX, ascii85);
  for (int y = box.top; y <= box.bottom; ++y) {
    CopyPageRow(box.left, y, row);
    row.back() &= static_cast<uint8_t>(0xFF << (-box.Width() & 7));
    for (const uint8_t byte : row) inOnePiece.PutByte(invert ? static_cast<uint8_t>(~byte) : byte);
  }
  return inOnePiece.Finish();
}

}  // namespace lumorix
