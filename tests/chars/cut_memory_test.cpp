// What the cut graph holds while it reads large candidates: the glyphs that it gives back, and paints again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk_recognition.h"
#include "engine/chars/cut_agenda.h"
#include "engine/chars/cut_candidates.h"
#include "engine/chars/cut_graph.h"
#include "engine/chars/touching_cuts.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/pool_internal.h"
#include "engine/core/scope_guard.h"
#include "tests/chars/word_fixture.h"

namespace lumorix::test {
namespace {

// Strokes two pixels wide that fall one column to the right a row, every 30 columns, as hatching or a ruled texture
// taken for text.
Picture Hatching(int width, int height) {
  Picture picture(width, height);
  for (int start = -height; start < width; start += 30) {
    for (int y = 0; y < height; ++y) picture.Fill(start + y, y, 2, 1);
  }
  return picture;
}

class CutMemoryTest : public ReadingTest {
 protected:
  // The line has shown characters as wide as the word, as a page of hatching makes it think.
  WordChunk& HatchedWord(int width, int height) {
    WordChunk& word = WordOf(Hatching(width, height), zone_, 0, 0);
    word.line->gaps = {.letterGap = 5, .typicalWidth = static_cast<int16_t>(width), .typicalHeight = 20};
    ChunkByFragments(word);
    return word;
  }

  const int zone_ = DefineZone({{0, 0, kPageSide - 1, kPageSide - 1}});
};

// Each glyph of such a word is as large as the word, and the graph used to keep one for every edge that it read: 38
// times the word's area at the smaller size and 72 at the larger.
TEST_F(CutMemoryTest, CutsAWordOfSlantedStrokesWithinAFewTimesItsArea) {
  for (const auto& [width, height] : {std::pair(400, 520), std::pair(700, 900)}) {
    WordChunk& word = HatchedWord(width, height);
    const int64_t before = Pool_GetMemoryStats().usedBytes;
    for (const WordMode mode : {WordMode::kRetry, WordMode::kLast}) Cut_SegmentWordChunks(word, mode);
    EXPECT_LT(Pool_GetMemoryStats().peakBytes - before, 8 * width * height) << width;
    Line_FreeWithWords(word.line);
  }
}

Picture InkOf(const ByteBitmap& glyph) {
  Picture picture(glyph.width, glyph.height);
  for (size_t i = 0; i < glyph.Area(); ++i) picture.pixels[i] = glyph.pixels[i];
  return picture;
}

// The fragment labels count: a glyph painted again must be the very one that was carved, even after a fragment in it
// has been dropped from the word as a speck.
TEST_F(CutMemoryTest, PaintsAGlyphThatWasGivenBackAsItWasCarved) {
  CutGraph graph;
  ASSERT_TRUE(Cut_BuildGraph(HatchedWord(400, 520), WordMode::kRetry, graph));
  Cut_FindTouchingCuts(graph);
  Cut_RunAgenda(graph);
  ASSERT_GT(graph.releasedGlyphs, 10);

  std::vector<std::pair<CutEdge*, Picture>> carved;
  for (CutEdge& edge : graph.edges) {
    if (!edge.flags.Has(CutEdgeFlag::kGlyphReleased)) continue;
    EXPECT_EQ(edge.chunk->glyph, nullptr);
    ByteBitmap* glyph = nullptr;
    ASSERT_TRUE(Cls_NewByteBitmap(glyph, 0, 0));
    Box box;
    LabelCounts counts;
    EXPECT_GT(Cut_ExtractEdgeGlyph(graph, edge, *glyph, box, counts), 0);
    EXPECT_EQ(box, edge.chunk->box);
    carved.emplace_back(&edge, InkOf(*glyph));
    Cls_FreeByteBitmap(glyph);
  }
  graph.fragments[graph.fragments.size() / 2]->flags.Set(SpanFragmentFlag::kExcluded);
  for (auto& [edge, ink] : carved) {
    ASSERT_TRUE(Cut_RestoreEdgeGlyph(graph, *edge));
    ASSERT_NE(edge->chunk->glyph, nullptr);
    EXPECT_EQ(InkOf(*edge->chunk->glyph), ink) << edge->from << "-" << edge->to;
  }
  EXPECT_EQ(graph.releasedGlyphs, 0);
  Cut_FreePathLists();
  Cut_FreeGraph(graph);
}

// "hno" with the n and the o joined.
Picture Bridged() {
  Picture picture = BlockText("hn ");
  picture.Stamp(BlockText("o"), 37, 0);
  picture.Fill(36, 16, 1, 3);
  return picture;
}

// While memory is low every glyph goes back once read; the chosen chunks get theirs again for the word's later stages.
TEST_F(CutMemoryTest, ReadsAsWellWhileMemoryIsLow) {
  using Reading = std::pair<std::string, std::vector<std::pair<Box, Picture>>>;
  const auto read = [&](bool isMemoryLow) {
    WordChunk* word = &WordOf(Bridged(), zone_);
    const int64_t used = Pool_GetMemoryStats().usedBytes;
    if (isMemoryLow) {
      EXPECT_EQ(Pool_SetLimits(static_cast<int>(used + 1000), 1000), kOk);
    }
    const ScopeGuard restoreLimits([] { EXPECT_EQ(Pool_SetLimits(kDefaultLimit, kDefaultLimit), kOk); });
    EXPECT_EQ(Pool_IsMemoryLow(), isMemoryLow);
    Chunk_SegmentWord(word, WordMode::kFirst);
    Chunk_SegmentWord(word, WordMode::kLast);
    Reading reading{ChunkTexts(*word), {}};
    for (const Chunk* chunk = word->chunks; chunk; chunk = chunk->next) {
      reading.second.emplace_back(chunk->box, chunk->glyph ? InkOf(*chunk->glyph) : Picture());
    }
    Line_FreeWithWords(word->line);
    return reading;
  };
  const Reading ample = read(false);
  ASSERT_EQ(ample.first, "h|n|o");
  ASSERT_TRUE(std::ranges::any_of(ample.second, [](const auto& chunk) { return chunk.second.width > 0; }));
  EXPECT_EQ(read(true), ample);
}

}  // namespace
}  // namespace lumorix::test
