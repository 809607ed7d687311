// The brackets round everything that changes the page image and its analysis, and the flags through which the page
// analysis and its driver (D_SetMode, D_Prepare) talk to each other.
#pragma once

#include "engine/core/mode.h"

namespace lumorix {

struct ImageBlock;

// Between them the call level's pool is current; the end releases it and destroys the page-object pools.
void Eng_BeginPageProcessing();
void Eng_EndPageProcessing();
// After PageAnalysisAborted has been caught: puts the rows back into the engine's byte order, frees the page mask and
// the zone images, and ends the page processing.
void Eng_AbandonPageProcessing();

// Resets the analysis modules and makes the zone label map anew. 0 or kErrOutOfMemory.
int Eng_RestartPageData();
void Eng_ResetForNewImage();

// Inverts, smooths and analyses the page as far as `mode` asks. Returns an interface code.
[[nodiscard]] int Eng_AnalyzeWithMode(ImageBlock& view, ModeBits mode);
// Eng_MapError, which also records whether the page data are valid.
int Eng_MapErrorSetValid(int innerCode);

void Eng_SetPagePrepared();
void Eng_ClearPagePrepared();
void Eng_SetReprocessPending();  // The page must be smoothed and analysed again.
void Eng_SetImageSwapped();      // The page rows are in the image library's byte order.
void Eng_ClearImageSwapped();

bool Eng_IsSmoothingRequested();  // D_SetMode has had ModeBit::kSmooth since the engine started.
bool Eng_IsWideAnalysis();        // The running analysis has ModeBit::kWideAnalysis.
bool Eng_IsSparingPictures();     // It has ModeBit::kSparePictures.
bool Eng_HasAutomaticZones();

// Whether the zones' fragment lists are prepared.
void Eng_SetZoneFragsReady();
void Eng_ClearZoneFragsReady();
bool Eng_ZoneFragsReady();

}  // namespace lumorix
