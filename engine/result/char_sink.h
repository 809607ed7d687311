// The one-byte output function through which every writer emits its text, and the markup primitives on top of it.
#pragma once

#include <cstdint>

namespace lumorix {

struct DocPicture;
struct PageDoc;
struct TrovEvent;

using CharSink = void (*)(uint8_t byte);

// Returns the sink that was in place. Until the first call it is the page-output queue.
CharSink Out_SetCharSink(CharSink sink);

// Installs a sink until the end of the scope.
class ScopedCharSink {
 public:
  explicit ScopedCharSink(CharSink sink) : previous_(Out_SetCharSink(sink)) {}
  ScopedCharSink(const ScopedCharSink&) = delete;
  ScopedCharSink& operator=(const ScopedCharSink&) = delete;
  ~ScopedCharSink() { Out_SetCharSink(previous_); }

 private:
  CharSink previous_;
};

void Out_PutChar(uint8_t byte);
void Out_PutText(const char* text);
// In double quotes, with those inside doubled; null is the empty text.
void Out_PutQuoted(const char* text);
void Out_PutInt(int32_t value);
// As a TROV record without a ';' after the tag letter. Returns Trov_ResultOfTag.
int Out_PutEvent(const TrovEvent& event);

DocPicture* Out_FindPageItemById(const PageDoc& page, int id);

}  // namespace lumorix
