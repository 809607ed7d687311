// The classifier's answers for the chunks that one cut graph has read. The graph may read a chunk again, on another
// edge or after a repair, while the chunk's ink and the setting of the reading are still those of an earlier reading;
// the classifier would then give the same candidates, so they are taken from the memo instead. A memo belongs to its
// graph, lives no longer and holds no pointer that it owns outside itself.
#pragma once

#include <cstdint>

#include "engine/bitmap/box.h"
#include "engine/chars/prototype_classifier.h"
#include "engine/chars/word_mode.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {

struct Chunk;
struct Span;
struct SpanFragment;
struct WordChunk;

// What the classifier sees of one fragment of a chunk that has no glyph of its own.
struct FragmentSeal {
  const SpanFragment* fragment = nullptr;
  const Span* firstSpan = nullptr;
  const Span* lastSpan = nullptr;
  Box box;
  int pixels = 0;
  uint32_t flags = 0;

  bool operator==(const FragmentSeal&) const = default;
};

// Everything that a reading of a chunk depends on, apart from what stays the same for a page.
struct ReadingSetting {
  WordMode mode = WordMode::kFirst;
  Box box;
  int fragmentCount = 0;
  bool hasLine = false;
  int typicalHeight = 0;
  int typicalWidth = 0;
  int pitchClass = 0;
  int region = 0;
  int lexiconsUsable = 0;
  bool hasGlyph = false;
  int glyphWidth = 0;
  int glyphHeight = 0;

  bool operator==(const ReadingSetting&) const = default;
};

struct RememberedReading {
  const Chunk* chunk = nullptr;  // Only a look-up for the same record is tried.
  ReadingSetting setting;
  PoolVector<uint8_t> glyph;           // The glyph's pixels, when the chunk has one.
  PoolVector<FragmentSeal> fragments;  // Otherwise its fragments, in the order that they are painted.
  CandidateList candidates;
  int confidence = 0;
  bool rendered = false;  // The classifier painted the chunk's fragments, and so set its ink count to this.
  uint32_t inkCount = 0;
};

struct ReadingMemo {
  PoolVector<RememberedReading> readings;
};

// Classifies the chunk and adds the candidates as guesses, as Cls_ReclassifyChunk does, through the memo.
int Chunk_ReclassifyRemembering(ReadingMemo& memo, Chunk& chunk, const WordChunk& word, WordMode mode);

}  // namespace lumorix
