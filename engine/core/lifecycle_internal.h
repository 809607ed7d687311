// What the core's modules offer to the engine's start-up, session control and shut-down, and to nobody else.
#pragma once

#include <span>

#include "engine/core/property.h"

namespace lumorix {

struct ImageBlock;

// parameters.cpp
[[nodiscard]] int Eng_LoadStartupParams(std::span<const PropRecord> records);  // The defaults, then the records.
void Eng_InitParameters();
void Prop_FreeEngineStrings();
void Eng_SetAccelEnabled(bool enabled);
// Takes back a resolution mode that the engine chose for the last page; one that the caller set stays.
void Eng_UndoOwnResolutionMode();

// status.cpp
void Eng_InitStatus();
void Prop_FreeStatusStrings();
void Eng_ForgetStatus();

// region.cpp
void Rgn_CreateTable();
void Rgn_ForgetTable();

// char_filter.cpp
void Flt_CreateStores();
void Flt_FreeStores();

// data_files.cpp
[[nodiscard]] int Eng_CreateLanguageStores();
void Eng_FreeLanguageData();

// page_image.cpp
void Img_Init();
void Img_Forget();
void Img_ClearResolution();
ImageBlock* Img_FirstBlock();  // Null without an image.
void Img_MergeBlocks();
void Img_DiscardIfRequested();
void Img_ReleaseBlocks();
void Img_FreeAll();

// page_processing.cpp
void Eng_ResetPageProcessing();
void Eng_ClearAutomaticZones();
// Frees the page masks, the label map, the rulings, the page mask and the zone images.
void Eng_FreePageAnalysis();
[[nodiscard]] int Eng_ProcessPage();

// recognition.cpp
void Eng_ResetRecognition();

// session.cpp
void Eng_ReleaseSession();

// adaptive_data.cpp
void Ad_Init();
void Ad_Discard();

}  // namespace lumorix
