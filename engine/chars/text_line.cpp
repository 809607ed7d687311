#include "engine/chars/text_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <string_view>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/line_estimate.h"
#include "engine/chars/line_scoring.h"
#include "engine/chars/word_chunk.h"
#include "engine/chars/word_source.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/pool.h"
#include "engine/core/region.h"
#include "engine/format/word_style.h"
#include "engine/fragments/chunk_extents.h"
#include "engine/fragments/line_segments.h"
#include "engine/words/band_filter.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

struct LineModule {
  RecordPool<TextLine> lines;
  LineThresholds thresholds;
  bool usesSegmentSource = false;
  uint32_t linesIndexed = 0;  // Seeds the priorities, so that the same page gives the same trees.
  int64_t sortingTests = 0;
  // A bit for each region id whose line list may not be empty: a page of many zones holds lines in a few of them at
  // a time, and the walks over what is left look only at those. Set wherever a line is linked into a region's list.
  std::array<uint64_t, (kLastRegionId + 64) / 64> regionsWithLines = {};
  int64_t regionVisits = 0;
};
LineModule state;

void NoteRegionHoldsLines(int id) {
  if (id >= 0 && id <= kLastRegionId) state.regionsWithLines[id / 64] |= uint64_t{1} << (id % 64);
}

int MiddleRow(const Box& box) { return (box.top + box.bottom) / 2; }

// A line that starts with a drop capital is as tall as several, and is placed by its top.
int SortingRow(const TextLine& line) {
  return line.firstWord && line.firstWord->marks.Has(WordMark::kDropCap) ? line.box.top : MiddleRow(line.box);
}

// The region's lines are kept in a tree in list order, balanced by random priorities, so that a placement finds the
// first line that sorts below its row without walking all those above: a region of noise holds thousands of pending
// lines, and their list is not sorted once their boxes have changed. A drop capital sorts by its top; whatever the
// first word, a line sorts by no greater row than SortingBound.
int SortingBound(const TextLine& line) { return std::max<int>(line.box.top, MiddleRow(line.box)); }

int GreatestRowOf(const TextLine* subtree) { return subtree ? subtree->index.greatestRow : INT_MIN; }

void Recount(TextLine& line) {
  line.index.greatestRow =
      std::max({SortingBound(line), GreatestRowOf(line.index.left), GreatestRowOf(line.index.right)});
}

// From `line` up, as far as the rows change: the line's box, or what lies below it, is new.
void RecountUpwards(TextLine* line) {
  for (; line; line = line->index.parent) {
    const int before = line->index.greatestRow;
    Recount(*line);
    if (line->index.greatestRow == before) return;
  }
}

// `replacement` takes the place of `child` under its parent.
void ReplaceChild(TextLine& child, TextLine* replacement) {
  if (TextLine* parent = child.index.parent) {
    (parent->index.left == &child ? parent->index.left : parent->index.right) = replacement;
  }
  if (replacement) replacement->index.parent = child.index.parent;
}

// Lifts `line` above its parent, keeping the order.
void RotateUp(TextLine& line) {
  TextLine& parent = *line.index.parent;
  ReplaceChild(parent, &line);
  const bool isLeft = parent.index.left == &line;
  TextLine*& inner = isLeft ? line.index.right : line.index.left;
  (isLeft ? parent.index.left : parent.index.right) = inner;
  if (inner) inner->index.parent = &parent;
  inner = &parent;
  parent.index.parent = &line;
  Recount(parent);
  Recount(line);
}

uint32_t NextPriority() {
  uint32_t bits = ++state.linesIndexed * 0x9E3779B9u;
  bits ^= bits >> 16;
  bits *= 0x85EBCA6Bu;
  return bits ^ (bits >> 13);
}

// The line has just been linked into its region's list.
void AddToIndex(TextLine& line) {
  line.index = {.priority = NextPriority()};
  // Its neighbour before it, or else after it, has a free link on the line's side.
  if (line.prev && !line.prev->index.right) {
    line.prev->index.right = &line;
    line.index.parent = line.prev;
  } else if (line.next) {
    line.next->index.left = &line;
    line.index.parent = line.next;
  }
  Recount(line);
  while (line.index.parent && line.index.parent->index.priority < line.index.priority) RotateUp(line);
  RecountUpwards(line.index.parent);
}

// Before the line is unlinked from its region's list.
void RemoveFromIndex(TextLine& line) {
  while (line.index.left && line.index.right) {
    RotateUp(line.index.left->index.priority > line.index.right->index.priority ? *line.index.left : *line.index.right);
  }
  TextLine* parent = line.index.parent;
  ReplaceChild(line, line.index.left ? line.index.left : line.index.right);
  RecountUpwards(parent);
  line.index = {};
}

TextLine* RootOf(TextLine* line) {
  while (line && line->index.parent) line = line->index.parent;
  return line;
}

TextLine* LastOf(TextLine* subtree) {
  while (subtree && subtree->index.right) subtree = subtree->index.right;
  return subtree;
}

// The first line of the subtree, in list order, that sorts by a row greater than `row`.
TextLine* FirstSortedBelow(TextLine* subtree, int row) {
  if (GreatestRowOf(subtree) <= row) return nullptr;
  if (TextLine* found = FirstSortedBelow(subtree->index.left, row)) return found;
  ++state.sortingTests;
  if (SortingRow(*subtree) > row) return subtree;
  return FirstSortedBelow(subtree->index.right, row);
}

void UnlinkListed(Region& region, TextLine& line) {
  if (!line.prev && region.textLines != &line) return;
  RemoveFromIndex(line);
  Line_Unlink(region.textLines, line);
}

bool HasSlope(const TextLine* line, SlopeState atLeast) {
  return line && line->estimate && line->estimate->slopeState >= atLeast;
}

void BorrowNearestStrongSlope(TextLine& line) {
  if (HasSlope(&line, SlopeState::kWeak)) return;
  for (const TextLine *above = line.prev, *below = line.next; above || below;) {
    if (HasSlope(above, SlopeState::kStrong)) return Line_BorrowSlope(line, *above->estimate);
    if (HasSlope(below, SlopeState::kStrong)) return Line_BorrowSlope(line, *below->estimate);
    if (above) above = above->prev;
    if (below) below = below->next;
  }
}

bool IsReliable(const EstimateEntry* entry) { return entry && entry->weight >= kWeightReliable; }

// Whether the word shows both ends of its letters, and is not so tall that it may reach into another line.
bool CanStartLine(const WordChunk& word, const LineEstimate& estimate) {
  const EstimateEntry* baseline = estimate.Head(EstimateBand::kBaseline);
  const EstimateEntry* meanLine = estimate.Head(EstimateBand::kMeanLine);
  const EstimateEntry* topLine = estimate.Head(EstimateBand::kTopLine);
  if (!IsReliable(baseline) || !(IsReliable(meanLine) || IsReliable(topLine))) return false;
  const int meanRow = meanLine ? meanLine->value : topLine->value + (baseline->value - topLine->value) / 4;
  const int xHeight = baseline->value - meanRow + 1;
  return xHeight > 1 && word.box.bottom - word.box.top <= 2 * xHeight + xHeight / 2;
}

// The line keeps its borrowed slope.
void AdoptMeasurements(LineEstimate& lineEstimate, LineEstimate& measured) {
  lineEstimate.box = measured.box;
  for (int band = 0; band < kEstimateBandCount; ++band) {
    EstimateEntry*& head = measured.bands[band];
    if (!head) continue;
    Est_ClearBand(lineEstimate, static_cast<EstimateBand>(band));
    lineEstimate.bands[band] = head;
    head = std::exchange(head->next, nullptr);
  }
}

bool LeavesNoCharacter(const Chunk& chunk) {
  return chunk.guesses && chunk.guesses->Text().find_first_not_of(kRejectCode) == std::string_view::npos;
}

void RemoveSilentChunks(WordChunk& word) {
  for (Chunk** link = &word.chunks; *link;) {
    if (LeavesNoCharacter(**link)) {
      Chunk_Free(std::exchange(*link, (*link)->next));
    } else {
      link = &(*link)->next;
    }
  }
}

bool ReadsAsNoise(const TextLine& line) {
  int characters = 0;
  int thinCharacters = 0;
  int unreadChunks = 0;
  int words = 0;
  int unconfirmedWords = 0;
  for (const WordChunk* word = line.firstWord; word; word = word->next) {
    ++words;
    unconfirmedWords += !word->flags.Has(WordFlag::kConfirmed);
    for (const Chunk* chunk = word->chunks; chunk; chunk = chunk->next) {
      unreadChunks += chunk->guesses == nullptr;
      for (char code : chunk->guesses ? chunk->guesses->Text() : "") {
        ++characters;
        thinCharacters += Cset_HasClass(code, CharClass::kPunctuation) ||
                          std::string_view("tI1li").find(code) != std::string_view::npos;
      }
    }
  }
  characters += unreadChunks;
  thinCharacters += unreadChunks;
  if (characters < 11) return false;
  return (4 * thinCharacters > 3 * characters && 2 * unconfirmedWords > words) ||
         (2 * thinCharacters > characters && unconfirmedWords == words && unreadChunks > 0);
}

}  // namespace

int Line_CreatePools() {
  state.lines.Create("line", kPagePoolFlags, 20);
  Line_ResetPage();
  state.usesSegmentSource = false;
  state.linesIndexed = 0;
  state.regionsWithLines = {};
  Line_CreateSegmentPool();
  Line_InitGeometryPools();
  return kOk;
}

void Line_SetupResolution() {
  const PageGeometry& page = Eng_PageGeometry();
  state.thresholds = {
      .largeWordSize = page.yDpi / 2, .closeGap = 3 * page.xDpi / 10, .minLineHeight = 4 * page.yDpi / 100};
}

const LineThresholds& Line_Thresholds() { return state.thresholds; }

int Line_UseSegmentSource() {
  state.usesSegmentSource = true;
  return kOk;
}

bool Line_UsesSegmentSource() { return state.usesSegmentSource; }

bool Line_PlaceWord(WordChunk* word) {
  RemoveSilentChunks(*word);
  if (!word->chunks) {
    Line_RemoveWord(word);
    return false;
  }
  // A leader keeps the box of all its dots, though it is read as one.
  if (!word->marks.Has(WordMark::kLeader)) Chunk_WordBoxFromChunks(*word);
  if (!word->line || !word->line->estimate) Line_AssignWord(word, AssignMode::kAlways);
  if (word) Line_StripPlacedWord(*word);
  return word != nullptr;
}

bool Line_AssignWord(WordChunk*& word, AssignMode mode) {
  if (state.usesSegmentSource) return Line_AssignWordByScore(word, mode);
  if (word->marks.Has(WordMark::kDropCap)) {
    word->flags.Set(WordFlag::kDropCap);
    word->flags.Clear(WordFlag::kWordPassDone);
  }
  LineEstimate* estimate = Line_PrepareWordEstimate(*word, mode);
  return estimate && Line_StartWithEstimate(*word, estimate);
}

LineEstimate* Line_PrepareWordEstimate(WordChunk& word, AssignMode mode) {
  LineEstimate* estimate = Est_BuildForWord(word, word.box.left);
  if (!estimate || mode == AssignMode::kAlways || CanStartLine(word, *estimate)) return estimate;
  Est_Free(estimate);
  return nullptr;
}

bool Line_StartWithEstimate(WordChunk& word, LineEstimate* estimate) {
  const bool isListed = Line_InsertInRegion(word);
  if (isListed && !word.line->estimate) {
    word.line->estimate = estimate;
    return true;
  }
  if (isListed) AdoptMeasurements(*word.line->estimate, *estimate);
  Est_Free(estimate);
  return isListed;
}

bool Line_InsertInRegion(WordChunk& word) {
  Region* region = Rgn_Find(word.region);
  if (!region) return false;
  if (!word.line) {
    if (!Line_NewForWord(word)) return false;
    Line_MeasureGaps(&word, &word, word.line->gaps);
  }
  TextLine& line = *word.line;
  UnlinkListed(*region, line);
  // Before the first line that sorts below the middle of this one.
  TextLine* const root = RootOf(region->textLines);
  const TextLine* below = FirstSortedBelow(root, MiddleRow(line.box));
  Line_LinkAfter(region->textLines, below ? below->prev : LastOf(root), line);
  NoteRegionHoldsLines(region->id);
  AddToIndex(line);
  BorrowNearestStrongSlope(line);
  return true;
}

int64_t Line_SortingTests() { return state.sortingTests; }

void Line_StripPlacedWord(WordChunk& word) {
  for (Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    Chunk_FreeTemplate(*chunk);
    Chunk_FreeCombs(*chunk);
  }
  Frag_FreeSpanFragmentChain(std::exchange(word.fragments, nullptr));
}

PoolVector<int> Line_RegionsWithLines() {
  PoolVector<int> regions;
  for (size_t word = 0; word < state.regionsWithLines.size(); ++word) {
    for (uint64_t bits = state.regionsWithLines[word]; bits != 0; bits &= bits - 1) {
      const int id = static_cast<int>(word * 64) + std::countr_zero(bits);
      ++state.regionVisits;
      // A list that the region table has let go of, or that has been emptied, drops out here.
      if (Line_FirstOfRegion(id) == nullptr) {
        state.regionsWithLines[word] &= ~(uint64_t{1} << (id % 64));
      } else if (id != kDefaultRegion) {
        regions.push_back(id);
      }
    }
  }
  return regions;
}

int64_t Line_RegionVisits() { return state.regionVisits; }

void Line_CountRegionVisit() { ++state.regionVisits; }

TextLine* Line_FirstOfRegion(int region) {
  const Region* record = Rgn_Find(region);
  return record ? record->textLines : nullptr;
}

void Line_UnlinkFromRegion(TextLine& line, int region) {
  if (Region* record = Rgn_Find(region)) UnlinkListed(*record, line);
}

void Line_SettleAfterRemoval(TextLine& line, int region) {
  if (line.firstWord) return Line_UpdateBox(line);
  Line_UnlinkFromRegion(line, region);
  Line_Free(&line);
}

void Line_RemoveWord(WordChunk* word) {
  TextLine* line = word->line;
  const int region = word->region;
  Chunk_FreeWordChunk(word);
  if (line) Line_SettleAfterRemoval(*line, region);
}

TextLine* Line_New() { return state.lines.New(); }

TextLine* Line_NewForWord(WordChunk& word) {
  TextLine* line = Line_New();
  if (!line) return nullptr;
  line->box = word.box;
  line->firstWord = line->lastWord = &word;
  Line_SetWordLinks(line, word, nullptr, nullptr);
  return line;
}

void Line_Free(TextLine* line) {
  if (!line) return;
  Est_Free(line->estimate);
  state.lines.Free(line);
}

void Line_FreeWithWords(TextLine* line) {
  if (!line) return;
  for (WordChunk* next = line->firstWord; next;) Chunk_FreeWordChunk(std::exchange(next, next->next));
  Line_Free(line);
}

void Line_FreeAll() {
  Line_FreePage();
  Pool_ForEachBlock(state.lines.id(), [](void* line) { Line_FreeWithWords(static_cast<TextLine*>(line)); });
  // Both still point at lines that were under way.
  Line_ResetPage();
  Chunk_ResetWordPage();
  state.linesIndexed = 0;  // Each page's trees are shaped alike, whatever pages came before.
}

void Line_FreePage() {
  for (const int region : Line_RegionsWithLines()) {
    // Like a walk over the table, this passes over the regions hidden from the caller.
    if (Rgn_Next(region) != region) continue;
    while (TextLine* line = Line_FirstOfRegion(region)) {
      Line_UnlinkFromRegion(*line, region);
      Line_FreeWithWords(line);
    }
  }
}

void Line_UpdateBox(TextLine& line) {
  Word_InitEmptyBox(line.box);
  for (WordChunk* word = line.firstWord; word; word = word->next) {
    word->line = &line;
    Word_UnionBox(line.box, word->box);
  }
  RecountUpwards(&line);
}

void Line_CollectStyles(TextLine& line) {
  for (WordChunk* word = line.firstWord; word; word = word->next) Font_CollectWordStyle(*word);
}

bool Line_DiscardNoiseLine(TextLine& line, int region) {
  const Region* record = Rgn_Find(region);
  const bool isInRule =
      record && (record->kind == RegionKind::kVerticalRule || record->kind == RegionKind::kHorizontalRule);
  if (!isInRule && line.box.bottom - line.box.top >= state.thresholds.minLineHeight && !ReadsAsNoise(line))
    return false;
  Line_UnlinkFromRegion(line, region);
  Line_FreeWithWords(&line);
  return true;
}

bool Line_WordHasBareChunk(const WordChunk& word) {
  const Chunk* chunk = word.chunks;
  while (chunk && chunk->combs) chunk = chunk->next;
  return chunk != nullptr;
}

void Line_SetWordLinks(TextLine* line, WordChunk& word, WordChunk* prev, WordChunk* next) {
  word.line = line;
  word.prev = prev;
  word.next = next;
}

void Line_InsertWordBefore(WordChunk& next, WordChunk& word) {
  Line_SetWordLinks(next.line, word, next.prev, &next);
  if (next.prev) next.prev->next = &word;
  if (next.line && next.line->firstWord == &next) next.line->firstWord = &word;
  next.prev = &word;
}

void Line_LinkAfter(TextLine*& head, TextLine* above, TextLine& line) {
  line.prev = above;
  line.next = std::exchange(above ? above->next : head, &line);
  if (line.next) line.next->prev = &line;
}

void Line_Unlink(TextLine*& head, TextLine& line) {
  if (!line.prev && head != &line) return;
  (line.prev ? line.prev->next : head) = line.next;
  if (line.next) line.next->prev = line.prev;
  line.prev = line.next = nullptr;
}

int Line_Interpolate(int x, int x0, int x1, int y0, int y1) {
  if (x1 == x0) return y0;
  return y0 + static_cast<int>((int64_t{x - x0} * (y1 - y0) + (x1 - x0) / 2) / (x1 - x0));
}

}  // namespace lumorix
