#include "engine/fragments/line_segments.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "engine/core/pull_codes.h"
#include "engine/fragments/fragment_scanner.h"
#include "engine/fragments/line_segments_internal.h"
#include "engine/fragments/segment_passes.h"
#include "engine/fragments/span_pool.h"
#include "engine/fragments/strips.h"
#include "engine/fragments/thresholds.h"
#include "tests/fragments/fixture.h"

namespace lumorix::test {
namespace {

class LineSegmentsTest : public SessionTest {
 protected:
  LineSegmentsTest() {
    Frag_SetResolution(300, 300);
    EXPECT_TRUE(Span_InitPool());
    Frag_ResetPageScanner();
  }

  static SpanFragment* NewBlock(int left, int top, int width, int height, SpanFragment* next = nullptr) {
    SpanFragment* block = Frag_AllocSpanFragment();
    block->box = Box::FromEdges(top, top + height - 1, left, left + width - 1);
    block->next = next;
    block->pixels = width * height;
    block->region = 1;
    for (int16_t row = block->box.top; row <= block->box.bottom; ++row) {
      Span& span = *Span_Take();
      span = {0, row, block->box.left, block->box.right};
      Span_Append(block->firstSpan, block->lastSpan, span);
    }
    return block;
  }
};

TEST_F(LineSegmentsTest, GroupsTheFragmentsOfABinByLineAndKeepsThemInOrder) {
  Line_CreateSegmentPool();
  const int freeSpans = Span_FreeCount();
  SpanFragment* rulePieces = nullptr;
  for (const auto& [left, top] : {std::pair(100, 100), {100, 150}, {40, 104}, {70, 98}, {130, 152}, {230, 100}}) {
    Line_FileIntoSegment(*NewBlock(left, top, 20, 30), rulePieces);
  }

  std::vector<std::vector<int>> segments;
  for (LineSegment*& bin : Line_Builder().bins) {
    for (; bin; Line_FreeSegment(bin, /*withFragments=*/true)) {
      std::vector<int>& lefts = segments.emplace_back();
      for (const SpanFragment* fragment = bin->firstFragment; fragment; fragment = fragment->next) {
        lefts.push_back(fragment->box.left);
      }
    }
  }
  EXPECT_EQ(segments, (std::vector<std::vector<int>>{{100, 130}, {40, 70, 100}, {230}}));
  EXPECT_EQ(Span_FreeCount(), freeSpans);
}

// At 300 dpi the minimum text height is 9 as a difference of edges: ten rows make a letter, nine only a mark.
TEST_F(LineSegmentsTest, CountsOnlyMarksOfTheMinimumTextHeightAsLetters) {
  Line_CreateSegmentPool();
  for (const auto& [markRows, looksLikeText] : {std::pair(9, false), {10, true}}) {
    SCOPED_TRACE(markRows);
    Frag_ResetPageScanner();
    SpanFragment* rulePieces = nullptr;
    Line_FileIntoSegment(*NewBlock(40, 100, 10, 20), rulePieces);
    for (const int left : {60, 70, 80, 90})
      Line_FileIntoSegment(*NewBlock(left, 120 - markRows, 3, markRows), rulePieces);
    Line_RunBinPasses(kNoRowLimit);

    LineSegment*& segment = Line_Builder().bins[0];
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->count, 5);
    EXPECT_EQ(segment->LooksLikeText(), looksLikeText);
    Line_FreeSegment(segment, /*withFragments=*/true);
  }
}

TEST_F(LineSegmentsTest, TakesUpSplitOffFragmentsAfterTheImageHasEnded) {
  const int freeSpans = Span_FreeCount();
  EXPECT_EQ(Line_NextSegment(), kPullEndOfPage);

  // A hairline along the image's top edge, which is neither text nor a rule.
  Frag_SplitOffFragments() = NewBlock(0, 1, 900, 1, NewBlock(1000, 2, 900, 1));
  EXPECT_EQ(Line_NextSegment(), kPullEndOfPage);
  EXPECT_FALSE(Frag_HasSplitOffFragments());
  EXPECT_EQ(Span_FreeCount(), freeSpans);
}

// Mean run 1, many runs for its size, and a gap count that changes from row to row, but too low for a letter.
SpanFragment* NewScreenPatch(int left, int top) {
  SpanFragment* patch = Frag_AllocSpanFragment();
  patch->box = Box::FromEdges(top, top + 7, left, left + 39);
  patch->region = 1;
  for (int16_t row = patch->box.top; row <= patch->box.bottom; ++row) {
    const int step = row % 2 == 0 ? 2 : 4;
    for (int x = left; x < left + 40; x += step) {
      Span& span = *Span_Take();
      span = {0, row, static_cast<int16_t>(x), static_cast<int16_t>(x)};
      Span_Append(patch->firstSpan, patch->lastSpan, span);
      ++patch->pixels;
    }
  }
  return patch;
}

// One band of one strip. Letters of 600 pixels put the text in size class 9 and so the noise mask at 15; a band of
// fewer than 16 pixels is noise as a whole, except on the strip's last row.
TEST_F(LineSegmentsTest, CleansAStripOfSpecksAndScreenButKeepsItsLetters) {
  struct Case {
    const char* name;
    int letters;
    bool withScreen;
    std::vector<int> kept;  // Lefts.
  };
  const Case cases[] = {
      {"specks among letters", 20, true, {0,   40,  80,  120, 160, 200, 240, 280, 320, 360, 400,
                                          440, 480, 520, 560, 600, 640, 680, 720, 760, 1000}},
      {"specks alone", 0, false, {1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frag_ResetPageScanner();
    const int freeSpans = Span_FreeCount();
    LineBuilder& builder = Line_Builder();
    builder.region = 1;
    builder.regionBox = Box::FromEdges(0, 899, 0, 1199);
    builder.lastBand = 0;
    Strip& strip = *Line_AppendStrip(nullptr);
    SpanFragment* fragments = nullptr;
    for (int i = 0; i < c.letters; ++i) fragments = NewBlock(40 * i, 100, 20, 30, fragments);
    for (const int left : {900, 950}) fragments = NewBlock(left, 300, 2, 2, fragments);
    fragments = NewBlock(980, 300, 1, 2, fragments);
    fragments = NewBlock(1000, 899, 1, 1, fragments);
    if (c.withScreen) {
      fragments = NewBlock(1100, 300, 3, 4, fragments);  // 12 pixels: at the top of the masked classes.
      SpanFragment* screen = NewScreenPatch(800, 500);
      screen->next = fragments;
      fragments = screen;
    }
    strip.fragments = fragments;

    EXPECT_TRUE(Line_AnalyseStrips(kNoRowLimit, kPullEndOfPage));
    Line_CleanStrip(strip);
    std::vector<int> kept;
    for (const SpanFragment* fragment = strip.fragments; fragment; fragment = fragment->next) {
      kept.push_back(fragment->box.left);
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept);
    Line_FreeRegionStrips();
    EXPECT_EQ(Span_FreeCount(), freeSpans);
  }
}

}  // namespace
}  // namespace lumorix::test
