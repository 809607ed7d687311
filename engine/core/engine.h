// The engine's programming interface. There is one engine in a process, and calls must not overlap. A page goes:
//
//   D_StartupIcr, Eng_LoadCharsetFile, D_LoadShapes, D_LoadLanguage      once
//   D_ResetPage                                                          opens a session
//   D_SetImage, D_PutImageData                                           the image
//   D_DefineRegion or D_SetMode                                          given or automatic zones
//   D_Prepare, D_Recognize, D_FinishPageText, D_GetPageText              the text
//   D_EndPage, D_EndSession
//   D_Shutdown                                                           once
//
// Results are 0 or more on success and a negative code (error_codes.h) on failure; kErrWrongState means that the call
// is not allowed at this point. Any call that works on a page may throw EngineFatalError, after which only D_Shutdown
// helps. A stream is borrowed for the one call.
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/char_filter.h"
#include "engine/core/charset_table.h"
#include "engine/core/error_codes.h"
#include "engine/core/interaction.h"
#include "engine/core/mode.h"
#include "engine/core/page_image.h"
#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/core/region.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"

namespace lumorix {

struct PicInfo;

// --- Life and settings. Records are taken in order, and the first failure stops the rest. ---

[[nodiscard]] int D_StartupIcr(std::span<const PropRecord> startupParams = {});
// The smallest memory budget with which D_StartupIcr succeeds; below it, it returns kErrOutOfMemory.
int Eng_LeastMemoryBudget();
int D_Shutdown();  // Needs the session closed, unless a fatal error has occurred.

[[nodiscard]] int D_SetParameters(std::span<const PropRecord> engineParams);
[[nodiscard]] int D_GetParameters(std::span<PropRecord> engineParams);
[[nodiscard]] int D_GetStatus(std::span<PropRecord> statusFields);

[[nodiscard]] int D_GetMemoryStats(MemoryStats& stats);
[[nodiscard]] int D_GetMemorySettings(std::span<PropRecord> memorySettings);
[[nodiscard]] int D_SetMemorySettings(std::span<const PropRecord> memorySettings);

// --- Language data ---

[[nodiscard]] int D_LoadShapes(CIoCallbacks& stream);    // Returns the code page.
[[nodiscard]] int D_LoadLanguage(CIoCallbacks& stream);  // Returns the language id.
int D_UnloadLanguages();                                 // Shapes and lexicons.
[[nodiscard]] int D_AddUserWord(const char* text, uint32_t flags);

// The valid codes, ascending and NUL-terminated.
[[nodiscard]] int D_GetRegionCharacters(int region, FilterCodes& codes);
[[nodiscard]] int D_GetBaseCharacters(FilterCodes& codes);  // Returns the code page.

// --- The session and the image ---

[[nodiscard]] int D_ResetPage();
int D_EndPage();
int D_EndSession();

struct ImageDescription {
  static constexpr int kPageImage = 1;

  int kind = kPageImage;
  Compression compression = Compression::kRaw;
  int xDpi = 0;
  int yDpi = 0;
  int left = 0;
  int top = 0;
  int height = 0;
  int width = 0;
  int depth = 1;     // 1: rows go through the decoder; 0: items of 16 bytes are stored as they come.
  int stride = 0;    // Bytes of one row in the stream.
  int bandRows = 0;  // D_PutImageData returns after this many rows; usually the height.
  int valueRangeLow = 0;
  int valueRangeHigh = 0;
  bool reverseBits = false;  // The stream has the leftmost pixel in the low bit.
};

enum class ImageDataFlag : uint32_t {
  kEnded = 0x1,  // All rows are in, or the stream ended early.
  kBandComplete = 0x2,
};
using ImageDataFlags = FlagSet<ImageDataFlag>;

enum class ImageValue : uint32_t {
  kXDpi = 1,
  kYDpi = 2,
  kLeft = 3,
  kTop = 4,
  kDepth = 5,
  kWidth = 6,
  kRowsHeld = 7,
  kFilledBlocks = 8,
  kBytesExpected = 9,
  kBytesPerRow = 10,
};

struct ImageInfo {
  const uint8_t* data = nullptr;
  int bytesPerRow = 0;
  int width = 0;
  int height = 0;
};

[[nodiscard]] int D_SetImage(const ImageDescription& description);
// Call it until kEnded. Returns the bytes that the current block still expects.
[[nodiscard]] int D_PutImageData(CIoCallbacks& stream, ImageDataFlags& flags);
int D_DiscardImage();
[[nodiscard]] int D_GetImageInfo(ImageInfo& info);
[[nodiscard]] int D_GetImageValues(std::span<PropRecord> imageValues);

// Angles are in 1/32768 of a turn; at most 910 can be corrected.
[[nodiscard]] int D_MeasureSkew(int& angle, int& confidence);
[[nodiscard]] int D_RotateImage(int angle);
// A square picture of the page, `size` pixels a side. Returns the bytes written.
[[nodiscard]] int D_GetPageThumbnail(int size, int depth, int fill, bool invert, uint8_t* out);

// --- Regions. Results are the region's id. ---

[[nodiscard]] int D_DefineRegion(int id, std::span<const PropRecord> attributes, const Polygon* shape);
[[nodiscard]] int D_DefineImageRegion(int list);
int D_DeleteRegion(int id);  // kEveryList deletes all.
// A list's id gives its next region. `shape` brings a buffer of points with its count, and returns what was copied.
[[nodiscard]] int D_GetRegion(int id, std::span<PropRecord> attributes, Polygon* shape);
int D_ResetRegionCursor(int list);
[[nodiscard]] int D_GetPictureInfo(int region, PicInfo& info);

// --- Recognition ---

// Analyses the complete image now: turning, deskewing, zoning and so on.
[[nodiscard]] int D_SetMode(ModeBits mode);

constexpr int kPrepareByResolution = 1;  // Any other value is taken as the resolution mode itself.
[[nodiscard]] int D_Prepare(int mode);

[[nodiscard]] int D_Recognize();
[[nodiscard]] int D_RecognizeRegion(int id);
// Recognises the regions that `next` names, until it returns less than 1.
using RegionReader = int (*)(void* context, int* region);
[[nodiscard]] int D_RecognizeFromReader(RegionReader next, void* context);

// These are for the interaction hook.
int D_Cancel();
[[nodiscard]] int D_GetInteractState(InteractState& state);  // Ends the pause.
[[nodiscard]] int D_GetInteractStateFull(InteractStateFull& state);

// --- The page's text ---

enum class OutputFormat : int {
  kWideText = 0,        // 16-bit units.
  kTrov = 1,            // Dialect 'E'.
  kTrovUnfinished = 3,  // Dialect 'L': only before D_FinishPageText, and the only one that D_PutText reads.
  kTrovPositioned = 4,  // Dialect 'P'.
  kPostScript = 13,
  kLatin1Text = 102,  // Code page 1252 only.
  kPdf = 104,         // A page's content stream.
  kStoredBytesText = 105,
  kWideTextWithMark = 106,  // With a byte-order mark.
  kHtmlFlowing = 107,
  kHtmlPositioned = 108,
  kHtmlColumns = 109,
  kHtmlPlain = 110,
};

enum class SelectionKind : uint32_t { kZone = 1, kPicture = 2 };

struct SelectedItem {
  uint32_t id;
  SelectionKind kind;
};
// With a null data pointer, as when default-constructed: the whole page.
using ZoneSelection = std::span<const SelectedItem>;

[[nodiscard]] int D_FinishPageText();
// Returns the bytes delivered.
[[nodiscard]] int D_GetPageText(CIoCallbacks& stream, OutputFormat format, int pageNumber,
                                ZoneSelection selection = {});
int D_StopOutput();

enum class PutTextFlag : uint32_t {
  kNewText = 0x1,       // In.
  kStreamEmpty = 0x2,   // Out.
  kStoppedAtEnd = 0x4,  // Out: after the end of a page or of the input.
};
using PutTextFlags = FlagSet<PutTextFlag>;

// Builds the document model from TROV text instead of an image.
[[nodiscard]] int D_PutText(CIoCallbacks& stream, PutTextFlags& flags);

// The format-analysis text: make it (dump mode 0 to 2; returns its length), read it out, or read one in.
[[nodiscard]] int D_MakeFormatText(int dumpMode);
[[nodiscard]] int D_GetFormatText(CIoCallbacks& stream);
[[nodiscard]] int D_PutFormatText(CIoCallbacks& stream);

// --- What the engine has learnt of a document's glyphs and fonts, as one blob that lasts for the session ---

[[nodiscard]] int D_SaveAdaptiveData();                                 // Returns the blob's length.
[[nodiscard]] int D_ReadAdaptiveData(int count, CIoCallbacks& stream);  // Returns the bytes handed out.
[[nodiscard]] int D_LoadAdaptiveData(int count, CIoCallbacks& stream);  // Returns the bytes still expected.

}  // namespace lumorix
