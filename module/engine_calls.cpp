#include "module/engine_calls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/output_queue.h"
#include "engine/core/recognition.h"
#include "host/diagnostics.h"
#include "host/settings.h"
#include "module/shared_filters.h"

namespace lumorix {
namespace {

constexpr int kTextGrowthStep = 256;

// While any of these is set, the engine refuses to end the page.
constexpr StatusFlags kBusyFlags{StatusFlag::kRowsArriving,   StatusFlag::kPrepared,    StatusFlag::kRecognizing,
                                 StatusFlag::kProcessingPage, StatusFlag::kWritingText, StatusFlag::kBuildingRegionMap,
                                 StatusFlag::kFinalisingText, StatusFlag::kPaused,      StatusFlag::kReviewWaiting};

// A data file opened for its loader. The loaders read a file in thousands of pieces of a few bytes, so the stream takes
// it from the file in blocks and hands the pieces out of memory, through callbacks of its own that reach it without a
// virtual call. It answers as the plain file stream would: a read past the end returns the whole items that were
// there, and the end is reported once a read has found nothing left.
class DataFileStream {
 public:
  explicit DataFileStream(std::FILE* file)
      : file_(file), buffer_(std::make_unique_for_overwrite<uint8_t[]>(kBlockSize)) {}
  DataFileStream(const DataFileStream&) = delete;
  DataFileStream& operator=(const DataFileStream&) = delete;
  ~DataFileStream() { std::fclose(file_); }

  CIoCallbacks& callbacks() { return callbacks_; }

 private:
  // As much as the C library reads ahead itself; larger reads go straight to their place.
  static constexpr size_t kBlockSize = 4096;

  static DataFileStream& Of(void* context) { return *static_cast<DataFileStream*>(context); }

  static int Getc(void* context) {
    DataFileStream& stream = Of(context);
    if (stream.position_ == stream.end_ && !stream.Refill()) return -1;
    return stream.buffer_[stream.position_++];
  }

  static int Read(void* buffer, int itemSize, int count, void* context) {
    if (itemSize < 1 || count < 1) return 0;
    DataFileStream& stream = Of(context);
    auto* target = static_cast<uint8_t*>(buffer);
    const size_t wanted = static_cast<size_t>(itemSize) * static_cast<size_t>(count);
    size_t copied = 0;
    while (copied < wanted) {
      if (stream.position_ == stream.end_) {
        if (wanted - copied >= kBlockSize) {
          copied += std::fread(target + copied, 1, wanted - copied, stream.file_);
          break;
        }
        if (!stream.Refill()) break;
      }
      const size_t piece = std::min(wanted - copied, stream.end_ - stream.position_);
      std::memcpy(target + copied, &stream.buffer_[stream.position_], piece);
      stream.position_ += piece;
      copied += piece;
    }
    return static_cast<int>(copied / static_cast<size_t>(itemSize));
  }

  static int Eof(void* context) {
    const DataFileStream& stream = Of(context);
    return stream.position_ == stream.end_ && std::feof(stream.file_) != 0;
  }

  // A data file takes nothing.
  static int Write(const void* /*buffer*/, int /*itemSize*/, int /*count*/, void* /*context*/) { return 0; }
  static int Full(void* /*context*/) { return 0; }

  bool Refill() {
    position_ = 0;
    end_ = std::fread(buffer_.get(), 1, kBlockSize, file_);
    return end_ > 0;
  }

  std::FILE* file_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t position_ = 0;
  size_t end_ = 0;
  CIoCallbacks callbacks_{&Getc, &Read, &Write, &Eof, &Full, this};
};

}  // namespace

int StartEngine(int memoryBudget) {
  const PropRecord parameters[] = {PropRecord::Int(StartupParam::kRegionShapeType, ShapeType::kRectangleList),
                                   PropRecord::Int(StartupParam::kMemoryBudget, memoryBudget)};
  const int status = D_StartupIcr(parameters);
  if (status == kOk) ForgetSharedFilters();
  return status;
}

int LoadDataFile(const char* name, int (*load)(CIoCallbacks&)) {
  std::FILE* opened = host::fopenU8(host::buff_of(host::HostGetDataPathU8).add(name).c_str(), "rb");
  if (opened == nullptr) return kErrBadDataFile;
  DataFileStream file(opened);
  return load(file.callbacks());
}

void ClearRowPadding(const host::IMG_INFO& info, uint8_t* bits) {
  const int lastByte = info.width / 8;
  if (lastByte < 0 || lastByte >= info.bytesPerRow) return;
  for (int y = 0; y < info.height; ++y, bits += info.bytesPerRow) {
    bits[lastByte] &= static_cast<uint8_t>(0xFF00 >> (info.width & 7));
    std::fill(bits + lastByte + 1, bits + info.bytesPerRow, 0);
  }
}

int PutPageImage(const host::IMG_INFO& info, const uint8_t* bits) {
  const int64_t size = int64_t{info.height} * info.bytesPerRow;
  if (size > INT32_MAX) return kErrBadArgument;
  const int described = D_SetImage({.xDpi = info.xDpi,
                                    .yDpi = info.yDpi,
                                    .height = info.height,
                                    .width = info.width,
                                    .depth = info.bitsPerPixel,
                                    .stride = info.bytesPerRow,
                                    .bandRows = info.height});
  if (described < 0) return described;

  CIoBufferObj rows;  // Only read from.
  rows.Attach(const_cast<uint8_t*>(bits), static_cast<int>(size), static_cast<int>(size), /*growthStep=*/0);
  ImageDataFlags flags;
  return std::min(D_PutImageData(rows.callbacks(), flags), kOk);
}

int FetchPageText(OutputFormat format, int pageNumber, CIoBufferObj& text) {
  text.Attach(nullptr, 0, 0, kTextGrowthStep);
  const int length = D_GetPageText(text.callbacks(), format, pageNumber);
  // Bytes left in the queue are bytes that the buffer could not grow to take: the text is cut short.
  if (length >= 0 && Eng_OutQueuedLength() > 0) return kErrOutOfMemory;
  // The queue is empty once drained, but keeps the room that the whole page took; the caller has the copy.
  if (length >= 0) Eng_OutDestroyQueue();
  return length;
}

void ClosePage() {
  if (Eng_HasStatus(StatusFlag::kFatalError)) return;
  if (Eng_HasStatus(StatusFlag::kPrepared)) Eng_EndRecognition(RecognitionEnd::kDiscard);
  Eng_ClearStatusFlags(kBusyFlags);
  D_DeleteRegion(kEveryList);
  D_EndPage();
}

}  // namespace lumorix
