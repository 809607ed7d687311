// The engine's copy of the page image, and what follows from its resolution. D_SetImage sets it up, D_PutImageData
// fills it and D_EndPage frees it. Rows are packed with 1 for ink and the leftmost pixel in a byte's top bit; white
// margins of kImageMarginRows rows lie above and below them.
#pragma once

#include <cstdint>

#include "engine/core/flag_set.h"
#include "engine/core/mode.h"

namespace lumorix {

constexpr int kImageMarginRows = 32;
constexpr int kMaxImageSide = 32767;

enum class Compression : int {
  kNone = 0,
  kModifiedHuffman = 1,  // T.4 one-dimensional, no EOL, rows byte-aligned.
  kT4TwoDimensional = 2,
  kT4 = 3,
  kT4AlignedEol = 4,
  kT6 = 5,
  kRaw = 6,
  kRawAlternative = 7,
  kPackBits = 8,
  kFixedSizeBlock = 9,  // No decoder; the image and its block are one megabyte whatever the size.
  kInvertedRuns = 11,
  kRawBottomUp = 13,
};

enum class ImageBlockFlag : uint32_t {
  kFilled = 0x1,
  kRecognized = 0x4,
  kBeyondImage = 0x8,
  kPartlyRecognized = 0x10,
};

// Where the decoding of a page record stands. The strip decoder steps through the first four while the image arrives;
// once it is complete, a row scan of recognition marks its run and its end on the same field.
enum class DecodePhase : int {
  kIdle = 0,
  kFirstCallPending = 1,  // Set up; the first band sets the decoder up.
  kBetweenCalls = 2,
  kDecoding = 3,
  kScanRunning = 2,  // A row scan of the complete image; it ends in kIdle.
};

// What a page record holds.
enum class ImageDepth : int { kStoredItems = 0, kPackedRows = 1 };

// Describes the whole page (the page record) or one block of it.
struct ImageBlock {
  uint8_t* data = nullptr;    // The first row.
  uint8_t* write = nullptr;   // Where the next bytes go; on a complete image, the end of the rows.
  uint8_t* read = nullptr;    // The start of the row being decoded, later the row sources' scan cursor.
  void* rowSource = nullptr;  // The decoder's state; in recognition, non-null when a next-zone callback comes too.
  int bytesExpected = 0;      // Still to come into this block: its free bytes.
  int rowsHeld = 0;
  int bytesPerRow = 0;  // A multiple of 4.
  int width = 0;
  int bitPosition = 0;  // The first column of the row that is still to scan.
  int left = 0;         // Offset of the block in the page.
  int top = 0;
  bool moreBlocks = false;  // The image continues in further strips.
  DecodePhase decodePhase = DecodePhase::kIdle;
  ImageDepth depth = ImageDepth::kStoredItems;  // Stored items are run triples of 16 bytes, as they came.
  ImageBlock* next = nullptr;
  FlagSet<ImageBlockFlag> flags{};
};

enum class DoubledAxis : int { kNone = 0, kRows = 1, kColumns = 2 };

struct PageImageState {
  ImageBlock page;  // The page record: data, bytes per row, width, rows held.
  int height = 0;
  int xDpi = 0;  // As worked with, that is after doubling and turning.
  int yDpi = 0;
  int givenXDpi = 0;
  int givenYDpi = 0;
  int workingWidth = 0;  // After doubling.
  int workingHeight = 0;
  DoubledAxis doubledAxis = DoubledAxis::kNone;
  int accumulatedRotation = 0;  // The sum of the small rotations applied, in 1/32768 of a turn.
  int valueRangeLow = 0;        // Only handed on to the picture encoders.
  int valueRangeHigh = 0;

  // paddingBytes + 2 marginBytes + the rows; the first row starts marginBytes into it.
  uint8_t* buffer = nullptr;
  int bufferBytes = 0;
  int marginBytes = 0;   // 32 rows as long as the longer side: room for turning the page in place.
  int paddingBytes = 0;  // For rounding a side up to a multiple of 32 in a quarter turn.
  int imageBytes = 0;
  int bytesExpected = 0;  // Of the whole image: the rows still to arrive.
};

// The turns and the page crop rewrite it.
PageImageState& Img_State();

// What the analysis of a page of packed rows, undoubled, holds at once besides the page's buffer at this resolution,
// whatever the page shows. D_SetImage refuses a page when this much is not free once the buffer is held, besides
// the page that it refuses when less than twice the buffer is free.
int64_t Img_AnalysisBytes(int width, int height, int xDpi, int yDpi);

// A copy of the page record widened by the margins above and below, as the page analysis takes it.
ImageBlock Img_MakeView();

// Takes the geometry of the turned page over from `turned`, whose rowsHeld is the new height.
void Img_AdoptTurnedImage(const ImageBlock& turned, ModeBits turn);

// Recognition reads the page with its pictures and drawings erased from the rows, but the writers cut the pictures out
// of the page as it was given. The first erase of a page keeps a copy of the rows; they return once the page's text is
// finished, and before the rows are turned or rotated, so that the copy always has the page's geometry. Where the copy
// would take more than a quarter of the free memory budget, the erase goes ahead without it and the pictures stay
// blank.
void Img_KeepRowsBeforeErasing();
void Img_PutBackErasedGraphics();

bool Eng_IsLowResolution();  // Either resolution, as given, is below 230 dpi.

// With squaring on, D_SetImage doubles the rows or columns of an image whose resolutions are about 2 to 1.
void Eng_EnableSquareResolution();
void Eng_DisableSquareResolution();

// The page as the recognition stages see it.
struct PageGeometry {
  uint16_t xDpi = 0;
  uint16_t yDpi = 0;
  uint16_t direction = 0;
  int width = 0;            // Pixels.
  int widthHundredths = 0;  // Of an inch.
  int heightHundredths = 0;
};
PageGeometry& Eng_PageGeometry();

}  // namespace lumorix
