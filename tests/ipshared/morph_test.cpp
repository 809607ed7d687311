/*
 * Checks the library's erosion, dilation, chains of one-row passes and seed fills against slow
 * models that work pixel by pixel. The randomised tests draw pictures from the round number, pack
 * them into rasters, call the library and compare whole word arrays, so a stray write into a
 * margin fails just as a wrong pixel does. NaiveMorph models erosion and dilation, and Flood
 * models the fills. The fixture supplies the context and, through allocationsLeft, makes
 * allocations fail on demand. A round printed by a failing assertion is enough to repeat its case.
 */
#include "ipshared/src/i_morph.h"
#include "tests/ipshared/raster.h"

namespace lumorix::test {
namespace {

using Morphology = IpTest;

// Gives one result pixel straight from the definition. Dilation looks for a black cell whose
// mirrored offset lands on ink, and passes over white cells. Erosion is a hit-or-miss match: a
// black cell needs ink, a white cell needs its absence, and kIpCellAny accepts either. Near the
// borders the offsets reach past the picture, so the model relies on Picture::At taking such
// coordinates.
bool NaiveMorph(const Picture& picture, const IpElement& element, bool dilates, int x, int y) {
  for (int index = 0; index < element.width * element.height; ++index) {
    // Cells are stored row by row, and offsets are measured from the origin. In an element 3 wide
    // with origin (1, 1), index 5 is column 2 of row 1 and has the offset (1, 0).
    const int offsetX = index % element.width - element.originX, offsetY = index / element.width - element.originY;
    const uint8_t cell = element.cells[index];
    if (dilates && cell == kIpCellBlack && picture.At(x - offsetX, y - offsetY)) return true;
    if (!dilates && cell != kIpCellAny && picture.At(x + offsetX, y + offsetY) != (cell == kIpCellBlack)) return false;
  }
  // Reached when no cell settled the matter: an erosion has matched everywhere, a dilation has met
  // no ink. An element made of kIpCellAny alone therefore erodes to all black and dilates to all
  // white.
  return !dilates;
}

TEST_F(Morphology, HitOrMissAndDilationMatchTheirDefinitionsWhateverIsInTheMargins) {
  constexpr std::pair<int, int> kSizes[] = {{3, 3}, {2, 1}, {1, 9}, {5, 2}, {70, 1}, {140, 2}, {2, 2}};
  // The 7 sizes, 3 fills and 10 widths have pairwise no common factor, so 210 rounds bring all
  // their combinations together and 840 rounds do so four times. Rounds 840 and 841 add images
  // 8300 pixels wide, with the 3 by 3 and the 2 by 1 element.
  for (unsigned round = 0; round < 842; ++round) {
    std::mt19937 random(round);
    const auto [width, height] = kSizes[round % 7];
    std::vector<uint8_t> cells(width * height, round % 3);
    // Up to three cells get a random kind on top of the uniform fill, so nearly uniform elements
    // are tried as well as uniform ones.
    for (unsigned changes = random() % 4; changes > 0; --changes) cells[random() % cells.size()] = random() % 3;
    // The origin may be any cell of the element, so its reach to the left, right, top and bottom
    // varies between rounds.
    const IpElement element{width, height, static_cast<int>(random() % width), static_cast<int>(random() % height),
                            cells.data()};
    const Picture picture = Blobs(round < 840 ? kWidths[round % 10] : 8300, 7, random());
    Raster source = Raster::Noise(picture.width, picture.height, 1, kIpMargin, 1);
    // Overwrites the image but leaves the noise around it. A result pixel that depended on the
    // margins would then differ from the model, which sees the picture alone.
    source.Assign([&](int x, int y) { return picture.At(x, y); });
    for (const bool dilates : {false, true}) {
      // The seed differs from the source's, so margins copied over from the source would show up.
      // The expected raster starts as a copy of this one and gets just its image from the model,
      // which keeps the same margins and padding.
      Raster result = Raster::Noise(picture.width, picture.height, 1, kIpMargin, 2);
      Raster expected = result;
      expected.Assign([&](int x, int y) { return NaiveMorph(picture, element, dilates, x, y); });
      (dilates ? i_Dilate : i_Erode)(context, result.data(), source.data(), source.framedWidth(), source.framedHeight(),
                                     source.stride, result.stride, element);
      ASSERT_EQ(result.words, expected.words) << "round " << round << (dilates ? " dilating" : " eroding");
    }
  }
}

TEST_F(Morphology, AChainOfRowPassesMakesWhatItsPassesMakeOneByOne) {
  for (unsigned round = 0; round < 120; ++round) {
    std::mt19937 random(round);
    // Elements of one row from 2 to 40 cells wide, black, white or any, and as many as a long line takes.
    const int passCount = 1 + static_cast<int>(random() % 6);
    // All three vectors get their final size here. Each pass points into elements and each element
    // into cells, and growing a vector later would leave those pointers dangling.
    std::vector<std::vector<uint8_t>> cells(passCount);
    std::vector<IpElement> elements(passCount);
    std::vector<IpRowPass> passes(passCount);
    const bool dilates = round % 2 == 1;
    for (int pass = 0; pass < passCount; ++pass) {
      const int width = 2 + static_cast<int>(random() % 39);
      cells[pass].assign(width, kIpCellAny);
      // Black or white ends make the element span its full width. The random changes come
      // afterwards and may still replace an end, even with kIpCellAny.
      cells[pass][0] = cells[pass][width - 1] = round % 3 == 2 ? kIpCellWhite : kIpCellBlack;
      for (unsigned changes = random() % 3; changes > 0; --changes) cells[pass][random() % width] = random() % 3;
      elements[pass] = {width, 1, static_cast<int>(random() % width), 0, cells[pass].data()};
      passes[pass] = {&elements[pass], dilates};
    }
    const Picture picture = Blobs(kWidths[round % 10] + 90 * (round % 4), 5 + round % 40, random());
    Raster expected = Raster::Noise(picture.width, picture.height, 1, kIpMargin, 3);
    expected.Assign([&](int x, int y) { return picture.At(x, y); });
    // Copied before the loop below replaces expected with the output of each pass. It serves as
    // the source of the first chained call and as both source and destination of the second.
    Raster inPlace = expected;
    Raster result = Raster::Noise(picture.width, picture.height, 1, kIpMargin, 4);
    Raster expectedResult = result;
    for (const IpElement& element : elements) {
      // Fresh noise surrounds each intermediate image, so a pass has no margin left by the one
      // before to lean on. After the loop just the image part of expected has a meaning, and that
      // is all that is read from it.
      Raster next = Raster::Noise(picture.width, picture.height, 1, kIpMargin, 5);
      (dilates ? i_Dilate : i_Erode)(context, next.data(), expected.data(), expected.framedWidth(),
                                     expected.framedHeight(), expected.stride, next.stride, element);
      expected = next;
    }
    // Only the image is written: the margins are those that the destination had.
    expectedResult.Assign([&](int x, int y) { return expected.At(x, y) != 0; });
    ASSERT_EQ(i_ApplyRowPasses(context, result.data(), inPlace.data(), inPlace.framedWidth(), inPlace.framedHeight(),
                               inPlace.stride, result.stride, passes),
              kIpOk);
    ASSERT_EQ(result.words, expectedResult.words) << "round " << round;
    // Taken while inPlace still holds the source, to keep its own margins. These came from seed 3,
    // unlike those of result, and have to survive a call that reads and writes the same words.
    Raster inPlaceExpected = inPlace;
    inPlaceExpected.Assign([&](int x, int y) { return expected.At(x, y) != 0; });
    i_ApplyRowPasses(context, inPlace.data(), inPlace.data(), inPlace.framedWidth(), inPlace.framedHeight(),
                     inPlace.stride, inPlace.stride, passes);
    ASSERT_EQ(inPlace.words, inPlaceExpected.words) << "round " << round << " in place";
  }
}

TEST_F(Morphology, AChainTakesOnlyElementsOfOneRowAndTwoCells) {
  const Raster source(Picture::FromRows({"#.#."}));
  Raster result(4, 1);
  const uint8_t cells[] = {kIpCellBlack, kIpCellBlack};
  // Both elements share the two black cells. The first has too few cells in its row; the second
  // has two cells, but in two rows. Either one makes the call return kIpBadArgument.
  const IpElement single{1, 1, 0, 0, cells};
  const IpElement column{1, 2, 0, 0, cells};
  for (const IpElement& element : {single, column}) {
    const IpRowPass pass{&element, false};
    EXPECT_EQ(i_ApplyRowPasses(context, result.data(), source.data(), source.framedWidth(), source.framedHeight(),
                               source.stride, result.stride, std::span(&pass, 1)),
              kIpBadArgument);
  }
}

TEST_F(Morphology, ASingleCellCopiesInvertsOrDoesNothing) {
  const Raster source(Picture::FromRows({"#.#."}));
  for (const uint8_t cell : {kIpCellAny, kIpCellBlack, kIpCellWhite}) {
    Raster result(4, 1);
    // The sizes 68 and 65 are those of the 4 by 1 image with kIpFrame added.
    i_Erode(context, result.data(), source.data(), 68, 65, source.stride, result.stride, {1, 1, 0, 0, &cell});
    // For kIpCellAny the comparison is false at every pixel, so the result has to stay as clear as
    // its constructor made it. Black has to give #.#. again and white .#.#, the inverse.
    EXPECT_TRUE(result.Matches([&](int x, int) { return cell == (x % 2 == 0 ? kIpCellBlack : kIpCellWhite); }));
  }
}

TEST_F(Morphology, WithoutWorkingMemoryNothingIsWritten) {
  const Raster source(Picture::FromRows({"##.#", ".###"}));
  const uint8_t cells[] = {kIpCellBlack, kIpCellBlack, kIpCellBlack, kIpCellAny};
  // The brick takes all four cells as two rows of two, the last one matching anything. The pair
  // takes the first two cells of the same array.
  const IpElement brick{2, 2, 0, 0, cells};
  const IpElement pair{2, 1, 0, 0, cells};
  const IpRowPass pass{&pair, true};
  // Each call takes its buffers anew; a refusal after the first leaves the image as it was too.
  for (const int allowed : {0, 1, 2}) {
    Raster result = Raster::Noise(4, 2, 1, kIpMargin, 7);
    const Raster before = result;
    // Set again before each call, because the fixture counts it down with each request. With 2
    // allowed, the third request is the first to be refused, so both calls on the brick must ask
    // for at least three blocks.
    allocationsLeft = allowed;
    EXPECT_EQ(i_Erode(context, result.data(), source.data(), source.framedWidth(), source.framedHeight(), source.stride,
                      result.stride, brick),
              kIpOutOfMemory);
    allocationsLeft = allowed;
    EXPECT_EQ(i_Dilate(context, result.data(), source.data(), source.framedWidth(), source.framedHeight(),
                       source.stride, result.stride, brick),
              kIpOutOfMemory);
    // The chain is required to fail with no block or one. With two granted, nothing is asked of it
    // here.
    if (allowed < 2) {
      allocationsLeft = allowed;
      EXPECT_EQ(i_ApplyRowPasses(context, result.data(), source.data(), source.framedWidth(), source.framedHeight(),
                                 source.stride, result.stride, std::span(&pass, 1)),
                kIpOutOfMemory);
    }
    EXPECT_EQ(result.words, before.words) << allowed;
  }
}

// Grows the seed inside the mask by the given steps until nothing changes.
Picture Flood(Picture seed, const Picture& mask, const std::vector<std::pair<int, int>>& steps) {
  // The seed is a private copy that doubles as the work list: a pixel that is reached marks its
  // neighbours in it, and a later visit accepts them if the mask has ink there. Seeds outside the
  // mask are thus marked but spread no further.
  Picture reached(mask.width, mask.height);
  // The exchange reads the flag and clears it in one step, so another scan follows only if the
  // last one reached a pixel. Reached pixels are not taken twice, which bounds the number of
  // scans.
  for (bool grew = true; std::exchange(grew, false);) {
    for (int index = 0; index < mask.width * mask.height; ++index) {
      const int x = index % mask.width, y = index / mask.width;
      if (!seed.At(x, y) || !mask.At(x, y) || reached.At(x, y)) continue;
      reached.Set(x, y);
      // Steps to the right or down are picked up within the same scan, since those pixels are
      // still ahead. Steps to the left or up wait for the next scan. Steps at the border may point
      // outside the picture.
      for (const auto& [stepX, stepY] : steps) seed.Set(x + stepX, y + stepY);
      grew = true;
    }
  }
  return reached;
}

TEST_F(Morphology, ReconstructionPassesConvergeOnAFloodFill) {
  for (unsigned round = 0; round < 60; ++round) {
    // Changes every ten rounds, so that each of the ten widths is filled both with and without
    // diagonal steps.
    const bool diagonal = round / 10 % 2 != 0;
    const Picture mask = Blobs(kWidths[round % 10], 20, round), seed = Picture::Random(mask.width, 20, 1, ~round);
    const Raster maskRaster(mask), seedRaster(seed);
    Raster result(mask.width, mask.height);
    // The first pass reads the seed raster and the later ones continue in place on the result. The
    // count starts at 1 just to enter the loop; the pass that reports 0 changes ends it.
    for (int pass = 0, changes = 1; changes != 0; ++pass) {
      (diagonal ? i_FillFromSeedB : i_FillFromSeedA)(
          context, result.data(), pass == 0 ? seedRaster.data() : result.data(), maskRaster.data(), result.stride,
          result.stride, result.stride, result.framedWidth(), result.framedHeight(), pass == 0, changes);
    }
    std::vector<std::pair<int, int>> steps{{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    if (diagonal) steps.insert(steps.end(), {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}});
    // Neither raster was given noise, so their margins start clear and the comparison covers the
    // margins too.
    ASSERT_EQ(result.words, Raster(Flood(seed, mask, steps)).words) << "round " << round;
  }
}

TEST_F(Morphology, ReconstructionMakesThePassesOfSeedFillsOneByOne) {
  for (unsigned round = 0; round < 48; ++round) {
    const bool diagonal = round % 2 != 0;
    // Neighbouring rounds share a limit, one without diagonals and one with them; the limit runs
    // from 1 to 4.
    const int passLimit = 1 + static_cast<int>(round / 2 % 4);
    // Winding blobs take several passes, and a limit may stop them before they are done.
    const Picture mask = Blobs(kWidths[round % 10], 30 + round % 7, round);
    const Picture seed = Picture::Random(mask.width, mask.height, 1 + round % 3, ~round);
    const Raster maskRaster(mask), seedRaster(seed);
    Raster expected = Raster::Noise(mask.width, mask.height, 1, kIpMargin, round);
    // Copied before any pass runs, so both rasters start with the same image and margins and must
    // still agree after their separate fills.
    Raster result = expected;
    // Stops at the limit or after a pass that changed nothing, whichever comes first. The single
    // call below has to end in the same state.
    for (int pass = 0, changes = 1; pass < passLimit && changes != 0; ++pass) {
      (diagonal ? i_FillFromSeedB : i_FillFromSeedA)(
          context, expected.data(), pass == 0 ? seedRaster.data() : expected.data(), maskRaster.data(), expected.stride,
          seedRaster.stride, maskRaster.stride, expected.framedWidth(), expected.framedHeight(), pass == 0, changes);
    }
    ASSERT_EQ(i_ReconstructFromSeed(context, result.data(), seedRaster.data(), maskRaster.data(), result.stride,
                                    seedRaster.stride, maskRaster.stride, result.framedWidth(), result.framedHeight(),
                                    diagonal, passLimit),
              kIpOk);
    ASSERT_EQ(result.words, expected.words) << "round " << round;
  }
  // Without working memory the fill is still made: its callers have nothing else to go on.
  const Picture mask = Blobs(70, 40, 3);
  const Raster maskRaster(mask), seedRaster(Picture::Random(70, 40, 2, 1));
  Raster expected(70, 40), result(70, 40);
  ASSERT_EQ(i_ReconstructFromSeed(context, expected.data(), seedRaster.data(), maskRaster.data(), expected.stride,
                                  seedRaster.stride, maskRaster.stride, expected.framedWidth(), expected.framedHeight(),
                                  true, 4),
            kIpOk);
  // The reference fill above was made with memory available. From here on each request is refused,
  // yet the status and the image must be the same.
  allocationsLeft = 0;
  EXPECT_EQ(
      i_ReconstructFromSeed(context, result.data(), seedRaster.data(), maskRaster.data(), result.stride,
                            seedRaster.stride, maskRaster.stride, result.framedWidth(), result.framedHeight(), true, 4),
      kIpOk);
  EXPECT_EQ(result.words, expected.words);
  // Guards against an empty comparison: two blank images would be equal as well.
  EXPECT_NE(result.words, Raster(70, 40).words);
}

TEST_F(Morphology, OneWayPassesFillAlongRowsOrColumns) {
  const Picture mask = Blobs(200, 20, 5), seed = Picture::Random(200, 20, 2, 6);
  const Raster maskRaster(mask), seedRaster(seed);
  for (const int down : {0, 1}) {
    for (const IpFillDirection direction :
         {IpFillDirection::kForward, IpFillDirection::kBackward, IpFillDirection::kBoth}) {
      // A single call has to carry the fill to its end, since no loop repeats it here as in the
      // tests above.
      Raster result(200, 20);
      (down ? i_FillFromSeedD : i_FillFromSeedC)(context, result.data(), seedRaster.data(), maskRaster.data(),
                                                 result.stride, result.stride, result.stride, result.framedWidth(),
                                                 result.framedHeight(), direction);
      std::vector<std::pair<int, int>> steps;
      // With down at 0 the forward step is (1, 0) and the backward step (-1, 0); with down at 1
      // they are (0, 1) and (0, -1). For kBoth neither condition excludes a step, so the model
      // gets both.
      if (direction != IpFillDirection::kBackward) steps.emplace_back(1 - down, down);
      if (direction != IpFillDirection::kForward) steps.emplace_back(down - 1, -down);
      EXPECT_EQ(result.words, Raster(Flood(seed, mask, steps)).words);
    }
  }
}

}  // namespace
}  // namespace lumorix::test
