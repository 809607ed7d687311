#include "module/engine_calls.h"

#include <algorithm>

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

}  // namespace

int StartEngine(int memoryBudget) {
  const PropRecord parameters[] = {PropRecord::Int(StartupParam::kRegionShapeType, ShapeType::kRectangleList),
                                   PropRecord::Int(StartupParam::kMemoryBudget, memoryBudget)};
  const int status = D_StartupIcr(parameters);
  if (status == kOk) ForgetSharedFilters();
  return status;
}

int LoadDataFile(const char* name, int (*load)(CIoCallbacks&)) {
  CIoFileObj file(host::fopenU8);
  if (file.Open(host::buff_of(host::HostGetDataPathU8).add(name).c_str(), FileMode::kRead) != 0) return kErrBadDataFile;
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
  return length >= 0 && Eng_OutQueuedLength() > 0 ? kErrOutOfMemory : length;
}

void ClosePage() {
  if (Eng_HasStatus(StatusFlag::kFatalError)) return;
  if (Eng_HasStatus(StatusFlag::kPrepared)) Eng_EndRecognition(RecognitionEnd::kDiscard);
  Eng_ClearStatusFlags(kBusyFlags);
  D_DeleteRegion(kEveryList);
  D_EndPage();
}

}  // namespace lumorix
