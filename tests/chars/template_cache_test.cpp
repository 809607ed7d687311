#include "engine/chars/template_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/chars/chunk.h"
#include "engine/chars/chunk_recognition.h"
#include "engine/chars/glyph_template.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/parameters.h"
#include "engine/core/status.h"
#include "engine/fragments/span.h"
#include "tests/chars/reading_fixture.h"

namespace lumorix::test {
namespace {

class TemplateCacheTest : public ReadingTest {
 protected:
  TemplateCacheTest() { Prop_SetStatus(StatusField::kLexiconsUsable, 1); }

  static Guess& Learn(const Picture& picture, char code, LearnMode mode = LearnMode::kTentative) {
    Chunk& chunk = ChunkOf(picture);
    Guess& guess = *Guess_AddChar(chunk, code, {}, 900);
    Mpd_LearnChunk(chunk, guess, mode, 1);
    return guess;
  }

  static std::string Match(const Picture& picture) {
    Chunk& chunk = ChunkOf(picture);
    Mpd_MatchChunk(chunk, chunk.box, 240, WordMode::kFirst);
    return GuessesOf(chunk);
  }

  // Shapes of random ink, of one width and `heights` heights from `firstHeight` on. Each chunk goes back to the pools
  // once learnt, as a page's chunks do.
  static void LearnNoise(int width, int firstHeight, int heights, int count, unsigned seed) {
    for (int i = 0; i < count; ++i) {
      Chunk& chunk = ChunkOf(Picture::Random(width, firstHeight + i % heights, 55, seed + i));
      Mpd_LearnChunk(chunk, *Guess_AddChar(chunk, static_cast<char>('a' + i % 26), {}, 900), LearnMode::kTentative, 1);
      std::vector<SpanFragment*> fragments;
      for (const Comb* comb = chunk.combs; comb; comb = comb->next) fragments.push_back(comb->fragment);
      Chunk_Free(&chunk);
      std::ranges::for_each(fragments, Frag_FreeSpanFragment);
    }
  }

  // The letter n with that many pixels of ink added to its counter.
  static Picture BlottedN(int pixels) {
    Picture picture = BlockText("n");
    for (int i = 0; i < pixels; ++i) picture.Set(4 + i % 4, 16 + i / 4);
    return picture;
  }
};

TEST_F(TemplateCacheTest, ReadsACopyOfALearntGlyphWithoutTheClassifierUntilThePageIsDropped) {
  Learn(BlockText("n"), 'x');
  Chunk& copy = ChunkOf(BlockText("n"));
  WordChunk word;
  word.box = copy.box;
  Chunk_Recognize(word, copy, WordMode::kFirst, true);
  EXPECT_EQ(GuessesOf(copy), "x600");
  EXPECT_EQ(copy.guesses->distance, 0);
  EXPECT_FALSE(copy.flags.Has(ChunkFlag::kClassifiedFirst));
  EXPECT_EQ(Match(BlockText("b")), "");

  Mpd_DropPageEntries();
  EXPECT_EQ(Match(BlockText("n")), "");
  EXPECT_EQ(Prop_GetStatus(StatusField::kTemplateCacheEntries), 0);
}

TEST_F(TemplateCacheTest, CountsCellsFromTheOuterCornersOfRunsAndGlyphsAlike) {
  // Cells of 5 by 5 pixels, as at 300 dpi, narrower ones as at low resolutions, cells of eight and of more than eight
  // pixels across, as at 600 dpi across, and cells of 256 pixels or more. The last glyphs are dots and thin strokes,
  // whose grids hold a cell or two, at the end of the template's memory.
  const int usualWidth = Mpd_Sizes().x.cell;
  constexpr std::array<std::pair<int, int>, 6> kTinySizes = {{{1, 1}, {2, 3}, {3, 2}, {1, 12}, {4, 7}, {12, 1}}};
  for (const int cellWidth : {5, 1, 2, 8, 9, 60}) {
    Mpd_Sizes().x.cell = cellWidth;
    for (unsigned seed = 0; seed < 12 + kTinySizes.size(); ++seed) {
      const auto [width, height] = seed < 12 ? std::pair<int, int>(9 + 2 * seed, 31 - seed) : kTinySizes[seed - 12];
      Picture picture = Picture::Random(width, height, 55, seed);
      picture.Set(0, 0);
      picture.Set(picture.width - 1, picture.height - 1);
      Chunk& chunk = ChunkOf(picture);
      for (const bool fromGlyph : {false, true}) {
        if (fromGlyph) Cls_KeepChunkGlyph(chunk);
        const MpdTemplate& shape = *Mpd_BuildTemplate(chunk, Mpd_QuadrantBoxes(chunk));
        int64_t ink = 0;
        int64_t area = 0;
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
          const MpdGrid& grid = shape.grids[quadrant];
          std::vector<uint8_t> expected(grid.rows * grid.columns);
          for (int y = 0; y < 5 * grid.rows; ++y) {
            for (int x = 0; x < cellWidth * grid.columns; ++x) {
              expected[y / 5 * grid.columns + x / cellWidth] +=
                  picture.At(quadrant % 2 ? picture.width - 1 - x : x, quadrant / 2 ? picture.height - 1 - y : y);
            }
          }
          EXPECT_EQ(std::vector(grid.cells, grid.cells + expected.size()), expected)
              << cellWidth << " " << seed << " " << quadrant;
          for (const uint8_t count : expected) ink += count;
          area += int64_t{5} * cellWidth * grid.rows * grid.columns;
        }
        EXPECT_EQ(shape.density, (512 * ink + area / 2) / area) << cellWidth << " " << seed;
      }
    }
  }
  Mpd_Sizes().x.cell = usualWidth;
}

TEST_F(TemplateCacheTest, CountsOneGridFromRunsAsTheWholeTemplateDoes) {
  // Sparse ink makes many small fragments that meet one grid only; dense ink makes large ones that cross the middle.
  // A box smaller than the fragments, as that of a chunk cut from a wider shape, leaves runs that reach past the grids.
  const int usualWidth = Mpd_Sizes().x.cell;
  for (const int cellWidth : {5, 9}) {
    Mpd_Sizes().x.cell = cellWidth;
    for (unsigned seed = 0; seed < 12; ++seed) {
      const int inkPercent = seed % 2 ? 55 : 20;
      Chunk& chunk = ChunkOf(Picture::Random(12 + 2 * seed, 33 - seed, inkPercent, seed));
      if (seed >= 8) {
        const Box& box = chunk.box;
        chunk.box = Box::FromEdges(box.top + 3, box.bottom - seed % 3, box.left + seed % 4, box.right - 2);
      }
      const QuadrantBoxes quadrants = Mpd_QuadrantBoxes(chunk);
      const MpdTemplate& shape = *Mpd_BuildTemplate(chunk, quadrants);
      int64_t gridTotals = 0;
      int64_t area = 0;
      for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const MpdGrid& built = shape.grids[quadrant];
        std::vector<uint8_t> cells(built.rows * built.columns, 7);
        MpdGrid grid = {built.rows, built.columns, cells.data()};
        Mpd_ClearGrid(grid);
        const int total = Mpd_CountQuadrantRuns(chunk, {grid, Mpd_QuadrantGridBox(quadrants[quadrant], quadrant, grid)},
                                                quadrant >= 2);
        // The template's grids start at the outer corner; this one is not mirrored.
        std::vector<uint8_t> expected;
        for (int y = 0; y < grid.rows; ++y) {
          for (int x = 0; x < grid.columns; ++x) {
            const int row = quadrant >= 2 ? grid.rows - 1 - y : y;
            const int column = quadrant % 2 ? grid.columns - 1 - x : x;
            expected.push_back(built.cells[row * grid.columns + column]);
          }
        }
        EXPECT_EQ(cells, expected) << cellWidth << " " << seed << " " << quadrant;
        int cellSum = 0;
        for (const uint8_t count : cells) cellSum += count;
        EXPECT_EQ(total, cellSum) << cellWidth << " " << seed << " " << quadrant;
        gridTotals += total;
        area += int64_t{cellWidth} * Mpd_Sizes().y.cell * grid.rows * grid.columns;
      }
      EXPECT_EQ(shape.density, (512 * gridTotals + area / 2) / area) << cellWidth << " " << seed;
    }
  }
  Mpd_Sizes().x.cell = usualWidth;
}

TEST(GridDistance, IgnoresTheInnermostSurplusRowAndColumn) {
  uint8_t small[] = {5};
  uint8_t large[] = {3, 4, 9, 1, 2, 9, 9, 9, 9};
  const GridDistance distance = Mpd_GridDistance({3, 3, large}, {1, 1, small}, true);
  EXPECT_EQ(distance.squares, 2 * 2 + 4 * 4 + 1 * 1 + 2 * 2);
  EXPECT_EQ(distance.cells, 4);
  EXPECT_EQ(Mpd_GridDistance({3, 3, large}, {1, 1, small}, false).squares, 4);
}

// Every pair of shapes up to five by five, with small values and extremes, against the rule written out cell by cell.
TEST(GridDistance, VectorsAndCellLoopsAgreeWithTheRuleForEveryShape) {
  std::mt19937 random(5);
  const auto cellOf = [](const MpdGrid& grid, int y, int x) { return int{grid.cells[y * grid.columns + x]}; };
  const auto byRule = [&](const MpdGrid& a, const MpdGrid& b) {
    const int rows = std::min(a.rows, b.rows);
    const int columns = std::min(a.columns, b.columns);
    GridDistance distance;
    const auto add = [&](int difference) {
      distance.squares += difference * difference;
      ++distance.cells;
    };
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) add(cellOf(a, y, x) - cellOf(b, y, x));
    }
    for (const MpdGrid* grid : {&a, &b}) {
      // The surplus columns of the common rows, and the surplus rows, each without the innermost one.
      for (int y = 0; y < rows; ++y) {
        for (int x = columns; x < grid->columns - 1; ++x) add(cellOf(*grid, y, x));
      }
      for (int y = rows; y < grid->rows - 1; ++y) {
        for (int x = 0; x < grid->columns - 1; ++x) add(cellOf(*grid, y, x));
      }
    }
    return distance;
  };
  for (int shape = 0; shape < 25 * 25; ++shape) {
    const int sides[] = {shape % 5 + 1, shape / 5 % 5 + 1, shape / 25 % 5 + 1, shape / 125 + 1};
    for (int trial = 0; trial < 3; ++trial) {
      // Each grid in a block of its own size, so that the sanitizer sees any byte read past it.
      std::vector<uint8_t> cellsA(sides[0] * sides[1]);
      std::vector<uint8_t> cellsB(sides[2] * sides[3]);
      for (std::vector<uint8_t>* cells : {&cellsA, &cellsB}) {
        for (uint8_t& cell : *cells) cell = static_cast<uint8_t>(trial == 0 ? random() % 2 * 255 : random() % 26);
      }
      const MpdGrid a = {static_cast<uint16_t>(sides[0]), static_cast<uint16_t>(sides[1]), cellsA.data()};
      const MpdGrid b = {static_cast<uint16_t>(sides[2]), static_cast<uint16_t>(sides[3]), cellsB.data()};
      const GridDistance expected = byRule(a, b);
      for (const GridDistance& distance : {Mpd_GridDistance(a, b, true), Mpd_GridDistanceByCells(a, b, true)}) {
        EXPECT_EQ(distance.squares, expected.squares) << sides[0] << sides[1] << " " << sides[2] << sides[3];
        EXPECT_EQ(distance.cells, expected.cells) << sides[0] << sides[1] << " " << sides[2] << sides[3];
      }
    }
  }
}

TEST_F(TemplateCacheTest, FindsTheNearestEntryOfEachReadingInOrder) {
  Learn(BlottedN(12), 'a', LearnMode::kConfirmed);
  Learn(BlottedN(4), 'x');
  const MpdEntry* nearestA = Learn(BlottedN(0), 'a', LearnMode::kConfirmed).mpd;
  ASSERT_EQ(Mpd_Cache().entryCount, 3U);
  Chunk& query = ChunkOf(BlottedN(1));
  std::array<MpdMatch, 3> room;
  const std::span matches = Mpd_FindNearestEntries(query, 750, Mpd_Sizes().scale, room);
  ASSERT_EQ(matches.size(), 2U);
  EXPECT_EQ(matches[0].entry, nearestA);
  EXPECT_EQ(matches[1].entry->labels->Text(), "x");
  EXPECT_LT(matches[0].distance, matches[1].distance);
}

// Shapes learnt while look-ups go on are found by the next one, and a dropped page's shapes by none, also among many
// shapes of the same width and other heights.
TEST_F(TemplateCacheTest, FindsShapesLearntBetweenLookUpsAndForgetsADroppedPage) {
  const int width = BlottedN(0).width;
  LearnNoise(width, 60, 20, 300, 1);
  const auto nearest = [](const Picture& picture) {
    std::array<MpdMatch, 3> room;
    std::string texts;
    for (const MpdMatch& match : Mpd_FindNearestEntries(ChunkOf(picture), 750, Mpd_Sizes().scale, room)) {
      texts += match.entry->labels->Text();
    }
    return texts;
  };
  Learn(BlottedN(12), 'a', LearnMode::kConfirmed);
  EXPECT_EQ(nearest(BlottedN(1)), "a");
  // A taller shape of the same width, and then one of the query's height.
  Picture tall = BlottedN(0);
  tall.height += 12;
  tall.pixels.resize(static_cast<size_t>(tall.width) * tall.height, 1);
  Learn(tall, 'b', LearnMode::kConfirmed);
  Learn(BlottedN(4), 'x');
  EXPECT_EQ(nearest(BlottedN(1)), "xa");
  EXPECT_EQ(nearest(tall), "b");

  Mpd_DropPageEntries();
  EXPECT_EQ(nearest(BlottedN(1)), "");
  LearnNoise(width, 60, 20, 300, 1000);
  Learn(BlottedN(4), 'y');
  EXPECT_EQ(nearest(BlottedN(1)), "y");
}

// Thousands of shapes of one width but other heights, as large type read turned leaves, must not slow a look-up whose
// window admits none of them: it costs about what it costs beside the few shapes of its own height.
TEST_F(TemplateCacheTest, ALookUpCostsLittleMoreBesideManyShapesOfOtherHeights) {
  constexpr int kWidth = 16;
  constexpr int kLookUps = 1000;
  // The best of a few rounds, against the noise of a shared machine.
  const auto timeLookUps = [] {
    Chunk& query = ChunkOf(Picture::Random(kWidth, 20, 55, 1));
    std::array<MpdMatch, 3> room;
    auto best = std::chrono::steady_clock::duration::max();
    for (int round = 0; round < 5; ++round) {
      size_t found = 0;
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kLookUps; ++i) found += Mpd_FindNearestEntries(query, 750, Mpd_Sizes().scale, room).size();
      best = std::min(best, std::chrono::steady_clock::now() - start);
      EXPECT_GT(found, 0U);
    }
    return best;
  };
  LearnNoise(kWidth, 19, 3, 30, 100);
  const auto beside30 = timeLookUps();
  const uint32_t own = Mpd_Cache().entryCount;
  LearnNoise(kWidth, 40, 40, 4000, 1000);
  ASSERT_GT(Mpd_Cache().entryCount, own + 3000);
  const auto beside4000 = timeLookUps();
  // Walking every shape of the bucket takes more than ten times as long.
  EXPECT_LT(beside4000, 4 * beside30 + std::chrono::milliseconds(1));
}

// Entries a few rows and columns larger or smaller than the query, so that grids of the same and of other shapes meet,
// small ones and ones too large to be compared as a whole, and entries of the query's own size, whose grids all have
// its shapes; each alone in the cache, so that only the limit bounds it. The limits include those on either side of the
// entry's distance and of its first quadrant's mean, where the search drops an entry before it reads the rest.
TEST_F(TemplateCacheTest, MeasuresEachEntryAsTheCellLoopsDo) {
  constexpr int kLimit = 750;
  const int scale = Mpd_Sizes().scale;
  std::mt19937 random(3);
  int found = 0;
  int atFirstQuadrantEdge = 0;
  for (const auto& [width, height, reach] : {std::array{20, 24, 2}, std::array{36, 44, 4}, std::array{24, 28, 0}}) {
    const Picture query = Picture::Random(width, height, 50, width);
    for (int trial = 0; trial < 40; ++trial) {
      Picture variant(width + static_cast<int>(random() % (2 * reach + 1)) - reach,
                      height + static_cast<int>(random() % (2 * reach + 1)) - reach);
      for (int y = 0; y < variant.height; ++y) {
        for (int x = 0; x < variant.width; ++x) variant.Set(x, y, random() % 8 == 0 ? random() % 2 : query.At(x, y));
      }
      variant.Set(0, 0);
      variant.Set(variant.width - 1, variant.height - 1);
      const MpdEntry& entry = *Learn(variant, 'a').mpd;

      Chunk& chunk = ChunkOf(query);
      std::array<MpdMatch, 3> room;
      // Builds the chunk's template, which the model reads.
      (void)Mpd_FindNearestEntries(chunk, kLimit, scale, room);
      const MpdTemplate& own = *chunk.cacheTemplate;
      int64_t mostCells = 0;
      for (const MpdGrid& grid : own.grids) mostCells = std::max(mostCells, int64_t{grid.rows} * grid.columns);
      std::array<GridDistance, 4> parts;
      for (int quadrant = 0; quadrant < 4; ++quadrant) {
        parts[quadrant] = Mpd_GridDistanceByCells(own.grids[quadrant], entry.shape->grids[quadrant], true);
      }
      // The rounded mean after each quadrant, or -1 where the quadrant alone passes the quadrant limit.
      const auto means = [&](int limit) {
        std::array<int64_t, 4> result;
        int64_t squares = 0;
        int64_t cells = 0;
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
          squares += int64_t{scale} * parts[quadrant].squares;
          cells += parts[quadrant].cells;
          result[quadrant] =
              parts[quadrant].squares <= mostCells * limit * 3 / 2 / scale ? (squares + cells / 2) / cells : -1;
        }
        return result;
      };
      const std::array<int64_t, 4> atUsualLimit = means(kLimit);
      const bool densityIsWithin = std::abs(own.density - entry.shape->density) < 40;
      for (const int64_t limit :
           {int64_t{kLimit}, atUsualLimit[0], atUsualLimit[0] - 1, atUsualLimit[3], atUsualLimit[3] - 1}) {
        if (limit < 0 || limit > kLimit) continue;
        const std::array<int64_t, 4> mean = means(static_cast<int>(limit));
        const bool isWithin =
            densityIsWithin && std::ranges::all_of(mean, [&](int64_t m) { return m >= 0 && m <= limit; });
        const std::span matches = Mpd_FindNearestEntries(chunk, static_cast<int>(limit), scale, room);
        if (isWithin) {
          ASSERT_EQ(matches.size(), 1U) << width << " " << trial << " " << limit;
          EXPECT_EQ(matches[0].distance, mean[3]) << width << " " << trial << " " << limit;
          ++found;
        } else if (densityIsWithin) {
          EXPECT_TRUE(matches.empty()) << width << " " << trial << " " << limit;
          atFirstQuadrantEdge += limit == atUsualLimit[0] - 1 && mean[0] > limit;
        }
      }
      Mpd_DropPageEntries();
    }
  }
  EXPECT_GT(found, 40);
  EXPECT_GT(atFirstQuadrantEdge, 10);
}

// The look-up as written out plainly: every bucket of the width window in the order of the walk, every entry of a
// bucket compared quadrant by quadrant with the cell loops, against the bound that a held result of the same labels
// sets, and placed in the results as a list of `room` places that start empty at distance 100000.
std::vector<std::pair<const MpdEntry*, int>> NearestByPlainWalk(const Chunk& chunk, int limit, int scale, size_t room) {
  struct Held {
    const MpdEntry* entry = nullptr;
    int distance = 100000;
    uint32_t key = 0;
  };
  std::vector<Held> held(room);
  const MpdTemplate& own = *chunk.cacheTemplate;
  const MpdSizes& sizes = Mpd_Sizes();
  const int height = chunk.box.Height();
  const int width = chunk.box.Width();
  const auto tolerance = [](int size, const MpdAxisSizes& axis) {
    return size / 8 < axis.minTolerance ? axis.minTolerance : std::min(size / 8, axis.maxTolerance);
  };
  const int heightTolerance = tolerance(height, sizes.y);
  const int widthTolerance = tolerance(width, sizes.x);
  const bool isSmall = width * height < sizes.x.smallGlyph * sizes.y.smallGlyph || height < sizes.y.smallGlyph / 2 ||
                       width < sizes.x.smallGlyph / 2;
  int densityTolerance = isSmall ? 80 : 45;
  if (limit > 300) densityTolerance += densityTolerance / 2;
  const auto within = [](int value, int centre, int spread) {
    return value >= std::max(centre - spread, 0) && value <= centre + spread;
  };
  int mostCells = 0;
  for (const MpdGrid& grid : own.grids) mostCells = std::max(mostCells, grid.rows * grid.columns);
  const int64_t quadrantLimit = int64_t{mostCells} * limit * 3 / 2 / scale;
  const int lowest = width < widthTolerance ? 0 : (width - widthTolerance) / 4;
  const int highest = std::min((width + widthTolerance) / 4, 99);
  const int ownBucket = width / 4;
  std::vector<int> buckets;
  for (int away = 0; ownBucket + away <= highest || ownBucket - away >= lowest; ++away) {
    if (ownBucket + away >= lowest && ownBucket + away <= highest) buckets.push_back(ownBucket + away);
    if (away > 0 && ownBucket - away >= lowest && ownBucket - away <= highest) buckets.push_back(ownBucket - away);
  }
  const auto filled = [&] {
    size_t count = 0;
    while (count < room && held[count].entry) ++count;
    return count;
  };
  for (const int bucket : buckets) {
    for (const MpdEntry* entry = Mpd_Cache().current->buckets[bucket]; entry; entry = entry->next) {
      if (!within(entry->height, height, heightTolerance) || !within(entry->width, width, widthTolerance) ||
          !within(entry->shape->density, own.density, densityTolerance)) {
        continue;
      }
      const size_t count = filled();
      const bool isFull = count == room;
      const int current = isFull ? held.back().distance : limit;
      const uint32_t key = Mpd_LabelKey(*entry);
      size_t rival = 0;
      while (rival < count && held[rival].key != key) ++rival;
      int bound = current;
      if (rival < count) {
        const int rivalDistance = held[rival].distance;
        const bool rivalIsUsed = held[rival].entry->useCount > 0;
        if (rivalIsUsed == (entry->useCount > 0)) {
          bound = std::max(rivalDistance - 1, 0);
        } else if (rivalIsUsed) {
          bound = std::max(rivalDistance - 80, 0);
        } else {
          const int next = rival + 1 < count ? held[rival + 1].distance : current;
          bound = std::max(std::min(rivalDistance + 80, next) - 1, 0);
        }
      }
      int64_t squares = 0;
      int64_t cells = 0;
      int distance = 0;
      bool isRejected = false;
      for (int quadrant = 0; quadrant < 4 && !isRejected; ++quadrant) {
        const GridDistance part = Mpd_GridDistanceByCells(own.grids[quadrant], entry->shape->grids[quadrant], true);
        squares += part.squares;
        cells += part.cells;
        distance = static_cast<int>((scale * squares + cells / 2) / cells);
        isRejected = part.squares > quadrantLimit || distance > bound;
      }
      if (isRejected) continue;
      if (isFull && distance == current && entry->useCount <= held.back().entry->useCount) continue;
      size_t place = 0;
      while (held[place].distance < distance) ++place;
      if (place > 0 && held[place - 1].key == key) {
        held[place - 1] = {entry, distance, key};
        continue;
      }
      size_t end = place;
      while (end + 1 < room && !(held[end].entry && held[end].key == key)) ++end;
      for (size_t moved = end; moved > place; --moved) held[moved] = held[moved - 1];
      held[place] = {entry, distance, key};
    }
  }
  std::vector<std::pair<const MpdEntry*, int>> results;
  for (size_t place = 0; place < filled(); ++place) results.emplace_back(held[place].entry, held[place].distance);
  return results;
}

// Solid blocks of a few sizes with a sprinkling of holes lie at small distances from each other, many of them equal;
// few labels and a mix of used and unused entries make rivals of every kind, and small rooms fill at once.
TEST_F(TemplateCacheTest, KeepsTheNearestOfEachLabelAsAPlainWalkDoesThroughTiesAndFullRooms) {
  const auto block = [](unsigned seed) {
    Picture picture = Picture::Random(14 + seed % 6, 18 + seed / 6 % 5, 90 + seed % 10, seed);
    picture.Fill(0, 0, picture.width, 1);
    picture.Fill(0, picture.height - 1, picture.width, 1);
    return picture;
  };
  // Learnt under many texts, so that few reinforce another; the labels are then shared out.
  constexpr std::string_view kTexts = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (unsigned seed = 0; seed < 160; ++seed) {
    Learn(block(seed), kTexts[seed % kTexts.size()]);
    // Taller shapes of the same widths among them make the buckets long enough to be walked by height.
    LearnNoise(14 + seed % 6, 45, 15, 6, 1000 + 6 * seed);
  }
  ASSERT_GT(Mpd_Cache().entryCount, 600U);
  std::mt19937 random(3);
  for (MpdEntry* first : Mpd_Cache().current->buckets) {
    for (MpdEntry* entry = first; entry; entry = entry->next) {
      entry->useCount = static_cast<uint16_t>(std::array{0, 0, 1, 4}[random() % 4]);
      for (MpdAlter* label = entry->labels; label; label = label->next) {
        label->text[0] = static_cast<char>('a' + random() % 4);
        label->text[1] = '\0';
      }
    }
  }
  const int scale = Mpd_Sizes().scale;
  size_t ties = 0;
  size_t fullRooms = 0;
  for (unsigned seed = 500; seed < 530; ++seed) {
    Chunk& query = ChunkOf(block(seed));
    for (const int limit : {20, 60, 150, 400}) {
      for (const size_t roomSize : {size_t{1}, size_t{3}, size_t{6}}) {
        std::vector<MpdMatch> room(roomSize);
        std::vector<std::pair<const MpdEntry*, int>> found;
        for (const MpdMatch& match : Mpd_FindNearestEntries(query, limit, scale, room)) {
          found.emplace_back(match.entry, match.distance);
        }
        const auto expected = NearestByPlainWalk(query, limit, scale, roomSize);
        EXPECT_EQ(found, expected) << "seed " << seed << ", limit " << limit << ", room " << roomSize;
        ties += found.size() > 1 && found[0].second == found[1].second;
        fullRooms += found.size() == roomSize;
      }
    }
  }
  // Ties of distance among the results, which the order of the walk settles.
  EXPECT_GT(ties, 10U);
  EXPECT_GT(fullRooms, 100U);
}

TEST_F(TemplateCacheTest, AnEntryIsDroppedAsSoonAsItsRunningMeanPassesTheBoundOfItsRival) {
  // A 20 by 20 block has grids of 2 by 2, 2 by 3, 3 by 2 and 3 by 3 cells, and a notch along a corner cell's row
  // reaches only the grid of that corner.
  const auto notched = [](std::initializer_list<std::array<int, 3>> notches) {
    Picture block(20, 20);
    block.Fill(0, 0, 20, 20);
    for (const auto& [left, top, length] : notches) block.Fill(left, top, length, 1, false);
    return block;
  };
  // 50 squares in the bottom corners: 42 away. 16 squares at the top left: 13 away on the whole, but beyond 41 after
  // the first quadrant.
  const MpdEntry* nearer = Learn(notched({{15, 17, 5}, {0, 17, 5}}), 'a').mpd;
  MpdEntry* topHeavy = Learn(notched({{0, 2, 4}}), 'b').mpd;
  ASSERT_NE(nearer, topHeavy);
  topHeavy->labels->text[0] = 'a';
  std::array<MpdMatch, 3> room;
  const std::span matches = Mpd_FindNearestEntries(ChunkOf(notched({})), 300, Mpd_Sizes().scale, room);
  ASSERT_EQ(matches.size(), 1U);
  EXPECT_EQ(matches[0].entry, nearer);
  EXPECT_EQ(matches[0].distance, 42);
}

TEST_F(TemplateCacheTest, ConfidenceFadesWithDistanceAndIsCappedByTheLabel) {
  const struct {
    int reliability, learntAt, distance, distrustsFar, expected;
  } cases[] = {{30, 900, 0, 0, 600}, {30, 900, 60, 0, 400},  {30, 900, 500, 0, 200},
               {60, 700, 0, 0, 700}, {60, 1000, 81, 0, 460}, {60, 1000, 81, 1, 200}};
  for (const auto& each : cases) {
    MpdAlter label = {.spread = 750, .style = {}};
    label.reliability = static_cast<uint16_t>(each.reliability);
    label.confidence = static_cast<uint16_t>(each.learntAt);
    Prop_SetEngineParam(EngineParam::kDistrustFarCacheMatches, each.distrustsFar);
    EXPECT_EQ(Mpd_MatchConfidence(each.distance, label, 200), each.expected);
  }
}

TEST_F(TemplateCacheTest, AContradictedShapeGoesAtThePageEndAndTheRestSurvivesTheNextRollback) {
  const MpdEntry* first = Learn(BlockText("n"), 'x').mpd;
  EXPECT_EQ(Learn(BlockText("b"), 'x', LearnMode::kConfirmed).mpd->labels->reliability, 32);
  EXPECT_EQ(Learn(BlockText("b"), 'x', LearnMode::kVerified).mpd->labels->reliability, 62);
  Learn(BlockText("n"), 'y');
  EXPECT_EQ(first->labels->reliability, 29);
  Mpd_EndPage();
  EXPECT_EQ(Mpd_Cache().entryCount, 2U);

  Learn(BlockText("t"), 'z');
  Mpd_DropPageEntries();
  EXPECT_EQ(Match(BlockText("n")), "y600");
  EXPECT_EQ(Match(BlockText("b")), "x925");
  EXPECT_EQ(Match(BlockText("t")), "");
}

TEST_F(TemplateCacheTest, PurgesTheOldestUntrustedShapes) {
  Learn(BlockText("b"), 'x', LearnMode::kVerified);
  Learn(BlockText("t"), 'y');
  for (int i = 0; Mpd_Cache().entryCount < 800; ++i) {
    Picture bar(2, 2);
    bar.Fill(0, 0, 2, 2);
    Learn(bar, static_cast<char>('a' + i % 26));
    // Out of reach of the next look-up, so that it makes a new entry.
    for (MpdEntry* entry = Mpd_Cache().current->buckets[0]; entry; entry = entry->next) {
      entry->height = 50;
    }
  }
  Mpd_EndPage();
  EXPECT_EQ(Mpd_Cache().entryCount, 799U);
  EXPECT_EQ(Match(BlockText("b")), "x900");
  EXPECT_EQ(Match(BlockText("t")), "");
}

TEST_F(TemplateCacheTest, LearnsTwoChunksCutFromOneShapeAsOneGlyph) {
  const Picture pair = BlockText("no");
  Chunk& right = *Chunk_NewFromFragment(FragmentsOf(pair)->next);
  Chunk& left = *Chunk_NewFromFragment(FragmentsOf(pair));
  left.next = &right;
  left.flags.Set(ChunkFlag::kCutOnRight);
  Guess_AddChar(left, 'n', {}, 900);
  Guess_AddChar(right, 'o', {}, 900);
  Cls_KeepChunkGlyph(left);
  Cls_KeepChunkGlyph(right);
  Mpd_LearnChunkRun(left, LearnMode::kConfirmed, 1);
  EXPECT_EQ(Match(pair), "no240");
}

}  // namespace
}  // namespace lumorix::test
