// Two facing pages of a book in one image: finding them, and rearranging the page buffer in place into two images
// that the engine reads one after the other. Of all this the page flow uses only Page_ResetCropState.
#pragma once

#include <optional>

namespace lumorix {

enum class CropMode { kOnePage = 1, kFacingPages = 2 };

// Inclusive page pixels.
struct PageFrames {
  int top = 0;
  int bottom = 0;
  int left = 0;  // Of the left page, which ends at leftRight.
  int leftRight = 0;
  int rightLeft = 0;  // Of the right page, which ends at right.
  int right = 0;
};

struct PageCrop {
  PageFrames frames;
  CropMode mode = CropMode::kOnePage;
  int angle = 0;  // The rotation applied before the split.
};

// For every new image.
void Page_ResetCropState();

// From the page analysis: the frames of two facing pages, or nothing for a single page.
void Page_StoreFrames(const std::optional<PageFrames>& frames);

// Runs the frame detection unless it has run for this image. Returns the status of the page analysis.
[[nodiscard]] int Page_RunCropAnalysis();
[[nodiscard]] int Page_GetCrop(PageCrop& crop);
// Levels the page, detects its frames and, when there are two, splits it and makes the left one current.
[[nodiscard]] int Page_CropAndDeskew();
// Splits by the caller's frames. kErrBadArgument when they do not fit the page, kErrWrongState when it is split
// already.
[[nodiscard]] int Page_ApplyCrop(const PageFrames& frames, int angle);
// Clear the page's border of 32 pixels, keeping what it held, and put it back.
void Page_SaveCropBorder();
void Page_RestoreCropBorder();
// Gives back a saved border, which lies in the pools; the engine's end calls it before the pools go.
void Page_FreeCropBorder();

// Makes the other page current. Returns 1 for the left page or an unsplit image, 2 for the right page.
int Page_SwitchCropPage();

}  // namespace lumorix
