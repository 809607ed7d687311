// Page events, from which the document model is built. The output loop sends them during recognition, the markup reader
// while it reads TROV text; an event is one record of that markup.
#pragma once

#include <cstdint>

#include "engine/result/trov_tags.h"

namespace lumorix {

struct TrovArg {
  TrovArgType kind = TrovArgType::kNone;
  int32_t number = 0;          // An integer, or the byte of a character.
  const char* text = nullptr;  // Of a string; borrowed until the event has been applied.

  static constexpr TrovArg String(const char* text) { return {TrovArgType::kString, 0, text}; }
  static constexpr TrovArg Integer(int32_t value) { return {TrovArgType::kInteger, value, nullptr}; }
  static constexpr TrovArg Character(char letter) {
    return {TrovArgType::kCharacter, static_cast<uint8_t>(letter), nullptr};
  }
};

struct TrovEvent {
  TrovTag tag = TrovTag::kNone;
  int argCount = 0;
  const TrovArg* args = nullptr;

  // An absent argument reads as 0, or as null.
  int32_t Number(int position) const { return position < argCount ? args[position].number : 0; }
  const char* Text(int position) const { return position < argCount ? args[position].text : nullptr; }
};

constexpr int kTrovPageEnded = -2;
constexpr int kTrovInputEnded = -3;

// 0, except for the two tags after which a reader stops.
constexpr int Trov_ResultOfTag(TrovTag tag) {
  return tag == TrovTag::kPageEnd ? kTrovPageEnded : tag == TrovTag::kInputEnd ? kTrovInputEnded : 0;
}

// Returns Trov_ResultOfTag. A malformed event, or a lack of memory, ends the operation through Util_Abort.
int Doc_ApplyTrovEvent(const TrovEvent& event);

// Appends a character to the current line, with the last confidence and box. White space is dropped.
void Doc_AddChar(uint8_t code);

}  // namespace lumorix
