// The hook through which long operations report to the caller of the engine, the checkpoints at which an abort takes
// effect, and the pause in which the caller may look at the work in progress. Everything runs on the caller's thread:
// a tick is a plain call, and the hook may call D_Cancel or read the shown state from inside it.
#pragma once

#include <cstdint>

#include "engine/bitmap/box.h"
#include "engine/core/status.h"

namespace lumorix {

struct WordChunk;

enum class InteractCode : int {
  kProgressTick = 1,
  kReviewWaiting = 2,
  kPaused = 3,
  kMemoryLow = 4,
  kPageGivenUp = 5,  // For lack of memory; the stage then sets the cancel flag.
  kFatalError = 6,
};

struct InteractHook {
  void (*notify)(InteractCode code, void* context) = nullptr;
  void* context = nullptr;
  bool answers = false;  // It ends pauses and answers word reviews. Without such a hook the engine never waits.
};

// The hook outlives D_Shutdown. Returns the one that it replaces.
InteractHook Eng_SetInteractHook(const InteractHook& hook);
// Whether waiting for the hook's answer can ever end.
bool Eng_CanWaitForAnswer();

// Reaches the hook while interaction callbacks are on; a fatal error always does.
void Eng_Interact(InteractCode code);
inline void Eng_Tick() { Eng_Interact(InteractCode::kProgressTick); }

// --- Checkpoints of the page analysis. The abort flag is not the cancel flag: D_Cancel never raises it. ---

// Thrown at a checkpoint; whoever brackets the page processing catches it before the pools are released.
struct PageAnalysisAborted {};

void Eng_CheckAbort();
void Eng_TickCheckAbort();
bool Eng_TickQueryAbort();  // A tick, then the flag; never throws PageAnalysisAborted.
void Eng_RequestAbort();
void Eng_ResetCheckpoint();

// --- The interaction display ---

enum class InteractKind : uint32_t { kNone = 0, kWordInWork = 1, kWordText = 2, kWordEmitted = 3, kWordHandedOut = 4 };

struct InteractState {
  InteractKind kind = InteractKind::kNone;
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
  uint32_t wordStyle = 0;  // The serif vote in the low byte, the italic vote in the next.
  char text[44] = {};
};

struct InteractStateFull : InteractState {
  uint8_t reserved[32] = {};
};

// With the display on, these store what is shown and pause; otherwise they do nothing.
void Eng_InteractShowRect(InteractKind kind, const Box& box);
void Eng_InteractShowWord(const WordChunk& word);

void Eng_InteractWordText(const WordChunk& word);
void Eng_SetInteractRect(const Box& box);
void Eng_SetInteractKind(InteractKind kind);
// Calls the hook until it reads the state out or cancels.
StatusFlags Eng_InteractPause();

}  // namespace lumorix
