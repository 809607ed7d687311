// Reads a box of the page image as a stream of packed rows: (width + 7) / 8 bytes each, the leftmost pixel in the top
// bit and the bits beyond the width 0. The reader comes from the general pools and must not outlive the page image.
#pragma once

#include <cstdint>
#include <span>

namespace lumorix {

struct BoxReader;

// Inclusive page pixels. Null for a box that does not lie inside the page, and without memory.
BoxReader* Page_OpenBoxReader(int top, int bottom, int left, int right);
// Returns the bytes copied, fewer than asked for once the box ends.
int Page_ReadBox(BoxReader& reader, std::span<uint8_t> out);
// 0, or -1 for null.
int Page_CloseBoxReader(BoxReader* reader);

}  // namespace lumorix
