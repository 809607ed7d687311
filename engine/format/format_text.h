// The format-analysis text: a keyed text with one item a line. It opens with a style sheet for a document builder,
// closed by "END"; a dump of the page's format model may follow, which can be read back into an empty model.
//
// It is written through the character sink. D_MakeFormatText collects it in a buffer, which lasts until
// D_GetFormatText has handed all of it out or the page ends.
#pragma once

#include <cstdint>

#include "engine/result/char_sink.h"

namespace lumorix {

struct CIoCallbacks;
struct FzRecord;

enum class FormatTextMode { kSheetAndModel = 4, kSheetWithAliases = 5, kSheetOnly = 6 };

void FA_WriteText(FormatTextMode mode);
void FA_WriteTextTo(CharSink sink, FormatTextMode mode);
// "END", and the model when the mode asks for it.
void FA_FinishText(FormatTextMode mode);
void FA_DumpModel();

// Adds the text's model to the one in place. A malformed text is a fatal error; what was read before it stays.
void FA_ReadTextFile(const CIoCallbacks& stream);

// A feature record is referred to by its type and its position, from 1, in the permanent list of that type.
// Nothing is written for null.
void FA_PutFzRef(int level, const char* key, const FzRecord* record);
// Null for position 0; a record that does not exist is a malformed text.
FzRecord* FA_FzByIndex(int64_t type, int64_t position);

// The sink that fills the buffer.
void FA_TextPutc(uint8_t byte);
// The number of bytes that the stream took, or kErrNoOutput.
int FA_DrainText(const CIoCallbacks& stream);
void FA_RewindText();
// FA_SetDumpMode, after which every style may be written again.
int FA_RestartText(int dumpMode);

}  // namespace lumorix
