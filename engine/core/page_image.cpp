#include "engine/core/page_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/lifecycle_internal.h"
#include "engine/core/page_processing.h"
#include "engine/core/pool_internal.h"
#include "engine/core/resolution.h"
#include "engine/fragments/graphics_blobs.h"
#include "engine/fragments/row_sources.h"
#include "engine/fragments/rule_segments.h"
#include "engine/page/image_set.h"
#include "engine/page/page_crop.h"
#include "engine/page/page_doubling.h"
#include "engine/page/page_rows.h"
#include "engine/page/strip_decoder.h"
#include "engine/result/document.h"
#include "engine/zones/rulings.h"
#include "engine/zones/zone_fragments.h"
#include "engine/zones/zone_label_map.h"

namespace lumorix {
namespace {

constexpr int kRawItemBytes = 16;
constexpr int kFixedBlockBytes = 1 << 20;
constexpr int kMaxDpi = 32767;
constexpr int kLowestNormalDpi = 230;
// On both sides of the buffer: the image library's framed operations reach a word beyond the margins.
constexpr int kSlackBytes = 64;

// A block is never lower than the image, so the rows arrive in a single one.
struct Acquisition {
  ImageDescription description;
  ImageBlock block;
  ImageBlock* firstBlock = nullptr;  // `block` while the rows arrive, the page record once the two are merged.
  int bandRowsLeft = 0;
  bool discardAfterRecognition = false;
  bool discardOnNextData = false;
};

struct ImageStore {
  PoolId bufferPool = kNoPool;
  PoolId decoderPool = kNoPool;
  uint8_t* memory = nullptr;    // The buffer with its slack. It serves the next image too, if that one fits.
  uint8_t* keptRows = nullptr;  // The page's rows before their graphics were erased, imageBytes of them.
  bool squaring = false;
  PageImageState image;
  Acquisition acquisition;
  PageGeometry geometry;
};
ImageStore store;

int RoundUpTo32(int pixels) { return (pixels + 31) / 32 * 32; }

int AlignedRowBytes(int pixels) { return RoundUpTo32(pixels) / 8; }

DoubledAxis AxisToDouble(int xDpi, int yDpi) {
  if (!store.squaring) return DoubledAxis::kNone;
  const int mismatch = std::abs(xDpi - yDpi);
  if (std::abs(2 * xDpi - yDpi) < mismatch) return DoubledAxis::kColumns;
  return std::abs(xDpi - 2 * yDpi) < mismatch ? DoubledAxis::kRows : DoubledAxis::kNone;
}

bool InRange(int value, int lowest, int highest) { return value >= lowest && value <= highest; }

// Refuses what the page buffer and the 16-bit coordinates downstream cannot hold, and rows narrower than the width.
bool IsValid(const ImageDescription& given) {
  if (!InRange(given.xDpi, 1, kMaxDpi) || !InRange(given.yDpi, 1, kMaxDpi)) return false;
  const DoubledAxis doubled = AxisToDouble(given.xDpi, given.yDpi);
  const int maxWidth = doubled == DoubledAxis::kColumns ? kMaxImageSide / 2 : kMaxImageSide;
  const int maxHeight = doubled == DoubledAxis::kRows ? kMaxImageSide / 2 : kMaxImageSide;
  return InRange(given.kind, 0, ImageDescription::kPageImage) &&
         InRange(static_cast<int>(given.compression), 0, static_cast<int>(Compression::kRawBottomUp)) &&
         InRange(given.width, 1, maxWidth) && InRange(given.height, 1, maxHeight) &&
         InRange(given.left, 0, given.width) && InRange(given.top, 0, given.height) && InRange(given.depth, 0, 1) &&
         given.stride >= (given.width + 7) / 8 && InRange(given.bandRows, 0, given.height) &&
         InRange(given.valueRangeLow, 0, given.valueRangeHigh);
}

void AbandonAcquisition() {
  Img_ReleaseBlocks();
  Pool_Release(store.decoderPool);
}

void DropKeptRows() { Pool_Free(std::exchange(store.keptRows, nullptr)); }

void CleanPreviousImage() {
  DropKeptRows();
  Rgn_DeleteEngineRegions(kTextZones);
  Rgn_DeleteEngineRegions(kNonTextZones);
  Doc_DiscardPage();
  Eng_FreePageAnalysis();
  Eng_ClearAutomaticZones();
  Rule_FreeAll();
  Frag_FreeMergedList();
  Zone_ClearAllFragmentLists();
  Rgn_FreePageFragmentSource();
  AbandonAcquisition();
  Pool_NewImLife();
  Eng_ClearStatusFlags(StatusFlag::kLayoutAnalysed);
  Prop_SetStatus(StatusField::kTextDirection, 0);
  Prop_SetStatus(StatusField::kPageSplit, 0);
}

void PublishGeometry() {
  const PageImageState& image = store.image;
  store.geometry = {.xDpi = static_cast<uint16_t>(image.xDpi),
                    .yDpi = static_cast<uint16_t>(image.yDpi),
                    .direction = 0,
                    .width = image.workingWidth,
                    .widthHundredths = image.workingWidth * 100 / image.xDpi,
                    .heightHundredths = image.workingHeight * 100 / image.yDpi};
}

void StoreGeometry(const ImageDescription& given) {
  PageImageState& image = store.image;
  image = {};
  image.doubledAxis = AxisToDouble(given.xDpi, given.yDpi);
  const int xFactor = image.doubledAxis == DoubledAxis::kColumns ? 2 : 1;
  const int yFactor = image.doubledAxis == DoubledAxis::kRows ? 2 : 1;
  image.height = given.height;
  image.givenXDpi = given.xDpi;
  image.givenYDpi = given.yDpi;
  image.xDpi = given.xDpi * xFactor;
  image.yDpi = given.yDpi * yFactor;
  image.workingWidth = given.width * xFactor;
  image.workingHeight = given.height * yFactor;
  image.valueRangeLow = given.valueRangeLow;
  image.valueRangeHigh = given.valueRangeHigh;
  image.page.width = given.width;
  image.page.left = given.left;
  image.page.top = given.top;
  image.page.depth = static_cast<ImageDepth>(given.depth);  // Checked to be 0 or 1.
  image.page.bytesPerRow = given.depth > 0 ? AlignedRowBytes(image.workingWidth) : kRawItemBytes;
  Prop_SetStatus(StatusField::kDoubledAxis, static_cast<int>(image.doubledAxis));
  PublishGeometry();
}

void LayOutBuffer(Compression compression) {
  PageImageState& image = store.image;
  const int longRowBytes = AlignedRowBytes(std::max(image.workingWidth, image.workingHeight));
  const int paddingPixels = std::max(RoundUpTo32(image.workingWidth) - image.workingWidth,
                                     RoundUpTo32(image.workingHeight) - image.workingHeight);
  const bool fixedSize = compression == Compression::kFixedSizeBlock;
  image.marginBytes = kImageMarginRows * longRowBytes;
  image.paddingBytes = paddingPixels * longRowBytes;
  image.imageBytes = fixedSize ? kFixedBlockBytes : image.page.bytesPerRow * image.height;
  const int finalBytes = fixedSize ? kFixedBlockBytes : image.page.bytesPerRow * image.workingHeight;
  image.bufferBytes = image.paddingBytes + 2 * image.marginBytes + finalBytes;
  image.bytesExpected = image.imageBytes;
}

// What the analysis of packed rows holds at once besides the page, whatever is on it. At the coarse classes this is a
// small part of the page; at 100 dpi, where the working images are the page's own size, it is nearly nine times the
// page. Three quarters of a mebibyte more are for the regions, run lists and tables that zoning makes beside the
// images, which follow what the page shows rather than its size. Nothing for a resolution pair that the analysis
// refuses anyway.
int64_t AnalysisBytes(int bytesPerRow, int rows, int xDpi, int yDpi) {
  constexpr int64_t kZoningTablesBytes = 768 << 10;
  const std::optional<ResolutionClasses> classes = Eng_ClassifyResolution(xDpi, yDpi);
  if (!classes) return 0;
  return Page_AnalysisPeakBytes(bytesPerRow, rows, classes->x.shift, classes->y.shift) + kZoningTablesBytes;
}

// The page takes this much more from the budget once its buffer is held: what its analysis holds at once.
bool AnalysisFits(const ImageDescription& given) {
  const PageImageState& image = store.image;
  const bool analysable = given.kind == ImageDescription::kPageImage && image.page.depth == ImageDepth::kPackedRows &&
                          given.compression != Compression::kFixedSizeBlock;
  return !analysable || AnalysisBytes(image.page.bytesPerRow, image.workingHeight, image.xDpi, image.yDpi) <=
                            Pool_GetMemoryStats().freeBudget;
}

bool ObtainWhiteBuffer() {
  const int bytes = store.image.bufferBytes + 2 * kSlackBytes;
  if (Pool_BlockSize(store.memory) >= bytes) {
    std::memset(store.memory, 0, bytes);
  } else {
    Pool_Free(std::exchange(store.memory, nullptr));
    // The analysis takes nearly as much again, and never looks at the budget.
    if (int64_t{2} * bytes > Pool_GetMemoryStats().freeBudget) return false;
    store.memory = static_cast<uint8_t*>(Pool_AllocSize(store.bufferPool, bytes));
    if (store.memory == nullptr) return false;
  }
  store.image.buffer = store.memory + kSlackBytes;
  return true;
}

// Without a band size the image is one band.
int BandRows() {
  const ImageDescription& given = store.acquisition.description;
  return given.bandRows > 0 ? given.bandRows : given.height;
}

void BeginAcquisition(const ImageDescription& given) {
  ImageBlock& page = store.image.page;
  page.data = page.write = page.read = store.image.buffer + store.image.marginBytes;
  page.bytesExpected = store.image.imageBytes;
  page.decodePhase = DecodePhase::kFirstCallPending;
  store.acquisition = {.description = given, .block = page, .firstBlock = &store.acquisition.block};
  store.acquisition.bandRowsLeft = BandRows();
}

int SetUpImage(const ImageDescription& given) {
  if (!IsValid(given)) return kErrBadArgument;
  CleanPreviousImage();
  StoreGeometry(given);
  LayOutBuffer(given.compression);
  if (!ObtainWhiteBuffer()) return kErrOutOfMemory;
  BeginAcquisition(given);

  Eng_UndoOwnResolutionMode();
  if (const int status = Eng_SetupResolution(store.image.xDpi, store.image.yDpi); status != kOk) return status;
  Eng_ResetForNewImage();
  Zone_InitFragmentParams();
  Rgn_CreatePageFragmentSource();
  Span_AllocRowRunBuffer(RoundUpTo32(std::max(store.image.workingWidth, store.image.workingHeight)));
  Prop_SetEngineParam(EngineParam::kResolutionMode, kNormalResolutionMode);
  Prop_SetStatus(StatusField::kRunLengthClass, 0);
  if (!AnalysisFits(given)) return kErrOutOfMemory;
  return given.kind == ImageDescription::kPageImage ? kOk : kErrBadImageKind;
}

// Returns the bytes produced or a negative code.
int ReadIntoBlock(CIoCallbacks& stream) {
  Acquisition& acquisition = store.acquisition;
  ImageBlock& block = acquisition.block;
  const ImageDescription& given = acquisition.description;
  if (given.depth == 1) {
    return Page_DecodeImageStrip(block, given.compression, given.stride, acquisition.bandRowsLeft, stream,
                                 given.reverseBits, store.decoderPool);
  }
  const uint8_t* const start = block.write;
  while (block.bytesExpected >= kRawItemBytes && stream.Read(block.write, kRawItemBytes, 1) == 1) {
    block.write += kRawItemBytes;
    block.bytesExpected -= kRawItemBytes;
  }
  return static_cast<int>(block.write - start);
}

ImageDataFlags AccountForBytes(int produced, bool streamEnded, bool dataEnded) {
  PageImageState& image = store.image;
  image.bytesExpected = std::max(0, image.bytesExpected - produced);
  const int received = image.imageBytes - image.bytesExpected;
  image.page.rowsHeld = received / image.page.bytesPerRow;
  image.page.write = image.page.data + received;
  image.page.bytesExpected = image.bytesExpected;

  ImageDataFlags flags;
  const bool ended = image.bytesExpected == 0 || dataEnded || (streamEnded && produced == 0);
  flags.Assign(ImageDataFlag::kEnded, ended);
  // A band's last row may end in bytes beyond the stored width, so that the call that finishes it stores nothing.
  const bool bandFinished = store.acquisition.bandRowsLeft <= 0;
  if (bandFinished) store.acquisition.bandRowsLeft = BandRows();
  if (bandFinished || (produced > 0 && ended)) flags.Set(ImageDataFlag::kBandComplete);
  return flags;
}

// The stream has ended early: the image is the whole rows that came, with white below them.
void CutImageShort() {
  PageImageState& image = store.image;
  ImageBlock& page = image.page;
  const int keptBytes = page.rowsHeld * page.bytesPerRow;
  if (store.acquisition.description.compression == Compression::kRawBottomUp && page.depth == ImageDepth::kPackedRows) {
    std::memmove(page.data, page.data + image.imageBytes - keptBytes, keptBytes);
  }
  std::memset(page.data + keptBytes, 0, image.imageBytes - keptBytes);
  page.write = page.data + keptBytes;
  image.height = std::min(page.rowsHeld, image.height);
  image.workingHeight = image.doubledAxis == DoubledAxis::kRows ? 2 * image.height : image.height;
}

int CompleteImage() {
  PageImageState& image = store.image;
  ImageBlock& block = store.acquisition.block;
  Page_EndImageDecode(block, store.acquisition.description.compression, store.decoderPool);
  if (image.bytesExpected > 0) CutImageShort();
  image.bytesExpected = image.page.bytesExpected = block.bytesExpected = 0;
  if (image.height == 0) return kErrNoImageRows;

  block.flags.Set(ImageBlockFlag::kFilled);
  image.page.flags.Set(ImageBlockFlag::kFilled);
  Eng_SetStatusFlags(StatusFlag::kImageComplete);
  if (Zone_CreateLabelMap() != kOk) return kErrOutOfMemory;

  Eng_ClearStatusFlags({StatusFlag::kImageDescribed, StatusFlag::kRowsArriving});
  if (image.page.depth == ImageDepth::kPackedRows && image.doubledAxis == DoubledAxis::kRows) Page_DoubleRows();
  if (image.page.depth == ImageDepth::kPackedRows && image.doubledAxis == DoubledAxis::kColumns) Page_DoubleColumns();
  // The fragment source was made for the size that was announced.
  const ImageDescription& given = store.acquisition.description;
  if (image.height != given.height || image.page.width != given.width) Rgn_CreatePageFragmentSource();
  return kOk;
}

// Returns the bytes still expected or a negative code.
int AcquireRows(CIoCallbacks& stream, ImageDataFlags& flags) {
  if (store.acquisition.discardOnNextData) return kErrCancelled;
  const int produced = ReadIntoBlock(stream);
  if (produced < 0) return produced;
  flags = AccountForBytes(produced, stream.Eof(), Page_HasCodedDataEnded());
  return flags.Has(ImageDataFlag::kEnded) ? CompleteImage() : store.image.bytesExpected;
}

// Once the recognition has merged the block into the page record, no filled block is left at the head of the list.
int FilledBlocksWaiting() {
  const ImageBlock* first = store.acquisition.firstBlock;
  return first != nullptr && first != &store.image.page && first->flags.Has(ImageBlockFlag::kFilled) ? 1 : 0;
}

bool FillImageValue(PropRecord& record) {
  const PageImageState& image = store.image;
  const std::pair<ImageValue, int> values[] = {
      {ImageValue::kXDpi, image.xDpi},
      {ImageValue::kYDpi, image.yDpi},
      {ImageValue::kLeft, image.page.left},
      {ImageValue::kTop, image.page.top},
      {ImageValue::kDepth, static_cast<int>(image.page.depth)},
      {ImageValue::kWidth, image.page.width},
      {ImageValue::kRowsHeld, image.page.rowsHeld},
      {ImageValue::kFilledBlocks, FilledBlocksWaiting()},
      {ImageValue::kBytesExpected, image.bytesExpected},
      {ImageValue::kBytesPerRow, image.page.bytesPerRow},
  };
  for (const auto& [id, value] : values) {
    if (!record.Names(id)) continue;
    record.value = value;
    return true;
  }
  return false;
}

}  // namespace

PageImageState& Img_State() { return store.image; }

int64_t Img_AnalysisBytes(int width, int height, int xDpi, int yDpi) {
  return AnalysisBytes(AlignedRowBytes(width), height, xDpi, yDpi);
}

PageGeometry& Eng_PageGeometry() { return store.geometry; }

bool Eng_IsLowResolution() { return std::min(store.image.givenXDpi, store.image.givenYDpi) < kLowestNormalDpi; }

void Eng_EnableSquareResolution() { store.squaring = true; }

void Eng_DisableSquareResolution() { store.squaring = false; }

void Img_Init() {
  Img_Forget();
  store.bufferPool = Pool_CreateVariable("image", {PoolFlag::kHeap, PoolFlag::kImageStrips}, Pool_QuietExhausted);
  store.decoderPool = Pool_CreateVariable("Acquistion", PoolFlag::kHeap);
}

void Img_Forget() { store = {}; }

void Img_ClearResolution() { store.image.xDpi = store.image.yDpi = 0; }

ImageBlock Img_MakeView() {
  ImageBlock view = store.image.page;
  const int marginBytes = kImageMarginRows * view.bytesPerRow;
  view.data -= marginBytes;
  view.read -= marginBytes;
  view.write += marginBytes;
  view.rowsHeld += 2 * kImageMarginRows;
  return view;
}

void Img_AdoptTurnedImage(const ImageBlock& turned, ModeBits turn) {
  PageImageState& image = store.image;
  ImageBlock& page = image.page;
  image.height = image.workingHeight = page.rowsHeld = turned.rowsHeld;
  image.workingWidth = page.width = turned.width;
  page.bytesPerRow = turned.bytesPerRow;
  page.left = turned.left;
  page.top = turned.top;
  image.imageBytes = page.bytesPerRow * image.height;
  page.write = page.data + image.imageBytes;
  if (turn.HasAny(kQuarterTurnBits)) {
    std::swap(image.xDpi, image.yDpi);
    std::swap(image.givenXDpi, image.givenYDpi);
  }
  if (turn.Has(ModeBit::kTurnHalf)) image.paddingBytes = 0;
  PublishGeometry();

  Zone_InitFragmentParams();
  if (turn.HasAny(kQuarterTurnBits)) Rgn_FreeRulings();  // After a half turn they are turned with the page.
  Rgn_CreatePageFragmentSource();
}

ImageBlock* Img_FirstBlock() { return store.acquisition.firstBlock; }

void Img_MergeBlocks() {
  ImageBlock*& first = store.acquisition.firstBlock;
  if (first != nullptr && first->flags.Has(ImageBlockFlag::kFilled)) first = &store.image.page;
}

void Img_ReleaseBlocks() {
  if (Eng_HasStatus(StatusFlag::kRowsArriving) && store.acquisition.firstBlock != nullptr) {
    Page_EndImageDecode(store.acquisition.block, store.acquisition.description.compression, store.decoderPool);
  }
  store.acquisition = {};
  store.image.page = {};
  using enum StatusFlag;
  // With the rows gone the image is complete no longer, or the next calls would analyse a page that is not there.
  Eng_ClearStatusFlags({kImageDescribed, kRowsArriving, kProcessingPage, kImageComplete});
}

void Img_DiscardIfRequested() {
  if (store.acquisition.discardAfterRecognition) Img_ReleaseBlocks();
}

void Img_KeepRowsBeforeErasing() {
  const PageImageState& image = store.image;
  if (store.keptRows || !image.page.data || image.imageBytes <= 0) return;
  // The budget refuses nothing, and a page near its end reads better without its pictures than with too little memory.
  constexpr int kShareOfTheFreeBudget = 4;
  if (Pool_GetMemoryStats().freeBudget < kShareOfTheFreeBudget * int64_t{image.imageBytes}) return;
  store.keptRows = static_cast<uint8_t*>(Pool_AllocSizeUnfilled(store.bufferPool, image.imageBytes));
  if (store.keptRows) std::memcpy(store.keptRows, image.page.data, image.imageBytes);
}

void Img_PutBackErasedGraphics() {
  if (!store.keptRows) return;
  if (store.image.page.data) std::memcpy(store.image.page.data, store.keptRows, store.image.imageBytes);
  DropKeptRows();
}

void Img_FreeAll() {
  DropKeptRows();
  AbandonAcquisition();
  Pool_Free(std::exchange(store.memory, nullptr));
  store.image = {};
}

int D_SetImage(const ImageDescription& description) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kSetImage)) return refusal;
  const int status = SetUpImage(description);
  if (status == kOk) Eng_SetStatusFlags(StatusFlag::kImageDescribed);
  Page_ResetCropState();
  return status;
}

int D_PutImageData(CIoCallbacks& stream, ImageDataFlags& flags) {
  if (Eng_HasStatus(StatusFlag::kImageComplete)) return kErrImageAlreadyComplete;
  if (const int refusal = Eng_CheckCallState(InterfaceId::kPutImageData)) return refusal;
  flags = {};
  Eng_SetStatusFlags(StatusFlag::kRowsArriving);
  const int result = AcquireRows(stream, flags);
  if (result < 0) AbandonAcquisition();
  return result;
}

int D_DiscardImage() {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kDiscardImage)) return refusal;
  if (Eng_HasStatus(StatusFlag::kRecognizing)) {
    store.acquisition.discardAfterRecognition = true;
  } else if (Eng_StatusFlags().HasAny({StatusFlag::kProcessingPage, StatusFlag::kRowsArriving})) {
    store.acquisition.discardOnNextData = true;
  } else {
    Img_ReleaseBlocks();
  }
  return kOk;
}

int D_GetImageInfo(ImageInfo& info) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kGetImageInfo)) return refusal;
  const ImageBlock& page = store.image.page;
  info = {page.data, page.bytesPerRow, page.width, store.image.height};
  return kOk;
}

int D_GetImageValues(std::span<PropRecord> imageValues) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kGetImageValues)) return refusal;
  int status = kOk;
  for (PropRecord& record : imageValues) {
    if (!FillImageValue(record)) status = kErrNoSuchParameter;
  }
  return status;
}

}  // namespace lumorix
