/*
 * Writes the format text through the character sink and keeps it in one shared queue for the
 * reader. D_MakeFormatText discards what was left unread, sets the mode and fills the queue by way
 * of FA_TextPutc; D_GetFormatText then hands it out over as many calls as the stream needs.
 * D_PutFormatText goes the other way and reads a text in.
 */
#include "engine/format/format_text.h"

#include <utility>

#include "engine/core/byte_buffer.h"
#include "engine/core/engine.h"
#include "engine/core/error_codes.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/format/format_analysis.h"
#include "engine/format/format_internal.h"
#include "engine/format/format_memory.h"
#include "engine/format/style_sheet.h"

namespace lumorix {
namespace {

struct {
  ByteBuffer* buffer = nullptr;
  // Outlives the buffer: kDumpModeReleaseOnly leaves it alone, so that D_MakeFormatText then
  // writes in the mode chosen before.
  FormatTextMode mode = FormatTextMode::kSheetOnly;
} text;

int UnreadBytes() { return text.buffer ? text.buffer->Unread() : 0; }

void FreeBuffer() { Util_BufDestroy(std::exchange(text.buffer, nullptr)); }

}  // namespace

void FA_TextPutc(uint8_t byte) {
  // Made with the first byte, so that a missing buffer after writing means that nothing was put
  // out; D_MakeFormatText reports that as a failure.
  if (!text.buffer) text.buffer = Util_BufCreate(kTextQueueSize, kTextQueueGrowStep, FA_AllocMisc, Pool_Free);
  if (!text.buffer) Util_Abort(FatalCode::kNoOutputQueue);
  Util_BufPutByte(text.buffer, byte);
}

int FA_DrainText(const CIoCallbacks& stream) {
  const int available = UnreadBytes();
  if (available == 0) return kErrNoOutput;
  int passed = 0;
  // A byte that the stream refuses stays in the buffer for the next call.
  while (passed < available && !stream.Full() && stream.Write(text.buffer->read, 1, 1) > 0) {
    // Taken off only once the stream has it: if 5 bytes wait and the stream refuses the fourth, 3
    // are reported and 2 remain.
    Util_BufGetByte(text.buffer);
    ++passed;
  }
  // The next call then returns kErrNoOutput, which tells the end of the text from a full stream,
  // where the result is 0.
  if (UnreadBytes() == 0) FreeBuffer();
  return passed;
}

void FA_RewindText() { Util_BufSeek(text.buffer, BufferEnd::kRead, 0, SeekFrom::kStart); }

void FA_ForgetText() { text = {}; }

int FA_SetDumpMode(int mode) {
  // Runs before the mode is checked, so that an unknown mode also loses the unread text.
  FreeBuffer();
  switch (mode) {
    case kDumpModeReleaseOnly: break;
    case kDumpModeStyleSheet: text.mode = FormatTextMode::kSheetOnly; break;
    case kDumpModeAliases: text.mode = FormatTextMode::kSheetWithAliases; break;
    case kDumpModeModel: text.mode = FormatTextMode::kSheetAndModel; break;
    default: return kErrBadArgument;
  }
  return kOk;
}

int FA_RestartText(int dumpMode) {
  FA_ClearWrittenMarks();
  return FA_SetDumpMode(dumpMode);
}

void FA_WriteText(FormatTextMode mode) {
  FA_ClearWrittenMarks();
  FA_PutStyleHeader();
  FA_PutRelationStyles();
  FA_PutPpdStyles(mode == FormatTextMode::kSheetWithAliases);
  FA_FinishText(mode);
}

void FA_WriteTextTo(CharSink sink, FormatTextMode mode) {
  // Needs a name: an unnamed object would be gone before FA_WriteText runs.
  const ScopedCharSink redirect(sink);
  FA_WriteText(mode);
}

void FA_FinishText(FormatTextMode mode) {
  Out_PutText("END\n");
  if (mode == FormatTextMode::kSheetAndModel) FA_DumpModel();
}

int D_MakeFormatText(int dumpMode) {
  if (const int status = Eng_CheckCallState(InterfaceId::kMakeFormatText)) return status;
  if (const int status = FA_SetDumpMode(dumpMode)) return status;
  FA_WriteTextTo(FA_TextPutc, text.mode);
  return text.buffer ? UnreadBytes() : kInnerFailure;
}

int D_GetFormatText(CIoCallbacks& stream) {
  if (const int status = Eng_CheckCallState(InterfaceId::kGetFormatText)) return status;
  return FA_DrainText(stream);
}

int D_PutFormatText(CIoCallbacks& stream) {
  if (const int status = Eng_CheckCallState(InterfaceId::kPutFormatText)) return status;
  FA_ReadTextFile(stream);
  return kOk;
}

}  // namespace lumorix
