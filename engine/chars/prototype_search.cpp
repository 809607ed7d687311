// The searches behind prototype_classifier.h: the walk down a tree and the comparison with prototypes. These are the
// hottest loops of the engine; they allocate nothing once the lists have grown.
#include <algorithm>
#include <bit>
#include <bitset>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <utility>

#include "engine/chars/kept_storage.h"
#include "engine/chars/network.h"
#include "engine/chars/prototype_classifier.h"
#include "engine/chars/prototype_search_internal.h"
#include "engine/chars/prototypes.h"
#include "engine/core/pattern_weights.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/words/charset.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lumorix {
namespace {

constexpr int kPerfectMatch = 1000;
constexpr int kAtThreshold = 240;

constexpr uint32_t kRootWeight = 100000;
constexpr int kCertain = 1024;
constexpr int kLeastBranchProbability = 101;

// The search by distance alone sees nothing this far away, nor anything this much further than the nearest.
constexpr int kFarthestNeighbour = 75;
constexpr int kNeighbourSpread = 40;

struct PassLimits {
  int slack;
  int mostLeaves;
  int leafWeightRatio;  // The lightest leaf worth scanning, in 512ths of the first.
};
using PassTable = std::array<PassLimits, kLinearScanPass>;
constexpr PassTable kThoroughPasses = {{{0, 5, 51}, {8, 5, 51}, {12, 5, 51}, {10, 6, 26}, {16, 7, 26}, {20, 8, 26}}};
constexpr PassTable kQuickPasses = {{{0, 1, 51}, {6, 1, 51}, {10, 1, 51}, {6, 1, 26}, {12, 1, 26}, {16, 1, 26}}};

// Four tiles side by side, with the top left cell of each in the highest of its 16 bits.
uint64_t FourTiles(const GlyphBits& bits, int firstTile) {
  const uint8_t* bytes = &bits.bytes[2 * firstTile];
  const auto byte = [&](int index) { return uint64_t{bytes[index]} << 8 * (7 - index); };
  return byte(0) | byte(1) | byte(2) | byte(3) | byte(4) | byte(5) | byte(6) | byte(7);
}

CellWords CellWordsOf(const GlyphBits& bits) {
  CellWords words;
  std::memcpy(words.data(), bits.bytes.data(), sizeof words);
  return words;
}

// The differing cells of one word of tiles, plus the pairs of them side by side in a row. A row is one nibble.
int RowWeights(uint64_t differing) {
  constexpr uint64_t kHasRightNeighbour = 0x7777'7777'7777'7777;
  return std::popcount(differing) + std::popcount(differing & differing >> 1 & kHasRightNeighbour);
}

// A cheap lower bound of the distance on the standard grid, which rules out nine of a leaf's ten prototypes: the
// first eight tiles without the pairs of cells one above the other.
int RowWeights(const CellWords& a, const CellWords& b) { return RowWeights(a[0] ^ b[0]) + RowWeights(a[1] ^ b[1]); }

// The gates of the aspect rule for one glyph, worked out once, as a search tests thousands of prototypes against it.
struct AspectRule {
  int aspectClass;
  bool admitsHyphen;
  bool isExtreme = aspectClass < 3 || aspectClass > 13;
  int gate = isExtreme ? 3 : 5;
  int narrowGate = isExtreme ? 3 : 4;
};

// The aspect rule: a glyph of extreme shape, or a prototype with a narrow gate, must match the prototype's aspect more
// closely.
bool Cls_AspectGateOk(const Prototype& prototype, const AspectRule& rule) {
  const int tolerance = std::max(prototype.HasNarrowGate() ? rule.narrowGate : rule.gate, prototype.ScanTolerance());
  return std::abs(rule.aspectClass - prototype.AspectClass()) <= tolerance;
}

bool Cls_HyphenRuleOk(const Prototype& prototype, const AspectRule& rule) {
  return rule.admitsHyphen || prototype.Code() != '-';
}

// The hyphen rule and the aspect rule.
bool Cls_AspectClassOk(const Prototype& prototype, const AspectRule& rule) {
  return Cls_AspectGateOk(prototype, rule) && Cls_HyphenRuleOk(prototype, rule);
}

// A kept distance with the mark of the aspect rule. The rule is tested where the distances are taken: the wide unit
// reads the class byte with the threshold and tests eight prototypes at once, so that a hit needs no test of its own.
uint16_t MarkedDistance(int distance, const Prototype& prototype, const AspectRule& rule) {
  return static_cast<uint16_t>(distance | (Cls_AspectGateOk(prototype, rule) ? 0 : kOutsideAspectGate));
}

// The sieve with the scalar unit. Two at a time, which halves the cost of the loop around them; both are read before
// either is written, as `kept` may be `numbers`.
size_t Sieve(std::span<const Prototype> prototypes, std::span<const uint16_t> numbers, const CellWords& query,
             int slack, uint16_t* kept) {
  const auto isPromising = [&](const Prototype& prototype) {
    return RowWeights(CellWordsOf(prototype.bits), query) < prototype.threshold + slack;
  };
  size_t count = 0;
  size_t position = 0;
  for (; position + 2 <= numbers.size(); position += 2) {
    const uint16_t first = numbers[position];
    const uint16_t second = numbers[position + 1];
    const bool firstPromises = isPromising(prototypes[first]);
    const bool secondPromises = isPromising(prototypes[second]);
    kept[count] = first;
    count += firstPromises;
    kept[count] = second;
    count += secondPromises;
  }
  if (position < numbers.size()) {
    const uint16_t last = numbers[position];
    kept[count] = last;
    count += isPromising(prototypes[last]);
  }
  return count;
}

#if defined(__GNUC__) && defined(__x86_64__)
// For each pattern of eight sieve results, lowest lane first, the byte shuffle that moves the kept 16-bit numbers to
// the front in their order.
using KeepShuffles = std::array<std::array<uint8_t, 16>, 256>;

constexpr KeepShuffles BuildKeepShuffles() {
  KeepShuffles shuffles{};
  for (int results = 0; results < 256; ++results) {
    int kept = 0;
    for (int lane = 0; lane < 8; ++lane) {
      if ((results >> lane & 1) == 0) continue;
      shuffles[results][2 * kept] = static_cast<uint8_t>(2 * lane);
      shuffles[results][2 * kept + 1] = static_cast<uint8_t>(2 * lane + 1);
      ++kept;
    }
  }
  return shuffles;
}
constexpr KeepShuffles kKeepShuffles = BuildKeepShuffles();

// The gathers below read a prototype's cells and threshold straight from its record, in steps of eight bytes.
constexpr int kCellsOffset = offsetof(Prototype, bits) + offsetof(GlyphBits, bytes);
constexpr int kThresholdOffset = offsetof(Prototype, threshold);
static_assert(sizeof(Prototype) % 8 == 0 && kThresholdOffset + 4 <= int{sizeof(Prototype)});
static_assert(kCellsOffset + int{sizeof(CellWords)} <= int{sizeof(Prototype)});

// The sum of a table's entries for the two nibbles of each byte.
[[gnu::target("avx2")]] inline __m256i LookUpNibbles(__m256i table, __m256i bytes) {
  const __m256i lowNibbles = _mm256_set1_epi8(0x0F);
  const __m256i low = _mm256_shuffle_epi8(table, _mm256_and_si256(bytes, lowNibbles));
  const __m256i high = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), lowNibbles));
  return _mm256_add_epi8(low, high);
}

// The bits set in each byte.
[[gnu::target("avx2")]] inline __m256i CountBitsOfBytes(__m256i bytes) {
  const __m256i nibbleCounts = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
                                                0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  return LookUpNibbles(nibbleCounts, bytes);
}

// RowWeights of each byte: a row is one nibble, and the table gives its cells plus its horizontal pairs.
[[gnu::target("avx2")]] inline __m256i WeighRowsOfBytes(__m256i bytes) {
  const __m256i rowWeights = _mm256_setr_epi8(0, 1, 1, 3, 1, 2, 3, 5, 1, 2, 2, 4, 3, 4, 5, 7,  //
                                              0, 1, 1, 3, 1, 2, 3, 5, 1, 2, 2, 4, 3, 4, 5, 7);
  return LookUpNibbles(rowWeights, bytes);
}

// RowWeights of four prototypes whose first and next words of cells lie in the 64-bit lanes of `first` and `next`.
[[gnu::target("avx2")]] inline __m256i RowWeightsOfLanes(__m256i first, __m256i next, __m256i queryFirst,
                                                         __m256i queryNext) {
  const __m256i firstRows = WeighRowsOfBytes(_mm256_xor_si256(first, queryFirst));
  const __m256i nextRows = WeighRowsOfBytes(_mm256_xor_si256(next, queryNext));
  return _mm256_sad_epu8(_mm256_add_epi8(firstRows, nextRows), _mm256_setzero_si256());
}

// RowWeights of the prototypes whose records start at these multiples of eight bytes, in the four 64-bit lanes.
[[gnu::target("avx2")]] inline __m256i RowWeightsOfFour(const char* records, __m128i recordWords, __m256i queryFirst,
                                                        __m256i queryNext) {
  const auto* firstCells = reinterpret_cast<const long long*>(records + kCellsOffset);
  const auto* nextCells = reinterpret_cast<const long long*>(records + kCellsOffset + 8);
  return RowWeightsOfLanes(_mm256_i32gather_epi64(firstCells, recordWords, 8),
                           _mm256_i32gather_epi64(nextCells, recordWords, 8), queryFirst, queryNext);
}

// Stores the numbers of the lanes kept, and as many 16-bit values of `alongside`, in order, and returns how many.
// Eight of each are written.
[[gnu::target("avx2")]] inline size_t StoreKept(__m128i numbers, int results, __m128i alongside, uint16_t* kept,
                                                uint16_t* alongsideKept) {
  const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepShuffles[results].data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(kept), _mm_shuffle_epi8(numbers, shuffle));
  if (alongsideKept) _mm_storeu_si128(reinterpret_cast<__m128i*>(alongsideKept), _mm_shuffle_epi8(alongside, shuffle));
  return static_cast<size_t>(std::popcount(static_cast<unsigned>(results)));
}

// The last few numbers of a list, padded with prototype 0 to a group of eight.
[[gnu::target("avx2")]] inline __m128i LastGroup(std::span<const uint16_t> numbers, size_t position) {
  std::array<uint16_t, 8> padded = {};
  std::copy(numbers.begin() + static_cast<ptrdiff_t>(position), numbers.end(), padded.begin());
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded.data()));
}

// The sieve's test of eight prototypes: which of them Sieve keeps, lowest lane first.
struct WideSieve {
  const char* records;
  __m256i queryFirst;
  __m256i queryNext;
  __m256i slacks;

  [[gnu::target("avx2")]] int Results(__m128i numbers) const {
    const auto* thresholds = reinterpret_cast<const int*>(records + kThresholdOffset);
    const __m256i recordWords = _mm256_set1_epi32(sizeof(Prototype) / 8);
    const __m256i thresholdByte = _mm256_set1_epi32(0xFF);
    // The counts come out as lanes 0, 4, 1, 5, 2, 6, 3, 7; this puts them back in order.
    const __m256i inOrder = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i words = _mm256_mullo_epi32(_mm256_cvtepu16_epi32(numbers), recordWords);
    const __m256i lowCounts = RowWeightsOfFour(records, _mm256_castsi256_si128(words), queryFirst, queryNext);
    const __m256i highCounts = RowWeightsOfFour(records, _mm256_extracti128_si256(words, 1), queryFirst, queryNext);
    const __m256i counts =
        _mm256_permutevar8x32_epi32(_mm256_or_si256(lowCounts, _mm256_slli_epi64(highCounts, 32)), inOrder);
    const __m256i limits =
        _mm256_add_epi32(_mm256_and_si256(_mm256_i32gather_epi32(thresholds, words, 8), thresholdByte), slacks);
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(limits, counts)));
  }
};

// Eight prototypes at a time, with 256-bit vectors: the same test as Sieve, and the same numbers kept in the same
// order. The last few numbers of a long list are tested again with the seven before them, whose results are then
// dropped.
[[gnu::target("avx2")]] size_t SieveWide(std::span<const Prototype> prototypes, std::span<const uint16_t> numbers,
                                         const CellWords& query, int slack, uint16_t* kept) {
  const WideSieve sieve = {.records = reinterpret_cast<const char*>(prototypes.data()),
                           .queryFirst = _mm256_set1_epi64x(static_cast<long long>(query[0])),
                           .queryNext = _mm256_set1_epi64x(static_cast<long long>(query[1])),
                           .slacks = _mm256_set1_epi32(slack)};
  const auto groupAt = [&](size_t position) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&numbers[position]));
  };
  size_t count = 0;
  size_t position = 0;
  // Two groups a round, which halves the cost of the loop around them; a round that keeps none stores nothing.
  for (; position + 16 <= numbers.size(); position += 16) {
    const __m128i group = groupAt(position);
    const __m128i nextGroup = groupAt(position + 8);
    const int results = sieve.Results(group);
    const int nextResults = sieve.Results(nextGroup);
    if ((results | nextResults) == 0) continue;
    count += StoreKept(group, results, group, &kept[count], nullptr);
    count += StoreKept(nextGroup, nextResults, nextGroup, &kept[count], nullptr);
  }
  if (position + 8 <= numbers.size()) {
    const __m128i group = groupAt(position);
    count += StoreKept(group, sieve.Results(group), group, &kept[count], nullptr);
    position += 8;
  }
  if (position == numbers.size()) return count;
  const auto lanes = static_cast<int>(numbers.size() - position);
  if (numbers.size() < 8) {
    const __m128i group = LastGroup(numbers, 0);
    return count + StoreKept(group, sieve.Results(group) & ((1 << lanes) - 1), group, &kept[count], nullptr);
  }
  const __m128i group = groupAt(numbers.size() - 8);
  const int newLanes = 0xFF << (8 - lanes) & 0xFF;
  return count + StoreKept(group, sieve.Results(group) & newLanes, group, &kept[count], nullptr);
}

// The sieve's test of a block of eight prototypes: which of them Sieve keeps, lowest lane first. The weights of the
// even ones land in the low halves of the 64-bit lanes, those of the odd ones in the high halves, which puts all eight
// in order.
struct WideSweep {
  __m256i queryRows[4];  // As a block holds a prototype's rows, in each lane. A C array: vector types lose their
                         // alignment as template arguments.
  __m256i slacks;

  [[gnu::target("avx2")]] int Results(const SweepBlock& block) const {
    const __m256i counts = _mm256_or_si256(WeighHalf(block, 0), _mm256_slli_epi64(WeighHalf(block, 1), 32));
    const __m128i thresholds = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block.thresholds.data()));
    const __m256i limits = _mm256_add_epi32(_mm256_cvtepu8_epi32(thresholds), slacks);
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(limits, counts)));
  }

  // RowWeights of four prototypes, in the 64-bit lanes. A row's weight is at most 7, so the bytes of the four parts
  // add up without overflow before the lanes are summed.
  [[gnu::target("avx2")]] __m256i WeighHalf(const SweepBlock& block, int half) const {
    const __m256i rowWeights = _mm256_setr_epi8(0, 1, 1, 3, 1, 2, 3, 5, 1, 2, 2, 4, 3, 4, 5, 7,  //
                                                0, 1, 1, 3, 1, 2, 3, 5, 1, 2, 2, 4, 3, 4, 5, 7);
    const __m256i sum =
        _mm256_add_epi8(_mm256_add_epi8(WeighPart(rowWeights, block, half, 0), WeighPart(rowWeights, block, half, 1)),
                        _mm256_add_epi8(WeighPart(rowWeights, block, half, 2), WeighPart(rowWeights, block, half, 3)));
    return _mm256_sad_epu8(sum, _mm256_setzero_si256());
  }

  [[gnu::target("avx2")]] __m256i WeighPart(__m256i rowWeights, const SweepBlock& block, int half, int part) const {
    const __m256i rows = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block.rows[4 * half + part].data()));
    return _mm256_shuffle_epi8(rowWeights, _mm256_xor_si256(rows, queryRows[part]));
  }
};

// The sieve of the prototypes `first` (a multiple of eight) to `first + count` from their blocks, sixteen at a time:
// the same numbers in the same order as Sieve. Most groups keep none, and store nothing.
[[gnu::target("avx2")]] size_t SweepWide(std::span<const SweepBlock> blocks, size_t first, size_t count,
                                         const SweptQuery& query, int slack, uint16_t* kept) {
  WideSweep sweep;
  for (size_t part = 0; part < query.size(); ++part) {
    sweep.queryRows[part] = _mm256_set1_epi64x(static_cast<long long>(query[part]));
  }
  sweep.slacks = _mm256_set1_epi32(slack);
  const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i nextGroup = _mm_set1_epi16(8);
  const size_t end = first + count;
  const SweepBlock* block = blocks.data() + first / 8;  // An empty range may start at the end.
  size_t keptCount = 0;
  size_t position = first;
  for (; position + 16 <= end; position += 16, block += 2) {
    const int results = sweep.Results(block[0]) | sweep.Results(block[1]) << 8;
    if (results == 0) continue;
    const __m128i numbers = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(position)), lanes);
    keptCount += StoreKept(numbers, results & 0xFF, numbers, &kept[keptCount], nullptr);
    const __m128i next = _mm_add_epi16(numbers, nextGroup);
    keptCount += StoreKept(next, results >> 8, next, &kept[keptCount], nullptr);
  }
  for (; position < end; position += 8, ++block) {
    const int inRange = (1 << std::min<size_t>(end - position, 8)) - 1;
    const __m128i numbers = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(position)), lanes);
    keptCount += StoreKept(numbers, sweep.Results(*block) & inRange, numbers, &kept[keptCount], nullptr);
  }
  return keptCount;
}

bool HasWideVectors() {
  static const bool hasWideVectors = __builtin_cpu_supports("avx2");
  return hasWideVectors;
}
#endif

// The weight of each row of four cells, as RowWeights counts them.
constexpr std::array<uint8_t, 16> kRowWeights = {0, 1, 1, 3, 1, 2, 3, 5, 1, 2, 2, 4, 3, 4, 5, 7};

// The row of a prototype in a block.
uint8_t SweptRow(const SweepBlock& block, size_t lane, int row) {
  const uint64_t word = block.rows[4 * (lane % 2) + row / 8][lane / 2];
  return static_cast<uint8_t>(word >> 8 * (row % 8));
}

// The same sweep one prototype at a time.
size_t SweepScalar(std::span<const SweepBlock> blocks, size_t first, size_t count, const SweptQuery& query, int slack,
                   uint16_t* kept) {
  size_t keptCount = 0;
  for (size_t number = first; number < first + count; ++number) {
    const SweepBlock& block = blocks[number / 8];
    const size_t lane = number % 8;
    int weight = 0;
    for (int row = 0; row < kSweptRows; ++row) {
      weight += kRowWeights[SweptRow(block, lane, row) ^ static_cast<uint8_t>(query[row / 8] >> 8 * (row % 8))];
    }
    kept[keptCount] = static_cast<uint16_t>(number);
    keptCount += weight < block.thresholds[lane] + slack;
  }
  return keptCount;
}

using SweepFunction = size_t (*)(std::span<const SweepBlock> blocks, size_t first, size_t count,
                                 const SweptQuery& query, int slack, uint16_t* kept);

SweepFunction SweepOn(VectorUnit unit) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (unit == VectorUnit::kBest && HasWideVectors()) return SweepWide;
#endif
  return SweepScalar;
}

// The sweep blocks of every set go back at the page's end, with the other storage kept between glyphs.
void ReleaseSweepBlocks() {
  for (int number = 0; number < kPrototypeSetCount; ++number) {
    PrototypeClass& set = Cls_PrototypeSet(number);
    Pool_Free(set.sweep.data());
    set.sweep = {};
    Pool_Free(set.rememberedScans.data());
    set.rememberedScans = {};
  }
}

KeptStorageNode sweepStorage{&ReleaseSweepBlocks};

// Empty when the general pools cannot spare the room, or serve no engine: the data builder prepares glyphs on many
// threads, and a scan there must not build what another one reads.
std::span<const SweepBlock> SweepBlocksOf(PrototypeClass& set) {
  if (!set.sweep.empty() || set.prototypes.empty() || !Pool_ServesContainers()) return set.sweep;
  // One prototype at a time the sieve is cheaper on the records themselves.
  if (SweepOn(VectorUnit::kBest) == SweepScalar) return {};
  const size_t count = (set.prototypes.size() + 7) / 8;
  const auto records = static_cast<PoolSize>(count);
  auto* blocks = Pool_ConstructInZeroed<SweepBlock>(Pool_AllocNoAbort(records * PoolSize{sizeof(SweepBlock)}), records);
  if (!blocks) return {};
  set.sweep = {blocks, count};
  Cls_FillSweepBlocks(set.prototypes, set.sweep);
  if (!sweepStorage.isListed) Cls_ListKeptStorage(sweepStorage);
  return set.sweep;
}

using SieveFunction = size_t (*)(std::span<const Prototype> prototypes, std::span<const uint16_t> numbers,
                                 const CellWords& query, int slack, uint16_t* kept);

SieveFunction SieveOn(VectorUnit unit) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (unit == VectorUnit::kBest && HasWideVectors()) return SieveWide;
#endif
  return Sieve;
}

// The most prototype numbers that a scan sieves at once, and that it weighs at once. Most leaves are sieved whole.
constexpr size_t kBatchSize = 512;
constexpr size_t kMostPromising = 2 * kBatchSize;

// The wide unit reads and writes whole groups of eight numbers. Room for a group more than the list, whose unused
// numbers are prototype 0 where it is read.
constexpr size_t kGroupSpill = 8;
using PaddedNumbers = std::array<uint16_t, kMostPromising + kGroupSpill>;

// Compares one query with many prototypes.
class Matcher {
 public:
  Matcher(const QueryGlyph& query, bool admitsHyphen)
      : query_(query), aspectRule_{.aspectClass = query.AspectClass(), .admitsHyphen = admitsHyphen} {}

  // Cls_GlyphBitsDistance without branches, and with one look into the large table of weights instead of nine.
  int Distance(const GlyphBits& bits) const {
    if (!hasAllTiles_) [[unlikely]] {
      return Cls_GlyphBitsDistance(bits, query_.bits);
    }
    return Util_WeighTiles(FourTiles(bits, 0) ^ firstTiles_) + Util_WeighTiles(FourTiles(bits, 4) ^ nextTiles_) +
           weights_[bits.Tile(kMaxTiles - 1) ^ lastTile_];
  }

  // With all tiles only: LowerBound plus RestOfDistance is Distance. The bound weighs the first four tiles in full and
  // counts the differing cells of the next four, which their pairs can only add to.
  int LowerBound(const GlyphBits& bits) const {
    return Util_WeighTiles(FourTiles(bits, 0) ^ firstTiles_) + std::popcount(FourTiles(bits, 4) ^ nextTiles_);
  }
  int RestOfDistance(const GlyphBits& bits) const {
    return Util_WeighTiles(FourTiles(bits, 4) ^ nextTiles_) - std::popcount(FourTiles(bits, 4) ^ nextTiles_) +
           weights_[bits.Tile(kMaxTiles - 1) ^ lastTile_];
  }

  // Whether RowWeights is a lower bound: another grid may have an odd byte that the distance leaves out.
  bool HasAllTiles() const { return hasAllTiles_; }
  CellWords QueryCells() const { return CellWordsOf(query_.bits); }
  unsigned QueryLastTile() const { return lastTile_; }
  const AspectRule& Rule() const { return aspectRule_; }

  // The tests that need no distance. They run on hits only.
  bool Admits(const Prototype& prototype) const {
    return Cls_AspectClassOk(prototype, aspectRule_) && Cset_IsEnabled(prototype.Code());
  }

 private:
  const QueryGlyph& query_;
  const uint8_t* weights_ = Util_PatternWeights();
  uint64_t firstTiles_ = FourTiles(query_.bits, 0);
  uint64_t nextTiles_ = FourTiles(query_.bits, 4);
  unsigned lastTile_ = query_.bits.Tile(kMaxTiles - 1);
  bool hasAllTiles_ = Cls_GlyphGrid().Tiles() == kMaxTiles;
  AspectRule aspectRule_;
};

// Most prototypes that reach this far still miss, and most of those show it in the first four tiles already, so the
// scalar unit takes the distance in two sweeps: the first four tiles with the mere differing cells of the next four, a
// lower bound, and then the rest for those that the bound leaves in reach.
size_t KeepNearScalar(const Matcher& matcher, std::span<const Prototype> prototypes, std::span<const uint16_t> numbers,
                      int slack, uint16_t* kept, uint16_t* distances) {
  std::array<uint16_t, kMostPromising> near;
  std::array<uint16_t, kMostPromising> bounds;
  size_t nearCount = 0;
  for (const uint16_t index : numbers) {
    const int bound = matcher.LowerBound(prototypes[index].bits);
    near[nearCount] = index;
    bounds[nearCount] = static_cast<uint16_t>(bound);
    nearCount += bound < prototypes[index].threshold + slack;
  }
  size_t count = 0;
  for (size_t candidate = 0; candidate < nearCount; ++candidate) {
    const uint16_t index = near[candidate];
    const int distance = bounds[candidate] + matcher.RestOfDistance(prototypes[index].bits);
    kept[count] = index;
    distances[count] = MarkedDistance(distance, prototypes[index], matcher.Rule());
    count += distance < prototypes[index].threshold + slack;
  }
  return count;
}

#if defined(__GNUC__) && defined(__x86_64__)
// Util_WeighTiles of every 16-bit lane, as counts in its two bytes. The lanes hold tiles as they lie in memory, with
// the upper two rows in the low byte.
[[gnu::target("avx2")]] inline __m256i WeighTileLanes(__m256i tiles) {
  const __m256i upperRowsFirst = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,  //
                                                  1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  const __m256i rowsInOrder = _mm256_shuffle_epi8(tiles, upperRowsFirst);
  const __m256i verticalPairs = _mm256_and_si256(rowsInOrder, _mm256_srli_epi16(rowsInOrder, 4));
  return _mm256_add_epi8(WeighRowsOfBytes(tiles), CountBitsOfBytes(verticalPairs));
}

// The distance of the first eight tiles of four prototypes, in the four 64-bit lanes.
[[gnu::target("avx2")]] inline __m256i WeighEightTilesOfFour(const char* records, __m128i recordWords,
                                                             __m256i queryFirst, __m256i queryNext) {
  const auto* firstCells = reinterpret_cast<const long long*>(records + kCellsOffset);
  const auto* nextCells = reinterpret_cast<const long long*>(records + kCellsOffset + 8);
  const __m256i first = _mm256_xor_si256(_mm256_i32gather_epi64(firstCells, recordWords, 8), queryFirst);
  const __m256i next = _mm256_xor_si256(_mm256_i32gather_epi64(nextCells, recordWords, 8), queryNext);
  return _mm256_sad_epu8(_mm256_add_epi8(WeighTileLanes(first), WeighTileLanes(next)), _mm256_setzero_si256());
}

// The last tile, the threshold and the class byte lie side by side in a record, and one gather reads them all.
constexpr int kLastTileOffset = kCellsOffset + 2 * (kMaxTiles - 1);
static_assert(kLastTileOffset + 2 == kThresholdOffset && kLastTileOffset + 4 <= int{sizeof(Prototype)});
static_assert(offsetof(Prototype, classByte) == kThresholdOffset + 1);

// The full distance of eight prototypes, and which of them are within their threshold plus the slack.
struct WideDistance {
  const char* records;
  __m256i queryFirst;
  __m256i queryNext;
  __m256i queryLast;
  __m256i slacks;
  // The aspect rule of the query: its class, and the gates of ordinary and of narrow-gated prototypes.
  __m256i aspectClass;
  __m256i gate;
  __m256i narrowGate;

  struct Results {
    int near;
    __m128i distances;  // Eight 16-bit lanes, marked by the aspect rule.
  };

  // kOutsideAspectGate in the lanes whose class byte, the top byte of `tails`, the gate refuses: Cls_AspectGateOk.
  [[gnu::target("avx2")]] __m256i AspectMarks(__m256i tails) const {
    const __m256i classBytes = _mm256_srli_epi32(tails, 24);
    const __m256i aspects = _mm256_and_si256(classBytes, _mm256_set1_epi32(0xF));
    const __m256i scanTolerances = _mm256_and_si256(_mm256_srli_epi32(classBytes, 4), _mm256_set1_epi32(0x7));
    // The narrow-gate bit is the top bit of the lane.
    const __m256i gates = _mm256_blendv_epi8(gate, narrowGate, _mm256_srai_epi32(tails, 31));
    const __m256i tolerances = _mm256_max_epi32(gates, scanTolerances);
    const __m256i off = _mm256_abs_epi32(_mm256_sub_epi32(aspectClass, aspects));
    return _mm256_and_si256(_mm256_cmpgt_epi32(off, tolerances), _mm256_set1_epi32(kOutsideAspectGate));
  }

  [[gnu::target("avx2")]] Results Weigh(__m128i numbers) const {
    const auto* lastTiles = reinterpret_cast<const int*>(records + kLastTileOffset);
    const __m256i recordWords = _mm256_set1_epi32(sizeof(Prototype) / 8);
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    const __m256i lowBytes = _mm256_set1_epi16(0xFF);
    const __m256i inOrder = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i words = _mm256_mullo_epi32(_mm256_cvtepu16_epi32(numbers), recordWords);
    const __m256i lowWeights = WeighEightTilesOfFour(records, _mm256_castsi256_si128(words), queryFirst, queryNext);
    const __m256i highWeights =
        WeighEightTilesOfFour(records, _mm256_extracti128_si256(words, 1), queryFirst, queryNext);
    const __m256i tails = _mm256_i32gather_epi32(lastTiles, words, 8);
    // The last tile's two byte counts summed in the low byte of each 32-bit lane, its upper half being empty.
    const __m256i lastCounts = WeighTileLanes(_mm256_and_si256(_mm256_xor_si256(tails, queryLast), lowHalf));
    const __m256i lastWeights =
        _mm256_add_epi16(_mm256_and_si256(lastCounts, lowBytes), _mm256_srli_epi16(lastCounts, 8));
    const __m256i firstWeights =
        _mm256_permutevar8x32_epi32(_mm256_or_si256(lowWeights, _mm256_slli_epi64(highWeights, 32)), inOrder);
    const __m256i distance = _mm256_add_epi32(firstWeights, lastWeights);
    const __m256i limits = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(tails, 16), lowByte), slacks);
    const __m256i marked = _mm256_or_si256(distance, AspectMarks(tails));
    // Packing works within each half of a vector; the halves are then joined.
    const __m256i packed = _mm256_packus_epi32(marked, marked);
    return {.near = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(limits, distance))),
            .distances = _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0b1000))};
  }
};

// The full distance of eight prototypes at a time; the same numbers and distances as KeepNearScalar. The list is
// read in whole groups, the last one padded.
[[gnu::target("avx2")]] size_t KeepNearWide(const Matcher& matcher, std::span<const Prototype> prototypes,
                                            std::span<const uint16_t> numbers, int slack, uint16_t* kept,
                                            uint16_t* distances) {
  const CellWords query = matcher.QueryCells();
  const AspectRule& rule = matcher.Rule();
  const WideDistance weigher = {.records = reinterpret_cast<const char*>(prototypes.data()),
                                .queryFirst = _mm256_set1_epi64x(static_cast<long long>(query[0])),
                                .queryNext = _mm256_set1_epi64x(static_cast<long long>(query[1])),
                                .queryLast = _mm256_set1_epi32(static_cast<int>(matcher.QueryLastTile())),
                                .slacks = _mm256_set1_epi32(slack),
                                .aspectClass = _mm256_set1_epi32(rule.aspectClass),
                                .gate = _mm256_set1_epi32(rule.gate),
                                .narrowGate = _mm256_set1_epi32(rule.narrowGate)};
  size_t count = 0;
  for (size_t position = 0; position < numbers.size(); position += 8) {
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&numbers[position]));
    const WideDistance::Results results = weigher.Weigh(group);
    const int lanes = static_cast<int>(std::min<size_t>(numbers.size() - position, 8));
    const int near = results.near & ((1 << lanes) - 1);
    if (near != 0) count += StoreKept(group, near, results.distances, &kept[count], &distances[count]);
  }
  return count;
}
#endif

// The prototypes within their threshold plus `slack`, in order, with their distances. The grid has all its tiles, and
// the list is padded (PaddedNumbers).
size_t KeepNear(const Matcher& matcher, std::span<const Prototype> prototypes, std::span<const uint16_t> numbers,
                int slack, uint16_t* kept, uint16_t* distances, VectorUnit unit = VectorUnit::kBest) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (unit == VectorUnit::kBest && HasWideVectors()) {
    return KeepNearWide(matcher, prototypes, numbers, slack, kept, distances);
  }
#endif
  return KeepNearScalar(matcher, prototypes, numbers, slack, kept, distances);
}

void Cls_AddCandidate(CandidateList& candidates, const Prototype& prototype, int set, size_t number, int distance,
                      int confidence) {
  candidates.items.push_back({.prototype = &prototype,
                              .codeWord = prototype.bits.codeWord,
                              .confidence = static_cast<uint16_t>(confidence),
                              .distance = static_cast<uint16_t>(distance),
                              .set = static_cast<uint16_t>(set),
                              .prototypeNumber = static_cast<uint16_t>(number)});
}

// A candidate of the search by distance, rated only when the candidates are collected.
void Cls_AddBucketCandidate(CandidateList& candidates, const Prototype& prototype, int set, size_t number,
                            int distance) {
  Cls_AddCandidate(candidates, prototype, set, number, distance, 0);
}

struct WeightedNode {
  const ProtoTreeNode* node = nullptr;
  uint32_t weight = 0;
};

// The branches still open, heaviest last. Kept between searches for its storage.
PoolVector<WeightedNode> openBranches;

// After the last branch that weighs no more. The list is short, and those moved up are few.
[[gnu::always_inline]] inline void OpenBranch(const ProtoTreeNode* node, uint32_t parentWeight, int probability) {
  if (probability < kLeastBranchProbability) return;
  const uint32_t weight = parentWeight * probability / kCertain;
  openBranches.emplace_back();
  auto place = openBranches.end() - 1;
  for (; place != openBranches.begin() && (place - 1)->weight > weight; --place) *place = *(place - 1);
  *place = {node, weight};
}

// Cls_NodeProbability, in the walk itself.
[[gnu::always_inline]] inline int NodeProbability(const ProtoTreeNode& node, int score) {
  if ((node.flags & kCentredNode) != 0) {
    const int64_t linear = std::clamp<int64_t>((int64_t{node.centre} - score) * 500 / node.scale + 500, 0, 1000);
    return static_cast<int>(linear * linear * kCertain / ((1000 - linear) * (1000 - linear) + linear * linear));
  }
  const int64_t sum = 2 * (int64_t{node.scale} + score);
  if (sum >= 512) return kCertain;
  if (sum <= -512) return 0;
  return (500 + Cls_Activation(static_cast<int>(sum))) * kCertain / 1000;
}

// The likeliest leaf not yet taken; no node when none weighs at least `cutoff`.
WeightedNode Cls_NextTreeLeaf(const QueryCellMask& query, uint32_t cutoff) {
  while (!openBranches.empty() && openBranches.back().weight >= cutoff) {
    const WeightedNode branch = openBranches.back();
    openBranches.pop_back();
    if (branch.node->IsLeaf()) return branch;
    const int probability = NodeProbability(*branch.node, query.NodeScore(branch.node->weights));
    OpenBranch(branch.node->children[0], branch.weight, probability);
    OpenBranch(branch.node->children[1], branch.weight, kCertain - probability);
  }
  return {};
}

void Cls_BeginClassSearch(PrototypeClass& set) {
  openBranches.assign(1, {set.root, kRootWeight});
  if (++set.generation != 0) return;
  set.generation = 1;
  std::fill(set.visits.begin(), set.visits.end(), 0);
}

// The hits of one scan, as many as a remembered scan holds; `count` goes on counting beyond them.
struct ScanRecord {
  size_t count = 0;
  std::array<uint16_t, RememberedScan::kMostHits> hits = {};
  std::array<uint16_t, RememberedScan::kMostHits> distances = {};

  void Add(std::span<const uint16_t> moreHits, std::span<const uint16_t> moreDistances) {
    const size_t room = hits.size() - std::min(count, hits.size());
    const size_t taken = std::min(room, moreHits.size());
    std::copy_n(moreHits.begin(), taken, hits.begin() + static_cast<ptrdiff_t>(hits.size() - room));
    std::copy_n(moreDistances.begin(), taken, distances.begin() + static_cast<ptrdiff_t>(hits.size() - room));
    count += moreHits.size();
  }
};

// Collects the prototypes of one set that lie within their own thresholds.
class SetScan {
 public:
  SetScan(CandidateList& candidates, const Matcher& matcher, int number, int slack)
      : candidates_(candidates), matcher_(matcher), set_(Cls_PrototypeSet(number)), number_(number), slack_(slack) {}

  // No processor can guess which prototypes are new or near, so batches of them are sieved without a branch.
  using Batch = std::array<uint16_t, kBatchSize>;

  size_t Size() const { return set_.prototypes.size(); }

  // Adds the numbers that the sieve keeps to those still to be weighed. Their order is that of the leaves and of the
  // members, and weighing them later, many batches at once, keeps the same hits in the same order.
  void Sieve(std::span<const uint16_t> indices, bool firstListing) {
    if (promisingCount_ + indices.size() > kMostPromising) Test(firstListing);
    uint16_t* promising = &promising_[promisingCount_];
    if (!matcher_.HasAllTiles()) {
      promisingCount_ += indices.size();
      std::copy(indices.begin(), indices.end(), promising);
      return;
    }
    promisingCount_ += sieve_(set_.prototypes, indices, queryCells_, slack_, promising);
  }

  // Sieves the whole set from its sweep blocks, as Sieve of all its numbers in order would; false, with nothing
  // sieved, when the set has no blocks or the grid is not the standard one.
  bool SieveWholeSet() {
    if (!matcher_.HasAllTiles()) return false;
    const std::span<const SweepBlock> blocks = SweepBlocksOf(set_);
    if (blocks.empty()) return false;
    const SweepFunction sweep = SweepOn(VectorUnit::kBest);
    const SweptQuery sweptQuery = Cls_SweptQuery(queryCells_);
    for (size_t first = 0; first < Size(); first += kBatchSize) {
      const size_t count = std::min(kBatchSize, Size() - first);
      if (promisingCount_ + count > kMostPromising) Test(/*firstListing=*/false);
      promisingCount_ += sweep(blocks, first, count, sweptQuery, slack_, &promising_[promisingCount_]);
    }
    return true;
  }

  // All hits among the numbers sieved, or with `firstListing` only those that no earlier leaf of this search has
  // listed. Whether a prototype is a hit, and whether it is admitted, depends on the query alone, so marking hits
  // rather than every prototype compared keeps the same ones.
  void Test(bool firstListing) {
    if (promisingCount_ == 0) return;
    const std::span<const uint16_t> promising(promising_.data(), std::exchange(promisingCount_, 0));
    std::fill_n(promising_.begin() + static_cast<ptrdiff_t>(promising.size()), kGroupSpill, 0);
    PaddedNumbers hits;
    PaddedNumbers distances;
    size_t count = 0;
    if (matcher_.HasAllTiles()) {
      count = KeepNear(matcher_, set_.prototypes, promising, slack_, hits.data(), distances.data());
    } else {
      count = KeepNearInOneSweep(promising, hits, distances);
    }
    if (record_) record_->Add(std::span(hits).first(count), std::span(distances).first(count));
    AddHits(std::span(hits).first(count), std::span(distances).first(count), firstListing);
  }

  // Whether the grid has all its tiles, which the sieve and the remembered scans need.
  bool HasAllTiles() const { return matcher_.HasAllTiles(); }

  // Until called again with null, the hits that the weighing finds are also noted in `record`.
  void Record(ScanRecord* record) { record_ = record; }

  // Tests and rates hits of the weighing, in order, and adds the candidates; see Test.
  void AddHits(std::span<const uint16_t> hits, std::span<const uint16_t> distances, bool firstListing) {
    const size_t count = hits.size();
    // What the hits are tested and rated by, in locals, which the stores of the candidates cannot alias.
    const Prototype* prototypes = set_.prototypes.data();
    const AspectRule rule = matcher_.Rule();
    const int set = number_;
    const int slack = slack_;
    const auto addHit = [&](uint16_t index, uint16_t markedDistance) {
      const Prototype& prototype = prototypes[index];
      if ((markedDistance & kOutsideAspectGate) != 0) return;
      if (!Cls_HyphenRuleOk(prototype, rule) || !Cset_IsEnabled(prototype.Code())) return;
      const int distance = markedDistance;
      Cls_AddCandidate(candidates_, prototype, set, index, distance,
                       Cls_ConfidenceFromDistance(distance, prototype.threshold, slack));
    };
    if (!firstListing) {
      for (size_t hit = 0; hit < count; ++hit) addHit(hits[hit], distances[hit]);
      return;
    }
    // A hit is marked as listed as it is met, so that a number listed twice is added once.
    uint8_t* visits = set_.visits.data();
    const uint8_t generation = set_.generation;
    for (size_t hit = 0; hit < count; ++hit) {
      const uint16_t index = hits[hit];
      if (std::exchange(visits[index], generation) == generation) continue;
      addHit(index, distances[hit]);
    }
  }

 private:
  size_t KeepNearInOneSweep(std::span<const uint16_t> indices, PaddedNumbers& hits, PaddedNumbers& distances) const {
    const Prototype* prototypes = set_.prototypes.data();
    size_t count = 0;
    for (const uint16_t index : indices) {
      const int distance = matcher_.Distance(prototypes[index].bits);
      hits[count] = index;
      distances[count] = MarkedDistance(distance, prototypes[index], matcher_.Rule());
      count += distance < prototypes[index].threshold + slack_;
    }
    return count;
  }

  CandidateList& candidates_;
  const Matcher& matcher_;
  PrototypeClass& set_;
  int number_;
  int slack_;
  SieveFunction sieve_ = SieveOn(VectorUnit::kBest);
  CellWords queryCells_ = matcher_.QueryCells();
  PaddedNumbers promising_;
  size_t promisingCount_ = 0;
  ScanRecord* record_ = nullptr;
};

// Every prototype of the set, with the full distance.
void Cls_ScanClass(SetScan& scan) {
  if (scan.SieveWholeSet()) return scan.Test(/*firstListing=*/false);
  SetScan::Batch batch;
  for (size_t first = 0; first < scan.Size(); first += batch.size()) {
    const std::span indices = std::span(batch).first(std::min(batch.size(), scan.Size() - first));
    std::iota(indices.begin(), indices.end(), static_cast<uint16_t>(first));
    scan.Sieve(indices, /*firstListing=*/false);
  }
  scan.Test(/*firstListing=*/false);
}

// The place of a query's scan in a set's table, which has room for a page's worth of the glyphs that come back. The
// place follows from the cells alone, so that the scans of one glyph at another slack or aspect take each other's.
constexpr size_t kRememberedScans = 4096;

RememberedScan& PlaceOfScan(std::span<RememberedScan> table, const GlyphBits& query) {
  uint32_t hash = 2166136261U;
  for (const uint8_t byte : query.bytes) hash = (hash ^ byte) * 16777619U;
  return table[hash % table.size()];
}

// Null when the pools cannot spare the room, or serve no engine (SweepBlocksOf).
RememberedScan* RememberedScanPlace(PrototypeClass& set, const QueryGlyph& query) {
  if (set.rememberedScans.empty()) {
    if (!Pool_ServesContainers()) return nullptr;
    constexpr auto kRecords = static_cast<PoolSize>(kRememberedScans);
    auto* table = Pool_ConstructInZeroed<RememberedScan>(Pool_AllocNoAbort(kRecords * PoolSize{sizeof(RememberedScan)}),
                                                         kRecords);
    if (!table) return nullptr;
    set.rememberedScans = {table, kRememberedScans};
    if (!sweepStorage.isListed) Cls_ListKeptStorage(sweepStorage);
  }
  return &PlaceOfScan(set.rememberedScans, query.bits);
}

bool IsScanOf(const RememberedScan& scan, const QueryGlyph& query, int slack) {
  return scan.isUsed && scan.cells == query.bits.bytes && scan.slack == slack &&
         scan.aspectClass == query.AspectClass();
}

// A scan of the whole set with the full distance, through the set's table of scans: what the weighing found for the
// same glyph, slack and aspect is what it would find again, and the tests of the hits, which may have changed with the
// character set, are made anew.
void Cls_ScanClassRemembering(SetScan& scan, PrototypeClass& set, const QueryGlyph& query, int slack) {
  RememberedScan* place = scan.HasAllTiles() ? RememberedScanPlace(set, query) : nullptr;
  if (!place) return Cls_ScanClass(scan);
  if (IsScanOf(*place, query, slack)) {
    return scan.AddHits(std::span(place->hits).first(place->hitCount),
                        std::span(place->distances).first(place->hitCount), /*firstListing=*/false);
  }
  ScanRecord record;
  scan.Record(&record);
  Cls_ScanClass(scan);
  scan.Record(nullptr);
  if (record.count > RememberedScan::kMostHits) return;
  *place = {.cells = query.bits.bytes,
            .slack = static_cast<uint8_t>(slack),
            .aspectClass = static_cast<uint8_t>(query.AspectClass()),
            .hitCount = static_cast<uint8_t>(record.count),
            .isUsed = true,
            .hits = record.hits,
            .distances = record.distances};
}

// The prototypes of a leaf that no earlier leaf of this search has listed; SetScan::Test finds them.
void Cls_ScanLeaf(SetScan& scan, const ProtoTreeNode& leaf) {
  const std::span<const uint16_t> members = leaf.members;
  for (size_t first = 0; first < members.size(); first += kBatchSize) {
    scan.Sieve(members.subspan(first, std::min(kBatchSize, members.size() - first)), /*firstListing=*/true);
  }
}

// For each character code below 256, the code whose prototypes stand for it.
using RepresentativeCodes = std::array<uint16_t, kFirstLigatureCode>;

RepresentativeCodes Cls_BuildRepresentativeCodes() {
  RepresentativeCodes codes;
  for (int code = 0; code < kFirstLigatureCode; ++code)
    codes[code] = static_cast<uint16_t>(Cls_RepresentativeCode(code));
  return codes;
}

// Codes from 256 up are requested as they are; one below by any requested code that it stands for.
bool Cls_CodeRequested(int code, std::span<const uint16_t> requestedCodes, const RepresentativeCodes& representatives) {
  if (requestedCodes.empty()) return true;
  return std::any_of(requestedCodes.begin(), requestedCodes.end(), [&](uint16_t requested) {
    if (code >= kFirstLigatureCode) return requested == code;
    return requested < kFirstLigatureCode && representatives[requested] == code;
  });
}

using CodeSet = std::bitset<kCodeMask + 1>;

// Which prototype codes a request admits, worked out once for the scans of all sets.
CodeSet PrototypeCodesFor(std::span<const uint16_t> requestedCodes) {
  // Built anew for each request: the character set in force changes from region to region.
  const RepresentativeCodes representatives = Cls_BuildRepresentativeCodes();
  CodeSet codes;
  for (int code = 0; code <= kCodeMask; ++code) codes[code] = Cls_CodeRequested(code, requestedCodes, representatives);
  return codes;
}

// Returns the least distance met so far.
int Cls_ScanClassBuckets(CandidateList& candidates, const Matcher& matcher, int set, const CodeSet& codes,
                         int nearest) {
  const std::span<const Prototype> prototypes = Cls_PrototypeSet(set).prototypes;
  for (size_t index = 0; index < prototypes.size(); ++index) {
    const Prototype& prototype = prototypes[index];
    if (!codes[prototype.Code()]) continue;
    const int limit = std::min(nearest + kNeighbourSpread, kFarthestNeighbour);
    const int distance = matcher.Distance(prototype.bits);
    if (distance >= limit || !matcher.Admits(prototype)) continue;
    Cls_AddBucketCandidate(candidates, prototype, set, index, distance);
    nearest = std::min(nearest, distance);
  }
  return nearest;
}

// Keeps the nearest prototype of each code word, finishing the distance at which `wantedCount` is reached. They are
// all rated against the most lenient threshold met on the way.
void Cls_CollectBucketCandidates(CandidateList& candidates, int nearest, int wantedCount) {
  PoolVector<ClassCandidate> found(candidates.items.rbegin(), candidates.items.rend());
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
  PoolVector<ClassCandidate>& taken = candidates.items;
  taken.clear();
  int threshold = 0;
  int lastDistance = nearest;
  for (const ClassCandidate& candidate : found) {
    if (candidate.distance > nearest + kNeighbourSpread) break;
    if (candidate.distance != lastDistance && std::ssize(taken) >= wantedCount) break;
    lastDistance = candidate.distance;
    threshold = std::max<int>(threshold, candidate.prototype->threshold);
    const auto repeats = [&](const ClassCandidate& other) { return other.codeWord == candidate.codeWord; };
    if (std::none_of(taken.begin(), taken.end(), repeats)) taken.push_back(candidate);
  }
  for (ClassCandidate& candidate : taken) {
    const int confidence = Cls_ConfidenceFromDistance(candidate.distance, threshold, 2 * threshold);
    candidate.confidence = static_cast<uint16_t>(std::max(confidence, 10));
  }
}

}  // namespace

// Falls linearly to kAtThreshold at the prototype's own threshold, then to half of that across the slack.
int Cls_ConfidenceFromDistance(int distance, int threshold, int slack) {
  if (distance < threshold) return kPerfectMatch - distance * (kPerfectMatch - kAtThreshold) / threshold;
  return std::max(0, kAtThreshold - (distance - threshold) * (kAtThreshold / 2) / (slack + 1));
}

size_t Cls_SieveByRowWeights(std::span<const Prototype> prototypes, std::span<const uint16_t> numbers,
                             const CellWords& query, int slack, std::span<uint16_t> kept, VectorUnit unit) {
  return SieveOn(unit)(prototypes, numbers, query, slack, kept.data());
}

SweptQuery Cls_SweptQuery(const CellWords& cells) {
  SweptQuery rows = {};
  for (int row = 0; row < kSweptRows; ++row) {
    const uint64_t nibble = cells[row / 16] >> 4 * (row % 16) & 0xF;
    rows[row / 8] |= nibble << 8 * (row % 8);
  }
  return rows;
}

void Cls_FillSweepBlocks(std::span<const Prototype> prototypes, std::span<SweepBlock> blocks) {
  for (size_t number = 0; number < prototypes.size(); ++number) {
    SweepBlock& block = blocks[number / 8];
    const size_t lane = number % 8;
    const SweptQuery rows = Cls_SweptQuery(CellWordsOf(prototypes[number].bits));
    for (size_t part = 0; part < rows.size(); ++part) block.rows[4 * (lane % 2) + part][lane / 2] = rows[part];
    block.thresholds[lane] = prototypes[number].threshold;
  }
}

size_t Cls_SweepByRowWeights(std::span<const SweepBlock> blocks, size_t first, size_t count, const SweptQuery& query,
                             int slack, std::span<uint16_t> kept, VectorUnit unit) {
  return SweepOn(unit)(blocks, first, count, query, slack, kept.data());
}

size_t Cls_KeepNearPrototypes(std::span<const Prototype> prototypes, std::span<const uint16_t> numbers,
                              const QueryGlyph& query, int slack, std::span<uint16_t> kept,
                              std::span<uint16_t> distances, VectorUnit unit) {
  PaddedNumbers padded = {};
  PaddedNumbers keptPadded;
  PaddedNumbers distancesPadded;
  std::copy(numbers.begin(), numbers.end(), padded.begin());
  const size_t count = KeepNear(Matcher(query, true), prototypes, std::span(padded).first(numbers.size()), slack,
                                keptPadded.data(), distancesPadded.data(), unit);
  std::copy_n(keptPadded.begin(), count, kept.begin());
  std::copy_n(distancesPadded.begin(), count, distances.begin());
  return count;
}

int Cls_NodeScore(const QueryGlyph& query, std::span<const uint8_t> weights) {
  int sum = 0;
  for (uint8_t cell : std::span(query.blackCells).first(query.blackCount)) sum += weights[cell];
  return query.blackCount * kNeutralCellWeight - sum;
}

namespace {

// The weights of the black cells of a standard grid, summed. The fixed count lets the compiler use vector code, and
// 16 bits hold the sum.
[[gnu::always_inline]] inline int SumMaskedWeights(const uint8_t* weights, const uint8_t* mask) {
  static_assert(kMaxGridCells * 255 <= UINT16_MAX);
  uint16_t sum = 0;
  for (int cell = 0; cell < kMaxGridCells; ++cell) sum = static_cast<uint16_t>(sum + (weights[cell] & mask[cell]));
  return sum;
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same sum with 256-bit vectors where the processor has them; the choice is made once, at run time. The sum of
// absolute differences from zero adds up each eight bytes.
[[gnu::target("avx2")]] int SumMaskedWeightsWide(const uint8_t* weights, const uint8_t* mask) {
  constexpr int kWideCells = kMaxGridCells / 32 * 32;
  static_assert(kMaxGridCells - kWideCells == 16);
  const auto* wideWeights = reinterpret_cast<const __m256i*>(weights);
  const auto* wideMask = reinterpret_cast<const __m256i*>(mask);
  __m256i sums = _mm256_setzero_si256();
  for (int group = 0; group < kWideCells / 32; ++group) {
    const __m256i black =
        _mm256_and_si256(_mm256_loadu_si256(wideWeights + group), _mm256_loadu_si256(wideMask + group));
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(black, _mm256_setzero_si256()));
  }
  const __m128i lastBlack = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + kWideCells)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + kWideCells)));
  __m128i total = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  total = _mm_add_epi64(total, _mm_sad_epu8(lastBlack, _mm_setzero_si128()));
  return _mm_cvtsi128_si32(_mm_add_epi64(total, _mm_unpackhi_epi64(total, total)));
}
#endif

int SumMaskedWeightsOnScalarUnit(const uint8_t* weights, const uint8_t* mask) {
  return SumMaskedWeights(weights, mask);
}

QueryCellMask::StandardGridSum StandardGridSumOn(VectorUnit unit) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (unit == VectorUnit::kBest && HasWideVectors()) return SumMaskedWeightsWide;
#endif
  return SumMaskedWeightsOnScalarUnit;
}

}  // namespace

QueryCellMask::QueryCellMask(const QueryGlyph& query, VectorUnit unit)
    : sumStandardGrid_(StandardGridSumOn(unit)), blackCount_(query.blackCount) {
  // Four at a time, as a glyph has dozens.
  const uint8_t* cells = query.blackCells.data();
  const int count = blackCount_;
  int cell = 0;
  for (; cell + 4 <= count; cell += 4) {
    mask_[cells[cell]] = 0xFF;
    mask_[cells[cell + 1]] = 0xFF;
    mask_[cells[cell + 2]] = 0xFF;
    mask_[cells[cell + 3]] = 0xFF;
  }
  for (; cell < count; ++cell) mask_[cells[cell]] = 0xFF;
}

int QueryCellMask::SumMaskedWeightsOfAnyGrid(std::span<const uint8_t> weights) const {
  // Each 16-bit lane of `lanes` sums two bytes of every word; a grid of the largest size cannot overflow them, nor
  // their total in the top lane of the product that adds them up.
  constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FF;
  constexpr uint64_t kAddLanes = 0x0001000100010001;
  static_assert(kMaxGridCells / 8 * 2 * 255 * 4 <= 0xFFFF);
  const size_t cells = std::min(weights.size(), mask_.size());
  uint64_t lanes = 0;
  size_t cell = 0;
  for (; cell + 8 <= cells; cell += 8) {
    uint64_t weightWord;
    uint64_t maskWord;
    std::memcpy(&weightWord, &weights[cell], sizeof weightWord);
    std::memcpy(&maskWord, &mask_[cell], sizeof maskWord);
    const uint64_t black = weightWord & maskWord;
    lanes += (black & kLowBytes) + (black >> 8 & kLowBytes);
  }
  int sum = static_cast<int>(lanes * kAddLanes >> 48);
  for (; cell < cells; ++cell) sum += weights[cell] & mask_[cell];
  return sum;
}

int Cls_NodeProbability(const ProtoTreeNode& node, int score) { return NodeProbability(node, score); }

int Cls_NodeChildProbability(const QueryGlyph& query, const ProtoTreeNode& node) {
  return Cls_NodeProbability(node, Cls_NodeScore(query, node.weights));
}

void Cls_SearchPass(CandidateList& candidates, const QueryGlyph& query, int set, const SearchOptions& options) {
  const PassTable& passes = options.thorough ? kThoroughPasses : kQuickPasses;
  const PassLimits& limits = passes[std::min(options.pass, kLinearScanPass - 1)];
  const Matcher matcher(query, options.admitsHyphen);
  SetScan scan(candidates, matcher, set, limits.slack);
  PrototypeClass& prototypes = Cls_PrototypeSet(set);
  if (!prototypes.root || options.pass >= kLinearScanPass) {
    return Cls_ScanClassRemembering(scan, prototypes, query, limits.slack);
  }

  Cls_BeginClassSearch(prototypes);
  const QueryCellMask cells(query);
  uint32_t cutoff = 0;
  for (int scanned = 0; scanned < limits.mostLeaves; ++scanned) {
    const WeightedNode leaf = Cls_NextTreeLeaf(cells, cutoff);
    if (!leaf.node) break;
    if (scanned == 0) cutoff = leaf.weight * limits.leafWeightRatio / 512;
    Cls_ScanLeaf(scan, *leaf.node);
  }
  scan.Test(/*firstListing=*/true);
}

void Cls_FindNearestCodes(CandidateList& candidates, const QueryGlyph& query, const NearestCodesRequest& request) {
  const Matcher matcher(query, request.admitsHyphen);
  const CodeSet codes = PrototypeCodesFor(request.codes);
  int nearest = kFarthestNeighbour;
  for (int set = 0; set < kPrototypeSetCount; ++set) {
    if (request.sets[set]) nearest = Cls_ScanClassBuckets(candidates, matcher, set, codes, nearest);
  }
  Cls_CollectBucketCandidates(candidates, nearest, request.wantedCount);
}

void Cls_ReleaseTreeSearch() { PoolVector<WeightedNode>().swap(openBranches); }

}  // namespace lumorix
