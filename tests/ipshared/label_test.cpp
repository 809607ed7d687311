/*
 * Tests the labelling of connected components against a plain flood fill. Components are gathered
 * by two sinks, one that unrolls the chain of runs into pixels and one that keeps a single seed
 * pixel, and both record the box in the form that the flood fill produces. Later tests call the
 * labeller with a context that they create, reuse and destroy themselves, to see that neither a
 * stopped call nor a change between runs and boxes loses nodes. The counts of live and permitted
 * allocations come from the shared fixture.
 */
#include <algorithm>
#include <array>

#include "ipshared/src/i_label.h"
#include "tests/ipshared/raster.h"

namespace lumorix::test {
namespace {

using Labelling = IpTest;
using Pixels = std::vector<std::pair<int, int>>;  // Row and column, from the bottom up and from right to left.

struct Component {
  // Left, top, width, height, number of pixels and number of runs, in the order that Fields gives
  // them.
  std::array<int, 6> box;
  Pixels pixels;

  friend bool operator==(const Component&, const Component&) = default;
};
using Components = std::vector<Component>;

std::array<int, 6> Fields(const IpComponentBox& box) {
  return {box.x, box.y, box.width, box.height, box.pixelCount, box.runCount};
}

// Works out what the labeller should report for a set of pixels, which must not be empty. The
// descending sort puts the bottom row first and the top row last, so the height can be read off
// the two ends.
Component Describe(const Picture& picture, Pixels pixels) {
  std::ranges::sort(pixels, std::greater());
  int left = picture.width, right = 0, runs = 0;
  for (const auto& [y, x] : pixels) {
    left = std::min(left, x);
    right = std::max(right, x);
    // A run starts wherever the pixel to the left is blank, so a row such as ##.# adds two.
    runs += !picture.At(x - 1, y);
  }
  const int top = pixels.back().first;
  return {{left, top, right - left + 1, pixels.front().first - top + 1, static_cast<int>(pixels.size()), runs}, pixels};
}

// In the order of their last pixels, which is the order in which they must be reported.
Components FloodFill(const Picture& picture, IpConnectivity connectivity) {
  Components components;
  Picture unvisited = picture;
  // Searching backwards meets each component at its last pixel first, and the reversal at the end
  // turns this into ascending order.
  for (int index = picture.width * picture.height - 1; index >= 0; --index) {
    Pixels pixels;
    const auto visit = [&](int x, int y) {
      if (unvisited.At(x, y)) pixels.emplace_back(y, x);
      // Cleared as soon as it is listed, so no pixel is listed twice and the fill comes to an end.
      unvisited.Set(x, y, false);
    };
    visit(index % picture.width, index / picture.width);
    // The list is also the queue and grows during the loop. Hence the index, and the copy of each
    // pair, since adding pixels may move the list's storage.
    for (size_t next = 0; next < pixels.size(); ++next) {
      const auto [y, x] = pixels[next];
      for (int cell = 0; cell < 9; ++cell) {
        // The cells number a 3 by 3 square row by row, so the odd ones, 1, 3, 5 and 7, are the
        // neighbours above, left, right and below. Cell 4 is the pixel itself, already cleared.
        if (connectivity == IpConnectivity::kEight || cell % 2 == 1) visit(x + cell % 3 - 1, y + cell / 3 - 1);
      }
    }
    if (!pixels.empty()) components.push_back(Describe(picture, pixels));
  }
  std::ranges::reverse(components);
  return components;
}

int CollectRuns(const IpContext*, void* user, const IpComponentBox& box, const IpRunNode* run) {
  Component& component = static_cast<Components*>(user)->emplace_back(Component{Fields(box), {}});
  // The chain begins in the bottom row of the box and leads upwards. Each run is unrolled from its
  // last pixel to its first, so the result equals the sorted list from Describe without sorting,
  // provided the runs of a row also come from right to left.
  for (int y = box.y + box.height - 1; run != nullptr; run = run->next) {
    for (int x = run->last; x >= run->first; --x) component.pixels.emplace_back(y, x);
    // The row number is not taken from the node but counted: it drops by one wherever the next run
    // begins the row above.
    if (run->next != nullptr && ipBeginsRowAbove(*run, *run->next)) --y;
  }
  // Zero lets the labelling go on, while another value stops it.
  return 0;
}

int CollectSeeds(const IpContext*, void* user, const IpComponentBox& box, int seedX, int seedY) {
  static_cast<Components*>(user)->push_back({Fields(box), {{seedY, seedX}}});
  return 0;
}

std::vector<Picture> HardPictures() {
  Picture combs(130, 40);
  // The teeth differ in where they start and end, and those near the left begin as separate parts
  // until the bar in row 20 joins them. The ones furthest right stay apart.
  for (int x = 0; x < combs.width; x += 2) combs.Fill(x, x % 7, 1, 38 - x % 7 - x % 5);
  combs.Fill(0, 20, 100, 1);
  Picture spiral(99, 99);
  for (int ring = 0, side = 99; side > 4; ring += 2, side -= 4) {
    // Each ring's top line starts two columns early, where it meets the left line of the ring
    // outside it. That left line starts two rows below its own ring's top, which keeps the ring
    // open, so the whole spiral is one component.
    spiral.Fill(ring - 2, ring, side + 2, 1);
    spiral.Fill(ring + side - 1, ring, 1, side);
    spiral.Fill(ring, ring + side - 1, side, 1);
    spiral.Fill(ring, ring + 2, 1, side - 2);
  }
  std::vector pictures{Picture(5, 5), combs, spiral, Picture::Random(700, 30, 45, 1)};
  for (const int width : kWidths) {
    for (const int ink : {20, 42, 60, 95}) pictures.push_back(Picture::Random(width, 40, ink, width + ink));
  }
  return pictures;
}

TEST_F(Labelling, EqualsAFloodFillAndChainsRepaintTheirComponents) {
  for (const Picture& picture : HardPictures()) {
    for (const IpConnectivity connectivity : {IpConnectivity::kFour, IpConnectivity::kEight}) {
      const Raster raster(picture, 0);
      const Components expected = FloodFill(picture, connectivity);
      Components runs, seeds;
      i_LabelRuns1(context, raster.data(), raster.stride, 0, 0, raster.width, raster.height, {1, 1, connectivity},
                   &runs, CollectRuns, nullptr);
      // Compares boxes, pixels and the order of components all at once.
      ASSERT_TRUE(runs == expected) << picture;
      i_LabelBoxes1(context, raster.data(), raster.stride, 0, 0, raster.width, raster.height, {1, 1, connectivity},
                    &seeds, CollectSeeds, nullptr);
      // Any pixel of the component will do as its seed here, as long as it belongs to it.
      ASSERT_TRUE(std::ranges::equal(seeds, expected, [](const Component& seed, const Component& whole) {
        return seed.box == whole.box && std::ranges::count(whole.pixels, seed.pixels[0]) == 1;
      })) << picture;
    }
  }
}

TEST_F(Labelling, CutsAtTheRectangleAndDropsSmallComponents) {
  const Raster raster(Picture::FromRows({"#########",  //
                                         "###.#.###",  //
                                         "###.#...#"}),
                      0);
  Components found;
  // The rectangle covers columns 1 to 7 of rows 1 and 2, and components must be at least 2 wide
  // and 2 high. The left block is cut to 2 by 2 and kept, the single column is too narrow, and the
  // piece at the right has just one row. The box is given in the raster's coordinates, not the
  // rectangle's.
  i_LabelBoxes1(context, raster.data(), raster.stride, 1, 1, 7, 2, {2, 2}, &found, CollectSeeds, nullptr);
  EXPECT_TRUE(found == (Components{{{1, 1, 2, 2, 4, 2}, {{1, 1}}}}));
}

// The arms meet in the bottom row; the left one, though it starts lower, is the part that the others join.
TEST_F(Labelling, AJoinedComponentKeepsTheSeedOfItsLeftPart) {
  const Raster raster(Picture::FromRows({"....#",  //
                                         "#...#",  //
                                         "#...#",  //
                                         "#####"}),
                      0);
  Components found;
  i_LabelBoxes1(context, raster.data(), raster.stride, 0, 0, 5, 4, {}, &found, CollectSeeds, nullptr);
  // The box reaches up to row 0 because of the right arm, but the seed is row 1, column 0, the top
  // of the left one. The pixels per row are 1, 2, 2 and 5, and the runs 1, 2, 2 and 1.
  EXPECT_TRUE(found == (Components{{{0, 0, 5, 4, 10, 6}, {{1, 0}}}}));
}

TEST_F(Labelling, RefusesAnUnknownConnectivityAndMissingParts) {
  const Raster raster(Picture(8, 2), 0);
  const IpLabelOptions diagonalAndMore{1, 1, static_cast<IpConnectivity>(2)};
  Components found;
  EXPECT_EQ(
      i_LabelBoxes1(context, raster.data(), raster.stride, 0, 0, 8, 2, diagonalAndMore, &found, CollectSeeds, nullptr),
      kIpBadArgument);
  IpRowSourceState rows;
  // The rows themselves are sound, so the refusals below are due to the labelling context alone.
  i_RowSourceInit(context, &rows, raster.data(), 0, 7, raster.stride);
  EXPECT_EQ(i_LabelRuns2(context, nullptr, 0, 2, {}, &rows, i_RowSourceNext, nullptr, &found, CollectRuns, nullptr),
            kIpBadArgument);
  IpCcContext withoutPools;
  EXPECT_EQ(
      i_LabelRuns2(context, &withoutPools, 0, 2, {}, &rows, i_RowSourceNext, nullptr, &found, CollectRuns, nullptr),
      kIpBadArgument);
  // None of the refused calls may have reported a component.
  EXPECT_TRUE(found.empty());
}

TEST_F(Labelling, AStoppedCallLeavesNothingBehindForTheNext) {
  const Picture picture = Picture::Random(300, 40, 42, 9);
  const Raster raster(picture, 0);
  IpCcContext* labelling = nullptr;
  ASSERT_EQ(i_CreateCcContext(context, labelling, ipCtxNodeAlloc, ipCtxNodeFree), kIpOk);
  Components found;
  int answer = 0;
  const auto label = [&](IpRowSource source, IpRunSink sink) {
    IpRowSourceState rows;
    i_RowSourceInit(context, &rows, raster.data(), 0, raster.width - 1, raster.stride);
    found.clear();
    // The first use of answer receives what a failing row source returned, and the second what a
    // failing sink returned.
    return i_LabelRuns2(context, labelling, 0, raster.height, {}, &rows, source, &answer, &found, sink, &answer);
  };
  ASSERT_EQ(label(i_RowSourceNext, CollectRuns), kIpOk);
  // Taken after a complete call, when the context has the nodes that this picture needs. The
  // rounds below must not raise it.
  const int blocksNeeded = liveBlocks;
  for (int round = 0; round < 5; ++round) {
    // Stops in the middle of the picture, at the first component whose top is below row 20, while
    // others may be unfinished.
    EXPECT_EQ(label(i_RowSourceNext, [](auto*, void*, const IpComponentBox& box, auto*) { return box.y > 20 ? 5 : 0; }),
              kIpCallbackFailed);
    EXPECT_EQ(answer, 5);
    // Fails on the first row that is asked for.
    EXPECT_EQ(label([](auto...) { return 6; }, CollectRuns), kIpCallbackFailed);
    EXPECT_EQ(answer, 6);
    // The same context must now give the full result, so nothing of the stopped calls may show up
    // in it.
    ASSERT_EQ(label(i_RowSourceNext, CollectRuns), kIpOk);
    EXPECT_TRUE(found == FloodFill(picture, IpConnectivity::kEight));
  }
  EXPECT_EQ(liveBlocks, blocksNeeded);
  i_DestroyCcContext(context, labelling);
}

// Labelling with runs passes the nodes of finished components straight on to later rows, and labelling with boxes
// keeps its rows' nodes: neither may lose nodes to the other or need more of them on each call.
TEST_F(Labelling, RunsAndBoxesTakeTurnsOnOneContextWithoutGrowingIt) {
  const std::vector<Picture> pictures{Picture::Random(300, 40, 42, 9), Picture::Random(77, 60, 60, 4),
                                      Picture::Random(500, 12, 20, 7)};
  IpCcContext* labelling = nullptr;
  ASSERT_EQ(i_CreateCcContext(context, labelling, ipCtxNodeAlloc, ipCtxNodeFree), kIpOk);
  const auto label = [&](const Picture& picture, bool withRuns) {
    const Raster raster(picture, 0);
    IpRowSourceState rows;
    i_RowSourceInit(context, &rows, raster.data(), 0, raster.width - 1, raster.stride);
    Components found;
    const IpStatus status = withRuns ? i_LabelRuns2(context, labelling, 0, raster.height, {}, &rows, i_RowSourceNext,
                                                    nullptr, &found, CollectRuns, nullptr)
                                     : i_LabelBoxes2(context, labelling, 0, raster.height, {}, &rows, i_RowSourceNext,
                                                     nullptr, &found, CollectSeeds, nullptr);
    EXPECT_EQ(status, kIpOk);
    return found;
  };
  std::vector<int> blocks;
  for (int round = 0; round < 3; ++round) {
    for (const Picture& picture : pictures) {
      const Components expected = FloodFill(picture, IpConnectivity::kEight);
      EXPECT_TRUE(label(picture, true) == expected);
      // Boxes come with seeds instead of pixels, so only the boxes and their order can be compared
      // with the flood fill.
      const Components boxes = label(picture, false);
      ASSERT_EQ(boxes.size(), expected.size());
      for (size_t index = 0; index < boxes.size(); ++index) EXPECT_EQ(boxes[index].box, expected[index].box);
    }
    blocks.push_back(liveBlocks);
  }
  // The first round may still enlarge the context, as it meets each picture for the first time.
  // After that, repeating the same work must take no more blocks.
  EXPECT_EQ(blocks.front(), blocks.back());
  i_DestroyCcContext(context, labelling);
}

TEST_F(Labelling, RunsMayReachTheLastPosition) {
  IpCcContext* labelling = nullptr;
  ASSERT_EQ(i_CreateCcContext(context, labelling, ipCtxNodeAlloc, ipCtxNodeFree), kIpOk);
  const IpRowSource source = [](const IpContext* context, void*, IpRunNode* firstNode, IpNodePool* pool) {
    IpRowWriter row(context, firstNode, *pool);
    // Each row has one run at position 0 and one over the last three positions. Both ends of a run
    // are included, so kIpRowEnd - 1 is the last position that can be used.
    if (row.Append(0, 0) != kIpOk || row.Append(kIpRowEnd - 3, kIpRowEnd - 1) != kIpOk) return 1;
    row.Finish();
    return 0;
  };
  Components found;
  ASSERT_EQ(i_LabelRuns2(context, labelling, 0, 3, {}, nullptr, source, nullptr, &found, CollectRuns, nullptr), kIpOk);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].box, (std::array{0, 0, 1, 3, 3, 3}));
  // Three rows of three pixels make 9 pixels in 3 runs, and the width must come out as 3 even at
  // the far end.
  EXPECT_EQ(found[1].box, (std::array{kIpRowEnd - 3, 0, 3, 3, 9, 3}));
  i_DestroyCcContext(context, labelling);
}

TEST_F(Labelling, BearsAFailureOfAnyAllocation) {
  const Raster raster(Picture::Random(900, 8, 40, 2), 0);
  IpStatus status = kIpOutOfMemory;
  // Permits no allocation at first, then one more each time until the call succeeds, so each
  // allocation it makes is in turn the one that fails.
  for (int allowed = 0; status == kIpOutOfMemory; ++allowed) {
    allocationsLeft = allowed;
    Components found;
    status = i_LabelRuns1(context, raster.data(), raster.stride, 0, 0, 900, 8, {}, &found, CollectRuns, nullptr);
    // Holds after the failures and after the success alike, since this call keeps no context
    // between uses.
    ASSERT_EQ(liveBlocks, 0);
  }
  // The loop also ends on another error, so success has to be checked separately.
  EXPECT_EQ(status, kIpOk);
}

}  // namespace
}  // namespace lumorix::test
