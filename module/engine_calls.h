// The stretches of engine calls that every page needs, whether the module drives the engine or the command does.
// Results are the engine's status codes.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"
#include "host/image.h"

namespace lumorix {

constexpr int kDefaultMemoryBudget = 157'286'400;

// Starts the engine with rectangle lists as the shapes of its regions.
[[nodiscard]] int StartEngine(int memoryBudget);

// Hands a file of the host's data folder to one of the engine's loaders and returns the loader's result, or
// kErrBadDataFile when the file cannot be opened.
[[nodiscard]] int LoadDataFile(const char* name, int (*load)(CIoCallbacks&));
[[nodiscard]] inline int LoadCharsetTable() { return LoadDataFile("charsettable.chr", Eng_LoadCharsetFile); }

// Whitens what lies right of the image in each row.
void ClearRowPadding(const host::IMG_INFO& info, uint8_t* bits);
// The engine takes a copy.
[[nodiscard]] int PutPageImage(const host::IMG_INFO& info, const uint8_t* bits);

// Appends the finished page to `text`, which must be empty and becomes a growing buffer. Returns the length.
[[nodiscard]] int FetchPageText(OutputFormat format, int pageNumber, CIoBufferObj& text);

// Frees the page, however far it has come and even if an exception has cut it short. The session stays open.
void ClosePage();

}  // namespace lumorix
