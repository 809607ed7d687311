// The top of the pull chain: asks for recognised words one by one and turns them into the page events that build the
// document model.
#pragma once

#include "engine/bitmap/box.h"

namespace lumorix {

struct WordChunk;

// Resets the document model and the loop, and applies the header. Returns 0.
int Trov_StartPageOutput();
void Trov_ResetOutputState();

// Runs until the words of the image block are used up or the page is cancelled. Returns the word source's end code:
// kPullEndOfPage, kPullRowSourceEnded or kPullEndOfStrip.
int Trov_RunOutputLoop();
// The same with the words of any source that answers as Line_NextWordChunk does.
int Trov_RunOutputLoop(int (*nextWord)(WordChunk*& word, int& region));

// Closes a page that is still open and forgets the state of the loop. Returns 0.
int Trov_EndOutput();
void Trov_FreeRegionStates();
void Trov_ClearPageOpenFlag();
// The loop's share of the release of page data; it holds none in the pools.
void Trov_FreePageData();

enum class RuleDirection : char { kHorizontal = 'H', kVertical = 'V' };

// Whether a rule, given by its box in pixels, touches a text zone.
bool Trov_IsRuleInTextRegion(const Box& rule, RuleDirection direction);

}  // namespace lumorix
