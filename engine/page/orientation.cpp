/*
 * Measures the skew of the page, decides whether its text runs sideways, and rotates the page by
 * small angles. Flags in one file-level state link the calls: a rotation found worthwhile stays
 * pending while the direction is still in doubt, and a later call carries it out. The direction
 * comes from comparing how fast horizontal and vertical runs grow as wider gaps are bridged.
 * Angles, confidences and decisions are also published as status fields, which the deskewing reads
 * back.
 */
#include "engine/page/orientation.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "engine/core/interaction.h"
#include "engine/core/page_processing.h"
#include "engine/core/parameters.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/resolution.h"
#include "engine/core/status.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_rows.h"
#include "engine/page/run_statistics.h"
#include "ipshared/src/i_bswap.h"
#include "ipshared/src/i_skew.h"

namespace lumorix {
namespace {

// These flags last from call to call. Resetting the skew clears the first two and leaves
// directionOk as it was.
struct State {
  bool skewMeasured = false;
  bool rotationPending = false;
  bool directionOk = false;
} state;

// --- Skew ---

constexpr int kBorder = 32;  // Pixels: one word.
constexpr int kSmallestMeasurableSide = 128;

// Visits the outermost 32 pixels on each side in a fixed order, on which saving and restoring both
// depend. Rows in the middle yield their first and last word: with 40 words per row, words 0 and
// 39. The step of wordsPerRow - 1 needs rows of at least two words.
template <typename Visit>
void ForEachBorderWord(Visit visit) {
  const PageImageState& image = Img_State();
  const int wordsPerRow = image.page.bytesPerRow / 4;
  for (int y = 0; y < image.height; ++y) {
    auto* const words =
        reinterpret_cast<uint32_t*>(image.page.data + static_cast<ptrdiff_t>(y) * image.page.bytesPerRow);
    const bool wholeRow = y < kBorder || y >= image.height - kBorder;
    for (int word = 0; word < wordsPerRow; word += wholeRow ? 1 : wordsPerRow - 1) visit(words[word]);
  }
}

// Swapping twice gives the original bytes back, so wrapping and unwrapping are the same operation.
void SwapPageRows() {
  const PageImageState& image = Img_State();
  i_ByteSwapRows(Eng_IpContext(), image.page.data, image.page.bytesPerRow, image.height);
}

// The measured angle is kept in two fields because a successful deskew zeroes kSkewToCorrect,
// while kSkewAngle goes on telling what was measured.
void StoreSkew(int angle, int confidence) {
  Prop_SetStatus(StatusField::kSkewAngle, angle);
  Prop_SetStatus(StatusField::kSkewToCorrect, angle);
  Prop_SetStatus(StatusField::kSkewConfidence, confidence);
}

void MeasurePageSkew() {
  int angle = 0;
  int confidence = 0;
  Orient_MeasureSkew(angle, confidence);
  Eng_Tick();
  StoreSkew(angle, confidence);
  state.skewMeasured = true;
}

// Both comparisons are strict, so an angle or a confidence equal to its threshold leaves the page
// as it is.
bool IsSkewWorthCorrecting() {
  const bool fine = !Eng_IsLowResolution() && Prop_IsOn(EngineParam::kTablesFirst);
  const int threshold = Prop_GetEngineParam(fine ? EngineParam::kFineSkewThreshold : EngineParam::kSkewThreshold);
  return std::abs(Prop_GetStatus(StatusField::kSkewToCorrect)) > threshold &&
         Prop_GetStatus(StatusField::kSkewConfidence) > Prop_GetEngineParam(EngineParam::kSkewConfidenceThreshold);
}

// --- Direction ---

constexpr std::array kGapThresholds = {1, 2, 3, 4, 5, 6};
constexpr int kLongRun = 20;
constexpr int kDirectionMargin = 100;  // Pixels.

using MassGains = std::array<int64_t, kGapThresholds.size() - 1>;

// The pixels that join long runs each time that the gaps bridged grow by one. Letters of a line do so early.
MassGains GainsOfLongRuns(const RunStats& stats) {
  const auto mass = [&](size_t which) {
    return Run_HistogramMass(stats.histograms[which], kLongRun, static_cast<int>(stats.histograms[which].size()) - 1);
  };
  MassGains gains;
  // Six gap thresholds give five gains; the first is the long-run mass at threshold 2 less that at
  // threshold 1.
  for (size_t i = 0; i < gains.size(); ++i) gains[i] = mass(i + 1) - mass(i);
  return gains;
}

// The smallest gap step that is decisive settles the vote. With 1000 pixels gained across, a gain
// down of 400 means upright (800 < 1000), 2200 means sideways (2200 > 2100), and 1500 passes the
// question to the next step. The margin keeps a few stray pixels from turning a nearly empty page.
// If no step decides, the first gain down must lead by 100, so a tie counts as upright.
bool LinesRunDown(const Bitmap& image) {
  RunStats rowStats = Run_HorizontalRunStats(image, kGapThresholds);
  const MassGains across = GainsOfLongRuns(rowStats);
  Run_FreeStats(rowStats);
  RunStats columnStats = Run_VerticalRunStats(image, kGapThresholds);
  const MassGains down = GainsOfLongRuns(columnStats);
  Run_FreeStats(columnStats);
  for (size_t i = 0; i < across.size(); ++i) {
    if (2 * down[i] < across[i]) return false;
    if (down[i] > 2 * across[i] + kDirectionMargin) return true;
  }
  return down[0] >= across[0] + kDirectionMargin;
}

// The vote's lengths suit letters at about 100 dpi, which the working image has for every page up to 1200 dpi. Finer
// pages keep 150 dpi and more there, where the stems of letters make long vertical runs that turn a page of text on
// its side; they vote on the working image halved until it is that coarse. Short of memory, on the image as it is.
constexpr int kFinestVotingDpi = 150;

bool LinesRunDownAtVotingResolution(const Bitmap& workImage) {
  const ResolutionClasses& classes = Eng_ResolutionClasses();
  morph::Mask reduced;
  const Bitmap* image = &workImage;
  // The finer axis sets the number of halvings: 600 dpi takes two to reach 150, and 200 dpi takes
  // one to reach 100.
  for (int dpi = std::max(classes.x.workingDpi, classes.y.workingDpi); dpi > kFinestVotingDpi; dpi /= 2) {
    // The new mask is complete before the assignment frees the previous one, to which `image` may
    // still point.
    reduced = morph::Reduce2(image);
    if (!reduced) return LinesRunDown(workImage);
    image = reduced.get();
  }
  return LinesRunDown(*image);
}

}  // namespace

DeskewResult Orient_DeskewPage(ModeBits mode) {
  if (!state.skewMeasured) MeasurePageSkew();
  if (mode.Has(ModeBit::kDeskew) && IsSkewWorthCorrecting()) state.rotationPending = true;
  // While the direction is awaited, rotationPending stays set, so a later call can rotate without
  // judging the skew again.
  const bool awaitsDirection = mode.Has(ModeBit::kTurnIfSideways) && !state.directionOk;
  if (!state.rotationPending || awaitsDirection) return DeskewResult::kNothingDone;

  state.rotationPending = false;
  Orient_WrapPage();
  const int status = Orient_RotatePage(Prop_GetStatus(StatusField::kSkewToCorrect), false);
  // The bytes are swapped back before the status is looked at, so a failed rotation also leaves
  // the page in its usual order.
  Orient_UnwrapPage();
  if (status != kOk) return DeskewResult::kFailed;
  Prop_SetStatus(StatusField::kSkewToCorrect, 0);
  return DeskewResult::kRotated;
}

PoolVector<uint32_t> Orient_SaveBorder() {
  PoolVector<uint32_t> saved;
  ForEachBorderWord([&](uint32_t& word) { saved.push_back(std::exchange(word, 0)); });
  return saved;
}

// The page must have the same size and row length as when the border was saved, since the words
// are matched by order alone.
void Orient_RestoreBorder(const PoolVector<uint32_t>& saved) {
  auto next = saved.begin();
  ForEachBorderWord([&](uint32_t& word) { word = *next++; });
}

void Orient_WrapPage() { SwapPageRows(); }

void Orient_UnwrapPage() { SwapPageRows(); }

int Orient_RotatePage(int angle, bool smooth) {
  angle = std::clamp(angle, -kMaxRotation, kMaxRotation);
  if (angle == 0) return kOk;
  Img_PutBackErasedGraphics();
  PageImageState& image = Img_State();
  const ImageBlock& page = image.page;
  // The page buffer must have a frame of 32 pixels on every side: the corner lies 32 rows up and 4
  // bytes to the left, and the size passed on grows by 64 both ways.
  uint8_t* const frameCorner = page.data - kBorder * page.bytesPerRow - kBorder / 8;
  if (i_RotateSmallAngle(Eng_IpContext(), frameCorner, page.width + 2 * kBorder, image.height + 2 * kBorder,
                         page.bytesPerRow, angle, 1, smooth, image.xDpi, image.yDpi) != kIpOk) {
    return kInnerImageLibraryFailure;
  }
  // Only a successful rotation is recorded, and with the clamped angle, not the one asked for.
  image.accumulatedRotation += angle;
  Eng_ClearPagePrepared();
  Prop_SetStatus(StatusField::kLastRotation, angle);
  return kOk;
}

int Orient_MeasureSkew(int& angle, int& confidence) {
  constexpr int kLineStep = 4;
  angle = 0;
  confidence = 0;
  const PageImageState& image = Img_State();
  if (image.height < kSmallestMeasurableSide || image.page.width < kSmallestMeasurableSide) return kOk;
  // The detector is given whole rows, padding included, so the border is blanked for the
  // measurement and put back right after it. A page of 128 rows still keeps 64 to measure.
  const PoolVector<uint32_t> border = Orient_SaveBorder();
  i_DetectSkew(Eng_IpContext(), image.page.data, 8 * image.page.bytesPerRow, image.height, image.page.bytesPerRow,
               kLineStep, angle, confidence, image.xDpi, image.yDpi, IpRowOrder::kFile);
  Orient_RestoreBorder(border);
  return kOk;
}

// A blank page counts as upright and leaves kTextDirection untouched. A sideways one clears
// directionOk, which holds back a deskew that was asked to wait for the turn.
bool Orient_DetectTextDirection(const Bitmap& workImage) {
  state.directionOk = true;
  if (Bmp_IsBlank(workImage)) return false;
  const bool sideways = LinesRunDownAtVotingResolution(workImage);
  Prop_SetStatus(StatusField::kTextDirection, sideways ? -1 : 1);
  state.directionOk = !sideways;
  return sideways;
}

int Page_DetectInverted(const ImageBlock& image, bool& inverted) {
  const BitmapPtr page = Page_WrapRows(image.data, image.bytesPerRow, image.rowsHeld);
  if (!page) return kInnerOutOfMemory;
  const int64_t ink = morph::CountInkInBox(*page, 0, 0, image.width, image.rowsHeld);
  // Exactly half black is not inverted: of 10000 pixels, 5001 must be black. The 64-bit arithmetic
  // keeps the doubled count and the area from overflowing.
  inverted = 2 * ink > int64_t{image.width} * image.rowsHeld;
  Prop_SetStatus(StatusField::kPageInverted, inverted ? 1 : 0);
  return kOk;
}

void Orient_ResetSkew() {
  StoreSkew(0, 0);
  state.skewMeasured = false;
  state.rotationPending = false;
}

// Without a measurement, this makes Orient_DeskewPage rely on whatever skew the status fields
// already hold.
void Orient_SetSkewMeasured() { state.skewMeasured = true; }
bool Orient_IsSkewMeasured() { return state.skewMeasured; }

void Orient_SetRotationPending() { state.rotationPending = true; }
void Orient_ClearRotationPending() { state.rotationPending = false; }
bool Orient_IsRotationPending() { return state.rotationPending; }

void Orient_SetDirectionOk() { state.directionOk = true; }
void Orient_ClearDirectionOk() { state.directionOk = false; }
bool Orient_IsDirectionOk() { return state.directionOk; }

int64_t Orient_GetSpareA() { return 0; }
int64_t Orient_GetSpareB() { return 0; }

}  // namespace lumorix
