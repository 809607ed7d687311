// Prepares the masks from which automatic zoning traces its zones, at half the working resolution. The text masks are
// built from the page's white space: tall gaps and wide gaps become separators, and the content between them, closed
// over the page's own line and letter gaps, becomes the text blocks.
#pragma once

namespace lumorix {

struct Bitmap;
struct PageImageSet;

// Keeps only block-sized content in halfWorkImage.
void Seg_PrepareZoningImage(PageImageSet& images);

// When the graphics form a frame along the page's edges, only their solid parts stay graphics; the frame goes, and all
// the rest, solid parts included, becomes content of `halfWorkImage`.
void Seg_RefineZoningGraphics(Bitmap& graphics, Bitmap& halfWorkImage);

// Fills textMask and textMask2 unless halfWorkImage is blank, which `textFound` tells. 0 or an inner code.
[[nodiscard]] int Seg_BuildPageMasks(PageImageSet& images, bool hasGraphics, bool& textFound);

// The most prominent length of the vertical black runs, 2..18, and the commonest of the horizontal ones, 2..15.
int Seg_VerticalRunMode(const Bitmap& image);
int Seg_HorizontalRunMode(const Bitmap& image);
// The length, 1..15, that 92 percent of the vertical black runs do not exceed.
int Seg_VerticalRunPercentile(const Bitmap& image);

}  // namespace lumorix
