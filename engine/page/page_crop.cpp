#include "engine/page/page_crop.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/engine.h"
#include "engine/core/error_codes.h"
#include "engine/core/interaction.h"
#include "engine/core/page_image.h"
#include "engine/core/page_processing.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/status.h"
#include "engine/page/image_set.h"
#include "engine/page/orientation.h"
#include "engine/page/page_analysis.h"
#include "engine/page/page_split.h"
#include "engine/zones/zone_fragments.h"
#include "engine/zones/zone_label_map.h"

namespace lumorix {
namespace {

constexpr int kSmallestCorrectedSkew = 46;

struct CropState {
  PageCrop crop;
  bool analysed = false;
  std::optional<SplitBuffer> split;
  bool onRightPage = false;
  PoolVector<uint32_t> border;  // Of the page, while it is cleared.
} state;

PackedPage PageBuffer() {
  const ImageBlock& page = Img_State().page;
  return {page.data, page.bytesPerRow, page.rowsHeld};
}

void MakeCurrent(const PackedPage& half) {
  PageImageState& image = Img_State();
  image.imageBytes = half.stride * half.rows;
  image.bytesExpected = 0;
  image.height = half.rows;
  image.page.data = image.page.read = half.data;
  image.page.write = half.data + image.imageBytes;
  image.page.bytesExpected = 0;
  image.page.rowsHeld = half.rows;
  image.page.bytesPerRow = half.stride;
  image.page.width = 8 * half.stride;
  // What was prepared belongs to the page as it was before, so the new current page is prepared afresh.
  Eng_ClearPagePrepared();
  Zone_CreateLabelMap();
}

void RenewFragmentSource() {
  Zone_InitFragmentParams();
  Rgn_FreePageFragmentSource();
  Rgn_CreatePageFragmentSource();
}

// The crop's own way of putting the page rows into the image library's order and back.
void Page_WrapForLibrary() { Orient_WrapPage(); }
void Page_UnwrapFromLibrary() { Orient_UnwrapPage(); }

// `wrap` and `unwrap` put the page rows into the image library's order and back.
int RotateInLibraryOrder(int angle, void (*wrap)(), void (*unwrap)()) {
  wrap();
  const int status = Orient_RotatePage(angle, false);
  unwrap();
  return status;
}

// The left page becomes current. A crop that cannot be carried out counts as one page from then on.
bool SplitByCrop() {
  if (state.crop.mode == CropMode::kFacingPages) state.split = Page_SplitPageBuffer(state.crop.frames, PageBuffer());
  if (state.split) {
    MakeCurrent(state.split->left);
  } else {
    state.crop.mode = CropMode::kOnePage;
  }
  Prop_SetStatus(StatusField::kPageSplit, state.split ? 1 : 0);
  return state.split.has_value();
}

template <typename Work>
int ProcessPage(Work work) {
  int status = kErrCancelled;
  Eng_BeginPageProcessing();
  try {
    status = work();
    Eng_EndPageProcessing();
  } catch (const PageAnalysisAborted&) {
    Eng_AbandonPageProcessing();
  }
  RenewFragmentSource();
  return status;
}

}  // namespace

// The right page's columns stay as they were; with one page nothing reads them. A split of the last image goes, as
// its halves lie in a buffer that is no longer the page's.
void Page_ResetCropState() {
  const PageFrames previous = state.crop.frames;
  state = {};
  state.crop.frames = {.top = 0,
                       .bottom = Img_State().page.rowsHeld,
                       .left = 0,
                       .leftRight = Img_State().page.width,
                       .rightLeft = previous.rightLeft,
                       .right = previous.right};
}

// Without frames the page counts as one: facing pages with stale frames would be split all the same.
void Page_StoreFrames(const std::optional<PageFrames>& frames) {
  state.crop.mode = frames ? CropMode::kFacingPages : CropMode::kOnePage;
  if (!frames) return;
  state.crop.frames = *frames;
  // The quarter images reach into the white rows below the page.
  state.crop.frames.bottom = std::min(frames->bottom, Img_State().height - 1);
}

int Page_RunCropAnalysis() {
  if (state.analysed) return kOk;
  Page_ResetAnalysis();
  const int status = Page_AnalyzeImage(Img_MakeView(), {}, AnalysisPass::kFramesOnly);
  Eng_RestartPageData();
  state.analysed = true;
  return status;
}

int Page_GetCrop(PageCrop& crop) {
  const int status = Page_RunCropAnalysis();
  crop = state.crop;
  return status;
}

int Page_CropAndDeskew() {
  // A page already split is left as it is: cropping the current half again would lose the right page.
  if (state.split) return kOk;
  return ProcessPage([] {
    int skew = 0;
    int confidence = 0;
    Orient_MeasureSkew(skew, confidence);
    bool rotated = false;
    if (std::abs(skew) >= kSmallestCorrectedSkew) {
      Page_WrapForLibrary();
      rotated = Orient_RotatePage(skew, false) == kOk;
      Page_UnwrapFromLibrary();
    }
    state.crop.angle = rotated ? skew : 0;
    const int status = Page_RunCropAnalysis();
    SplitByCrop();
    return status;
  });
}

int Page_ApplyCrop(const PageFrames& frames, int angle) {
  // Splitting the current half again would lose the right page, and the frames would not be this buffer's.
  if (state.split) return kErrWrongState;
  if (!Page_CanSplitBuffer(frames, PageBuffer())) return kErrBadArgument;
  return ProcessPage([&] {
    if (const int status = angle != 0 ? RotateInLibraryOrder(angle, Page_WrapForLibrary, Page_UnwrapFromLibrary) : kOk;
        status != kOk)
      return Eng_MapError(status);
    state.crop = {frames, CropMode::kFacingPages, angle};
    state.analysed = true;
    return SplitByCrop() ? kOk : kErrOutOfMemory;
  });
}

int Page_SwitchCropPage() {
  // The switch goes by whether the buffer was split, not by the crop mode, which may be set without a split.
  if (!state.split) return 1;
  Page_ExchangeStash(*state.split);
  state.onRightPage = !state.onRightPage;
  MakeCurrent(state.onRightPage ? state.split->right : state.split->left);
  Eng_RestartPageData();
  RenewFragmentSource();
  return state.onRightPage ? 2 : 1;
}

int D_MeasureSkew(int& angle, int& confidence) {
  if (const int status = Eng_CheckCallState(InterfaceId::kMeasureSkew); status != kOk) return status;
  Orient_MeasureSkew(angle, confidence);
  return kOk;
}

int D_RotateImage(int angle) {
  if (const int status = Eng_CheckCallState(InterfaceId::kRotateImage); status != kOk) return status;
  if (angle < -kMaxRotation || angle > kMaxRotation) return kErrBadArgument;
  return Eng_MapError(RotateInLibraryOrder(angle, Orient_WrapPage, Orient_UnwrapPage));
}

void Page_SaveCropBorder() { state.border = Orient_SaveBorder(); }

// Nothing when no border is saved for this page.
void Page_RestoreCropBorder() {
  if (state.border.empty()) return;
  Orient_RestoreBorder(state.border);
  Page_FreeCropBorder();
}

void Page_FreeCropBorder() { decltype(state.border)().swap(state.border); }

}  // namespace lumorix
