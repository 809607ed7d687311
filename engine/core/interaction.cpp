/*
 * Lets a host watch recognition, pause it and stop it, through one hook and one record of what is
 * on show. The Show functions fill the record and enter Eng_InteractPause, which notifies the hook
 * repeatedly until it reads the record or cancels. Aborting an analysis is separate:
 * Eng_RequestAbort raises a flag, which later checkpoints notice.
 */
#include "engine/core/interaction.h"

#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/engine.h"

namespace lumorix {
namespace {

struct Interaction {
  InteractHook hook;
  InteractStateFull shown;
  bool abortRequested = false;
  uint32_t checkpointsPassed = 0;
};
Interaction interaction;

bool IsDisplayOn() {
  return Prop_IsOn(EngineParam::kInteractionDisplay) && Prop_IsOn(EngineParam::kInteractionCallbacks);
}

// Clearing kPaused is what ends the loop in Eng_InteractPause, so reading the state doubles as the
// host's answer.
template <typename State>
int ReadOutAndResume(State& state) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kGetInteractState)) return refusal;
  state = interaction.shown;
  Eng_ClearStatusFlags(StatusFlag::kPaused);
  return kOk;
}

}  // namespace

// Hands back the previous hook, so that a caller can put it back later.
InteractHook Eng_SetInteractHook(const InteractHook& hook) { return std::exchange(interaction.hook, hook); }

// Guards the pause loop: a hook that does not answer would leave it spinning.
bool Eng_CanWaitForAnswer() {
  return interaction.hook.notify != nullptr && interaction.hook.answers &&
         Prop_IsOn(EngineParam::kInteractionCallbacks) && !Eng_HasStatus(StatusFlag::kFatalError);
}

void Eng_Interact(InteractCode code) {
  if (interaction.hook.notify == nullptr) return;
  // A fatal error is reported even when callbacks are switched off.
  if (code == InteractCode::kFatalError || Prop_IsOn(EngineParam::kInteractionCallbacks)) {
    interaction.hook.notify(code, interaction.hook.context);
  }
}

int D_Cancel() {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kCancel)) return refusal;
  Eng_SetStatusFlags(StatusFlag::kCancelRequested);
  Eng_ClearStatusFlags({StatusFlag::kPaused, StatusFlag::kReviewWaiting});
  return kOk;
}

void Eng_CheckAbort() {
  ++interaction.checkpointsPassed;
  // Outside page processing the request stays pending until a later check or Eng_ResetCheckpoint.
  if (interaction.abortRequested && Eng_HasStatus(StatusFlag::kProcessingPage)) throw PageAnalysisAborted();
}

// Ticks first, so a request made during the tick takes effect in the same call.
void Eng_TickCheckAbort() {
  Eng_Tick();
  Eng_CheckAbort();
}

// Reports the request instead of throwing, whether or not a page is being processed.
bool Eng_TickQueryAbort() {
  Eng_Tick();
  return interaction.abortRequested;
}

void Eng_RequestAbort() { interaction.abortRequested = true; }

void Eng_ResetCheckpoint() {
  interaction.abortRequested = false;
  interaction.checkpointsPassed = 0;
}

void Eng_SetInteractKind(InteractKind kind) { interaction.shown.kind = kind; }

void Eng_SetInteractRect(const Box& box) {
  InteractState& shown = interaction.shown;
  shown.top = box.top;
  shown.bottom = box.bottom;
  shown.left = box.left;
  shown.right = box.right;
}

void Eng_InteractWordText(const WordChunk& word) {
  InteractState& shown = interaction.shown;
  constexpr size_t kRoom = sizeof(shown.text) - 1;
  size_t length = 0;
  for (const Chunk* chunk = word.chunks; chunk != nullptr; chunk = chunk->next) {
    const std::string_view text = chunk->guesses != nullptr ? chunk->guesses->Text() : "~";
    // Chunks reading "c", nothing and "t" show as "c~t". Once the buffer is full, copy takes 0
    // characters, which leaves room for the NUL.
    length += text.copy(shown.text + length, kRoom - length);
  }
  shown.text[length] = '\0';
  // Serif fills the low byte and italic the next: 2 and 1 give 258.
  shown.wordStyle = static_cast<uint8_t>(word.style.serif) | static_cast<uint8_t>(word.style.italic) << 8;
}

void Eng_InteractShowRect(InteractKind kind, const Box& box) {
  if (!IsDisplayOn()) return;
  Eng_SetInteractKind(kind);
  Eng_SetInteractRect(box);
  Eng_InteractPause();
}

void Eng_InteractShowWord(const WordChunk& word) {
  if (!IsDisplayOn()) return;
  // The text must be in place before the next call, which pauses and lets the host read it.
  Eng_InteractWordText(word);
  Eng_InteractShowRect(InteractKind::kWordText, word.box);
}

StatusFlags Eng_InteractPause() {
  {
    const StatusFlagScope paused(StatusFlag::kPaused);
    // Tested anew after each notification, since the hook may have answered, cancelled or switched
    // callbacks off.
    while (Eng_HasStatus(StatusFlag::kPaused) && !Eng_IsCancelRequested() && Eng_CanWaitForAnswer()) {
      Eng_Interact(InteractCode::kPaused);
    }
  }
  return Eng_StatusFlags();
}

int D_GetInteractState(InteractState& state) { return ReadOutAndResume(state); }

int D_GetInteractStateFull(InteractStateFull& state) { return ReadOutAndResume(state); }

}  // namespace lumorix
