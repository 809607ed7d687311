/*
 * Turns text, numbers and TROV events into single bytes that leave through one shared function
 * pointer. The writers build on each other down to Out_PutChar, so exchanging the sink redirects
 * them all at once, from the next byte on. A lookup of pictures by id stands beside them.
 */
#include "engine/result/char_sink.h"

#include <charconv>
#include <utility>

#include "engine/core/output_queue.h"
#include "engine/result/document.h"
#include "engine/result/trov_event.h"

namespace lumorix {
namespace {

CharSink currentSink = Eng_OutPutByte;

void PutArg(const TrovArg& arg) {
  if (arg.kind == TrovArgType::kString) Out_PutQuoted(arg.text);
  if (arg.kind == TrovArgType::kInteger) Out_PutInt(arg.number);
  if (arg.kind == TrovArgType::kCharacter) Out_PutChar(static_cast<uint8_t>(arg.number));
}

}  // namespace

CharSink Out_SetCharSink(CharSink sink) { return std::exchange(currentSink, sink); }

void Out_PutChar(uint8_t byte) { currentSink(byte); }

void Out_PutText(const char* text) {
  for (; text && *text; ++text) Out_PutChar(*text);
}

void Out_PutQuoted(const char* text) {
  Out_PutChar('"');
  for (; text && *text; ++text) {
    if (*text == '"') Out_PutChar('"');
    Out_PutChar(*text);
  }
  Out_PutChar('"');
}

void Out_PutInt(int32_t value) {
  // The literal's size is 12: eleven characters for the longest value and a terminator.
  // std::to_chars writes no terminator, so the last byte is withheld from it and stays zero.
  char digits[sizeof "-2147483648"] = {};
  std::to_chars(digits, digits + sizeof digits - 1, value);
  Out_PutText(digits);
}

int Out_PutEvent(const TrovEvent& event) {
  Out_PutChar('[');
  Out_PutChar(static_cast<uint8_t>(event.tag));
  for (int i = 0; i < event.argCount; ++i) {
    PutArg(event.args[i]);
    // The last argument brings the bracket instead of a separator: 7 and 8 after tag T give
    // [T7;8].
    Out_PutChar(i + 1 < event.argCount ? ';' : ']');
  }
  return Trov_ResultOfTag(event.tag);
}

DocPicture* Out_FindPageItemById(const PageDoc& page, int id) {
  for (DocPicture& picture : page.pictures) {
    if (picture.id == id) return &picture;
  }
  return nullptr;
}

}  // namespace lumorix
