// The reduced images and masks on which a page is analysed. Analysis never works at full resolution: the page rows
// are walked once, in bands, and reduced to a working resolution of about 100 dpi and to a half and a quarter of it.
// The set lives for one run of Page_AnalyzeImage, in the pool that is current during page processing.
#pragma once

#include <cstdint>

namespace lumorix {

struct Bitmap;
struct ImageBand;
struct ImageBlock;

// Every image has white margins of 32 pixels. Any of them may be null. The passes take any other scratch images as
// they need them and free them before they return, so that none is held through the whole analysis.
struct PageImageSet {
  int zonesPresent = 0;  // Text zones that existed when the analysis started.

  // Masks, at half the working resolution like the label map.
  Bitmap* textMask = nullptr;
  Bitmap* textMask2 = nullptr;       // Text in strokes heavier than the page's: headlines.
  Bitmap* pictureMask = nullptr;     // Dark areas that hold white text.
  Bitmap* solidBlockMask = nullptr;  // Shaded boxes that hold text lines.
  Bitmap* graphicsMask = nullptr;
  Bitmap* separationMask = nullptr;  // The areas classed as pictures.
  Bitmap* hRuleMask = nullptr;
  Bitmap* vRuleMask = nullptr;

  Bitmap* quarterImageLow = nullptr;   // Black where the page has some ink.
  Bitmap* quarterImageHigh = nullptr;  // Black where the page is dark.
  Bitmap* workImageThin = nullptr;     // Black only where all page pixels are.
  Bitmap* halfImage = nullptr;
  Bitmap* halfWorkImage = nullptr;  // workImage, once cleaned, reduced for zoning.
  // Left null: the zoning masks take their scratch images as they need them, so that none is held through the analysis.
  Bitmap* halfScratch = nullptr;
  Bitmap* workImage = nullptr;    // Black where any page pixel is; graphics and rules are taken out as they are found.
  Bitmap* workScratch = nullptr;  // From rule detection on: the rules that were taken out of workImage.

  Bitmap* bandBuffer = nullptr;  // Scratch of one band at the page's resolution, without margins.
};

PageImageSet& Page_ImageSet();

// Engine start: forgets the images without freeing them.
void Page_ClearImageSet();
// Page (re)start: derives the segmentation parameters anew. Returns 0.
int Page_ResetAnalysis();

// Makes all images and masks and reduces the page into them, filtering specks out of the page itself when its first
// band is speckled. `view` is the page record widened by its white rows above and below. 0 or an inner code.
[[nodiscard]] int Page_BuildReducedImages(const ImageBlock& view);
// What the analysis of page rows `bytesPerRow` long holds at once at the reduction shifts of their resolution
// classes, without what the pools add. That is most in the separation of text from graphics: the reduced images but
// workImageThin and halfImage, the masks, and what its analysis of the white gaps makes at the working scale and at
// half of it. The zone label map, of two bytes a cell at half the working scale, is made only once the reduced images
// are gone, and takes less than they and the separation held.
int64_t Page_AnalysisPeakBytes(int bytesPerRow, int rows, int xShift, int yShift);
// Replaces the band buffer by one as wide as the band's rows and as high as the band. 0 or kInnerOutOfMemory.
[[nodiscard]] int Page_CreateBandBuffer(const ImageBand& band);
// Both may be called again. The reduced images go with the band buffer.
void Page_FreeReducedImages();
void Page_FreeMaskImages();  // All but solidBlockMask.

// Page (re)start: sizes the page's histogram of black run lengths by the resolution and empties it.
void Seg_SetRunHistogramLength();
// Adds the runs that lie outside graphicsMask to it. With `eraseGraphics` the graphics leave the page rows for good.
[[nodiscard]] int Page_MeasureRunsOutsideGraphics(const ImageBlock& view, bool eraseGraphics);
// The page's run-length class, kept in StatusField::kRunLengthClass from page preparation on (0 before it).
constexpr int kThinStrokePage = 1;
constexpr int kThickStrokePage = 2;  // Over 57 % of the black runs reach the histogram's last bin.

// Sets the page's run-length class by the histogram.
void Seg_ClassifyRunHistogram();

// Engine start. Segmentation has nothing to set up.
void Seg_InitHook();

}  // namespace lumorix
