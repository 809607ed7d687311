// Prepares a word for cutting: what its line has shown so far, which of its fragments belong to it, and its image.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <utility>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/chars/cut_candidates.h"
#include "engine/chars/cut_graph.h"
#include "engine/chars/line_estimate.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/format/font_table.h"
#include "engine/fragments/thresholds.h"
#include "engine/page/dot_matrix.h"
#include "engine/words/band_filter.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

// A word with this many chunks or more is not cut; Cut_BuildGraph frees its chunks and gives up.
constexpr int kTooManyChunks = 100;
constexpr int kTellingConfidence = 400;  // Weaker guesses say nothing about the word's style.
constexpr int kVeryLightInkDensity = 1200;

// The characters accepted on a line and perhaps its neighbours.
struct PrintRecord {
  int characters = 0;
  int touching = 0;
  int broken = 0;
  int surplusPieces = 0;
  int64_t confidenceSum = 0;

  void Add(const LineEstimate* estimate) {
    // A line without accepted characters adds nothing, so the count can stay 0; SetPrintLevels
    // returns before dividing by it.
    if (!estimate || estimate->charCount == 0) return;
    characters += estimate->charCount;
    touching += estimate->multiCount;
    broken += estimate->oversizeCount;
    surplusPieces += estimate->oversizeSum;
    confidenceSum += estimate->confidenceSum;
  }
};

PrintRecord CollectPrintRecord(const TextLine& line) {
  PrintRecord record;
  record.Add(line.estimate);
  // Twenty characters are evidence enough. A shorter line also draws on its neighbours, but only
  // those less than an inch of page rows away.
  if (record.characters >= 20) return record;
  const int inch = Eng_PageGeometry().yDpi;
  if (line.prev && line.box.top - line.prev->box.bottom < inch) record.Add(line.prev->estimate);
  if (line.next && line.next->box.top - line.box.bottom < inch) record.Add(line.next->estimate);
  return record;
}

// The level is the number of thresholds strictly exceeded: 20 percent against {0, 15, 30, 100}
// exceeds 0 and 15, which gives 2.
int LevelOf(int percent, std::initializer_list<int> thresholds) {
  return static_cast<int>(std::ranges::count_if(thresholds, [&](int threshold) { return percent > threshold; }));
}

void SetPrintLevels(CutGraph& graph, const PrintRecord& record) {
  // With so little evidence the graph keeps its default levels and mean confidence.
  if (record.characters < 5) return;
  // The division drops fractions, so 1 touching character among 200 counts as 0 percent and gives
  // level 0.
  graph.multiLevel = LevelOf(100 * record.touching / record.characters, {0, 15, 30, 100});
  graph.oversizeLevel = LevelOf(100 * record.broken / record.characters, {0, 5, 15, 100});
  // Measures the pieces beyond one for each broken character. With 10 broken and 13 surplus pieces
  // it is 100 * 3 / 10 = 30, which is over 20 and raises the level by one, though never past 3.
  const bool isShattered = record.broken > 0 && 100 * (record.surplusPieces - record.broken) / record.broken > 20;
  if (isShattered && graph.oversizeLevel < 3) ++graph.oversizeLevel;
  graph.meanConfidence = static_cast<int>(record.confidenceSum / record.characters);
}

// A style already assigned to the word decides alone. Otherwise the guesses above
// kTellingConfidence vote, the alternatives of one chunk each having a vote.
bool Cut_IsItalicWord(const WordChunk& word) {
  if (word.styleId != 0) return Font_IsItalic(static_cast<int>(word.styleId));
  int telling = 0;
  int italic = 0;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    for (const Guess* guess = chunk->guesses; guess; guess = guess->next) {
      if (guess->confidence <= kTellingConfidence) continue;
      ++telling;
      if (guess->style.italic == StyleVote::kYes) ++italic;
    }
  }
  // Needs a strict majority, so a tie, or no telling guess at all, means upright.
  return 2 * italic > telling;
}

// Where the tops of a word's full-height chunks lie, and those of its capitals in particular.
struct TopsSurvey {
  int chunks = 0;
  int nearCapLine = 0;
  int nearXLine = 0;
  int guesses = 0;
  int capitals = 0;
  int64_t squaresFromCapLine = 0;
  int64_t squaresFromXLine = 0;

  // Counts the chunk once but each of its telling guesses separately, so a chunk with two capital
  // guesses adds its squared distances twice. A top equally far from both lines counts as near
  // neither.
  void Add(const Chunk& chunk, const WordBands& bands) {
    const int64_t fromCapLine = std::abs(chunk.box.top - bands.capLine.centre);
    const int64_t fromXLine = std::abs(chunk.box.top - bands.xLine.centre);
    ++chunks;
    if (fromCapLine < fromXLine) ++nearCapLine;
    if (fromCapLine > fromXLine) ++nearXLine;
    for (const Guess* guess = chunk.guesses; guess; guess = guess->next) {
      if (guess->confidence <= kTellingConfidence) continue;
      ++guesses;
      if (!Cset_HasClass(guess->Code(), CharClass::kUpper)) continue;
      ++capitals;
      squaresFromCapLine += fromCapLine * fromCapLine;
      squaresFromXLine += fromXLine * fromXLine;
    }
  }
};

bool Cut_CapsAtXLine(const WordChunk& word, const WordBands& bands) {
  if (!bands.capLine.IsKnown() || !bands.xLine.IsKnown() || Seg_IsDotMatrixPage()) return false;
  TopsSurvey tops;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    // Rows grow downwards, so this leaves out chunks that begin in the lower half of the x-height,
    // such as commas. With the x line at 20 and the baseline at 40, a top at 30 still counts and
    // one at 31 does not.
    if (chunk->box.top <= (bands.xLine.centre + bands.baseline.centre) / 2) tops.Add(*chunk, bands);
  }
  // Also true when there is no telling guess, since both counts are then 0.
  const bool allCapitals = tops.capitals == tops.guesses;
  const bool mostlyCapitals = tops.guesses > 2 && 2 * tops.capitals > tops.guesses;
  if (tops.chunks <= 2 || !(allCapitals || mostlyCapitals)) return false;
  if (tops.squaresFromCapLine > tops.squaresFromXLine || (tops.nearCapLine > 0 && tops.nearXLine == 0)) return true;
  return tops.guesses > 3 && allCapitals && tops.nearCapLine > tops.nearXLine;
}

// Reads oversizeLevel, so SetPrintLevels must have run. The drop cap case comes last because it
// replaces the line's widths: a box 80 rows high gives a wide width of 80 and a character width of
// 60.
void SetExpectedWidths(CutGraph& graph, const LineGapStats& gaps) {
  graph.lineGap = gaps.letterGap;
  graph.charWidth = gaps.typicalWidth;
  graph.wideWidth = gaps.typicalHeight;
  // Where most characters are in pieces, the typical blob is narrower than a character.
  if (graph.oversizeLevel == 3) graph.charWidth = std::max(graph.charWidth, graph.wideWidth - (graph.wideWidth >> 2));
  if (graph.word->flags.Has(WordFlag::kDropCap)) {
    graph.wideWidth = graph.word->box.Height();
    graph.charWidth = 3 * graph.wideWidth / 4;
  }
}

// The bands come first because the small capitals test compares chunk tops with them. A word
// without a line keeps the default print levels and gets default gap statistics.
void Cut_SetLineStatistics(CutGraph& graph) {
  WordChunk& word = *graph.word;
  graph.bandsKnown = Word_EstimateLineBands(word, graph.bands);
  if (word.line) SetPrintLevels(graph, CollectPrintRecord(*word.line));
  const LineGapStats gaps = word.line ? word.line->gaps : LineGapStats{};
  SetExpectedWidths(graph, gaps);

  const bool hasSmallCapitals = Cut_CapsAtXLine(word, graph.bands);
  // Assigned rather than set, so that a negative result also clears a flag left on the word
  // earlier.
  word.flags.Assign(WordFlag::kSmallCapitals, hasSmallCapitals);
  graph.flags.Assign(CutGraphFlag::kSmallCapitals, hasSmallCapitals);
  graph.flags.Assign(CutGraphFlag::kItalic, Cut_IsItalicWord(word));
  graph.flags.Assign(CutGraphFlag::kLightPrint, gaps.lightPrint);
  graph.flags.Assign(CutGraphFlag::kVeryLightPrint, gaps.lightPrint && gaps.inkDensity < kVeryLightInkDensity);
}

// Looks at every guess of every chunk, not just the best ones, since a true result merely widens
// the band of rows that are kept.
bool MayHoldUnderscore(const WordChunk& word) {
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    for (const Guess* guess = chunk->guesses; guess; guess = guess->next) {
      if (guess->Text().find('_') != std::string_view::npos) return true;
    }
  }
  return false;
}

// Marks only fragments that lie wholly above or below the rows; one that reaches into them by a
// single row stays. Marked fragments remain in the word's list, so later steps must test the flag.
bool ExcludeFragmentsOutside(WordChunk& word, int topRow, int bottomRow) {
  bool hasExcluded = false;
  for (SpanFragment* fragment = word.fragments; fragment; fragment = fragment->next) {
    if (fragment->box.bottom >= topRow && fragment->box.top <= bottomRow) continue;
    fragment->flags.Set(SpanFragmentFlag::kExcluded);
    hasExcluded = true;
  }
  return hasExcluded;
}

// Specks, and pieces of the lines above and below.
bool Cut_ExcludeOutsideBands(WordChunk& word, const WordBands& bands) {
  const LineBand& capLine = bands.capLine;
  const LineBand& baseline = bands.baseline;
  const LineBand& descenders = bands.descenderLine;
  if (!word.line || (!capLine.IsKnown() && !descenders.IsKnown())) return false;
  const LineStats& stats = word.line->stats;
  const bool hasAccents = Cset_HasNativeAccentVariants();
  // A share of the height from the line's top to its baseline, doubled where accents may stand
  // above capitals. For 50 rows it is 7 with accents and 3 without.
  const int headroom = (stats.baseline - stats.top + 1) * (hasAccents ? 14 : 7) / 100;
  const int footroom = MayHoldUnderscore(word) ? stats.strokeWidth : 0;

  // Starts from the widest limits that the known bands allow. Without a cap line the top starts at
  // 0, and a known x line cannot move it further down.
  int top = capLine.IsKnown() ? capLine.min : 0;
  if (bands.xLine.IsKnown()) top = std::min(top, bands.xLine.min);
  int bottom = descenders.IsKnown() ? descenders.max : LineBand::kFarRow;
  if (baseline.IsKnown()) bottom = std::max(bottom, baseline.max);
  top -= headroom;

  const bool linesAreDistinct = (descenders.IsKnown() && descenders.centre - baseline.centre > 2) ||
                                (capLine.IsKnown() && baseline.centre - capLine.centre > 6);
  // Only bands that are clearly apart may tighten the limits. With the baseline at 60 and the
  // descender line at 72, the bottom becomes at most 66: a fragment beginning below that is
  // dropped, while a descending letter that begins higher stays whole.
  if (baseline.IsKnown() && linesAreDistinct) {
    top = std::max(top, capLine.centre - headroom - (hasAccents ? 2 : 1));
    bottom = std::min(bottom, (descenders.centre + baseline.centre) / 2);
  }
  // The footroom is added after the limits are tightened, so that they cannot take away the room
  // for an underscore.
  return ExcludeFragmentsOutside(word, top, bottom + footroom);
}

bool Contains(const Box& outer, const Box& inner) { return Word_IntersectBoxes(outer, inner) == inner; }

// Detaches the excluded fragments that overlap the chunk's columns, then shrinks the chunk to what
// is left. A chunk that loses nothing is not changed.
void RefitChunk(Chunk& chunk) {
  // Fragments can be painted out of the glyph only while it has exactly the size of the chunk's
  // box, because the box is what places them in its pixels.
  const bool canErase =
      chunk.glyph && chunk.glyph->width == chunk.box.Width() && chunk.glyph->height == chunk.box.Height();
  Box remaining = kUnionStartBox;
  bool hasLost = false;
  for (const Comb* comb = chunk.combs; comb;) {
    // Steps to the next comb before the current one is used, since Chunk_RemoveFragment below may
    // take the current one out of the list.
    const SpanFragment& fragment = *std::exchange(comb, comb->next)->fragment;
    const bool overlaps = fragment.box.left <= chunk.box.right && fragment.box.right >= chunk.box.left;
    if (!overlaps || !fragment.flags.Has(SpanFragmentFlag::kExcluded)) {
      Word_UnionBox(remaining, fragment.box);
      continue;
    }
    if (canErase) Cls_PaintFragment(chunk.box, 0, fragment, chunk.glyph->pixels);
    Chunk_RemoveFragment(chunk, &fragment);
    hasLost = true;
  }
  if (!hasLost) return;
  Chunk_FreeTemplate(chunk);
  // Cropping keeps the erased glyph, and nothing more is needed if it succeeds. Otherwise the
  // glyph is dropped and the box is clipped to the remaining fragments. A chunk left with neither
  // combs nor glyph is freed later by CollectChunks.
  if (canErase && chunk.combs && Cut_CropChunkToInk(chunk)) return;
  Chunk_FreeGlyph(chunk);
  if (chunk.combs) chunk.box = Word_IntersectBoxes(chunk.box, remaining);
}

// False when no fragment is left.
bool Cut_RefitWordToFragments(WordChunk& word) {
  Box kept = kUnionStartBox;
  for (const SpanFragment* fragment = word.fragments; fragment; fragment = fragment->next) {
    if (!fragment->flags.Has(SpanFragmentFlag::kExcluded)) Word_UnionBox(kept, fragment->box);
  }
  // Clipped to the old box, so the word can shrink but never grow. The word and its chunks are
  // still unchanged if this returns false.
  kept = Word_IntersectBoxes(word.box, kept);
  if (kept.Width() < 1 || kept.Height() < 1) return false;
  word.box = kept;
  for (Chunk* chunk = word.chunks; chunk; chunk = chunk->next) RefitChunk(*chunk);
  return true;
}

bool IsWideEnough(const WordChunk& word) { return word.box.Width() >= Frag_Thresholds().minWidth; }

// Keeps the chunks in the word's order, both in the graph and in the word's own list. Those
// without ink, or reaching outside the word's box, are unlinked and freed, so this must follow the
// refitting of the word.
void CollectChunks(CutGraph& graph) {
  graph.chunks.reserve(Chunk_CountChunks(*graph.word));
  for (Chunk** link = &graph.word->chunks; *link;) {
    Chunk* chunk = *link;
    const bool hasInk = (chunk->combs || chunk->glyph) && chunk->box.Width() > 0 && chunk->box.Height() > 0;
    if (hasInk && Contains(graph.word->box, chunk->box)) {
      graph.chunks.push_back(chunk);
      link = &chunk->next;
    } else {
      // The successor is stored in the link before the chunk is freed. The link itself stays where
      // it is, so the successor is examined next.
      Chunk_Free(std::exchange(*link, chunk->next));
    }
  }
}

// Left to right by their centres; fragments of the same centre keep the word's order.
void SortFragmentsByCentre(PoolVector<SpanFragment*>& fragments) {
  // Twice the centre, which orders the same way without rounding halves.
  const auto centre = [](const SpanFragment* fragment) { return fragment->box.left + fragment->box.right; };
  // A word has a few fragments, which an insertion sort orders without the scratch of a merge.
  constexpr size_t kFewFragments = 48;
  if (fragments.size() > kFewFragments) {
    std::ranges::stable_sort(fragments, {}, centre);
    return;
  }
  for (size_t next = 1; next < fragments.size(); ++next) {
    SpanFragment* const moving = fragments[next];
    size_t place = next;
    // The strict comparison keeps fragments of equal centre in their order. For keys 10, 30, 20
    // the last moves past 30 and stops behind 10.
    for (; place > 0 && centre(fragments[place - 1]) > centre(moving); --place) fragments[place] = fragments[place - 1];
    fragments[place] = moving;
  }
}

bool PaintWordImage(CutGraph& graph) {
  size_t fragmentCount = 0;
  for (const SpanFragment* fragment = graph.word->fragments; fragment; fragment = fragment->next) ++fragmentCount;
  graph.fragments.reserve(fragmentCount);
  for (SpanFragment* fragment = graph.word->fragments; fragment; fragment = fragment->next) {
    graph.fragments.push_back(fragment);
  }
  // The order must be final before rendering, because the image's pixels hold a fragment's index
  // in this list plus 1.
  SortFragmentsByCentre(graph.fragments);
  if (!Cls_NewByteBitmap(graph.wordImage, 0, 0)) return false;
  if (Cls_RenderWordGlyph(*graph.word, *graph.wordImage, graph.fragments) == kOk) return true;
  // Freed here because Cut_SegmentWordChunks returns without calling Cut_FreeGraph when the graph
  // cannot be built.
  Cls_FreeByteBitmap(graph.wordImage);
  return false;
}

int MeanStrokeWidth(std::span<Chunk* const> chunks) {
  int sum = 0;
  int count = 0;
  for (const Chunk* chunk : chunks) {
    sum += chunk->strokeWidth;
    if (chunk->strokeWidth > 0) ++count;
  }
  // Rounds to the nearest whole number and ignores chunks of unknown width: strokes of 3, 4 and 0
  // give (7 + 1) / 2 = 4.
  return count > 0 ? (sum + count / 2) / count : 0;
}

}  // namespace

bool Cut_BuildGraph(WordChunk& word, WordMode mode, CutGraph& graph) {
  if (!word.fragments || !IsWideEnough(word)) return false;
  graph.word = &word;
  graph.mode = mode;
  Cut_SetLineStatistics(graph);
  // In both cases the word loses its chunks: when it has too many, and when excluding fragments
  // leaves it no usable box. The refitting runs only if something was excluded.
  if (Chunk_CountChunks(word) >= kTooManyChunks ||
      (Cut_ExcludeOutsideBands(word, graph.bands) && !Cut_RefitWordToFragments(word))) {
    Chunk_FreeChain(std::exchange(word.chunks, nullptr));
    return false;
  }
  // Tested again because the refitting may have narrowed the box. Here the word keeps its chunks.
  if (!IsWideEnough(word)) return false;
  CollectChunks(graph);
  // CollectChunks may have freed every chunk, which leaves nothing to cut.
  if (graph.chunks.empty() || !PaintWordImage(graph)) return false;

  graph.strokeWidth = MeanStrokeWidth(graph.chunks);
  // The last attempt admits wider candidates: with a character width of 30, up to 90 columns
  // instead of 78.
  if (mode == WordMode::kLast) graph.widthFactor = 3;
  // Where many characters touch, the typical blob is wider than a character.
  if (graph.strokeWidth >= 4) graph.charWidth = std::min(graph.charWidth, 10 * graph.strokeWidth);
  return true;
}

}  // namespace lumorix
