/*
 * Checks the prototype classifier from its data format to the guesses it leaves on a chunk.
 * Prototypes are fed to the loader as byte sections or through LoadPrototypes, a query glyph is
 * prepared from a picture, and the hits of a search are compared with slow models written in this
 * file. The models cover the tree walk, the search by distance, the aspect gate and the finishing
 * of candidates, while the fast sieves run once with scalar and once with the best vector code.
 * The loaded set is shared state: a search sees whatever was loaded last, so each test loads its
 * set before searching.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>

#include "engine/chars/network.h"
#include "engine/chars/prototype_classifier.h"
#include "engine/chars/prototype_search_internal.h"
#include "engine/chars/rescoring.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/error_codes.h"
#include "engine/fragments/thresholds.h"
#include "engine/words/charset.h"
#include "tests/chars/reading_fixture.h"

namespace lumorix::test {
namespace {

using ::testing::ElementsAre;
using ClassifierTest = ReadingTest;

// Lists the hits in the order in which the search reports them, so that a comparison checks order
// and repeats as well as membership.
std::vector<int> HitNumbers(const QueryGlyph& query, int pass) {
  CandidateList candidates;
  Cls_SearchPass(candidates, query, kGeneralSet, {.pass = pass});
  std::vector<int> numbers;
  for (const ClassCandidate& hit : candidates.items) numbers.push_back(hit.prototypeNumber);
  return numbers;
}

QueryGlyph QueryOf(const Picture& picture) {
  QueryGlyph query;
  EXPECT_TRUE(Cls_PrepareQueryGlyph(query, GlyphOf(picture), false));
  return query;
}

// One decision whose weights are neutral, so that `centre` alone sets the odds of the leaves {0, 1} and {1, 2}.
Section TreeSection(const Prototype& prototype, int centre, int scale = 500, int lastMember = 2) {
  Section section;
  section.Put(4, {6}).Put(1, {12, 12}).Put(4, {1, kGeneralSet}).Put(1, {1, 0, 12, 12, 0}).Put(2, {3});
  // Since C++17 the Put on the left runs before the size in the argument is read. The neutral
  // weights therefore start right after the node's type byte and fill the whole grid.
  section.Put(1, {kCentredNode}).bytes.resize(section.bytes.size() + kMaxGridCells, kNeutralCellWeight);
  section.Put(4, {scale, centre}).Put(1, {kLeafNode}).Put(2, {2, 0, 1}).Put(1, {kLeafNode}).Put(2, {2, 1, lastMember});
  // The same prototype is stored three times, as numbers 0 to 2, so that only the path through the
  // tree tells the hits apart. Both leaves list number 1.
  return section.Put(2, {3}).Put(prototype).Put(prototype).Put(prototype);
}

TEST_F(ClassifierTest, ALinearScanFindsExactlyThePrototypesWithinTheirThresholds) {
  const Picture glyph = Picture::Random(12, 12, 50, 1);
  const QueryGlyph query = QueryOf(glyph);
  std::vector<Prototype> prototypes;
  std::vector<int> expected;
  constexpr int kSlackOfSecondPass = 8;
  for (int number = 0; number < 1500; ++number) {
    Picture other = glyph;
    const Picture noise = Picture::Random(12, 12, number % 30, number);
    for (size_t cell = 0; cell < other.pixels.size(); ++cell) other.pixels[cell] ^= noise.pixels[cell];
    const bool isEnabled = number % 7 != 0;
    // Code 300 is not in the enabled character set, so every seventh prototype has to be left out
    // however near it is.
    Prototype& prototype = prototypes.emplace_back(PrototypeOf(other, isEnabled ? 'a' : 300, number % 53));
    prototype.classByte = static_cast<uint8_t>(number % 16);
    const bool isNear = Cls_GlyphBitsDistance(prototype.bits, query.bits) < prototype.threshold + kSlackOfSecondPass;
    // A prototype counts when its aspect class is at most 5 away from 8, the class of this square
    // glyph. The numbers are collected in rising order, which is also the order of a linear scan.
    if (isEnabled && isNear && std::abs(number % 16 - 8) <= 5) expected.push_back(number);
  }
  LoadPrototypes(prototypes);
  EXPECT_GT(expected.size(), 100u);
  EXPECT_EQ(HitNumbers(query, 1), expected);
}

TEST_F(ClassifierTest, AGlyphScannedAgainFindsWhatItFoundBeforeAndNothingOfAnother) {
  // Prototypes near one glyph, hyphens among them, and queries near it too: many of each query's scans find the same
  // prototypes, so that one remembered wrongly would show.
  const Picture glyph = Picture::Random(12, 12, 50, 21);
  std::vector<Prototype> prototypes;
  for (int number = 0; number < 1500; ++number) {
    Picture other = glyph;
    const Picture noise = Picture::Random(12, 12, 4 + number % 30, 5000 + number);
    for (size_t cell = 0; cell < other.pixels.size(); ++cell) other.pixels[cell] ^= noise.pixels[cell];
    Prototype& prototype = prototypes.emplace_back(PrototypeOf(other, number % 5 == 0 ? '-' : 'a', 2 + number % 8));
    prototype.classByte = static_cast<uint8_t>(6 + number % 5);
  }
  LoadPrototypes(prototypes);
  struct Scan {
    QueryGlyph query;
    SearchOptions options;
    std::vector<std::pair<int, int>> expected;  // Numbers and confidences.
  };
  constexpr int kSlacks[] = {8, 10};  // Of passes 1 and 3.
  std::vector<Scan> scans;
  for (int variant = 0; variant < 1200; ++variant) {
    // Four successive variants share one noise picture, since variant / 4 is the seed. They differ
    // in pass, aspect and hyphen setting only, so a result remembered for the cells alone would be
    // handed to the wrong scan.
    Picture other = glyph;
    const Picture noise = Picture::Random(12, 12, 6 + variant / 4 % 8, 9000 + variant / 4);
    for (size_t cell = 0; cell < other.pixels.size(); ++cell) other.pixels[cell] ^= noise.pixels[cell];
    Scan& scan = scans.emplace_back(
        Scan{.query = QueryOf(other), .options = {.pass = variant % 2 == 0 ? 1 : 3}, .expected = {}});
    // The same cells at other aspects, which the aspect rule tells apart.
    scan.query.aspectCode = static_cast<uint8_t>(16 * (variant / 2 % 2 * 6 + 2));
    scan.options.admitsHyphen = variant % 3 != 0;
    const int slack = kSlacks[variant % 2];
    for (size_t number = 0; number < prototypes.size(); ++number) {
      const Prototype& prototype = prototypes[number];
      const int distance = Cls_GlyphBitsDistance(prototype.bits, scan.query.bits);
      // The slack widens the threshold, and the comparison is strict: with a threshold of 5 and a
      // slack of 8, a distance of 12 is a hit and one of 13 is not.
      const bool isNear = distance < prototype.threshold + slack;
      const int gate = scan.query.AspectClass() < 3 ? 3 : 5;  // The aspect rule of an extreme glyph.
      const bool isAdmitted = std::abs(scan.query.AspectClass() - int{prototype.classByte}) <= gate &&
                              (scan.options.admitsHyphen || prototype.Code() != '-');
      if (isNear && isAdmitted) {
        scan.expected.emplace_back(number, Cls_ConfidenceFromDistance(distance, prototype.threshold, slack));
      }
    }
  }
  std::mt19937 random(22);
  // Each round repeats all scans in a new order, so a repeated scan comes after different
  // neighbours each time. The seed is fixed, which makes a failure repeatable.
  for (int round = 0; round < 3; ++round) {
    std::shuffle(scans.begin(), scans.end(), random);
    for (const Scan& scan : scans) {
      CandidateList candidates;
      Cls_SearchPass(candidates, scan.query, kGeneralSet, scan.options);
      std::vector<std::pair<int, int>> found;
      for (const ClassCandidate& hit : candidates.items) found.emplace_back(hit.prototypeNumber, hit.confidence);
      ASSERT_EQ(found, scan.expected) << "round " << round;
    }
  }
}

TEST_F(ClassifierTest, AStoredGlyphGetsFullConfidence) {
  for (char code : kBlockAlphabet) {
    CandidateList candidates;
    EXPECT_EQ(Cls_ClassifyWithRetry(candidates, ChunkOf(BlockText({&code, 1})), nullptr, WordMode::kFirst), 1000);
    EXPECT_EQ(candidates.items.at(0).Code(), code);
  }
  // Below the threshold the confidence falls evenly from 1000 towards 240: half way, at 20 of 40,
  // it is 1000 - 20 * 760 / 40 = 620.
  EXPECT_EQ(Cls_ConfidenceFromDistance(20, 40, 0), 620);
  // Past the threshold the slack takes over: 4 beyond 40 with a slack of 8 gives 240 - 4 * 120 /
  // 9, where the division rounds down to 53, hence 187.
  EXPECT_EQ(Cls_ConfidenceFromDistance(44, 40, 8), 187);
}

TEST_F(ClassifierTest, TheQueryGlyphLivesFromTheFirstLoadUntilThePrototypesAreFreed) {
  const char code = kBlockAlphabet[0];
  ASSERT_NE(Cls_QueryGlyph(), nullptr);
  CandidateList candidates;
  EXPECT_EQ(Cls_ClassifyWithRetry(candidates, ChunkOf(BlockText({&code, 1})), nullptr, WordMode::kFirst), 1000);
  // Each classification releases the packed glyph that it searched with.
  EXPECT_EQ(Cls_CountGlyphBits(Cls_QueryGlyph()->bits), 0);

  Cls_FreePrototypes();
  EXPECT_EQ(Cls_QueryGlyph(), nullptr);
  // With no prototypes loaded the classifier returns 0 and also empties the list, which still held
  // the hits of the earlier call.
  EXPECT_EQ(Cls_ClassifyWithRetry(candidates, ChunkOf(BlockText({&code, 1})), nullptr, WordMode::kFirst), 0);
  EXPECT_TRUE(candidates.items.empty());
}

TEST_F(ClassifierTest, ATreeLeadsToItsLikelyLeavesAndComparesEachPrototypeOnce) {
  const Picture glyph = Picture::Random(12, 12, 50, 1);
  // The weights are neutral, so the first child's odds come from the centre alone. A centre of 400
  // gives p = 900 and 1011 of 1024: the second child's 13 is too little to be followed. A centre
  // of 100 gives p = 600 and 708 against 316, so both leaves are read, the likelier first.
  // Negative centres mirror this. Prototype 1 is in both leaves and is listed with the first one
  // read.
  const std::pair<int, std::vector<int>> cases[] = {{400, {0, 1}}, {100, {0, 1, 2}}, {-100, {1, 2, 0}}, {-400, {1, 2}}};
  for (const auto& [centre, expected] : cases) {
    ASSERT_EQ(TreeSection(PrototypeOf(glyph, 'a', 30), centre).Feed(Cls_LoadPrototypes), kOk);
    // Often enough for the visit marks to wrap round.
    for (int search = 0; search < 300; ++search) ASSERT_EQ(HitNumbers(QueryOf(glyph), 0), expected) << centre;
    // The linear pass takes no notice of the tree and reports the prototypes by number.
    EXPECT_THAT(HitNumbers(QueryOf(glyph), kLinearScanPass), ElementsAre(0, 1, 2));
  }
}

// Leaves longer than a sieve takes at once, whose near prototypes outnumber what one weighing holds: the hits are
// those of the first leaf in its order, then the new ones of the second.
TEST_F(ClassifierTest, LongLeavesListEachNearPrototypeOnceInTheirOrder) {
  const Picture glyph = Picture::Random(12, 12, 50, 1);
  const QueryGlyph query = QueryOf(glyph);
  constexpr int kCount = 1500;
  std::vector<Prototype> prototypes;
  std::vector<bool> isNear;
  for (int number = 0; number < kCount; ++number) {
    Picture other = glyph;
    // Every seventh prototype gets heavy noise, to land beyond its threshold of 40; the others
    // differ from the glyph in a few cells only.
    const Picture noise = Picture::Random(12, 12, number % 7 == 0 ? 40 : 2, number);
    for (size_t cell = 0; cell < other.pixels.size(); ++cell) other.pixels[cell] ^= noise.pixels[cell];
    Prototype& prototype = prototypes.emplace_back(PrototypeOf(other, 'a', 40));
    prototype.classByte = 8;
    isNear.push_back(Cls_GlyphBitsDistance(prototype.bits, query.bits) < prototype.threshold);
  }
  // The first leaf lists the odd numbers from the top down, the second all of them from the bottom up.
  std::vector<int64_t> firstLeaf;
  std::vector<int64_t> secondLeaf;
  for (int number = kCount - 1; number >= 0; number -= 2) firstLeaf.push_back(number);
  for (int number = 0; number < kCount; ++number) secondLeaf.push_back(number);
  std::vector<int> expected;
  for (const int64_t number : firstLeaf) {
    if (isNear[number]) expected.push_back(static_cast<int>(number));
  }
  for (const int64_t number : secondLeaf) {
    // The odd numbers were compared in the first leaf already, so only the even ones can be new
    // here.
    if (isNear[number] && number % 2 == 0) expected.push_back(static_cast<int>(number));
  }
  // Guards the point of the test: with fewer hits the buffer for near prototypes might not
  // overflow, and the batching would go unchecked.
  ASSERT_GT(expected.size(), 1100u);

  const auto sectionOf = [&](const std::vector<int64_t>& first, const std::vector<int64_t>& second) {
    Section section;
    section.Put(4, {6}).Put(1, {12, 12}).Put(4, {1, kGeneralSet}).Put(1, {1, 0, 12, 12, 0}).Put(2, {3});
    section.Put(1, {kCentredNode}).bytes.resize(section.bytes.size() + kMaxGridCells, kNeutralCellWeight);
    // A centre of 100 on a scale of 500 favours the first leaf but leaves the second likely enough
    // to be read as well.
    section.Put(4, {500, 100});
    for (const std::vector<int64_t>* leaf : {&first, &second}) {
      section.Put(1, {kLeafNode}).Put(2, {static_cast<int64_t>(leaf->size())});
      for (const int64_t number : *leaf) section.Put(2, {number});
    }
    section.Put(2, {kCount});
    for (const Prototype& prototype : prototypes) section.Put(prototype);
    return section;
  };
  // A member beyond the prototypes spoils the set, wherever it stands in a long leaf.
  for (const size_t place : {size_t{5}, firstLeaf.size() - 1}) {
    std::vector<int64_t> spoiled = firstLeaf;
    // The valid numbers end at kCount - 1, so this one is just past the end. It stands once near
    // the start of the leaf and once at its very end.
    spoiled[place] = kCount;
    EXPECT_EQ(sectionOf(spoiled, secondLeaf).Feed(Cls_LoadPrototypes), kErrMalformedData) << place;
  }
  ASSERT_EQ(sectionOf(firstLeaf, secondLeaf).Feed(Cls_LoadPrototypes), kOk);
  EXPECT_EQ(HitNumbers(query, 0), expected);
}

// Prototypes made from a random query by flipping up to 60 of its cells, the last tile's among them.
struct NoisyPrototypes {
  QueryGlyph query;
  std::vector<Prototype> prototypes;

  explicit NoisyPrototypes(std::mt19937& random) : prototypes(600) {
    for (uint8_t& byte : query.bits.bytes) byte = static_cast<uint8_t>(random());
    for (Prototype& prototype : prototypes) {
      // Starting from the query keeps the distances small, near the thresholds of 0 to 49, so that
      // a list holds both hits and misses. A cell flipped twice is back as it was.
      prototype.bits = query.bits;
      for (int flip = random() % 60; flip > 0; --flip) {
        const unsigned cell = random() % kMaxGridCells;
        prototype.bits.bytes[cell / 8] ^= static_cast<uint8_t>(1 << cell % 8);
      }
      prototype.threshold = static_cast<uint8_t>(random() % 50);
      // All eight bits are random, so the widened gates and the narrow-gate mark in the upper half
      // occur as well as the aspect class in the lower.
      prototype.classByte = static_cast<uint8_t>(random());
    }
    query.aspectCode = static_cast<uint8_t>(random());
  }

  // Numbers may repeat within a list. The sieves do not remove repeats, so the expected lists hold
  // them as often as they were drawn.
  std::vector<uint16_t> RandomNumbers(std::mt19937& random, size_t length) const {
    std::vector<uint16_t> numbers(length);
    for (uint16_t& number : numbers) number = static_cast<uint16_t>(random() % prototypes.size());
    return numbers;
  }
};

// The lengths lie on both sides of multiples of 8, so that full groups of eight, lists shorter
// than one group and ragged ends all occur.
constexpr size_t kListLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 100, 256};

// A tile's rows are the nibbles of its two bytes.
int RowWeightsOfFirstEightTiles(const GlyphBits& a, const GlyphBits& b) {
  // A row weighs its differing cells plus its pairs of neighbouring ones. Differences of 0111
  // weigh 3 + 2 = 5, 0101 weighs 2 and 1111 weighs 4 + 3 = 7. Sixteen bytes of two rows each make
  // the eight tiles.
  int weight = 0;
  for (int byte = 0; byte < 16; ++byte) {
    for (const int shift : {0, 4}) {
      const unsigned row = (a.bytes[byte] ^ b.bytes[byte]) >> shift & 0xF;
      for (int cell = 0; cell < 4; ++cell) weight += row >> cell & 1;
      for (int cell = 0; cell < 3; ++cell) weight += (row >> cell & 3) == 3;
    }
  }
  return weight;
}

TEST(PrototypeSieve, KeepsInOrderThoseWhoseFirstEightTilesDifferByLessThanTheirLimitAlongTheRows) {
  std::mt19937 random(11);
  const NoisyPrototypes noisy(random);
  CellWords queryCells;
  std::memcpy(queryCells.data(), noisy.query.bits.bytes.data(), sizeof queryCells);
  for (const int slack : {0, 12}) {
    for (const size_t length : kListLengths) {
      const std::vector<uint16_t> numbers = noisy.RandomNumbers(random, length);
      std::vector<uint16_t> expected;
      for (const uint16_t number : numbers) {
        const Prototype& prototype = noisy.prototypes[number];
        if (RowWeightsOfFirstEightTiles(prototype.bits, noisy.query.bits) < prototype.threshold + slack) {
          expected.push_back(number);
        }
      }
      for (const VectorUnit unit : {VectorUnit::kScalar, VectorUnit::kBest}) {
        // There are eight entries more than the longest list has numbers. Only the first `count`
        // are compared, so what a sieve leaves behind them does not matter.
        std::array<uint16_t, 256 + 8> kept;
        const size_t count = Cls_SieveByRowWeights(noisy.prototypes, numbers, queryCells, slack, kept, unit);
        EXPECT_EQ(std::vector(kept.begin(), kept.begin() + count), expected) << length << " numbers";
      }
    }
  }
}

TEST(PrototypeSieve, KeepsTheSameFromTheSetsBlocksAsFromItsNumbersInOrder) {
  std::mt19937 random(15);
  NoisyPrototypes noisy(random);
  CellWords queryCells;
  std::memcpy(queryCells.data(), noisy.query.bits.bytes.data(), sizeof queryCells);
  // Ranges start at a block; the set's last block may be partly filled, its spare lanes holding noise.
  constexpr struct {
    size_t prototypes;
    size_t first;
    size_t count;
  } kRanges[] = {{0, 0, 0}, {1, 0, 1}, {7, 0, 7}, {9, 8, 1}, {17, 0, 17}, {33, 16, 17}, {600, 0, 600}, {600, 96, 504}};
  for (const int slack : {0, 12, 40}) {
    for (const auto& range : kRanges) {
      const std::span prototypes = std::span(noisy.prototypes).first(range.prototypes);
      // The division rounds up: 17 prototypes take three blocks, the last with one lane in use and
      // seven to spare.
      std::vector<SweepBlock> blocks((prototypes.size() + 7) / 8);
      for (SweepBlock& block : blocks) {
        for (auto& words : block.rows) {
          // The blocks hold noise before they are filled, so a sweep that took a spare lane for a
          // prototype would be noticed. The mask keeps the low nibble of each byte, the form in
          // which a row of four cells is stored.
          for (uint64_t& word : words) word = (uint64_t{random()} << 32 | random()) & 0x0F0F'0F0F'0F0F'0F0F;
        }
        for (uint8_t& threshold : block.thresholds) threshold = static_cast<uint8_t>(random());
      }
      Cls_FillSweepBlocks(prototypes, blocks);
      std::vector<uint16_t> numbers(range.count);
      // The range as plain numbers, `first` onwards. This lets the expected list be built in the
      // same way as for the sieve that takes numbers.
      std::iota(numbers.begin(), numbers.end(), static_cast<uint16_t>(range.first));
      std::vector<uint16_t> expected;
      for (const uint16_t number : numbers) {
        const Prototype& prototype = prototypes[number];
        if (RowWeightsOfFirstEightTiles(prototype.bits, noisy.query.bits) < prototype.threshold + slack) {
          expected.push_back(number);
        }
      }
      for (const VectorUnit unit : {VectorUnit::kScalar, VectorUnit::kBest}) {
        std::array<uint16_t, 600 + 8> kept;
        const size_t count =
            Cls_SweepByRowWeights(blocks, range.first, range.count, Cls_SweptQuery(queryCells), slack, kept, unit);
        EXPECT_EQ(std::vector(kept.begin(), kept.begin() + count), expected)
            << range.first << " + " << range.count << " of " << range.prototypes << ", slack " << slack;
      }
    }
  }
}

// A glyph of extreme shape, or a prototype with a narrow gate, must match the prototype's aspect more closely.
bool IsWithinAspectGate(const Prototype& prototype, const QueryGlyph& query) {
  const int aspect = query.AspectClass();
  const bool isExtreme = aspect < 3 || aspect > 13;
  // The query's shape comes first: an aspect class below 3 or above 13 gets a gate of 3, whatever
  // the prototype's top bit says. Otherwise the top bit narrows the gate from 5 to 4.
  const int gate = isExtreme ? 3 : (prototype.classByte & 0x80) != 0 ? 4 : 5;
  // Bits 4 to 6 can only widen the gate. A class byte of 0x68 stands for aspect 8 with a reach of
  // 6, so it still admits a glyph of class 2, where the gate of 3 would refuse it.
  return std::abs(aspect - (prototype.classByte & 0xF)) <= std::max(gate, prototype.classByte >> 4 & 0x7);
}

TEST_F(ClassifierTest, KeepsInOrderThePrototypesWithinTheirThresholdsWithTheirDistancesAndAspectMarks) {
  for (const unsigned seed : {12U, 13U, 14U}) {
    std::mt19937 random(seed);
    const NoisyPrototypes noisy(random);
    for (const int slack : {0, 12}) {
      for (const size_t length : kListLengths) {
        const std::vector<uint16_t> numbers = noisy.RandomNumbers(random, length);
        std::vector<std::pair<uint16_t, uint16_t>> expected;
        for (const uint16_t number : numbers) {
          const Prototype& prototype = noisy.prototypes[number];
          const int distance = Cls_GlyphBitsDistance(prototype.bits, noisy.query.bits);
          // A prototype outside the gate is kept and its distance marked, not dropped. The mark is
          // a bit joined to the distance, so a reader has to take it off before using the number.
          const int mark = IsWithinAspectGate(prototype, noisy.query) ? 0 : kOutsideAspectGate;
          if (distance < prototype.threshold + slack) expected.emplace_back(number, distance | mark);
        }
        for (const VectorUnit unit : {VectorUnit::kScalar, VectorUnit::kBest}) {
          std::array<uint16_t, 256> kept;
          std::array<uint16_t, 256> distances;
          const size_t count =
              Cls_KeepNearPrototypes(noisy.prototypes, numbers, noisy.query, slack, kept, distances, unit);
          std::vector<std::pair<uint16_t, uint16_t>> found;
          for (size_t hit = 0; hit < count; ++hit) found.emplace_back(kept[hit], distances[hit]);
          EXPECT_EQ(found, expected) << length << " numbers";
        }
      }
    }
  }
}

// The search by distance alone as written out: distance buckets filled front first, the limit following the nearest
// distance met, then collected from the nearest bucket on, whole buckets at a time, rated against the most lenient
// threshold walked.
std::vector<std::pair<int, int>> NearestCodesByBuckets(const std::vector<Prototype>& prototypes,
                                                       const QueryGlyph& query, std::span<const uint16_t> requested,
                                                       int wantedCount, bool admitsHyphen) {
  // Serves both as the number of buckets and as the distance at which nothing is accepted, so
  // every accepted distance is a valid index from 0 to 74.
  constexpr int kNone = 75;
  std::vector<std::vector<int>> buckets(kNone);
  int nearest = kNone;
  for (int number = 0; number < std::ssize(prototypes); ++number) {
    const Prototype& prototype = prototypes[number];
    const int code = prototype.Code();
    if (!requested.empty() && std::find(requested.begin(), requested.end(), code) == requested.end()) continue;
    const int distance = Cls_GlyphBitsDistance(prototype.bits, query.bits);
    const bool isHyphenRefused = code == '-' && !admitsHyphen;
    // The limit tightens as nearer prototypes turn up. Some taken early may end up more than 40
    // beyond the final nearest; they stay in their buckets, and the collecting loop never reaches
    // them.
    if (distance >= std::min(nearest + 40, kNone) || isHyphenRefused || !IsWithinAspectGate(prototype, query) ||
        !Cset_IsEnabled(code)) {
      continue;
    }
    // Inserting at the front means that the prototype met last comes first among those at the same
    // distance.
    buckets[distance].insert(buckets[distance].begin(), number);
    nearest = std::min(nearest, distance);
  }
  std::vector<int> taken;
  int threshold = 0;
  // When nothing was accepted `nearest` is still 75 while the loop ends at 74, so no bucket is
  // read.
  for (int distance = nearest; distance <= std::min(nearest + 40, kNone - 1); ++distance) {
    for (const int number : buckets[distance]) {
      // The threshold is raised before the test for a repeated code word. A prototype that is not
      // taken can therefore still make the rating of the others more lenient.
      threshold = std::max<int>(threshold, prototypes[number].threshold);
      const auto sameCodeWord = [&](int other) {
        return prototypes[other].bits.codeWord == prototypes[number].bits.codeWord;
      };
      if (std::none_of(taken.begin(), taken.end(), sameCodeWord)) taken.push_back(number);
    }
    // The count is looked at only after a whole bucket, so more than wantedCount can be returned.
    // With 0 wanted, the nearest bucket is still delivered.
    if (std::ssize(taken) >= wantedCount) break;
  }
  std::vector<std::pair<int, int>> rated;
  for (const int number : taken) {
    const int distance = Cls_GlyphBitsDistance(prototypes[number].bits, query.bits);
    int confidence = 240;
    // Against a threshold of 30, a distance of 15 gives 1000 - 380 = 620. A threshold of 0 never
    // gets to this division, since no distance is below it.
    if (distance < threshold) confidence = 1000 - distance * 760 / threshold;
    // The fall beyond the threshold is gentler: 9 past 30 gives 240 - 1080 / 61, which is 223. The
    // result is raised to at least 10, so a taken prototype never ends at 0.
    if (distance > threshold) confidence = std::max(0, 240 - (distance - threshold) * 120 / (2 * threshold + 1));
    rated.emplace_back(number, std::max(confidence, 10));
  }
  return rated;
}

TEST_F(ClassifierTest, TheSearchByDistanceCollectsWholeBucketsAsAPlainBucketListDoes) {
  // Few cells of noise make many prototypes share a distance, and a few codes many of them share a code word.
  const Picture glyph = Picture::Random(12, 12, 50, 31);
  const QueryGlyph query = QueryOf(glyph);
  std::mt19937 random(5);
  std::vector<Prototype> prototypes;
  // The hyphen is there for the admitsHyphen setting, and 300 as a code that is not enabled and
  // must never be returned.
  constexpr std::array<int, 5> kCodes = {'a', 'b', 'c', '-', 300};
  for (int number = 0; number < 400; ++number) {
    Picture other = glyph;
    for (int flips = static_cast<int>(random() % 24); flips > 0; --flips) other.pixels[random() % 144] ^= 1;
    Prototype& prototype =
        prototypes.emplace_back(PrototypeOf(other, kCodes[random() % kCodes.size()], static_cast<int>(random() % 40)));
    prototype.classByte = static_cast<uint8_t>(random());
  }
  LoadPrototypes(prototypes);
  const uint16_t someCodes[] = {'b', '-'};
  // An empty list of requested codes stands for no restriction.
  for (const std::span<const uint16_t> requested :
       {std::span<const uint16_t>(), std::span<const uint16_t>(someCodes)}) {
    for (const int wantedCount : {0, 1, 2, 4, 50}) {
      for (const bool admitsHyphen : {false, true}) {
        CandidateList candidates;
        Cls_FindNearestCodes(candidates, query,
                             {.sets = {true, false, false},
                              .codes = requested,
                              .wantedCount = wantedCount,
                              .admitsHyphen = admitsHyphen});
        std::vector<std::pair<int, int>> found;
        for (const ClassCandidate& candidate : candidates.items) {
          found.emplace_back(candidate.prototypeNumber, candidate.confidence);
        }
        EXPECT_EQ(found, NearestCodesByBuckets(prototypes, query, requested, wantedCount, admitsHyphen))
            << requested.size() << " codes, " << wantedCount << " wanted, hyphen " << admitsHyphen;
      }
    }
  }
}

// A tree as the model walks it and as the loader reads it: weights per cell, a scale and a centre, or members.
struct ModelNode {
  bool isLeaf = false;
  bool isCentred = false;
  std::vector<uint8_t> weights;
  int scale = 0;
  int centre = 0;
  std::vector<int> members;
  std::unique_ptr<ModelNode> children[2];
};

// Some decisions are even for `query`, so that their two children weigh the same.
std::unique_ptr<ModelNode> RandomTree(std::mt19937& random, int depth, int prototypeCount, const QueryGlyph& query) {
  auto node = std::make_unique<ModelNode>();
  if (depth == 0 || random() % 4 == 0) {
    node->isLeaf = true;
    // A leaf can be empty, can name a prototype twice and can share it with other leaves, so the
    // rule that each is compared once gets exercised.
    for (int member = static_cast<int>(random() % 40); member > 0; --member) {
      node->members.push_back(static_cast<int>(random() % prototypeCount));
    }
    return node;
  }
  node->isCentred = random() % 2 == 0;
  for (int cell = 0; cell < kMaxGridCells; ++cell) node->weights.push_back(static_cast<uint8_t>(100 + random() % 55));
  // A centred node divides by its scale, so that scale is kept between 50 and 449. The other kind
  // only adds it, and there it may be negative or zero.
  node->scale = static_cast<int>(random() % 400) + (node->isCentred ? 50 : -200);
  node->centre = static_cast<int>(random() % 600) - 300;
  if (!node->isCentred && random() % 3 == 0) {
    node->scale = 0;
    for (int cell = 0; cell < query.blackCount; ++cell) {
      // This sums the negated score, so that scale plus score comes to 0. That is the midpoint of
      // the curve, where neither child is favoured.
      node->scale -= kNeutralCellWeight - node->weights[query.blackCells[cell]];
    }
  }
  for (auto& child : node->children) child = RandomTree(random, depth - 1, prototypeCount, query);
  return node;
}

void PutTree(Section& section, const ModelNode& node) {
  if (node.isLeaf) {
    section.Put(1, {kLeafNode}).Put(2, {static_cast<int64_t>(node.members.size())});
    for (const int member : node.members) section.Put(2, {member});
    return;
  }
  // The order is that of the loader: type, weights, scale, then the centre for a centred node
  // only, then the whole subtree of child 0 and after it that of child 1.
  section.Put(1, {node.isCentred ? kCentredNode : 0});
  section.bytes.insert(section.bytes.end(), node.weights.begin(), node.weights.end());
  section.Put(4, {node.scale});
  if (node.isCentred) section.Put(4, {node.centre});
  for (const auto& child : node.children) PutTree(section, *child);
}

// The odds of child 0 in 1024ths.
int ChildOdds(const ModelNode& node, const QueryGlyph& query) {
  int score = 0;
  for (int cell = 0; cell < query.blackCount; ++cell)
    score += kNeutralCellWeight - node.weights[query.blackCells[cell]];
  if (node.isCentred) {
    // Working in thousandths, a score equal to the centre gives p = 500 and a higher score lowers
    // it, which favours child 1. The clamp holds p within 0 and 1000, and the divisor below stays
    // at 500000 or more, so it cannot be zero.
    const int64_t p = std::clamp<int64_t>((int64_t{node.centre} - score) * 500 / node.scale + 500, 0, 1000);
    return static_cast<int>(p * p * 1024 / ((1000 - p) * (1000 - p) + p * p));
  }
  // Here a higher score favours child 0, the reverse of a centred node. From 512 on either side
  // the odds are settled, so Cls_Activation is only asked about values from 0 to 511.
  const int x = 2 * (node.scale + score);
  if (x >= 512) return 1024;
  if (x <= -512) return 0;
  return x >= 0 ? (500 + Cls_Activation(x)) * 1024 / 1000 : (500 - Cls_Activation(-x)) * 1024 / 1000;
}

// One pass of the tree search as written out: a queue ordered by path weight, the heaviest first and a newcomer
// ahead of those that weigh as much; leaves taken while they weigh at least the cutoff that the first sets.
std::vector<std::pair<int, int>> TreeHitsByQueue(const ModelNode& root, const std::vector<Prototype>& prototypes,
                                                 const QueryGlyph& query, int pass) {
  // These tables are indexed by pass. Later passes read more leaves and accept leaves of lower
  // weight; the slack does not rise evenly, as pass 3 has 10 against the 12 of pass 2.
  constexpr int kSlack[] = {0, 8, 12, 10, 16, 20};
  constexpr int kMostLeaves[] = {5, 5, 5, 6, 7, 8};
  constexpr int kRatio[] = {51, 51, 51, 26, 26, 26};
  std::vector<std::pair<const ModelNode*, uint32_t>> queue = {{&root, 100000}};
  const auto enqueue = [&](const ModelNode* node, uint32_t weight) {
    auto place = queue.begin();
    while (place != queue.end() && place->second > weight) ++place;
    queue.insert(place, {node, weight});
  };
  const auto nextLeaf = [&]() -> std::pair<const ModelNode*, uint32_t> {
    while (!queue.empty()) {
      const auto [node, weight] = queue.front();
      queue.erase(queue.begin());
      if (node->isLeaf) return {node, weight};
      const int odds = ChildOdds(*node, query);
      // A child with less than about a tenth of the odds is dropped with all below it. When a root
      // of 100000 is evenly split, both children weigh 50000; child 1 is queued second, goes ahead
      // of its equal and is opened first.
      if (odds >= 101) enqueue(node->children[0].get(), weight * odds / 1024);
      if (1024 - odds >= 101) enqueue(node->children[1].get(), weight * (1024 - odds) / 1024);
    }
    return {nullptr, 0};
  };
  std::vector<bool> visited(prototypes.size());
  std::vector<std::pair<int, int>> hits;
  const int slack = kSlack[pass];
  uint32_t cutoff = 0;
  for (int scanned = 0; scanned < kMostLeaves[pass]; ++scanned) {
    const auto [leaf, weight] = nextLeaf();
    if (!leaf || weight < cutoff) break;
    // The cutoff is a share of the first leaf's weight: with a weight of 69140 and a ratio of 51
    // in 512 it is 6886. Leaves come heaviest first, so the first one below the cutoff ends the
    // pass.
    if (scanned == 0) cutoff = weight * kRatio[pass] / 512;
    for (const int number : leaf->members) {
      if (visited[number]) continue;
      // The mark is set before the tests, so a prototype that fails them is not looked at again in
      // a later leaf either.
      visited[number] = true;
      const Prototype& prototype = prototypes[number];
      const int distance = Cls_GlyphBitsDistance(prototype.bits, query.bits);
      if (!Cset_IsEnabled(prototype.Code()) || distance >= prototype.threshold + slack ||
          !IsWithinAspectGate(prototype, query)) {
        continue;
      }
      const int threshold = prototype.threshold;
      int confidence = 240;
      if (distance < threshold) confidence = 1000 - distance * 760 / threshold;
      if (distance > threshold) confidence = std::max(0, 240 - (distance - threshold) * 120 / (slack + 1));
      hits.emplace_back(number, confidence);
    }
  }
  return hits;
}

TEST_F(ClassifierTest, ATreeSearchTakesTheLeavesAndHitsThatAQueueOfPathWeightsGives) {
  std::mt19937 random(9);
  const Picture glyph = Picture::Random(12, 12, 50, 41);
  const QueryGlyph query = QueryOf(glyph);
  std::vector<Prototype> prototypes;
  for (int number = 0; number < 300; ++number) {
    Picture other = glyph;
    for (int flips = static_cast<int>(random() % 30); flips > 0; --flips) other.pixels[random() % 144] ^= 1;
    Prototype& prototype = prototypes.emplace_back(
        PrototypeOf(other, number % 11 == 0 ? 300 : 'a' + number % 3, static_cast<int>(random() % 45)));
    prototype.classByte = static_cast<uint8_t>(random());
  }
  size_t hitCount = 0;
  for (int tree = 0; tree < 40; ++tree) {
    const std::unique_ptr<ModelNode> root = RandomTree(random, 6, static_cast<int>(prototypes.size()), query);
    Section section;
    // The tree is announced with room for 2000 nodes. At depth 6 it has at most 127, so the number
    // is an upper bound and need not match.
    section.Put(4, {6}).Put(1, {12, 12}).Put(4, {1, kGeneralSet}).Put(1, {1, 0, 12, 12, 0}).Put(2, {2000});
    PutTree(section, *root);
    section.Put(2, {static_cast<int64_t>(prototypes.size())});
    for (const Prototype& prototype : prototypes) section.Put(prototype);
    ASSERT_EQ(section.Feed(Cls_LoadPrototypes), kOk);
    for (int pass = 0; pass < kLinearScanPass; ++pass) {
      CandidateList candidates;
      Cls_SearchPass(candidates, query, kGeneralSet, {.pass = pass});
      std::vector<std::pair<int, int>> found;
      for (const ClassCandidate& hit : candidates.items) found.emplace_back(hit.prototypeNumber, hit.confidence);
      EXPECT_EQ(found, TreeHitsByQueue(*root, prototypes, query, pass)) << "tree " << tree << ", pass " << pass;
      hitCount += found.size();
    }
  }
  // Without this the test could pass on empty lists alone.
  EXPECT_GT(hitCount, 500U);
}

TEST(TreeWalk, ScoresANodeAsTheNeutralWeightLessTheWeightsOfTheBlackCells) {
  // Grids of every remainder of eight, the largest one black throughout under the heaviest weights, and noise.
  std::mt19937 random(7);
  for (const int cellCount : {1, 7, 8, 63, 100, kMaxGridCells}) {
    for (const int round : {0, 1, 2}) {
      std::vector<uint8_t> cells(cellCount);
      std::vector<uint8_t> weights(cellCount);
      for (int cell = 0; cell < cellCount; ++cell) {
        // The first round is the extreme case, every cell black under a weight of 255, which gives
        // the lowest score that a grid of this size can reach. The other rounds mix black and
        // white cells.
        cells[cell] = round == 0 ? 1 : random() % 2;
        weights[cell] = round == 0 ? 255 : random() % 256;
      }
      QueryGlyph query;
      Cls_SetQueryCells(query, cells);
      int expected = 0;
      for (int cell = 0; cell < cellCount; ++cell)
        expected += cells[cell] != 0 ? kNeutralCellWeight - weights[cell] : 0;
      for (const VectorUnit unit : {VectorUnit::kScalar, VectorUnit::kBest}) {
        // The same score is computed from a mask of the cells, by scalar and by vector code, and
        // below from the list of black cells. All of them have to agree with the plain sum.
        EXPECT_EQ(QueryCellMask(query, unit).NodeScore(weights), expected) << cellCount << " cells, round " << round;
      }
      EXPECT_EQ(Cls_NodeScore(query, weights), expected) << cellCount << " cells, round " << round;
    }
  }
}

TEST_F(ClassifierTest, RefusesMalformedSectionsAndKeepsWhatWasLoaded) {
  Section good = TreeSection({}, 0);
  // The section is cut off at every possible length, from nothing to one byte short of the whole,
  // and each piece has to be refused.
  for (size_t length = 0; length < good.bytes.size(); ++length) {
    EXPECT_EQ(good.Feed(Cls_LoadPrototypes, length), kErrMalformedData) << length;
  }
  Section endless;
  // A type byte of 0 is an uncentred decision. The zeros therefore read as decisions whose
  // children are decisions again, and no leaf ever ends the tree, although only 3 nodes were
  // announced.
  endless.Put(4, {5, 1, kGeneralSet}).Put(1, {1, 0, 12, 12, 0}).Put(2, {3}).bytes.resize(20'000'000);
  // Among these are a scale of 0, by which a centred node would divide, a leaf that names
  // prototype 3 when the numbers end at 2, and grids 13 and 0 cells wide.
  for (Section bad :
       {TreeSection({}, 0, 0), TreeSection({}, 0, 500, 3), Section().Put(4, {4, 0}), endless,
        Section().Put(4, {6}).Put(1, {13, 12}).Put(4, {0}), Section().Put(4, {6}).Put(1, {0, 12}).Put(4, {0})}) {
    EXPECT_EQ(bad.Feed(Cls_LoadPrototypes), kErrMalformedData);
  }
  // The fixture's alphabet is still in place: a refused section must not replace or shorten the
  // set loaded before it.
  EXPECT_EQ(Cls_PrototypeSet(kGeneralSet).prototypes.size(), kBlockAlphabet.size());
}

TEST_F(ClassifierTest, CandidatesBecomeGuessesWithTheirLookAlikes) {
  const Picture ring = BlockText("o");
  Prototype squat = PrototypeOf(ring, 'x', 30);
  // The class is moved four steps from that of the ring. A perfect match four steps off is rated
  // at 745 per mille, which gives the 745 of 'x' in the list below.
  squat.classByte += 4;
  LoadPrototypes({PrototypeOf(ring, 'c', 30), PrototypeOf(ring, 'c', 40), squat, PrototypeOf(ring, '(', 30),
                  PrototypeOf(ring, '0', 30), PrototypeOf(ring, 'i', 30)});
  Chunk& chunk = ChunkOf(ring);
  EXPECT_EQ(Cls_ReclassifyChunk(chunk, nullptr, WordMode::kFirst), 1000);
  // An 'i' should have two pieces, 'x' has the wrong aspect, and a bracket cannot open here.
  EXPECT_EQ(GuessesOf(chunk), "c1000 01000 C998 O998 i938 x745");
}

TEST_F(ClassifierTest, FinishingKeepsTheFirstBestOfEachCodeInEveryListInTurn) {
  const Prototype prototype;
  const QueryGlyph query;
  const auto finish = [&](std::vector<std::pair<int, int>> codesAndConfidences) {
    CandidateList candidates;
    for (const auto& [code, confidence] : codesAndConfidences) {
      // The number is the item's place in the list before finishing, so the result shows which of
      // several equal entries survived.
      candidates.items.push_back({.prototype = &prototype,
                                  .codeWord = static_cast<uint16_t>(code),
                                  .confidence = static_cast<uint16_t>(confidence),
                                  .prototypeNumber = static_cast<uint16_t>(candidates.items.size())});
    }
    Cls_FinishCandidates(candidates, query, 30, /*wideWindow=*/false, /*fixedPitch=*/false);
    std::vector<std::pair<int, int>> kept;
    for (const ClassCandidate& item : candidates.items) kept.emplace_back(item.Code(), item.prototypeNumber);
    return kept;
  };
  using Kept = std::vector<std::pair<int, int>>;
  // Of the two at 950 the earlier one, number 3, stands for 'a', and of the two at 800 number 0
  // stands for 'b'.
  EXPECT_EQ(finish({{'b', 800}, {'a', 900}, {'b', 800}, {'a', 950}, {'a', 950}}), (Kept{{'a', 3}, {'b', 0}}));
  // Lower confidences of the same codes in the next list owe nothing to the list before.
  EXPECT_EQ(finish({{'a', 500}, {'b', 600}, {'a', 400}}), (Kept{{'b', 1}, {'a', 0}}));
  EXPECT_EQ(finish({{'b', 700}}), (Kept{{'b', 0}}));
}

// Finishing as it reads step by step: the aspect penalties, a stable sort, the height test, the window, and then the
// repeats and the candidates below half the best go. Each kept candidate as {code, prototype number, confidence}.
struct Finished {
  std::vector<std::array<int, 3>> kept;
  int window = 0;

  bool operator==(const Finished&) const = default;
  // GoogleTest finds this by argument-dependent lookup and prints both values with it when a
  // comparison fails.
  friend void PrintTo(const Finished& finished, std::ostream* out) {
    for (const auto& [code, number, confidence] : finished.kept)
      *out << char(code) << number << ':' << confidence << ' ';
    *out << "window " << finished.window;
  }
};

Finished FinishStepByStep(std::vector<ClassCandidate> items, int aspectClass, int height, bool wideWindow,
                          bool fixedPitch, int window) {
  const auto offBy = [&](const ClassCandidate& item) {
    return std::abs(aspectClass - (item.prototype->classByte & 15));
  };
  // A single candidate has no rival to be closer than, so its confidence is left alone.
  if (items.size() >= 2) {
    constexpr int kPerMille[] = {1000, 885, 840, 790, 745, 560, 500};
    int closest = 16;
    for (const ClassCandidate& item : items) closest = std::min(closest, offBy(item));
    // In fixed pitch all candidates up to 3 classes off count as equally close, and penalties
    // start beyond that.
    if (fixedPitch) closest = std::max(closest, 3);
    for (ClassCandidate& item : items) {
      // The penalty depends on how much further off a candidate is than the closest one, or than
      // its own tolerance in bits 5 and 6 if that is larger. With the closest at 1 and no
      // tolerance, a candidate 4 off has an excess of 3 and keeps 790 of 1000.
      const int excess = offBy(item) - std::max(closest, item.prototype->classByte >> 5 & 3);
      if (excess > 0)
        item.confidence = static_cast<uint16_t>(item.confidence * (excess < 7 ? kPerMille[excess] : 400) / 1000);
    }
  }
  // The sort has to be stable: equal confidences stay in the order found, and that decides which
  // repeat of a code is kept.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.confidence > b.confidence; });
  const bool isTooSmall = height < std::max(6, Frag_Thresholds().minHeight);
  if (isTooSmall) {
    std::erase_if(items, [&](const ClassCandidate& item) {
      // In a glyph this low, letters and digits go; under 4 rows only the period and the hyphen
      // stay.
      return std::isalnum(item.Code()) || (height < 4 && item.Code() != '.' && item.Code() != '-');
    });
  }
  Finished finished{.kept = {}, .window = window};
  // When the height test leaves nothing, the window keeps its old value. A list that was empty
  // from the start under a sufficient height goes on instead and gets the least window of 160.
  if (isTooSmall && items.empty()) return finished;
  const int best = items.empty() ? 0 : items.front().confidence;
  // A best of 1000 gives 500 for the wide window and 250 for the other; anything that comes out
  // below 160 is raised to it.
  finished.window = std::max(best / (wideWindow ? 2 : 4), 160);
  std::vector<int> seen;
  for (const ClassCandidate& item : items) {
    if (std::find(seen.begin(), seen.end(), item.Code()) != seen.end()) continue;
    seen.push_back(item.Code());
    // With a best of 900, candidates from 450 up are kept. The list is sorted, so the first of
    // each code is its best, and later repeats were skipped above.
    if (item.confidence >= best / 2) finished.kept.push_back({item.Code(), item.prototypeNumber, item.confidence});
  }
  return finished;
}

TEST_F(ClassifierTest, FinishingGivesWhatPenaltiesASortTheHeightTestAndTheCutGiveInTurn) {
  std::mt19937 random(7);
  std::vector<Prototype> prototypes(16);
  for (Prototype& prototype : prototypes) prototype.classByte = static_cast<uint8_t>(random());
  constexpr std::string_view kCodes = "ab7.-,";
  for (int round = 0; round < 3000; ++round) {
    // Up to eight items, and sometimes none. Six codes and confidences in steps of 50 make repeats
    // and ties frequent, which is where the order of the steps shows.
    std::vector<ClassCandidate> items(random() % 9);
    for (size_t number = 0; number < items.size(); ++number) {
      items[number] = {.prototype = &prototypes[random() % prototypes.size()],
                       .codeWord = static_cast<uint16_t>(kCodes[random() % kCodes.size()]),
                       .confidence = static_cast<uint16_t>(random() % 21 * 50),
                       .prototypeNumber = static_cast<uint16_t>(number)};
    }
    QueryGlyph query;
    query.aspectCode = static_cast<uint8_t>(random());
    // One height lies below 4, one between 4 and 6, and one is that of a full-sized glyph, so that
    // each branch of the height test comes up.
    const int height = std::array{3, 5, 30}[random() % 3];
    const bool wideWindow = random() % 2 == 0;
    const bool fixedPitch = random() % 2 == 0;

    CandidateList candidates;
    candidates.items.assign(items.begin(), items.end());
    // A value that the window's formula cannot give: its results are at most 500. If 777 is still
    // there afterwards, the window was not touched.
    candidates.confidenceWindow = 777;
    Cls_FinishCandidates(candidates, query, height, wideWindow, fixedPitch);
    Finished finished{.kept = {}, .window = candidates.confidenceWindow};
    for (const ClassCandidate& item : candidates.items) {
      finished.kept.push_back({item.Code(), item.prototypeNumber, item.confidence});
    }
    ASSERT_EQ(finished, FinishStepByStep(items, query.AspectClass(), height, wideWindow, fixedPitch, 777))
        << "round " << round;
  }
}

TEST_F(ClassifierTest, APieceCloseBehindACharacterAsksForAJoin) {
  const Picture stem = BlockText("t");
  // Both prototypes carry the same cells and so match equally well. The one for a right piece is
  // not a character, so it shows up as a flag on the chunk and not as a guess.
  LoadPrototypes({PrototypeOf(stem, 't', 30), PrototypeOf(stem, kRightPieceCode, 30)});
  Chunk& chunk = ChunkOf(stem);
  Cls_ReclassifyChunk(chunk, nullptr, WordMode::kFirst);
  EXPECT_EQ(GuessesOf(chunk), "t1000");
  EXPECT_EQ(chunk.flags, ChunkFlag::kJoinPrevious);
}

TEST_F(ClassifierTest, ARequestedCodeIsFoundBeyondItsThreshold) {
  Chunk& chunk = ChunkOf(BlockText("h"));
  const uint16_t requested[] = {'b'};
  EXPECT_GT(Cls_RescoreChunk(chunk, WordChunk{}, 4, requested), 0);
  ASSERT_NE(chunk.guesses, nullptr);
  // The picture is an h, yet the only guess is the requested b, marked as such: the search was
  // confined to the requested codes.
  EXPECT_TRUE(chunk.guesses->Is('b') && chunk.guesses->marks.Has(GuessMark::kAddedOnRequest) && !chunk.guesses->next);
}

TEST_F(ClassifierTest, ANetworkOverrulesAFairMatchButNotAPoorOne) {
  const auto verdict = [](uint16_t confidence) {
    CandidateList candidates;
    candidates.items = {{.codeWord = 'e', .confidence = confidence}};
    Cls_MergeNetworkVerdict(candidates, 'e', {.code = 'c', .rawScore = 450}, {.code = 'o', .rawScore = -500});
    std::vector<int> result;
    for (const ClassCandidate& item : candidates.items) result.insert(result.end(), {item.Code(), item.confidence});
    return result;
  };
  // At 600 the network's 'c' is put in front with 700 and the match drops by a quarter to 450. At
  // 190 the list comes back unchanged, without the network's reading.
  EXPECT_THAT(verdict(600), ElementsAre('c', 700, 'e', 450));
  EXPECT_THAT(verdict(190), ElementsAre('e', 190));
}

}  // namespace
}  // namespace lumorix::test
