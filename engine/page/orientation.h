// Three decisions about the page as a whole: whether it is skewed enough to be rotated back, whether its lines run
// across or down it, and whether it is printed white on black. The results go to the engine's status fields.
// Angles are in 1/32768 of a full turn.
#pragma once

#include <cstdint>

#include "engine/core/mode.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {

struct Bitmap;
struct ImageBlock;

constexpr int kMaxRotation = 910;  // 10 degrees.

enum class DeskewResult { kFailed = -1, kNothingDone = 0, kRotated = 1 };

// Measures the skew, once a page, and corrects it when the mode asks for that and it is large enough.
DeskewResult Orient_DeskewPage(ModeBits mode);

// Clears the page's border of 32 pixels, which dark scanner edges may fill and which the image library takes for the
// image's frame, and returns what it held; the restore puts that back.
PoolVector<uint32_t> Orient_SaveBorder();
void Orient_RestoreBorder(const PoolVector<uint32_t>& saved);

// Rotation needs the page rows in the image library's order: call it between these.
void Orient_WrapPage();
void Orient_UnwrapPage();
// Rotates the page image in place by the angle, clamped to kMaxRotation. 0 or kInnerImageLibraryFailure.
int Orient_RotatePage(int angle, bool smooth);
// The angle that would level the page, measured on the rows in the engine's order. Both results are 0 for a page
// under 128 pixels a side. Returns 0.
int Orient_MeasureSkew(int& angle, int& confidence);

// True when the lines run down the page, so that it has to be turned.
bool Orient_DetectTextDirection(const Bitmap& workImage);

// Whether more than half of the pixels of `image`, the page record itself, are black. 0 or an inner code.
[[nodiscard]] int Page_DetectInverted(const ImageBlock& image, bool& inverted);

// Forgets the measurement and any pending rotation.
void Orient_ResetSkew();
void Orient_SetSkewMeasured();
bool Orient_IsSkewMeasured();

void Orient_SetRotationPending();
void Orient_ClearRotationPending();
bool Orient_IsRotationPending();

// The page is accepted as it lies.
void Orient_SetDirectionOk();
void Orient_ClearDirectionOk();
bool Orient_IsDirectionOk();

// Two values that are reserved for results of the orientation tests. Nothing sets them, so both are 0.
int64_t Orient_GetSpareA();
int64_t Orient_GetSpareB();

}  // namespace lumorix
