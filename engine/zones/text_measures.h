// What can be told of a zone's text before it is read: the height and number of its lines, its stroke width and its
// slant. The record is kept with the zone's region and freed with it.
#pragma once

namespace lumorix {

struct Bitmap;

// Lengths are page pixels.
struct RegionTextMeasure {
  int lineHeight = 0;
  int lineCount = 0;
  int stroke = 0;
  int slantPercent = 0;  // Slanted strokes among all strokes.
  int slantScore = 0;    // Confidence in slantPercent, 0..100.
  int slantCount = 0;    // Stroke ends found.
};

// A new bitmap a quarter as wide as `image`, or null.
Bitmap* Zone_QuarterImageWidth(Bitmap& image);
// Measures every text zone. `narrowImage` is the working image at a quarter of its width: its shifts from the page
// are the label map's x shift + 1 and y shift - 1.
void Zone_MeasureRegionText(Bitmap& narrowImage);
// After a half turn: measures the slants again and reruns layout analysis.
void Zone_RemeasureAfterRotation();

// Fills the three slant fields. -1, with zeros, for pixels of a shape that is not measured; -2 without memory.
int Zone_MeasureSlant(int zone, RegionTextMeasure& measure);
// Measured afresh and not stored.
int Zone_SlantPercentOf(int zone);

// The fields of the zone's record; -1 when it has none.
int Zone_MeasureLineHeight(int zone);
int Zone_MeasureLineCount(int zone);
int Zone_MeasureStroke(int zone);
int Zone_MeasureSlantPercent(int zone);
int Zone_MeasureSlantScore(int zone);
int Zone_MeasureSlantCount(int zone);

// The page's total of measured lines; -1 while the page has not been measured.
int Zone_GetMeasuredCountTotal();
void Zone_ResetMeasuredCountTotal();
// The zones have nothing to reset when a page session opens.
void Zone_ResetHook();

}  // namespace lumorix
