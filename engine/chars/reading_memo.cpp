/*
 * Answers a request to classify a chunk from an earlier answer when the chunk's ink and
 * circumstances are unchanged, and runs the classifier otherwise. Chunk_ReclassifyRemembering
 * condenses the circumstances into a ReadingSetting, and Find looks for an entry with an equal
 * setting and the same ink. On a miss the new answer is stored with a record of that ink. Either
 * way the candidates go through Cls_ApplyCandidates, so a remembered reading still adds its
 * guesses to the chunk.
 */
#include "engine/chars/reading_memo.h"

#include <algorithm>
#include <span>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/chars/prototypes.h"
#include "engine/chars/rescoring.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/status.h"
#include "engine/fragments/span.h"

namespace lumorix {
namespace {

constexpr size_t kUsualReadings = 32;  // A graph's classifications, as a rule.

ReadingSetting SettingOf(const Chunk& chunk, const WordChunk& word, WordMode mode) {
  ReadingSetting setting{.mode = mode,
                         .box = chunk.box,
                         .fragmentCount = chunk.fragmentCount,
                         .region = word.region,
                         .lexiconsUsable = Prop_GetStatus(StatusField::kLexiconsUsable),
                         .hasGlyph = chunk.glyph != nullptr};
  // Without a line the measures stay zero; hasLine keeps that setting apart from one whose line
  // has zero measures.
  if (word.line) {
    const LineGapStats& gaps = word.line->gaps;
    setting.hasLine = true;
    setting.typicalHeight = gaps.typicalHeight;
    setting.typicalWidth = gaps.typicalWidth;
    setting.pitchClass = static_cast<int>(gaps.pitchClass);
  }
  if (chunk.glyph) {
    setting.glyphWidth = chunk.glyph->width;
    setting.glyphHeight = chunk.glyph->height;
  }
  return setting;
}

std::span<const uint8_t> GlyphPixels(const Chunk& chunk) {
  if (!chunk.glyph) return {};
  return {chunk.glyph->pixels, chunk.glyph->Area()};
}

// Number, order and content must all agree: a chunk with more fragments than seals fails in the
// loop, one with fewer at the final test.
bool FragmentsMatch(const Chunk& chunk, std::span<const FragmentSeal> seals) {
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    const SpanFragment& fragment = *comb->fragment;
    const FragmentSeal seal{&fragment,    fragment.firstSpan, fragment.lastSpan,
                            fragment.box, fragment.pixels,    fragment.flags.bits()};
    if (seals.empty() || seals.front() != seal) return false;
    seals = seals.subspan(1);
  }
  return seals.empty();
}

// Sized before the copy, so that the pixels go over in one block copy rather than one at a time.
PoolVector<uint8_t> CopyOfPixels(std::span<const uint8_t> pixels) {
  PoolVector<uint8_t> copy(pixels.size());
  std::copy(pixels.begin(), pixels.end(), copy.data());
  return copy;
}

PoolVector<FragmentSeal> SealFragments(const Chunk& chunk) {
  PoolVector<FragmentSeal> seals;
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    const SpanFragment& fragment = *comb->fragment;
    seals.push_back(
        {&fragment, fragment.firstSpan, fragment.lastSpan, fragment.box, fragment.pixels, fragment.flags.bits()});
  }
  return seals;
}

// The setting includes the glyph's width and height, so equal pixels in another shape, say 4 by 6
// against 6 by 4, do not match. The result points into memo.readings, and a later push_back may
// invalidate it.
RememberedReading* Find(ReadingMemo& memo, const Chunk& chunk, const ReadingSetting& setting) {
  for (RememberedReading& reading : memo.readings) {
    if (reading.chunk != &chunk || reading.setting != setting) continue;
    const bool sameInk = setting.hasGlyph ? std::ranges::equal(reading.glyph, GlyphPixels(chunk))
                                          : FragmentsMatch(chunk, reading.fragments);
    if (sameInk) return &reading;
  }
  return nullptr;
}

}  // namespace

int Chunk_ReclassifyRemembering(ReadingMemo& memo, Chunk& chunk, const WordChunk& word, WordMode mode) {
  chunk.flags.Clear(kJoinRequests);
  const ReadingSetting setting = SettingOf(chunk, word, mode);
  ReusedCandidateList candidates;
  int confidence = 0;
  if (const RememberedReading* known = Find(memo, chunk, setting)) {
    // Assigned through the base, as ReusedCandidateList itself cannot be copied. The entry keeps
    // its own list because Cls_ApplyCandidates empties the one it is given.
    static_cast<CandidateList&>(candidates) = known->candidates;
    confidence = known->confidence;
    if (known->rendered) chunk.inkCount = known->inkCount;
  } else {
    confidence = Cls_ClassifyAndCheck(candidates, chunk, &word, mode);
    const std::span<const uint8_t> pixels = GlyphPixels(chunk);
    if (memo.readings.empty()) memo.readings.reserve(kUsualReadings);
    // Stored ahead of the test for an empty result, so a chunk that yields nothing is remembered
    // too.
    memo.readings.push_back({.chunk = &chunk,
                             .setting = setting,
                             .glyph = CopyOfPixels(pixels),
                             .fragments = chunk.glyph ? PoolVector<FragmentSeal>{} : SealFragments(chunk),
                             .candidates = candidates,
                             .confidence = confidence,
                             .rendered = !chunk.glyph && Cls_QueryGlyph() != nullptr,
                             .inkCount = chunk.inkCount});
  }
  if (candidates.items.empty() || confidence == 0) return 0;
  // The floor is at most a fifth of the best confidence: with 700 and a window of 300 it is
  // min(400, 140) = 140, with 300 and the same window it is 0.
  const int floor = std::min(std::max(confidence - candidates.confidenceWindow, 0), confidence / 5);
  return Cls_ApplyCandidates(chunk, candidates, floor, {}, chunk.box.left == word.box.left);
}

}  // namespace lumorix
