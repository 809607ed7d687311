// Encodes pictures of the page for the document writers: the pixels under a region, resampled and coded band by band
// as the region's attributes ask, or a plain rectangle of the page image.
//
//   Enc_PreparePicture(region);
//   while ((size = Enc_EncodeNextBand(region)) > 0) Enc_ReadEncoded(region, size, stream);
//
// The coding state belongs to the region and goes with it. The page image must stay until the last band is coded.
#pragma once

#include <cstdint>

#include "engine/bitmap/rect.h"

namespace lumorix {

struct CIoCallbacks;

constexpr int kErrNoPictureCoder = -240;
constexpr int kErrUnreadableRegion = -1000;
constexpr int kErrRegionWithoutPixels = -1010;
constexpr int kErrCoderNotStreamable = -102;

// Of RegionAttr::kCoderType. Any other value gives plain rows too.
enum class PicCoderType : int32_t {
  kModifiedHuffman = 1,  // T.4 one-dimensional codes; every row ends with a byte.
  kT4 = 3,               // An end-of-line code opens the band and follows every row.
  kT4AlignedEol = 4,     // Likewise, each ending with a byte.
  kT6 = 5,               // Every band starts afresh, so a reader that knows no bands needs the picture in one.
  kRaw = 6,
  kPackBits = 8,  // The only coder for 4-bit grey, which needs a reduction by 2, 4 or 8.
};

constexpr bool Enc_WritesPlainRows(PicCoderType type) {
  using enum PicCoderType;
  return type != kModifiedHuffman && type != kT4 && type != kT4AlignedEol && type != kT6 && type != kPackBits;
}

// The picture as it is coded; what D_GetPictureInfo hands to the engine's caller.
struct PicInfo {
  int32_t bandRows = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 1;  // Of a 1-bit row; stays 1 with the fax coders.
  int32_t xDpi = 0;
  int32_t yDpi = 0;
  int32_t bitsPerSample = 0;
  int32_t valueRangeLow = 0;
  int32_t valueRangeHigh = 0;
  int32_t padFlag = 0;  // 1 for grey, whose white is all ones.
  int32_t reservedA = 0;
  int32_t packFlag = 0;  // 1 for plain rows.
  PicCoderType coderType = PicCoderType::kRaw;
  int32_t reservedB = 0;
  int32_t top = 0;  // The region's box on the page image, inclusive.
  int32_t bottom = 0;
  int32_t left = 0;
  int32_t right = 0;
  int32_t reservedC = 0;
};
static_assert(sizeof(PicInfo) == 19 * sizeof(int32_t));

// Gives the region a new coding state; after a failure it has none. kErrBadArgument for a depth that its coder lacks.
[[nodiscard]] int Enc_PreparePicture(int region);
// Null for a region that is not prepared.
const PicInfo* Enc_PictureInfo(int region);

// Returns the coded bytes that are now ready, or kErrNoOutput after the last band. The last band's unread rest is lost.
[[nodiscard]] int Enc_EncodeNextBand(int region);
// Returns the bytes written, at most `count`.
[[nodiscard]] int Enc_ReadEncoded(int region, int count, CIoCallbacks& stream);
// Both in one, through a buffer of the given size. Not for resampled, grey or kRaw pictures.
[[nodiscard]] int Enc_WriteBandToStream(int region, CIoCallbacks& stream, int bufferSize, bool ascii85);

// False, with the box unchanged, when it is reversed or lies right of or below the image.
bool Enc_ClipToPageImage(Rect& box);
// Writes packed rows, with ASCII85 followed by "~>". Returns the bytes written: 0 unless the box is inside the image.
int Enc_PageRectToBytes(const Rect& box, CIoCallbacks& stream, bool ascii85, int& rowBytes, bool invert);

// Needs room for five characters for every four bytes begun, and returns how many it wrote. No end marker.
int Enc_Ascii85(const uint8_t* bytes, char* characters, int byteCount);

// Builds the byte tables of the run coders, unless they are built; and marks them as not built.
void Enc_InitRunTables();
void Enc_ResetRunTables();

}  // namespace lumorix
