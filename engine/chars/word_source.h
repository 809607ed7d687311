// Where words come from: each line that the fragment stage delivers is cut into words by its gaps and dot leaders,
// waits as a "group" among the pending lines, and is handed to the word driver one word at a time.
#pragma once

namespace lumorix {

struct LineStats;
struct SpanFragment;
struct TextLine;
struct WordChunk;

void Chunk_ResetWordPage();
void Chunk_SetupWordSplit();

// The fragment stage's delivery point. Takes over the chain, which is ordered by left edge, and copies `stats`.
void Line_NewFromSegment(SpanFragment* chain, bool noMerge, const LineStats* stats);
// Measures the group's gaps and cuts it into words afresh.
void Chunk_SplitLineIntoWords(TextLine& group);
// Adds the group to the pending ones, which are ordered by their bottom rows.
void Chunk_InsertGroup(TextLine& group);
// Takes in the pending groups that continue this one to the left or right.
void Chunk_MergeSideGroups(TextLine& group);
void Chunk_UnlinkGroup(TextLine& group);
// Frees the pending groups that are too low to be text.
void Chunk_DropSmallGroups();

// Both return kPullItem, or the fragment stage's end code once nothing is pending.
int Chunk_NextGroup(TextLine*& group);
int Chunk_PullWordChunk(WordChunk*& word);

// Whether a word of the region that starts above row `y` may still come from here.
bool Chunk_HasPendingAbove(int region, int y);
// Whether the fragment stage is in the middle of this region.
bool Chunk_IsRegionBeingRead(int region);
// Of the words handed out so far.
int Chunk_MaxWordBottom();
unsigned Chunk_GroupsHandedOut();
// `heir` takes the place of `word` if that was to be handed out next.
void Chunk_ReplaceCurrentWord(const WordChunk* word, WordChunk* heir);

}  // namespace lumorix
