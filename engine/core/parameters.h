// The engine's settings: six start-up parameters, fixed by D_StartupIcr, and the engine parameters, which keep their
// values from page to page. Defaults are in brackets; switches are off at 0.
#pragma once

#include <cstdint>

#include "engine/core/property.h"

namespace lumorix {

enum class StartupParam : uint32_t {
  kMemoryBudget = 1,        // Bytes [157,286,400].
  kMemoryReserve = 2,       // Bytes that the low-memory test keeps in hand [51,200].
  kFirstBlockSpans = 3,     // Spans in the span pool's first block [60,000].
  kFreeSpansLowWater = 4,   // [3,200]
  kRegionShapeType = 5,     // The ShapeType of the regions that the engine makes [polygon].
  kAcceleratedKernels = 6,  // 0 automatic, kForceAcceleratedKernels on, anything else off [0].
};
constexpr int kForceAcceleratedKernels = 0xACCE;

enum class MemorySetting : uint32_t { kBudget = 1, kReserve = 2 };  // -1 asks for no limit, or for a default reserve.

enum class EngineParam : uint32_t {
  kSmallestTextPoints = 1,           // [5]
  kLargestTextPoints = 2,            // [72]
  kReviewImageOptionA = 3,           // Copied into the header of the word review's image [1].
  kReviewImageOptionB = 4,           // Likewise [1].
  kReviewImageRowAlignment = 5,      // Bits [32].
  kInteractionDisplay = 6,           // Show the work in progress through the hook, and pause [0].
  kFineSkewThreshold = 7,            // In force with kTablesFirst on an image that is not of low resolution [55].
  kSkewThreshold = 8,                // In 1/32768 of a turn [109].
  kSkewConfidenceThreshold = 9,      // [0]
  kWordReview = 10,                  // [0]
  kRescoringLimit = 11,              // Of the re-scoring of a word's guesses; 0 switches it off [999].
  kReviewDialogue = 12,              // 1 whole words, anything else navigation [0].
  kConfidenceWindowTop = 13,         // The highest confidence that the markup reports [999].
  kQuestionableThreshold = 14,       // Characters below this confidence are marked [0].
  kForcedFlushSerial = 15,           // Words up to this serial number are not held back [-30000].
  kResolutionMode = 16,              // kNormalResolutionMode or kLowResolutionMode [normal].
  kThoroughRecognition = 17,         // The wider prototype passes, the class networks and the word repairs [1].
  kInteractionCallbacks = 18,        // Off, only a fatal error reaches the hook [1].
  kTablesFirst = 19,                 // Merge column blocks and look for tables before paragraphs [0].
  kSpare20 = 20,                     // Nothing reads it [0].
  kDropHeadersFooters = 21,          // [0]
  kPlainPageFormat = 22,             // Travels in the markup's page record; automatic zoning clears it [1].
  kPlainLayoutRun = 23,              // At 1 flows, captions and frames are not merged; automatic zoning clears it [1].
  kKeepSpecialZonesApart = 24,       // Zones of the separated layout type are neither merged nor left unmarked [0].
  kDefaultOutputFormat = 25,         // [single-byte text]
  kLineEndStyle = 26,                // kLineEndLf, kLineEndCr, anything else CR LF [LF].
  kWriteWordConfidences = 27,        // 'w' records, and 'Q' for every questionable character [0].
  kWriteCharConfidences = 28,        // 'q' records [0].
  kWriteWordBoxes = 29,              // 'b' records [0].
  kWriteCharBoxes = 30,              // 'Y' records [0].
  kWordBoxesInPixels = 31,           // Otherwise in 0.1 mm [0].
  kStartWithA4Paper = 32,            // The style sheet's first paper class [0].
  kStartingMinimumScaling = 33,      // Percent [100].
  kPlainTextOption = 34,             // [1000]
  kRewriteWrittenLines = 35,         // Off, a line that has been written once is skipped [1].
  kFieldMarkers = 36,                // In plain text; at 1 zones without text are kept too [0].
  kPostScriptDrawPictures = 37,      // [0]
  kPostScriptFitStrings = 38,        // Stretch each string to its box [0].
  kPostScriptPictureWords = 39,      // [0]
  kPdfMode = 40,                     // 1 picture words, 2 invisible text only, 3 nothing, anything else plain [1].
  kPdfPictureWordThreshold = 41,     // [0]
  kPdfPictureUnconfirmedWords = 42,  // Words that no lexicon knows become pictures [0].
  kPdfPictureSuspectWords = 43,      // Words whose flags mark them as doubtful become pictures [0].

  // Texts, unset by default. Of the first six only the first character counts.
  kOpeningSingleQuote = 44,
  kClosingSingleQuote = 45,
  kOpeningDoubleQuote = 46,
  kClosingDoubleQuote = 47,
  kDecimalSeparator = 48,
  kThousandsSeparator = 49,
  kDocumentName = 50,
  kHtmlBasePath = 51,
  kHtmlFirstPagePath = 52,
  kHtmlFlowingName = 53,
  kHtmlNextFlowingName = 54,
  kHtmlPositionedName = 55,
  kHtmlNextPositionedName = 56,
  kHtmlTitle = 57,
  kSpareText58 = 58,  // Nothing reads it.
  kHtmlIndexName = 59,
  kHtmlStyleSheetName = 60,
  kHtmlIndexTitle = 61,  // The page's title in the index.
  kQuestionableMark = 62,
  kRejectMark = 63,

  kDistrustFarCacheMatches = 64,  // Far template matches count a quarter [0].
  kPageModelLayoutOption = 65,    // Read by the layout analysis of a page model [0].
  kMergeAllZones = 66,            // [0]
  kSpare67 = 67,                  // Nothing reads it [0].
  kMarginTest = 68,               // [0]
  kMarginWidth = 69,              // 1/100 inch [0]: the margin lines lie on the page's edges until a caller sets it.
  kZoneJoinPass = 70,             // [0]: the zone join pass runs only when a caller sets 1.
  kRecognizeYen = 71,             // [0]
};

constexpr int kNormalResolutionMode = 2;
constexpr int kLowResolutionMode = 3;  // Also for poor print: other prototypes, networks and thresholds.
constexpr int kLineEndLf = 1;
constexpr int kLineEndCr = 2;
constexpr int kLineEndCrLf = 3;

int Prop_GetStartupParam(StartupParam id);
int Prop_GetEngineParam(EngineParam id);
// The stored text, not a copy; null when unset.
const char* Prop_GetEngineParamPtr(EngineParam id);
// For the engine's own use: no state guard, but a parameter that is locked at the moment stays as it is.
void Prop_SetEngineParam(EngineParam id, int value);

inline bool Prop_IsOn(EngineParam id) { return Prop_GetEngineParam(id) != 0; }
inline bool Eng_IsLowResolutionMode() {
  return Prop_GetEngineParam(EngineParam::kResolutionMode) == kLowResolutionMode;
}

// The text sizes, in points, as of the last D_SetParameters; the stages read them at their resolution set-up.
struct TextSizeLimits {
  uint16_t smallest = 0;
  uint16_t largest = 0;
};
const TextSizeLimits& Eng_TextSizeLimits();

bool Eng_IsAccelEnabled();  // Decided once, at start-up.

// The host's setting that lets the character sets take in substitutes. D_ResetPage clears it.
void Eng_SetSubstitutions(bool enabled);
bool Eng_SubstitutionsEnabled();

}  // namespace lumorix
