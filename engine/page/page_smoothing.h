// Smoothing thickens strokes and closes small gaps in the page image itself, so that the dots of a dot-matrix print
// become letters. It works in place, band by band.
#pragma once

namespace lumorix {

struct ImageBlock;

// Page (re)start: forgets the rows carried over from an earlier strip. Returns 0.
int Page_ResetSmoothing();
// Gives back the carried rows, which lie in the pools; the engine's end calls it before the pools go.
void Page_FreeSmoothingCarries();
// `view` is the page record widened by its 32 white rows above and below. Returns 0 or an inner code.
[[nodiscard]] int Page_SmoothImage(const ImageBlock& view);

}  // namespace lumorix
