// Text lines, and the top of the pull chain. Words are finished out of order; this module places each on its line,
// keeps the lines of every region sorted, and releases a line to the output loop only when nothing can still arrive
// above it. Lines come from a page pool.
#pragma once

#include <cstdint>

#include "engine/bitmap/box.h"
#include "engine/core/flag_set.h"
#include "engine/core/pool_containers.h"
#include "engine/fragments/line_gaps.h"
#include "engine/fragments/line_stats.h"

namespace lumorix {

struct Chunk;
struct LineEstimate;
struct WordChunk;

enum class LineFlag : uint16_t {
  kUpsideDownTested = 0x1,
  kNoMerge = 0x2,  // Never merged with a line beside it.
};

// What the word passes make of a line's words.
enum class LineKind : uint8_t {
  kUnknown,
  kOrdinary,
  kSpacedOut,  // L i k e  t h i s.
};

struct TextLine;

// A listed line's place in its region's index: a tree of the region's lines in list order, in which each line holds
// the greatest row by which a line of its subtree may be sorted. This module keeps it as lines are linked, unlinked
// and measured (Line_UpdateBox); a placement then looks only at the lines near its row.
struct LineIndexLinks {
  TextLine* parent = nullptr;
  TextLine* left = nullptr;
  TextLine* right = nullptr;
  uint32_t priority = 0;  // Not below its children's.
  int greatestRow = 0;
};

// A line is in its region's list exactly when it has an estimate, which it gets with its first placed word. A listed
// line's box changes through Line_UpdateBox, or just before the line leaves its list.
struct TextLine {
  Box box;
  TextLine* next = nullptr;  // In its region's list, top to bottom, or among the pending groups.
  TextLine* prev = nullptr;
  LineEstimate* estimate = nullptr;  // Owned.
  WordChunk* firstWord = nullptr;
  WordChunk* lastWord = nullptr;
  LineGapStats gaps;
  FlagSet<LineFlag> flags;
  LineKind kind = LineKind::kUnknown;
  uint16_t serifVotes = 0;  // Tallied by the font statistics.
  uint16_t sansSerifVotes = 0;
  LineStats stats;
  LineIndexLinks index;
};

// Sizes in pixels that follow the page's resolution.
struct LineThresholds {
  int largeWordSize = 0;
  int closeGap = 0;
  int minLineHeight = 0;
};

int Line_CreatePools();
void Line_SetupResolution();
const LineThresholds& Line_Thresholds();
void Line_ResetPage();
// From now on words come from the row-scanning segment builder, and find their lines by scoring.
int Line_UseSegmentSource();
bool Line_UsesSegmentSource();

// The output loop's entry. kPullItem gives a word, which the caller frees with Chunk_FreeWordChunk; kPullEndOfLine
// follows each line's last word; kPullEndOfRegion names a finished region; kPullEndOfPage and the codes below it end
// the page. `region` must keep its value from call to call.
int Line_NextWordChunk(WordChunk*& word, int& region);
// Pulls words until a line can be released, and gives its first word. Else returns the word driver's end code.
int Line_PullWords(WordChunk*& words, int& region);
// Takes the head of `pending`, or the part of it before a word break. The word stays in its line until it is freed.
WordChunk* Line_TakeNextWord(WordChunk*& pending);
bool Line_HasPendingAbove(int region, int y);
// How many times the searches for a word above have walked the word driver's queue, for the tests.
int64_t Line_QueueWalks();
bool Line_RegionHasReadyLine(int region);
bool Line_NextFinishedRegion(int& region);

enum class AssignMode {
  kIfReliable = 0,  // Only a word that shows a baseline and a top line may start a line's estimate.
  kAlways = 1,
};

// False when nothing was left of the word, which is then freed.
bool Line_PlaceWord(WordChunk* word);
// Gives the word's line an estimate and its place in the region. `word` becomes null when another absorbs it.
bool Line_AssignWord(WordChunk*& word, AssignMode mode);
// A new estimate for the word, or null when `mode` refuses it.
LineEstimate* Line_PrepareWordEstimate(WordChunk& word, AssignMode mode);
// Line_InsertInRegion, after which the line takes over `estimate` or its measurements. False without memory.
bool Line_StartWithEstimate(WordChunk& word, LineEstimate* estimate);
// Makes a line for a word that has none. False without memory.
bool Line_InsertInRegion(WordChunk& word);
// How many lines the placements so far have looked at, for the tests.
int64_t Line_SortingTests();
// Releases what only recognition needs: templates, combs and fragments.
void Line_StripPlacedWord(WordChunk& word);

// The head of the region's line list, or null.
TextLine* Line_FirstOfRegion(int region);
// Every region whose line list is not empty, by id; the default region, which stands in no list, is left out.
PoolVector<int> Line_RegionsWithLines();
// How many regions the searches for lines have looked at, for the tests; a walk of all regions counts each it passes.
int64_t Line_RegionVisits();
void Line_CountRegionVisit();
void Line_UnlinkFromRegion(TextLine& line, int region);
// After a word has left `line`: shrinks its box, or frees it if that word was its last.
void Line_SettleAfterRemoval(TextLine& line, int region);
// Frees the word and settles its line.
void Line_RemoveWord(WordChunk* word);

TextLine* Line_New();
// A line holding only this word, with its box.
TextLine* Line_NewForWord(WordChunk& word);
// Frees the line and its estimate, but not its words.
void Line_Free(TextLine* line);
void Line_FreeWithWords(TextLine* line);
// Every line still allocated.
void Line_FreeAll();
// Every line still in a region's list.
void Line_FreePage();
// Also points every word back at the line.
void Line_UpdateBox(TextLine& line);
void Line_CollectStyles(TextLine& line);
// Frees a line of specks and bars with its words, and says whether it did.
bool Line_DiscardNoiseLine(TextLine& line, int region);
Chunk* Line_FindBreakChunk(const WordChunk& word);
bool Line_WordHasBareChunk(const WordChunk& word);
void Line_SetWordLinks(TextLine* line, WordChunk& word, WordChunk* prev, WordChunk* next);
// Links `word` into the line of `next`.
void Line_InsertWordBefore(WordChunk& next, WordChunk& word);
// For both kinds of list, a region's and that of the pending groups. `above` is null for the head. A region's list
// changes only through Line_InsertInRegion and Line_UnlinkFromRegion, which keep its index as well.
void Line_LinkAfter(TextLine*& head, TextLine* above, TextLine& line);
// A line that is not in the list is left alone.
void Line_Unlink(TextLine*& head, TextLine& line);
int Line_Interpolate(int x, int x0, int x1, int y0, int y1);

}  // namespace lumorix
