// Segmentation of the words that direct chunking cannot read. Possible cuts between characters are the nodes of a
// graph, candidate characters its edges, and the best path from end to end becomes the word's chunks. A graph lives
// for one call of Cut_SegmentWordChunks, in the engine's pools, and goes through these modules:
//
//   touching_cuts.h   finds the nodes, with cut_search.h and column_profiles.h where the ink is continuous;
//   cut_edges.h       makes the edges and scores the paths;
//   cut_agenda.h      decides which edges are worth recognising, and repairs the weak places of the best path;
//   cut_candidates.h  carves an edge's chunk out of the word and recognises it.
//
// Rows and columns count from the corner of the word's box, except in the boxes of chunks and fragments.
#pragma once

#include <cstdint>
#include <forward_list>
#include <span>

#include "engine/bitmap/box.h"
#include "engine/chars/reading_memo.h"
#include "engine/chars/word_mode.h"
#include "engine/core/flag_set.h"
#include "engine/core/pool_allocator.h"
#include "engine/fragments/span.h"
#include "engine/words/word_bands.h"

namespace lumorix {

struct ByteBitmap;
struct Chunk;
struct Guess;
struct WordChunk;

// A chunk read better than this is taken for a whole character.
constexpr int kCutSureConfidence = 700;
// Strengths of cuts: at the ends of the word, beside a sure chunk, and the most that a cut through ink gets.
constexpr int kWordEndStrength = 1000;
constexpr int kSureCutStrength = 900;
constexpr int kPlainCutStrength = 850;

// The part of one fragment that lies in a candidate.
struct CutFragEntry {
  Box box;
  int fragment = 0;  // Index into CutGraph::fragments; its pixels hold this + 1.
  int pixels = 0;
  FlagSet<SpanFragmentFlag> fragmentFlags;
};

enum class CutEdgeFlag : uint16_t {
  kEvaluated = 0x1,
  kSuperseded = 0x2,  // A new cut through it has been tried.
  kSpecksChecked = 0x4,
  kReadInRetry = 0x8,
  kReadInLast = 0x10,  // Or in WordMode::kFirst.
  kSplitScored = 0x20,
  kGlyphAsCarved = 0x40,  // Its chunk's glyph is what the carving made, so carving can make it again.
  kGlyphReleased = 0x80,  // That glyph has been given back until something reads it again.
};

// A candidate character between two nodes.
struct CutEdge {
  FlagSet<CutEdgeFlag> flags;
  int priority = 0;  // 1..1000: how promising it is.
  int from = 0;
  int to = 0;
  Chunk* chunk = nullptr;  // An initial chunk, or null until one is carved.
  PoolVector<CutFragEntry> fragmentTable;
  PoolVector<uint8_t> glyphLabels;  // Of the fragments with ink in a released glyph.

  int Pieces() const { return to - from; }
  bool IsEvaluated() const { return flags.Has(CutEdgeFlag::kEvaluated); }
};

// The column of a cut in each row of the word.
using CutPath = PoolVector<int>;

struct CutNode {
  static constexpr int kNoChunk = -1;

  int strength = 0;  // How clean the cut is.
  int inkRows = 0;   // In which it crosses ink.
  int inkRuns = 0;   // Separate stretches of such rows.
  int nextLeft = 0;  // Where the character after the cut may begin.
  int prevRight = 0;
  int mid = 0;
  CutPath path;                // Empty at the ends of the word.
  int leftFragmentCount = 0;   // Fragments at or left of the cut; 0 means all.
  int firstRightFragment = 0;  // Label of the first one right of it; 0 counts as 1.
  int chunkIndex = kNoChunk;   // Of the initial chunk that begins here.
  // The edges that end and start here, by their pieces - 1; null where there is none. Their sizes are the longest
  // edges that end and start here (maxIn, maxOut); a node owns a path (hasPath) when path is not empty. Both lie in
  // the graph's edgeIndex.
  std::span<CutEdge*> in;
  std::span<CutEdge*> out;
};

// A positive mark is the strength of a neck, where a cut is preferred.
constexpr int16_t kAvoidedColumn = -1;
constexpr int16_t kBesideStructureCut = -2;

// One value a column of the word; empty until a chunk is examined for necks, and valid for such chunks only.
struct ColumnProfiles {
  // First and last black row and black pixels, smoothed; -1 without ink.
  PoolVector<int> top;
  PoolVector<int> bottom;
  PoolVector<int> inkCount;
  // Positive where the ink narrows.
  PoolVector<int> topCurvature;
  PoolVector<int> bottomCurvature;
  PoolVector<int> countCurvature;
  PoolVector<int16_t> marks;  // The column marks (columnMarks) above.
  int markTotal = 0;          // Preferred columns.
};

enum class CutGraphFlag : uint16_t {
  kItalic = 0x1,
  kSmallCapitals = 0x2,  // The word's capitals stand at the x line.
  kLightPrint = 0x4,
  kVeryLightPrint = 0x8,
};

struct CutGraph {
  WordChunk* word = nullptr;
  FlagSet<CutGraphFlag> flags;
  WordBands bands;
  bool bandsKnown = false;
  WordMode mode = WordMode::kRetry;

  // What the line has shown so far. The levels run from 0 (never) to 4.
  int multiLevel = 1;     // How often characters touch.
  int oversizeLevel = 1;  // How often they fall apart.
  int meanConfidence = 400;
  int strokeWidth = 0;
  int lineGap = 0;  // Between letters.
  int charWidth = 0;
  int wideWidth = 0;
  float widthFactor = 2.6F;  // The widest character is this many times `charWidth`.

  PoolVector<SpanFragment*> fragments;  // By their centres, from left to right.
  ByteBitmap* wordImage = nullptr;
  PoolVector<Chunk*> chunks;  // The initial chunks.
  ColumnProfiles profiles;

  PoolVector<CutNode> nodes;                                 // From the word's left end to its right end.
  int nodeCapacity = 0;                                      // The most that the search for cuts may make.
  std::forward_list<CutEdge, PoolAllocator<CutEdge>> edges;  // Newest first.
  PoolVector<CutEdge*> edgeIndex;  // The nodes' in and out lists, one after the other, as of the last Cut_IndexEdges.
  bool lostCandidate = false;      // For want of memory, so no path can be trusted to cover the word.
  int releasedGlyphs = 0;          // Edges whose glyph has gone back to the pools until it is read again.
  ReadingMemo readings;            // Of the chunks that the graph has classified.

  int LastNode() const { return static_cast<int>(nodes.size()) - 1; }
  bool IsItalic() const { return flags.Has(CutGraphFlag::kItalic); }
  bool HasBrokenPrint() const { return oversizeLevel >= 2; }
  bool KnowsXHeight() const { return bands.baseline.IsKnown() && bands.xLine.IsKnown(); }
  int XHeight() const { return bands.baseline.centre - bands.xLine.centre; }
  int WidestCharacter() const { return static_cast<int>(static_cast<float>(charWidth) * widthFactor); }
};

void Cut_SegmentWordChunks(WordChunk& word, WordMode mode);
// Empty.
CutGraph Cut_NewGraph();
void Cut_ResetState();
// Whether the chunk being recognised is a candidate of the cut graph.
bool Cut_IsRecognising();

// Fills in all but the nodes and edges. False when there is nothing to segment; the word may have lost its chunks then.
bool Cut_BuildGraph(WordChunk& word, WordMode mode, CutGraph& graph);
// Makes the chunks of the best path, or of the best one that a lexicon accepts, the word's.
void Cut_FindBestPath(CutGraph& graph);
// After Cut_FindBestPath: frees the word image and the chunks that were not chosen.
void Cut_FreeGraph(CutGraph& graph);

// Whether the guess is a single upright bar, such as l, I or 1.
bool Cut_IsClass512Char(const Guess& guess);

}  // namespace lumorix
