// The statuses that engine functions return: 0 for success, negative for failure.
#pragma once

namespace lumorix {

constexpr int kOk = 0;

// Codes of the inner modules; the engine's interface maps them to the codes further down.
constexpr int kInnerFailure = -1;
constexpr int kInnerOutOfMemory = -2;
constexpr int kInnerSizeMismatch = -3;
constexpr int kInnerLabelPaintFailure = -7;
constexpr int kInnerImageLibraryFailure = -8;
constexpr int kInnerPageDataInvalid = -11;
constexpr int kInnerImageRefused = -12;
constexpr int kInnerRegionTableFull = -13;  // No slot is left for a zone that the page needs.

// Codes of the engine's interface.
constexpr int kErrBadArgument = -100;
constexpr int kErrNoSuchParameter = -101;
constexpr int kErrProtectedRegion = -102;
constexpr int kErrShortData = -104;
constexpr int kErrWrongState = -120;
constexpr int kErrOutOfMemory = -130;
constexpr int kErrCancelled = -140;
constexpr int kErrBadRegion = -220;
constexpr int kErrLabelPaintFailed = -250;
constexpr int kErrBadRegionShape = -260;
constexpr int kErrBadDataFile = -320;
constexpr int kErrNoLexicon = -340;
constexpr int kErrMalformedData = -360;
constexpr int kErrNoResolutionSlot = -400;
constexpr int kErrImageAlreadyComplete = -500;
constexpr int kErrBadCompression = -510;
constexpr int kErrNoImageRows = -530;
constexpr int kErrNoOutput = -590;  // Also ends an enumeration.
constexpr int kErrImageRefused = -600;
constexpr int kErrBadImageKind = -700;
constexpr int kErrInternal = -800;
constexpr int kErrAnalysisFailed = -810;
constexpr int kErrCodePageMismatch = -1040;
constexpr int kErrShapesNotLoaded = -1070;
constexpr int kErrShapesAlreadyLoaded = -1090;
constexpr int kErrNotCharsetTable = -1100;
constexpr int kErrCharsetTableAlreadyLoaded = -1110;
constexpr int kErrUnknownMarkupTag = -1140;

}  // namespace lumorix
