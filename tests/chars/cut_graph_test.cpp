/*
 * Checks how words are split into characters, on small drawn pictures, from whole words down to
 * single arithmetic helpers. Many tests share one path: a picture becomes a word, its fragments
 * become chunks, and a graph is built over them whose nodes are cuts and whose edges are candidate
 * characters between two cuts. Some then run the stages in order, touching cuts, agenda, best
 * path; others fill in nodes, bands or stroke width by hand and call one stage alone. Expected
 * values come from hand-worked numbers or from a plain, slow model written beside the test.
 */
#include "engine/chars/cut_graph.h"

#include <gmock/gmock.h>

#include "engine/chars/chunk_recognition.h"
#include "engine/chars/column_profiles.h"
#include "engine/chars/cut_agenda.h"
#include "engine/chars/cut_alignment.h"
#include "engine/chars/cut_candidates.h"
#include "engine/chars/cut_search.h"
#include "engine/chars/edge_profile.h"
#include "engine/chars/framed_glyph.h"
#include "engine/chars/line_estimate.h"
#include "engine/chars/touching_cuts.h"
#include "engine/core/page_image.h"
#include "engine/core/pool.h"
#include "engine/words/lexicon_search.h"
#include "tests/chars/word_fixture.h"

namespace lumorix::test {
namespace {

// Holds one zone over the whole page and one graph. The work records of the lexicon are created in
// the constructor, so they exist before a test starts to read.
class CutGraphTest : public ReadingTest {
 protected:
  CutGraphTest() { Lex_CreateWorkRecords(); }

  // Returns a reference to the single member graph, so a second call builds into the same object
  // that the first one returned. Tests that call it in a loop therefore end each round with
  // Cut_FreeGraph. A failed build is reported but does not stop the test.
  CutGraph& GraphOf(const Picture& picture, std::string_view text = "", int left = 100, int top = 100) {
    WordChunk& word = WordOf(picture, zone_, left, top);
    ChunkByFragments(word, text);
    EXPECT_TRUE(Cut_BuildGraph(word, WordMode::kRetry, graph_));
    return graph_;
  }

  // "hno" with the n and the o joined.
  static Picture Bridged() {
    // The trailing space makes room for the o, which is stamped in at column 37. The fill then
    // inks column 36 in rows 16 to 18, a bridge one pixel wide and three high between the two
    // letters.
    Picture picture = BlockText("hn ");
    picture.Stamp(BlockText("o"), 37, 0);
    picture.Fill(36, 16, 1, 3);
    return picture;
  }

  const int zone_ = DefineZone({{0, 0, kPageSide - 1, kPageSide - 1}});
  CutGraph graph_;
};

// The first pass leaves the joined pair as one unread chunk; the last pass has to cut it. The cut
// runs through the ink of the bridge, so the n must carry the flag on its right side alone and the
// o on its left side alone.
TEST_F(CutGraphTest, CutsTwoLettersThatDirectChunkingCannotRead) {
  WordChunk* word = &WordOf(Bridged(), zone_);
  Chunk_SegmentWord(word, WordMode::kFirst);
  EXPECT_EQ(ChunkTexts(*word), "h|?");
  Chunk_SegmentWord(word, WordMode::kLast);
  ASSERT_EQ(ChunkTexts(*word), "h|n|o");
  EXPECT_EQ(word->chunks->next->flags & kCutThroughInk, ChunkFlag::kCutOnRight);
  EXPECT_EQ(word->chunks->next->next->flags & kCutThroughInk, ChunkFlag::kCutOnLeft);
}

TEST_F(CutGraphTest, JoinsTheHalvesOfABrokenLetter) {
  Picture picture = BlockText("hob");
  // Whitens one column from top to bottom, so that a letter falls into two fragments. Three chunks
  // at the end mean that its halves were put together again.
  picture.Fill(28, 0, 1, picture.height, false);
  WordChunk& word = WordOf(picture, zone_);
  ChunkByFragments(word);
  Cut_SegmentWordChunks(word, WordMode::kLast);
  EXPECT_EQ(ChunkTexts(word), "h|o|b");
}

TEST_F(CutGraphTest, GivesUpAWordOfAHundredChunks) {
  for (const int count : {99, 100}) {
    WordChunk& word = WordOf(BlockText(std::string(count, 'o'), 2), zone_);
    ChunkByFragments(word, std::string(count, 'o'));
    Cut_SegmentWordChunks(word, WordMode::kRetry);
    // The remainder gives both expected results: 99 % 100 = 99, so the shorter word keeps its
    // chunks, and 100 % 100 = 0, so the longer one ends with none.
    EXPECT_EQ(Chunk_CountChunks(word), count % 100);
  }
}

TEST_F(CutGraphTest, KeepsTheInitialChunksWhenACandidateWasLost) {
  CutGraph& graph = GraphOf(Bridged());
  Cut_FindTouchingCuts(graph);
  Cut_RunAgenda(graph);
  // Set after the agenda has run and before the path is chosen, because it is the choice of path
  // that must heed it. The word then stays at its two initial chunks, the h and the joined pair,
  // although the search has been over the bridge.
  graph.lostCandidate = true;
  Cut_FindBestPath(graph);
  EXPECT_EQ(Chunk_CountChunks(*graph.word), 2);
}

TEST_F(CutGraphTest, BearsNoiseAndLeavesNoChunkBehind) {
  for (unsigned seed = 0; seed < 60; ++seed) {
    // Seeds vary the shape independently: 6 to 28 columns, 3 to 11 rows, 25 to 65 percent ink,
    // enlarged one to four times.
    const Picture noise =
        Enlarged(Picture::Random(6 + seed % 23, 3 + seed % 9, 25 + seed % 5 * 10, seed), 1 + seed % 4);
    // Counted before the word and its line exist, so that after the line is freed with its words
    // the count must be back at this value. A chunk, glyph or graph block left over from either
    // pass would show as a difference.
    const int pageBlocks = Pool_CountUsed(PoolFlag::kPage);
    WordChunk& word = WordOf(noise, zone_);
    word.line->gaps.typicalWidth = static_cast<int16_t>(seed % 7 * 4);
    word.line->estimate = Est_New();
    word.line->estimate->charCount = 20;
    word.line->estimate->oversizeCount = static_cast<uint16_t>(seed % 6);
    ChunkByFragments(word);
    // The second mode starts from whatever chunks the first one left, as the word is not rebuilt
    // in between.
    for (const WordMode mode : {WordMode::kRetry, WordMode::kLast}) Cut_SegmentWordChunks(word, mode);
    Line_FreeWithWords(word.line);
    EXPECT_EQ(Pool_CountUsed(PoolFlag::kPage), pageBlocks) << seed;
  }
}

TEST_F(CutGraphTest, ACutBetweenChunksFollowsTheirOutlines) {
  // The first two shapes overlap: row 0 has ink in columns 0 to 4 and row 2 in columns 4 to 9, so
  // no straight column parts them. The last two are parted by the white columns 10 to 12.
  CutGraph& graph = GraphOf(Picture::FromRows({"#####...##...#",  //
                                               "#......###...#",  //
                                               "#...######...#"}));
  graph.charWidth = 16;
  graph.lineGap = 1;
  const CutNode kerned = *Cut_CutBetweenChunks(graph, *graph.chunks[0], *graph.chunks[1], CutKind::kBetweenChunks);
  // Braces list the column for each row, here 5, 4 and 3, each of them white in its row. The
  // parentheses in CutPath(3, 11) below mean three rows that all stand at column 11, midway
  // between the ink at 9 and at 13.
  EXPECT_EQ(kerned.path, (CutPath{5, 4, 3}));
  CutNode straight = *Cut_CutBetweenChunks(graph, *graph.chunks[1], *graph.chunks[2], CutKind::kBetweenChunks);
  Cut_MeasureNode(graph, straight, 5);
  EXPECT_EQ(straight.path, CutPath(3, 11));
  EXPECT_EQ(straight.strength, 925);
  EXPECT_EQ(std::tuple(straight.inkRows, straight.prevRight, straight.nextLeft), std::tuple(0, 9, 13));
}

// Each row looks for ink at most five columns away; the nearest ink on the left and the right over all rows counts.
TEST_F(CutGraphTest, AWindingCutFindsTheNearestInkOnEitherSide) {
  CutGraph& graph = GraphOf(Picture::FromRows({"##....#......#",  //
                                               "###.....#....#",  //
                                               "#.......##...#"}));
  CutNode node;
  // Row 0 sees ink at 1 and 6, row 1 at 2 and 8. Row 2 looks left from column 6 as far as 1, so
  // the ink at column 0 is out of reach, and it finds 8 on the right. The largest left value is 2,
  // the smallest right one 6, and their middle 4.
  node.path = {4, 5, 6};
  Cut_MeasureNode(graph, node, 5);
  EXPECT_EQ(std::tuple(node.inkRows, node.prevRight, node.nextLeft, node.mid), std::tuple(0, 2, 6, 4));
  // In row 2 the cut stands on ink at column 8, which counts as the nearest ink on both sides. The
  // left value thus becomes 8 while row 0 still gives 6 on the right, so the left value may exceed
  // the right one.
  node.path = {2, 5, 8};
  Cut_MeasureNode(graph, node, 5);
  EXPECT_EQ(std::tuple(node.inkRows, node.inkRuns, node.prevRight, node.nextLeft), std::tuple(1, 1, 8, 6));
}

// Against a plain model: the ink in the cut's column, and the nearest ink within the window in any row. Narrow words
// and wide windows are measured row by row, the others column by column.
TEST_F(CutGraphTest, AStraightCutFindsTheNearestInkOfAnyRowWithinItsWindow) {
  for (unsigned seed = 0; seed < 24; ++seed) {
    const Picture picture = Picture::Random(5 + seed * 3 % 37, 1 + seed % 11, 15 + seed % 4 * 10, seed);
    CutGraph graph;
    ASSERT_TRUE(Cls_NewByteBitmap(graph.wordImage, picture.width, picture.height));
    std::ranges::copy(picture.pixels, graph.wordImage->pixels);
    const ByteBitmap& image = *graph.wordImage;
    for (const int window : {5, 9, 40}) {
      for (int x = 0; x < image.width; ++x) {
        int inkRows = 0;
        int inkRuns = 0;
        // These are also the answers when no ink is found. The window is uneven: with x = 10,
        // window 5 and a wide enough image it spans columns 5 to 14, five to the left but four to
        // the right.
        int prevRight = std::max(x - window, 0);
        int nextLeft = std::min<int>(image.width, x + window) - 1;
        for (int y = 0; y < image.height; ++y) {
          inkRows += image.At(x, y);
          // A run is counted at its topmost pixel, where the row above is white or absent.
          inkRuns += image.At(x, y) && (y == 0 || !image.At(x, y - 1));
          // Starting from the best column so far means that later rows can move it only towards
          // the cut. Column x itself is included, so ink under the cut sets both sides to x.
          for (int column = prevRight; column <= x; ++column) {
            if (image.At(column, y)) prevRight = column;
          }
          for (int column = nextLeft; column >= x; --column) {
            if (image.At(column, y)) nextLeft = column;
          }
        }
        CutNode node;
        node.path.assign(image.height, x);
        Cut_MeasureNode(graph, node, window);
        EXPECT_EQ(std::tuple(node.inkRows, node.inkRuns, node.prevRight, node.nextLeft),
                  std::tuple(inkRows, inkRuns, prevRight, nextLeft))
            << seed << " " << window << " " << x;
      }
    }
    Cls_FreeByteBitmap(graph.wordImage);
  }
}

// A glyph's pixels hold fragment labels; any label other than zero prints as '#', so the rows
// compare shape and not labels.
std::vector<std::string> InkRows(const ByteBitmap& glyph) {
  std::vector<std::string> rows;
  for (int y = 0; y < glyph.height; ++y) {
    std::string& row = rows.emplace_back();
    for (int x = 0; x < glyph.width; ++x) row += glyph.At(x, y) ? '#' : '.';
  }
  return rows;
}

// The cut crosses the top bar at column 12, which goes to the right; below it runs through white at column 15.
TEST_F(CutGraphTest, ACandidateKeepsTheInkBetweenItsCutsCroppedToIt) {
  CutGraph& graph = GraphOf(Picture::FromRows({"....################",  //
                                               "....#..............#",  //
                                               "#####..............#"}));
  CutNode cut;
  cut.path = {12, 15, 15};
  // Measured before the nodes are copied into the graph on the lines below; measuring the local
  // node afterwards would leave the graph's copy without its values.
  Cut_MeasureNode(graph, cut, 5);
  CutNode leftEnd;
  CutNode rightEnd;
  rightEnd.nextLeft = rightEnd.prevRight = 19;
  graph.nodes = {leftEnd, cut, rightEnd};
  // Runs the extraction for one edge and copies rows, box and count into the result before the
  // glyph is freed. The glyph starts at size zero, as the extraction gives it the size of the
  // cropped ink.
  const auto extract = [&](int from, int to) {
    const CutEdge& edge = Cut_NewEdge(graph, from, to, 1);
    ByteBitmap* glyph = nullptr;
    EXPECT_TRUE(Cls_NewByteBitmap(glyph, 0, 0));
    Box box;
    LabelCounts counts;
    EXPECT_EQ(Cut_ExtractEdgeGlyph(graph, edge, *glyph, box, counts), 1);
    const std::tuple result(InkRows(*glyph), box.left - graph.word->box.left, box.Width(), counts[1]);
    Cls_FreeByteBitmap(glyph);
    return result;
  };
  using Rows = std::vector<std::string>;
  // Left of the cut lie 8 pixels in row 0, 1 in row 1 and 5 in row 2, which makes 14. On the right
  // it is 8 + 1 + 1 = 10, and the box starts at column 12 because of row 0, though the cut stands
  // at 15 further down.
  EXPECT_EQ(extract(0, 1), std::tuple(Rows{"....########", "....#.......", "#####......."}, 0, 12, 14));
  EXPECT_EQ(extract(1, 2), std::tuple(Rows{"########", ".......#", ".......#"}, 12, 8, 10));
}

TEST_F(CutGraphTest, TheSearchTakesAWindingChannelAndThenNothingNearIt) {
  // The channel is two columns wide and shifts: white at 4 and 5 in row 0, but at 6 and 7 in rows
  // 2 and 3. No single column is white throughout, so a path without ink has to bend.
  CutGraph& graph = GraphOf(Picture::FromRows({"####..######",  //
                                               "#####..#####",  //
                                               "######..####",  //
                                               "######..####",  //
                                               "#####..#####"}));
  // Both counts of rows, as the search keeps its last two rows of costs in turn.
  for (const int rows : {4, 5}) {
    CutTables tables = Cut_RunCutDP(graph, {.firstColumn = 0, .lastColumn = 11, .rows = rows, .maxDrift = 5});
    const FoundCut cut = *Cut_TakeCutPath(graph, tables, 12);
    for (int y = 0; y < rows; ++y) EXPECT_FALSE(graph.wordImage->At(cut.path[y], y)) << rows << " " << y;
    // Asks the same tables again. The path just taken must block what lies near it, or one channel
    // would yield several cuts that are almost the same.
    EXPECT_FALSE(Cut_TakeCutPath(graph, tables, 12));
    Cut_FreeCutTables(tables);
  }
}

TEST(CutSearch, ACutPassesLeftOfADescenderOrStaysAsItIs) {
  const ScratchGlyph image = GlyphOf(Picture::FromRows({"#..#", "#..#", "...#", ".###"}));
  CutPath path(4, 2);
  // In row 3 the ink covers columns 1 to 3, so column 0 is the one way past it. With the first
  // column at 1 that way is barred: the call fails and must leave the path untouched. With 0
  // allowed, rows 2 and 3 move to column 0 and the rows above keep column 2.
  EXPECT_FALSE(Cut_DropBelowBaseline(image, {.firstColumn = 1, .lastColumn = 3, .rows = 4}, 2, path));
  EXPECT_EQ(path, CutPath(4, 2));
  EXPECT_TRUE(Cut_DropBelowBaseline(image, {.firstColumn = 0, .lastColumn = 3, .rows = 4}, 2, path));
  EXPECT_EQ(path, (CutPath{2, 2, 0, 0}));
}

TEST_F(CutGraphTest, MarksTheNeckBetweenTwoBlobs) {
  Picture bowTie(41, 21);
  for (int x = 0; x <= 40; ++x) {
    // Half the height of the ink in this column: 10 at the blobs, which gives the full 21 rows, 5
    // at column 15, which gives 11, and 0 at column 20, where a single pixel in row 10 holds the
    // blobs together.
    const int half = std::min(std::abs(x - 20), 10);
    bowTie.Fill(x, 10 - half, 1, 2 * half + 1);
  }
  CutGraph& graph = GraphOf(bowTie);
  graph.strokeWidth = 2;
  graph.bands = {};
  EXPECT_EQ(Cut_MarkCutColumns(graph, 0, 40, *graph.chunks[0]), 1);
  EXPECT_GT(graph.profiles.marks[20], 0);
}

TEST_F(CutGraphTest, AGoodReadingRaisesItsNeighboursAndLowersItsRivals) {
  graph_.nodes.resize(5);
  // The references returned here are kept while further edges are added, so the test relies on
  // edges staying where they are in memory as the graph grows.
  const auto newEdge = [&](int from, int to) -> CutEdge& {
    CutEdge& edge = Cut_NewEdge(graph_, from, to, 1);
    edge.priority = 600;
    return edge;
  };
  CutEdge& read = newEdge(0, 2);
  read.flags.Set(CutEdgeFlag::kEvaluated);
  const CutEdge& neighbour = newEdge(2, 3);
  const CutEdge& rival = newEdge(1, 3);
  const CutEdge& distant = newEdge(3, 4);
  Cut_AdjustPriorities(graph_, read, 900);
  // The neighbour starts at node 2, where the read edge ends, and gains 135. The rival covers the
  // stretch from 1 to 2 as well, so both cannot be in one path, and it loses the same amount. The
  // distant edge shares no node or stretch with the read one and stays at 600.
  EXPECT_EQ(std::tuple(neighbour.priority, rival.priority, distant.priority), std::tuple(735, 465, 600));
}

TEST_F(CutGraphTest, ASmallMarkAtTheWordsEndBecomesPunctuation) {
  graph_.nodes.resize(4);
  graph_.strokeWidth = 4;
  graph_.bands.xLine = {.centre = 80, .count = 1};
  graph_.bands.baseline = {.centre = 104, .count = 1};
  // Solid blocks as marks: one taller than wide is guessed as a comma, a small square as a full
  // stop. The flat bar and the larger square get no guess. The edge ends at node 3, the last of
  // the four, which makes it the end of the word.
  for (const auto& [width, height, expected] : {std::tuple(4, 8, ",200"), {6, 6, ".200"}, {10, 4, ""}, {11, 11, ""}}) {
    Picture mark(width, height);
    mark.Fill(0, 0, width, height);
    CutEdge& edge = Cut_NewEdge(graph_, 2, 3, width, &ChunkOf(mark));
    Cut_AddPunctuationGuesses(graph_, edge);
    EXPECT_EQ(GuessesOf(*edge.chunk), expected);
  }
}

TEST_F(CutGraphTest, DropsASpeckBesideALetterForGood) {
  // A speck that is only a part of its fragment leaves the fragment in the chunk, and in its count.
  for (const bool isWholeFragment : {true, false}) {
    Picture picture = BlockText("o");
    picture.Set(18, 9);
    CutGraph& graph = GraphOf(picture);
    Cut_FindTouchingCuts(graph);
    CutEdge& edge = Cut_NewSpanEdge(graph, 0, graph.LastNode());
    graph.strokeWidth = 4;
    ASSERT_EQ(Cut_MakeEdgeChunk(graph, edge)->fragmentCount, 2);
    // Makes the fragment claim one pixel more than the chunk holds, as if the rest of it lay in
    // another chunk. The speck still leaves the box, but the fragment must not be excluded, since
    // that would take it from the other chunk too.
    if (!isWholeFragment) ++graph.fragments[1]->pixels;
    ASSERT_TRUE(Cut_HasSmallFragments(graph, edge));
    EXPECT_TRUE(Cut_DropSmallFragments(graph, edge));
    EXPECT_EQ(edge.chunk->box, graph.fragments[0]->box);
    EXPECT_EQ(graph.fragments[1]->flags.Has(SpanFragmentFlag::kExcluded), isWholeFragment);
    EXPECT_EQ(edge.chunk->fragmentCount, isWholeFragment ? 1 : 2);
    Cut_FreeGraph(graph);
  }
}

TEST_F(CutGraphTest, AlignsACorrectionThatSplitsACharacter) {
  CutGraph& graph = GraphOf(BlockText("no"));
  Cut_FindTouchingCuts(graph);
  CutEdge* const edges[] = {&Cut_NewSpanEdge(graph, 0, graph.LastNode())};
  const int8_t positions[] = {2};
  // One edge, read as "m", covers the whole word, and the correction gives it two characters. The
  // wrong text is tried first on the same graph, so a refusal must also leave things fit for the
  // alignment that follows.
  EXPECT_FALSE(Cut_AlignText(graph, {"m", edges, positions, "xo "}, graph.word->chunks));
  ASSERT_TRUE(Cut_AlignText(graph, {"m", edges, positions, "no "}, graph.word->chunks));
  EXPECT_EQ(ChunkTexts(*graph.word), "n|o");
}

TEST_F(CutGraphTest, ThickeningClosesACrackAndABadStepChangesNothing) {
  const Picture cracked = Picture::FromRows({"######", "......", "######", "######"});
  CutGraph& graph = GraphOf(cracked);
  // The value 4 names no known operation. The call must fail before it writes, so the image still
  // shows the crack.
  const GlyphMorphStep unknown[] = {{static_cast<GlyphMorphOp>(4), FixedSel::kBox2x2}};
  EXPECT_FALSE(Glyph_MorphPageRect(graph.word->box, *graph.wordImage, unknown));
  EXPECT_EQ(PictureOf(*graph.wordImage), cracked);

  const ImageBlock& page = Img_State().page;
  // Thickening reads the page's bits, so the ink has to be there too. Bytes 12 and 13 hold columns
  // 96 to 111, which cover the word's six columns from 100. Row 101 stays white as the crack; once
  // closed, the image has 4 * 6 = 24 pixels of ink.
  for (const int y : {100, 102, 103}) std::fill_n(page.data + y * page.bytesPerRow + 12, 2, 0xFF);
  graph.oversizeLevel = 2;
  ASSERT_TRUE(Cut_ThickenWordImage(graph));
  EXPECT_EQ(PictureOf(*graph.wordImage).InkCount(), 24);
}

TEST_F(CutGraphTest, ThickeningGivesWhatTheClosingAndDilationOfTheFramedRectangleGive) {
  // The general path, morphology on a framed copy of the page, is the model; odd widths leave a partial last byte.
  const GlyphMorphStep steps[] = {{GlyphMorphOp::kClose, FixedSel::kVLine2B},
                                  {GlyphMorphOp::kDilate, FixedSel::kVLine2B}};
  for (const auto& [text, scale] : {std::pair("hob", 3), {"no", 4}, {"hno", 5}}) {
    Picture picture = BlockText(text, scale);
    picture.Fill(0, 3, picture.width, 1, false);          // A crack that closing mends.
    picture.Fill(0, 2 * scale, picture.width, 2, false);  // One that only the dilation narrows.
    picture.Fill(1, picture.height - 2, 2, 1, false);
    CutGraph& graph = GraphOf(picture);
    const ImageBlock& page = Img_State().page;
    const Box& box = graph.word->box;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const int pageX = box.left + x;
        // The leftmost pixel is the highest bit of its byte: column 100 is byte 12 and the bit
        // 0x80 >> 4 = 0x08. Bits are only added, never cleared, but the model and the code under
        // test read the same page, so ink from an earlier round reaches both.
        if (picture.At(x, y)) page.data[(box.top + y) * page.bytesPerRow + pageX / 8] |= 0x80 >> pageX % 8;
      }
    }
    ScratchGlyph expected(graph.wordImage->width, graph.wordImage->height);
    ASSERT_TRUE(Glyph_MorphPageRect(graph.word->box, expected, steps));
    graph.oversizeLevel = 2;
    ASSERT_TRUE(Cut_ThickenWordImage(graph));
    EXPECT_EQ(PictureOf(*graph.wordImage), PictureOf(expected)) << text << picture;
    Cut_FreeGraph(graph);
  }
}

TEST_F(CutGraphTest, ThickeningReadsAWideWordAtEveryBitOffsetAndAtThePageEdge) {
  // The model: a dilation by a pixel and the one below it, the erosion by the pixel above and itself, the dilation
  // again; white beyond the picture.
  const auto thickened = [](const Picture& picture) {
    const auto step = [](const Picture& in, int dy, bool isDilation) {
      Picture out(in.width, in.height);
      for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
          out.Set(x, y, isDilation ? in.At(x, y) || in.At(x, y + dy) : in.At(x, y) && in.At(x, y + dy));
        }
      }
      return out;
    };
    // Down one column, ink, ink, white, white, ink becomes ink, ink, white, ink, ink: a gap of two
    // rows narrows to one. A gap of one row between thicker strokes closes in the first step and
    // stays closed.
    return step(step(step(picture, 1, true), -1, false), 1, true);
  };
  const Picture text = BlockText("nobhintjeh", 3);
  int top = 20;
  // Widths about eight bytes and beyond two words, at each bit offset and against the page's right edge.
  for (const int width : {57, 60, 63, 144}) {
    Picture picture(width, text.height);
    picture.Stamp(text, 0, 0);
    picture.Fill(0, 0, 1, picture.height);  // Bars at both ends, so that the word's box is the picture.
    picture.Fill(width - 1, 0, 1, picture.height);
    picture.Fill(0, 4, width, 1, false);
    // Whitens two rows from column 5 up to the last four columns, so that ink at both ends of the
    // gap stays, in the first and the last bytes of the row.
    picture.Fill(5, 2 * 3, width - 9, 2, false);
    std::vector<int> lefts = {kPageSide - width};
    for (int left = 96; left < 104; ++left) lefts.push_back(left);
    for (const int left : lefts) {
      CutGraph& graph = GraphOf(picture, "", left, top);
      const Box& box = graph.word->box;
      // The model works on the picture alone, so the comparison holds only if the word's box is
      // exactly the picture at the place asked for.
      ASSERT_TRUE(box.left == left && box.top == top && box.Width() == width && box.Height() == picture.height);
      // Ink beside the word on the page, which its image must not take in.
      const ImageBlock& page = Img_State().page;
      for (int y = 0; y < picture.height; ++y) {
        for (int x = -9; x < width + 20; ++x) {
          const int pageX = left + x;
          const bool isInk = x < 0 || x >= width || picture.At(x, y);
          // The bound matters where the word touches the right edge of the page: the extra ink
          // would otherwise run on into the next row's bytes.
          if (isInk && pageX < kPageSide) page.data[(top + y) * page.bytesPerRow + pageX / 8] |= 0x80 >> pageX % 8;
        }
      }
      graph.oversizeLevel = 2;
      ASSERT_TRUE(Cut_ThickenWordImage(graph));
      EXPECT_EQ(PictureOf(*graph.wordImage), thickened(picture)) << width << " wide at " << left;
      Cut_FreeGraph(graph);
      // Moves each word to rows that no earlier round has inked. The model here never looks at the
      // page, so leftover ink would make the results differ.
      top += picture.height + 3;
    }
  }
}

TEST(CutGcdTest, DividesByTheCommonDivisorOfTheMagnitudes) {
  struct Case {
    int64_t a, b, divisor;
  };
  // Signs do not matter and zero is divisible by everything, so 7 and 0 give 7; two zeros give 0.
  for (const Case& c : {Case{12, 18, 6}, Case{-12, 18, 6}, Case{12, -18, 6}, Case{7, 0, 7}, Case{-7, 0, 7},
                        Case{9, 4, 1}, Case{0, 0, 0}}) {
    EXPECT_EQ(Cut_Gcd(c.a, c.b), c.divisor) << c.a << ", " << c.b;
  }
}

TEST(CutGcdTest, ARatioLosesItsCommonDivisorButKeepsItsSigns) {
  struct Case {
    int64_t numerator, denominator, reducedNumerator, reducedDenominator;
  };
  // The divisor is positive, so each number keeps its own sign: 12 / -18 becomes 2 / -3 and not -2
  // / 3. A zero on either side leaves the other at magnitude 1.
  for (const Case& c : {Case{12, 18, 2, 3}, Case{-12, 18, -2, 3}, Case{12, -18, 2, -3}, Case{-7, 0, -1, 0},
                        Case{9, 4, 9, 4}, Case{0, 5, 0, 1}}) {
    int64_t numerator = c.numerator;
    int64_t denominator = c.denominator;
    Cut_ReduceRatio(numerator, denominator);
    EXPECT_EQ(numerator, c.reducedNumerator) << c.numerator << " / " << c.denominator;
    EXPECT_EQ(denominator, c.reducedDenominator) << c.numerator << " / " << c.denominator;
  }
}

// Worked by hand: a column with ink takes the rounded mean of the positive values around it; one without stays.
TEST(ColumnProfileTest, SmoothsEachColumnByThePositiveValuesAroundIt) {
  struct Case {
    std::vector<int> profile;
    int window;
    std::vector<int> smoothed;
  };
  // With window 3, column 3 takes (4 + 6) / 2 = 5 and column 5 takes 16 / 3, rounded to 5. A value
  // of 0 is thus replaced, while -1 marks a column without ink and stays. Columns nearer to an end
  // than half the window keep their value, as the last 2 does.
  const Case cases[] = {
      {{5, -1, 4, 0, 6, 8, 2}, 3, {5, -1, 4, 5, 7, 5, 2}},
      {{5, -1, 4, 0, 6, 8, 2}, 5, {5, -1, 5, 6, 5, 8, 2}},
      {{0, 0, 0}, 3, {0, 0, 0}},
  };
  for (const Case& test : cases) {
    std::vector<int> profile = test.profile;
    EXPECT_TRUE(Cut_SmoothProfile(profile, test.window));
    EXPECT_EQ(profile, test.smoothed) << "window " << test.window;
  }
  // A profile shorter than the window is refused and left as it was.
  std::vector<int> tooShort = {1, 2};
  EXPECT_FALSE(Cut_SmoothProfile(tooShort, 3));
  EXPECT_EQ(tooShort, (std::vector<int>{1, 2}));
}

// Worked by hand: only turning points count, and not where the window before the far column holds an empty one.
TEST(ColumnProfileTest, TakesTheCurvatureAtTurningPointsAwayFromEmptyColumns) {
  const std::vector<int> profile = {4, 2, 1, 0, 1, 2, 4, 4, -1, 4, 2, 1, 2, 4};
  // Filled with 99 so that an entry left unwritten would show.
  std::vector<int> curvature(profile.size(), 99);
  Cut_Curvature(profile, curvature, 5, true);
  // Each value is the sum of the columns two to either side less twice the middle: 2 + 2 - 0 = 4
  // at column 3, and 1 - 1 - 8 = -8 at the peak in column 6. Column 7 would give 2 + 4 - 8 = -2,
  // but the empty column 8 lies before its far column 9, so it is 0.
  EXPECT_EQ(curvature, (std::vector<int>{0, 0, 3, 4, 3, 0, -8, 0, 0, 0, 0, 6, 0, 0}));
}

}  // namespace
}  // namespace lumorix::test
