// The gap tracker's indexes of finished channels, of a long line's spaces and of the channels beside a line's gaps,
// against plain walks, and what tracking costs on tall zones.
#include "engine/format/gap_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <deque>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/format/gap_tracker_internal.h"
#include "module/languages.h"
#include "tests/result/markup_fixture.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

class GapTrackerTest : public MarkupTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(D_EndSession(), kOk);
    ASSERT_GE(LoadCharsetTable(), 0);
    ASSERT_TRUE(LoadLanguages(cli::EnableLanguages(HostPageSetup().languages), /*withLexicons=*/false));
    ASSERT_EQ(D_ResetPage(), kOk);
  }
};

using ColumnFacts = std::tuple<int, int, const DocLine*, const DocLine*, uint32_t>;

std::vector<ColumnFacts> FactsOf(const GapColumns& columns) {
  std::vector<ColumnFacts> facts;
  for (const GapColumn& column : columns) {
    facts.emplace_back(column.left, column.right, column.lines.first, column.lines.last, column.flags.bits());
  }
  return facts;
}

// What the tracker asks of the finished list, answered by walking all of it.
bool CoveredByWalking(const GapColumn& column, const GapColumns& list) {
  return std::ranges::any_of(list, [&](const GapColumn& other) {
    return other.left < column.right && column.left < other.right && other.lines.Holds(column.lines);
  });
}

LineRange LinesByWalking(const GapColumns& list, LineRange lines) {
  for (const GapColumn& column : list) lines = lines.first ? lines.UnitedWith(column.lines) : column.lines;
  return lines;
}

// Lines numbered as in a zone, except that every seventh shares the number of the one before, as deleted lines can.
std::deque<DocLine> NumberedLines(int count) {
  std::deque<DocLine> lines(count);
  int number = 0;
  for (int i = 0; i < count; ++i) {
    if (i % 7 != 6) ++number;
    lines[i].number = static_cast<int16_t>(number);
  }
  return lines;
}

struct Arrivals {
  bool linesInOrder;  // Each line's channels arrive after those of the lines above, as the tracker finishes them.
  int leftEdges;      // How many left edges the channels share.
};

// Channels arrive line by line, in no order within a line; some arrive twice, some have no width, some end before
// others start. The list filled through the index must be the one that Insert fills, and every question about it must
// get the answer that a walk gives.
TEST_F(GapTrackerTest, TheFinishedIndexAnswersAsAWalkOfTheList) {
  for (const Arrivals arrivals : {Arrivals{true, 12}, Arrivals{true, 400}, Arrivals{false, 12}}) {
    std::mt19937 random(arrivals.leftEdges + (arrivals.linesInOrder ? 0 : 1));
    std::deque<DocLine> lines = NumberedLines(60);
    const auto someColumn = [&](int last) {
      const int first = std::max(0, last - static_cast<int>(random() % 12));
      const int left = static_cast<int>(random() % arrivals.leftEdges) * 5 - 20;
      return GapColumn{.lines = {&lines[first], &lines[last]},
                       .left = left,
                       .right = left + static_cast<int>(random() % 4 == 0 ? 0 : random() % 60),
                       .flags = FlagSet<GapFlag>::FromBits(static_cast<uint16_t>(random() % 3))};
    };

    GapColumns walked;
    GapColumns indexed;
    {
      FinishedColumnIndex index;
      std::vector<GapColumn> offered;
      for (int last = 0; last < static_cast<int>(lines.size()); ++last) {
        const int arriving = arrivals.linesInOrder ? last : static_cast<int>(random() % lines.size());
        for (int count = static_cast<int>(random() % 20); count > 0; --count) {
          GapColumn channel = offered.empty() || random() % 5 != 0 ? someColumn(arriving) : offered.back();
          offered.push_back(channel);
          walked.Insert(channel);
          index.Insert(channel, indexed);
        }
        ASSERT_EQ(FactsOf(indexed), FactsOf(walked)) << "line " << last;

        for (int probe = 0; probe < 30; ++probe) {
          const GapColumn column = someColumn(std::min<int>(last + static_cast<int>(random() % 3), lines.size() - 1));
          ASSERT_EQ(index.Covered(column, indexed), CoveredByWalking(column, walked))
              << column.left << ".." << column.right << " lines " << column.lines.first->number << ".."
              << column.lines.last->number;
        }
        const LineRange above{&lines[0], &lines[0]};
        for (const LineRange start : {LineRange{}, above}) {
          const LineRange united = index.UnitedWith(indexed, start);
          const LineRange expected = LinesByWalking(walked, start);
          ASSERT_EQ(united.first, expected.first);
          ASSERT_EQ(united.last, expected.last);
        }
      }
      EXPECT_GT(walked.size(), 200);
    }
    walked.Clear();
    indexed.Clear();
  }
}

// A list that holds channels when the index begins is indexed with them once it grows long.
TEST_F(GapTrackerTest, TheFinishedIndexTakesInWhatTheListHeldBefore) {
  std::deque<DocLine> lines = NumberedLines(4);
  const GapColumn early{.lines = {&lines[0], &lines[3]}, .left = 10, .right = 50, .flags = {}};
  const GapColumn inside{.lines = {&lines[1], &lines[2]}, .left = 20, .right = 30, .flags = {}};
  GapColumns list;
  ASSERT_TRUE(list.Insert(early));
  FinishedColumnIndex index;
  EXPECT_TRUE(index.Covered(inside, list));
  index.Insert(early, list);
  index.Insert(inside, list);
  EXPECT_EQ(list.size(), 2);
  for (int left = 0; list.size() < kIndexedColumns + 10; left += 7) {
    index.Insert({.lines = {&lines[left % 3], &lines[3]}, .left = left, .right = left + 3, .flags = {}}, list);
  }
  EXPECT_TRUE(index.Covered(inside, list));
  EXPECT_FALSE(index.Covered({.lines = {&lines[0], &lines[3]}, .left = 50, .right = 60, .flags = {}}, list));
  index.Insert(early, list);
  EXPECT_EQ(list.size(), kIndexedColumns + 10);
  EXPECT_EQ(index.UnitedWith(list, {}), early.lines);
}

// Extending channels upward asks, line by line from the bottom, for those that start on the line below; some are
// replaced by what continues them onto the line above, which may be copies of channels there already, and some lines
// are skipped. The channels must be those, in the order, that a walk of the list finds.
TEST_F(GapTrackerTest, TakesTheChannelsThatStartOnALineAsAWalkOfTheListFindsThem) {
  NewSession();
  std::string typed;
  for (int line = 0; line < 30; ++line) typed += "aa   aa   aa\n";
  PutTyped(typed);
  ASSERT_EQ(D_FinishPageText(), kOk);
  std::vector<DocLine*> lines;
  for (DocLine* line = Res_FirstLine(&FirstZone()); line; line = Res_NextLine(line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 30u);

  std::mt19937 random(9);
  const auto channel = [&](DocLine* first, DocLine* last, int left) {
    return GapColumn{.lines = {first, last},
                     .left = left,
                     .right = left + static_cast<int>(random() % 20),
                     .flags = FlagSet<GapFlag>::FromBits(static_cast<uint16_t>(random() % 2))};
  };
  GapColumns finished;
  for (int count = 0; count < 400; ++count) {
    const size_t first = random() % lines.size();
    finished.Insert(
        channel(lines[first], lines[first + random() % (lines.size() - first)], static_cast<int>(random() % 30) * 5));
  }
  const auto walk = [&](const DocLine* below) {
    std::vector<GapColumn*> found;
    for (GapColumn& column : finished) {
      if (column.lines.first == below) found.push_back(&column);
    }
    return found;
  };

  ColumnsByFirstLine starts(finished, *lines[0], *lines.back());
  int replaced = 0;
  for (size_t below = lines.size() - 1; below > 0; --below) {
    if (random() % 6 == 0) continue;
    DocLine* const line = lines[below - 1];
    std::span<GapColumn* const> starting;
    ASSERT_TRUE(starts.StartingAt(*lines[below], starting));
    const std::vector<GapColumn*> expected = walk(lines[below]);
    ASSERT_EQ(std::vector<GapColumn*>(starting.begin(), starting.end()), expected) << "line " << below;
    for (GapColumn* source : expected) {
      if (random() % 3 == 0) continue;
      GapColumns continued;
      for (int count = 1 + static_cast<int>(random() % 3); count > 0; --count) {
        const std::vector<GapColumn*> above = walk(line);
        GapColumn* const copied = above.empty() ? nullptr : above[random() % above.size()];
        if (copied && copied->left >= source->left && random() % 2 == 0) {
          GapColumn copy = *copied;
          copy.next = copy.prev = nullptr;
          continued.Insert(copy);
        } else {
          continued.Insert(channel(line, source->lines.last, source->left + static_cast<int>(random() % 3) * 5));
        }
      }
      finished.Replace(*source, continued, static_cast<uint32_t>(below), &starts);
      ++replaced;
    }
  }
  EXPECT_GT(replaced, 100);
}

// Opening a line's channels puts each in from where the last one went, and they need not come in order: the list must
// come out as Insert fills it, copies refused alike.
TEST_F(GapTrackerTest, PutsAChannelInNearTheLastWhereInsertWould) {
  std::deque<DocLine> lines = NumberedLines(3);
  std::mt19937 random(3);
  GapColumns inserted;
  GapColumns nearLast;
  GapColumn* near = nullptr;
  for (int count = 0; count < 2000; ++count) {
    const int left = static_cast<int>(random() % 300) - (count % 50 == 0 ? 200 : 0);
    const GapColumn channel{.lines = {&lines[random() % 3], &lines[2]},
                            .left = left,
                            .right = left + static_cast<int>(random() % 3),
                            .flags = {}};
    ASSERT_EQ(nearLast.InsertNear(channel, near), inserted.Insert(channel)) << count;
  }
  EXPECT_EQ(FactsOf(nearLast), FactsOf(inserted));
  EXPECT_LT(inserted.size(), 1900);
}

// Copies of many channels pile up at a few left edges, some of them true copies that differ only in their links; a
// few edges lie outside the range that was asked for, and the list is walked from there on. The list must come out as
// Insert fills it, and the same copies must be refused.
TEST_F(GapTrackerTest, FillsAListThroughItsPlacesAsInsertDoes) {
  std::deque<DocLine> lines = NumberedLines(3);
  for (const int outsideAt : {-1, 1500}) {
    std::mt19937 random(11);
    GapColumns inserted;
    GapColumns placed;
    ColumnPlaces places(placed, 0, 400, 8);
    for (int count = 0; count < 3000; ++count) {
      const int left = count == outsideAt ? 450 : static_cast<int>(random() % 6) * 70 + static_cast<int>(random() % 2);
      const GapColumn channel{.lines = {&lines[random() % 3], &lines[2]},
                              .left = left,
                              .right = left + 1 + static_cast<int>(random() % 4),
                              .isMargin = random() % 2 == 0,
                              .flags = FlagSet<GapFlag>::FromBits(random() % 3),
                              .leader = {static_cast<uint8_t>(random() % 2), 0}};
      ASSERT_EQ(ColumnPlaces::For(placed), &places);
      ASSERT_EQ(places.Insert(channel), inserted.Insert(channel)) << count;
    }
    EXPECT_EQ(FactsOf(placed), FactsOf(inserted));
    EXPECT_LT(inserted.size(), 2000);
    EXPECT_GT(inserted.size(), 500);
  }
}

// Where positions run past their range, a long line's spaces lie in no order: some rising, some wrapped round to the
// far left, many piled up at the end with no width.
enum class SpaceOrder { kRising, kWrapped, kPiled };

std::vector<WhiteMarkup> SpacesInOrder(SpaceOrder order, int count, std::mt19937& random) {
  std::vector<WhiteMarkup> spaces(count);
  for (int place = 0; place < count; ++place) {
    int start = place * 97 + static_cast<int>(random() % 40);
    if (order == SpaceOrder::kWrapped) start = (start * 11 + 32768) % 65536 - 32768;
    if (order == SpaceOrder::kPiled && random() % 4 != 0) start = INT16_MAX - static_cast<int>(random() % 3);
    const int width = random() % 5 == 0 ? 0 : static_cast<int>(random() % 300);
    spaces[place].gapStart = static_cast<int16_t>(start);
    spaces[place].gapEnd = static_cast<int16_t>(std::min(start + width, INT16_MAX));
  }
  return spaces;
}

TEST_F(GapTrackerTest, FindsTheSpacesThatMeetAChannelInTheLinesOrder) {
  for (const SpaceOrder order : {SpaceOrder::kRising, SpaceOrder::kWrapped, SpaceOrder::kPiled}) {
    std::mt19937 random(static_cast<unsigned>(order) + 1);
    for (const int count : {1, 5, 300}) {
      const std::vector<WhiteMarkup> spaces = SpacesInOrder(order, count, random);
      std::vector<const WhiteMarkup*> given;
      for (const WhiteMarkup& space : spaces) given.push_back(&space);
      SpacesByPosition index;
      ASSERT_TRUE(index.Build(given));
      for (int probe = 0; probe < 400; ++probe) {
        // Channels reach past the positions' range, as a zone wider than it does.
        int left = static_cast<int>(random() % 70000) - 35000;
        int right = left + static_cast<int>(random() % (probe % 4 == 0 ? 70000 : 400));
        if (probe == 0) std::tie(left, right) = std::pair(INT_MIN / 2, INT_MAX / 2);
        std::vector<const WhiteMarkup*> expected;
        for (const WhiteMarkup* space : given) {
          if (space->gapStart <= right && space->gapEnd >= left) expected.push_back(space);
        }
        const std::span<const WhiteMarkup* const> met = index.Meeting(left, right);
        ASSERT_EQ(std::vector<const WhiteMarkup*>(met.begin(), met.end()), expected)
            << static_cast<int>(order) << ": " << count << " spaces, " << left << ".." << right;
      }
    }
  }
}

using ContinuedFacts = std::tuple<int, int, uint32_t, bool, std::array<uint8_t, 2>>;

std::vector<ContinuedFacts> ContinuedFactsOf(const GapColumns& columns) {
  std::vector<ContinuedFacts> facts;
  for (const GapColumn& column : columns) {
    facts.emplace_back(column.left, column.right, column.flags.bits(), column.isMargin, column.leader);
  }
  return facts;
}

// A long line's channels go on through the spaces that can carry them, looked up by position once a few have asked;
// what goes on, and in which order, must be what a walk of every space gives: a channel takes its leader from the
// first space that it meets, spaces after a list marker carry only channels that follow one, and narrow spaces
// without a leader carry nothing.
TEST_F(GapTrackerTest, ContinuesAChannelThroughALongLineAsAWalkOfItsSpacesDoes) {
  NewSession();
  std::string typed = "a";
  for (int word = 0; word < 150; ++word) typed += "  a";
  PutTyped(typed + "\n" + typed + "\n");
  ASSERT_EQ(D_FinishPageText(), kOk);
  DocLine& line = *Res_FirstLine(&FirstZone());
  std::mt19937 random(4);
  for (const SpaceOrder order : {SpaceOrder::kRising, SpaceOrder::kWrapped, SpaceOrder::kPiled}) {
    int count = 0;
    for (const WhiteMarkup& space [[maybe_unused]] : line.spaces) ++count;
    ASSERT_GE(count, 100);
    const std::vector<WhiteMarkup> shapes = SpacesInOrder(order, count, random);
    auto shape = shapes.begin();
    for (WhiteMarkup& space : line.spaces) {
      space.gapStart = shape->gapStart;
      space.gapEnd = shape->gapEnd;
      ++shape;
      const unsigned kind = random() % 10;
      space.leader[0] = kind < 2 ? '.' : 0;
      space.leader[1] = kind == 1 ? '-' : 0;
      space.flags = FlagSet<GapFlag>::FromBits(kind == 2   ? static_cast<uint16_t>(GapFlag::kAfterListMarker)
                                               : kind == 3 ? uint16_t{0}
                                                           : static_cast<uint16_t>(GapFlag::kWide));
    }
    CarryingSpaces carrying(line);
    for (int probe = 0; probe < 300; ++probe) {
      const int left = static_cast<int>(random() % 70000) - 35000;
      const unsigned kind = random() % 8;
      const GapColumn column{
          .lines = {&line, &line},
          .left = left,
          .right = left + static_cast<int>(random() % (probe % 5 == 0 ? 70000 : 600)),
          .isMargin = kind == 0,
          .flags = FlagSet<GapFlag>::FromBits(kind == 1 ? static_cast<uint16_t>(GapFlag::kAfterListMarker) : 0),
          .leader = {static_cast<uint8_t>(kind == 2 || kind == 3 ? '.' : 0),
                     static_cast<uint8_t>(kind == 3 ? '-' : 0)}};
      GapColumns looked;
      GapColumns walked;
      const bool lookedUp = Tab_ContinueThroughGaps(column, line, looked, &carrying);
      ASSERT_EQ(lookedUp, Tab_ContinueThroughGaps(column, line, walked, nullptr)) << probe;
      ASSERT_EQ(ContinuedFactsOf(looked), ContinuedFactsOf(walked)) << static_cast<int>(order) << ", " << probe;
    }
  }
}

// Where a zone runs past the reach of positions, the markup's 16 bits wrap round: a line that lies wholly past it has
// its left edge clamped to 0 and the rest far left of that; one that crosses it wraps on the way; and a gap that runs
// past it may be cut short at its end instead. The spaces of such lines lie outside their edges.
enum class Reach { kWithin, kPast, kAcross, kCutShort };

struct TableRows {
  Reach reach;
  int origin;  // Of the first word, before its position is held.
  int channelLeft;
  int channelRight;
};

// A row of a table: words at the same places on every line, give or take a few tenths of a millimetre, with wide gaps
// between them. Positions are held as the markup holds them.
void PlaceRow(DocLine& line, const TableRows& rows, std::mt19937& random) {
  constexpr int kCutShortAt = 32717;
  const auto held = [&](int position) {
    return static_cast<int16_t>(rows.reach == Reach::kCutShort ? std::min(position, kCutShortAt) : position);
  };
  const auto jitter = [&] { return static_cast<int>(random() % 41) - 20; };
  int at = rows.origin;
  line.left = held(at + jitter());
  bool first = true;
  for (WhiteMarkup& space : line.spaces) {
    at += 150;
    space.gapStart = held(at + jitter());
    at += rows.reach == Reach::kCutShort && std::exchange(first, false) ? 66000 : 450;
    space.gapEnd = held(at + jitter());
    space.leader[0] = space.leader[1] = 0;
    space.flags = FlagSet<GapFlag>::FromBits(static_cast<uint16_t>(GapFlag::kWide));
  }
  line.right = static_cast<int16_t>(at + 150 + jitter());
  if (line.left < 0) line.left = 0;
  line.mark = 0;
}

// A channel goes on onto a line in pieces that do not overlap: what each margin leaves white, and what each gap does.
// A margin that reached over a wrapped line's spaces would carry a channel whole beside its pieces through the gaps,
// and each of those again on every line below: the channels of a table of such lines would grow in number with its
// lines, and tracking them would take a time that grows with their square.
TEST_F(GapTrackerTest, ContinuesAChannelInPiecesThatDoNotOverlapWhereverTheLinesPositionsLie) {
  NewSession();
  std::string typed;
  for (int line = 0; line < 30; ++line) typed += "a  a  a  a  a  a\n";
  PutTyped(typed);
  ASSERT_EQ(D_FinishPageText(), kOk);
  DocLine* const first = Res_FirstLine(&FirstZone());
  int spaceCount = 0;
  for (const WhiteMarkup& space [[maybe_unused]] : first->spaces) ++spaceCount;
  ASSERT_EQ(spaceCount, 5);
  std::mt19937 random(12);
  for (const TableRows& rows :
       {TableRows{Reach::kWithin, 2000, -1000, 31000}, TableRows{Reach::kPast, 40000, -30000, -1000},
        TableRows{Reach::kAcross, 29700, -1000, 31000}, TableRows{Reach::kCutShort, 3000, -1000, 31000}}) {
    const int kind = static_cast<int>(rows.reach);
    GapColumns channels;
    ASSERT_TRUE(
        channels.Insert({.lines = {first, first}, .left = rows.channelLeft, .right = rows.channelRight, .flags = {}}));
    int lines = 0;
    for (DocLine* line = Res_NextLine(first); line && !channels.empty(); line = Res_NextLine(line), ++lines) {
      PlaceRow(*line, rows, random);
      GapColumns continued;
      for (const GapColumn& channel : channels) Tab_ContinueOnto(channel, *line, continued);
      for (auto one = continued.begin(); one != continued.end(); ++one) {
        for (auto other = std::next(one); other != continued.end(); ++other) {
          ASSERT_FALSE(one->Overlaps(*other)) << kind << ", line " << line->number << ": " << one->left << ".."
                                              << one->right << " and " << other->left << ".." << other->right;
        }
      }
      ASSERT_LE(continued.size(), spaceCount + 2) << kind << ", line " << line->number;
      if (rows.reach == Reach::kWithin && lines == 0) {
        // Within the reach, the margins run up to the line's edges.
        std::vector<std::pair<int, int>> pieces{{rows.channelLeft, line->left}};
        for (const WhiteMarkup& space : line->spaces) pieces.emplace_back(space.gapStart, space.gapEnd);
        pieces.emplace_back(line->right, rows.channelRight);
        std::vector<std::pair<int, int>> found;
        for (const GapColumn& column : continued) found.emplace_back(column.left, column.right);
        EXPECT_EQ(found, pieces);
      }
      channels = std::move(continued);
    }
    EXPECT_EQ(lines, 29) << kind << ": the table's channels run down all of its lines";
  }
}

// The channels that a line opens beside those that go on onto it, some of which end above it, some start below it
// and some are as wide as the zone: each is covered, or is put in and then covers those after it, as a walk of the
// whole list finds.
TEST_F(GapTrackerTest, FindsTheChannelsThatCoverThoseALineOpensAsAWalkOfTheListDoes) {
  std::deque<DocLine> lines = NumberedLines(8);
  DocLine& line = lines[4];
  std::mt19937 random(6);
  int uncovered = 0;
  for (int round = 0; round < 20; ++round) {
    GapColumns active;
    for (int count = 40 + static_cast<int>(random() % 200); count > 0; --count) {
      const size_t first = random() % lines.size();
      const int left = static_cast<int>(random() % 2000) - 1000;
      const int right = left + (random() % 150 == 0 ? 60000 : static_cast<int>(random() % 40));
      active.Insert({.lines = {&lines[first], &lines[first + random() % (lines.size() - first)]},
                     .left = left,
                     .right = right,
                     .flags = {}});
    }
    std::vector<WhiteMarkup> gaps(static_cast<size_t>(random() % 60));
    for (size_t gap = 0; gap < gaps.size(); ++gap) {
      gaps[gap].gapStart = static_cast<int16_t>(random() % 2000 - 1000);
      gaps[gap].gapEnd = static_cast<int16_t>(gaps[gap].gapStart + random() % 50);
      gaps[gap].nextSignificant = gap + 1 < gaps.size() ? &gaps[gap + 1] : nullptr;
    }
    line.significantGaps = gaps.empty() ? nullptr : gaps.data();
    line.left = static_cast<int16_t>(random() % 100);
    line.right = static_cast<int16_t>(random() % 2 == 0 ? random() % 1000 : -static_cast<int>(random() % 1000));

    OpenedColumnCover cover;
    ASSERT_TRUE(cover.Build(active, line));
    std::vector<GapColumn> opened{
        {.lines = {&line, &line}, .left = 0, .right = line.left, .isMargin = true, .flags = {}}};
    for (const WhiteMarkup& gap : gaps) {
      opened.push_back({.lines = {&line, &line}, .left = gap.gapStart, .right = gap.gapEnd, .flags = {}});
    }
    opened.push_back({.lines = {&line, &line}, .left = line.right, .right = 60000, .isMargin = true, .flags = {}});
    int covered = 0;
    for (const GapColumn& column : opened) {
      const bool walked = CoveredByWalking(column, active);
      ASSERT_EQ(cover.Covered(column), walked) << round << ": " << column.left << ".." << column.right;
      covered += walked ? 1 : 0;
      if (!walked && active.Insert(column)) {
        ASSERT_TRUE(cover.Add(column));
      }
    }
    uncovered += static_cast<int>(opened.size()) - covered;
    active.Clear();
  }
  line.significantGaps = nullptr;
  EXPECT_GT(uncovered, 100);
}

// A long line holds as many channels as spaces, and each channel looks up the few spaces that it meets: a walk of all
// of them for each would take four times as long a space on a line four times as long.
TEST_F(GapTrackerTest, ContinuesTheChannelsOfALongLineInATimeASpaceThatBarelyGrowsWithTheLine) {
  NewSession();
  const auto wordsApart = [](int words) {
    std::string typed = "a";
    for (int word = 1; word < words; ++word) typed += "  a";
    return typed;
  };
  constexpr int kShorter = 300;
  PutTyped(wordsApart(kShorter) + "\n" + wordsApart(4 * kShorter) + "\n");
  ASSERT_EQ(D_FinishPageText(), kOk);
  std::mt19937 random(8);
  const auto secondsPerSpace = [&](DocLine& line) {
    std::vector<GapColumn> columns;
    int place = 0;
    for (WhiteMarkup& space : line.spaces) {
      space.gapStart = static_cast<int16_t>(place++ * 25 - 16000);
      space.gapEnd = static_cast<int16_t>(space.gapStart + random() % 60);
      space.leader[0] = 0;
      space.flags = FlagSet<GapFlag>::FromBits(static_cast<uint16_t>(GapFlag::kWide));
      columns.push_back({.lines = {&line, &line}, .left = space.gapStart, .right = space.gapStart + 30, .flags = {}});
    }
    double least = 1e9;
    for (int round = 0; round < 3; ++round) {
      const std::clock_t start = std::clock();
      CarryingSpaces carrying(line);
      for (int again = 0; again < 20; ++again) {
        GapColumns continued;
        for (const GapColumn& column : columns) Tab_ContinueThroughGaps(column, line, continued, &carrying);
        EXPECT_GT(continued.size(), place / 4);
      }
      least = std::min(least, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / place);
    }
    return std::pair(least, place);
  };
  const auto [shorter, shorterCount] = secondsPerSpace(*Res_FirstLine(&FirstZone()));
  const auto [longer, longerCount] = secondsPerSpace(*Res_NextLine(Res_FirstLine(&FirstZone())));
  ASSERT_GE(longerCount, 3 * shorterCount);
  EXPECT_LT(longer, 2.5 * shorter + 1e-6) << shorter << " and " << longer << " seconds a space";
}

// Lines of short words a few blanks apart, like the specks of a poster: white channels open and close all the way down.
std::string SpeckledLines(int lines, unsigned seed) {
  std::mt19937 random(seed);
  std::string typed;
  for (int line = 0; line < lines; ++line) {
    std::string text = "a";
    while (text.size() < 150) text += std::string(1 + random() % 4, ' ') + std::string(1 + random() % 2, 'a');
    typed += text + "\n";
  }
  return typed;
}

// Channels finish on every line of a poster, and looking each one up among all that finished above took a time a
// line that grew with the lines. Tracking a zone five times as tall may take a little longer a line, not five times.
TEST_F(GapTrackerTest, TracksATallZoneInATimeALineThatDoesNotGrowWithItsHeight) {
  const auto secondsPerLine = [&](int count) {
    NewSession();
    PutTyped(SpeckledLines(count, 5));
    EXPECT_EQ(D_FinishPageText(), kOk);
    DocLine* first = Res_FirstLine(&FirstZone());
    double least = 1e9;
    for (int round = 0; round < 3; ++round) {
      const std::clock_t start = std::clock();
      GapTracker tracker(SpacingTest::kOff);
      EXPECT_TRUE(Tab_TrackGapColumns(first, tracker, TrackingMode::kFull));
      Tab_FreeFinishedColumns(tracker);
      least = std::min(least, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / count);
    }
    return least;
  };
  const double shorter = secondsPerLine(40);
  const double longer = secondsPerLine(200);
  EXPECT_LT(longer, 2.5 * shorter + 1e-6) << shorter << " and " << longer << " seconds a line";
}

}  // namespace
}  // namespace lumorix::test
