/*
 * Checks the memory pools, the arena and the byte count that both report through
 * Pool_GetMemoryStats. The fixture starts the manager and takes it down around each test, so a
 * test can note usedBytes, allocate, free and then demand exactly the same number again. Blocks
 * are filled with a pattern in between, because an overlap or a missing zero fill shows only in
 * their bytes. Other tests drive the manager to its limits: impossible sizes, a full pool table
 * and a budget that has run low.
 */
#include "engine/core/pool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/poison.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/pool_internal.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

constexpr int kBudget = 50'000'000;
// The shift runs in PoolSize, since 1 << 40 would overflow an int.
constexpr PoolSize kImpossibleSize = PoolSize{1} << 40;

// The memory manager alone, so that every byte counted is the test's own.
class PoolTest : public ::testing::Test {
 protected:
  PoolTest() {
    EXPECT_EQ(Pool_Init(kBudget, 1000), kOk);
    EXPECT_EQ(Arena_Init(), kOk);
    Pool_InitLevels();
  }
  ~PoolTest() override {
    Pool_DestroyAll();
    Arena_Release();
    // Read after the arena too has gone, so bytes that any test leaves counted make it fail here.
    EXPECT_EQ(Pool_GetMemoryStats().usedBytes, 0);
    // A test may end with kFatalError set, and the status outlives the fixture.
    Prop_SetStatus(StatusField::kFlags, 0);
  }
};

// The test's own record of a block, against which the manager is checked; every byte of the block
// must hold the stamp.
struct LiveBlock {
  uint8_t* bytes;
  int size;
  PoolId pool;
  uint8_t stamp;
};

TEST_F(PoolTest, RandomTrafficNeverOverlapsAndGivesEverythingBack) {
  const int64_t usedAtStart = Pool_GetMemoryStats().usedBytes;
  PoolId callPool = kNoPool;
  {
    // The scope makes the call pool current just long enough to read its id, which is used long
    // after the scope has closed.
    const CurrentPoolScope call(PoolLevel::kCall);
    callPool = Pool_GetCurrent();
  }
  // An element size of 0 marks a pool of variable block size.
  const struct {
    PoolId id;
    int elementSize;
  } pools[] = {
      {Pool_Create("a", kPagePoolFlags, PoolRetention::kFreeEmptyChunks, 12, 7), 12},
      {Pool_Create("b", kDocumentPoolFlags, PoolRetention::kKeepLastChunk, 48, 5), 48},
      {Pool_Create("c", PoolFlag::kHeap, PoolRetention::kKeepAllChunks, 8, 3), 8},
      {Pool_CreateVariable("d", PoolFlag::kArena), 0},
      {callPool, 0},
  };

  // A fixed seed, so that a failing step fails again in the next run.
  std::mt19937 random(1);
  std::vector<LiveBlock> live;
  const auto isIntact = [](const LiveBlock& b) { return std::count(b.bytes, b.bytes + b.size, b.stamp) == b.size; };
  for (int step = 0; step < 20'000; ++step) {
    const auto& pool = pools[random() % std::size(pools)];
    // Of 1000 draws 560 allocate, 437 free one block and 3 empty a whole pool, which makes about
    // 60 such releases in 20,000 steps.
    const unsigned action = random() % 1000;
    if (action < 560 || live.empty()) {
      const int size = pool.elementSize > 0 ? pool.elementSize : static_cast<int>(random() % 3000);
      void* block = pool.elementSize > 0 ? Pool_AllocElem(pool.id) : Pool_AllocSize(pool.id, size);
      ASSERT_EQ(Pool_BlockSize(block), size);
      // memset keeps only the low byte of the step, as the cast for the stamp does: step 300 fills
      // and records 44.
      live.push_back(
          {static_cast<uint8_t*>(std::memset(block, step, size)), size, pool.id, static_cast<uint8_t>(step)});
    } else if (action < 997) {
      // Moves a random victim to the end, where it can be popped without shifting the rest.
      std::swap(live[random() % live.size()], live.back());
      // Checked just before the block goes, so a neighbour that wrote into it at any time since
      // its allocation is found.
      ASSERT_TRUE(isIntact(live.back()));
      Pool_Free(live.back().bytes);
      live.pop_back();
    } else {
      ASSERT_TRUE(std::ranges::all_of(live, isIntact));
      // The call pool is emptied through the page level in which it nests, the others by their own
      // id; either way the test must forget every block of that pool.
      pool.id == callPool ? Pool_ReleaseLevel(PoolLevel::kPage) : Pool_Release(pool.id);
      std::erase_if(live, [&](const LiveBlock& block) { return block.pool == pool.id; });
    }
    ASSERT_EQ(Pool_CountUsed(kEveryPool), std::ssize(live));
  }

  // The walk must bear having the block it stands on freed.
  for (const auto& pool : pools) Pool_ForEachBlock(pool.id, Pool_Free);
  EXPECT_EQ(Pool_CountUsed(kEveryPool), 0);
  // Pools b and c may keep empty chunks, which still count as used until they are trimmed.
  Pool_TrimByFlags(kEveryPool);
  EXPECT_EQ(Pool_GetMemoryStats().usedBytes, usedAtStart);
  EXPECT_LT(Pool_GetMemoryStats().peakBytes, kBudget);
  // The arena's free regions have merged into one again.
  Pool_Free(Pool_AllocArena(4'190'000));
  EXPECT_EQ(Pool_GetMemoryStats().usedBytes, usedAtStart);
}

// Small blocks come back from a store of freed chunks, dirty; the budget must still see them as the heap's.
TEST_F(PoolTest, ASmallBlockTakenAgainIsZeroFilledAndCountedAsBefore) {
  const PoolId pool = Pool_CreateVariable("test", PoolFlag::kHeap);
  for (const PoolSize size : {1, 100, 200, 959, 960, 5000}) {
    const int64_t usedBefore = Pool_GetMemoryStats().usedBytes;
    // Dirties the memory, so that a later block on the same chunk shows whether it was really
    // cleared.
    void* first = std::memset(Pool_AllocSize(pool, size), 0xA5, size);
    const int64_t chunkBytes = Pool_CountChunkBytes(PoolFlag::kHeap);
    const int64_t usedByOne = Pool_GetMemoryStats().usedBytes - usedBefore;
    Pool_Free(first);
    EXPECT_EQ(Pool_GetMemoryStats().usedBytes, usedBefore);

    // The unfilled request promises nothing about its contents, so only its size and its count are
    // compared.
    for (const bool zeroFilled : {true, false}) {
      auto* again = static_cast<uint8_t*>(zeroFilled ? Pool_AllocSize(pool, size) : Pool_AllocSizeUnfilled(pool, size));
      EXPECT_EQ(Pool_BlockSize(again), size);
      EXPECT_EQ(Pool_GetMemoryStats().usedBytes - usedBefore, usedByOne) << size;
      EXPECT_EQ(Pool_CountChunkBytes(PoolFlag::kHeap), chunkBytes) << size;
      if (zeroFilled) {
        EXPECT_EQ(std::count(again, again + size, 0), size) << size;
      }
      std::memset(again, 0xA5, size);
      Pool_Free(again);
    }
    auto* zeroed = static_cast<uint8_t*>(Pool_CallocCurrent(size, 1));
    EXPECT_EQ(std::count(zeroed, zeroed + size, 0), size) << size;
    Pool_Free(zeroed);
  }
  Pool_Destroy(pool);
}

// More small blocks than the store carves from its own memory, so that some come from the system heap.
TEST_F(PoolTest, MoreSmallBlocksThanTheStoreHoldsComeBackZeroFilledAndAllCounted) {
  const PoolId pool = Pool_CreateVariable("test", PoolFlag::kHeap);
  const int64_t usedBefore = Pool_GetMemoryStats().usedBytes;
  // Each takes at least its 60 bytes and a chunk header.
  const int count = static_cast<int>(kSmallChunkStoreBytes / 60);
  std::vector<uint8_t*> blocks;
  // The first round leaves its chunks full of 0xA5; the second must get zeros from them. Sizes run
  // from 60 to 139.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < count; ++i) {
      const PoolSize size = 60 + i % 80;
      auto* block = static_cast<uint8_t*>(Pool_AllocSize(pool, size));
      ASSERT_EQ(std::count(block, block + size, 0), size) << i;
      blocks.push_back(static_cast<uint8_t*>(std::memset(block, 0xA5, size)));
    }
    // Every byte of the rise belongs to a heap chunk, whether the store or the system heap
    // supplied it.
    EXPECT_EQ(Pool_GetMemoryStats().usedBytes - usedBefore, Pool_CountChunkBytes(PoolFlag::kHeap));
    for (uint8_t* block : blocks) Pool_Free(block);
    blocks.clear();
    EXPECT_EQ(Pool_GetMemoryStats().usedBytes, usedBefore);
  }
  Pool_Destroy(pool);
}

// Once the store's own memory is carved up, a freed chunk a little larger serves a smaller block; it must come back
// zero-filled, with the size asked for, and be counted as that size.
TEST_F(PoolTest, ALargerKeptChunkServesASmallerBlockZeroFilledAndCountedAsAsked) {
  const PoolId pool = Pool_CreateVariable("test", PoolFlag::kHeap);
  const int64_t usedBefore = Pool_GetMemoryStats().usedBytes;
  // Taken before the filling and freed after it, so this chunk is there to be used again when the
  // store has nothing left to carve.
  auto* larger = static_cast<uint8_t*>(Pool_AllocSize(pool, 200));
  const int64_t overhead = Pool_GetMemoryStats().usedBytes - usedBefore - 200;  // Chunk header and back pointer.
  std::vector<void*> filling;
  for (size_t i = 0; i < kSmallChunkStoreBytes / 60; ++i) filling.push_back(Pool_AllocSize(pool, 60));
  std::memset(larger, 0xA5, 200);
  Pool_Free(larger);

  for (const PoolSize size : {180, 199, 200}) {
    const int64_t usedBeforeOne = Pool_GetMemoryStats().usedBytes;
    auto* block = static_cast<uint8_t*>(Pool_AllocSize(pool, size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::count(block, block + size, 0), size) << size;
    EXPECT_EQ(Pool_BlockSize(block), size);
    // Counting the chunk's real size would give overhead + 200 for the block of 180 bytes too.
    EXPECT_EQ(Pool_GetMemoryStats().usedBytes - usedBeforeOne, overhead + size);
    EXPECT_EQ(Pool_GetMemoryStats().usedBytes - usedBefore, Pool_CountChunkBytes(PoolFlag::kHeap));
    std::memset(block, 0xA5, size);
    Pool_Free(block);
    EXPECT_EQ(Pool_GetMemoryStats().usedBytes, usedBeforeOne) << size;
  }
  for (void* block : filling) Pool_Free(block);
  EXPECT_EQ(Pool_GetMemoryStats().usedBytes, usedBefore);
  Pool_Destroy(pool);
}

// The budget must not see whether a block was filled.
TEST_F(PoolTest, AnUnfilledBlockIsCountedLikeAZeroFilledOne) {
  for (const PoolSize size : {1, 40, 41, 959, 5000}) {
    const int64_t usedBefore = Pool_GetMemoryStats().usedBytes;
    void* zeroed = Pool_Calloc(1, size);
    const int64_t usedByZeroed = Pool_GetMemoryStats().usedBytes - usedBefore;
    Pool_Free(zeroed);
    void* unfilled = std::memset(Pool_AllocUnfilled(size), 0xA5, size);
    EXPECT_EQ(Pool_GetMemoryStats().usedBytes - usedBefore, usedByZeroed) << size;
    Pool_Free(unfilled);
    EXPECT_EQ(Pool_GetMemoryStats().usedBytes, usedBefore) << size;
  }
  EXPECT_EQ(Pool_AllocUnfilled(-1), nullptr);
}

// Whichever store serves a container block, the budget counts it as the general pool's block of the same size.
TEST_F(PoolTest, AContainerBlockIsCountedLikeAGeneralBlockOfItsSize) {
  // A container block asks for 8 bytes more than its contents, so 33 bytes are compared with a
  // general block of 41.
  constexpr PoolSize kHeader = 8;
  for (const PoolSize count : {1, 32, 33, 200, 952, 953, 5000}) {
    const int64_t usedBefore = Pool_GetMemoryStats().usedBytes;
    void* general = Pool_AllocUnfilled(count + kHeader);
    const int64_t usedByGeneral = Pool_GetMemoryStats().usedBytes - usedBefore;
    Pool_Free(general);
    {
      // The inner scope ends the vector's life before the last check reads the count.
      const PoolVector<uint8_t> bytes(count, 0xA5);
      EXPECT_EQ(Pool_GetMemoryStats().usedBytes - usedBefore, usedByGeneral) << count;
      EXPECT_EQ(std::ranges::count(bytes, 0xA5), count);
    }
    EXPECT_EQ(Pool_GetMemoryStats().usedBytes, usedBefore) << count;
  }
}

TEST_F(PoolTest, ContainersUseThePoolsOnlyWhileTheGeneralPoolsLive) {
  EXPECT_TRUE(Pool_ServesContainers());
  {
    const int64_t usedBefore = Pool_GetMemoryStats().usedBytes;
    const PoolVector<int> numbers(1000);
    EXPECT_GT(Pool_GetMemoryStats().usedBytes, usedBefore + 4000);
  }
  // The fixture's destructor will call this again, so it must bear a second call.
  Pool_DestroyAll();
  EXPECT_FALSE(Pool_ServesContainers());
  const PoolVector<int> numbers(1000, 7);  // From the system heap.
  EXPECT_EQ(numbers.back(), 7);
  // Only the arena's own base is still counted; the vector's 4000 bytes are not.
  EXPECT_EQ(Pool_GetMemoryStats().usedBytes, Arena_BaseBytes());
}

TEST_F(PoolTest, RetentionDecidesHowManyEmptyChunksStay) {
  for (const auto& [retention, chunksKept] : {std::pair{PoolRetention::kFreeEmptyChunks, 0},
                                              {PoolRetention::kKeepLastChunk, 1},
                                              {PoolRetention::kKeepAllChunks, 3}}) {
    const PoolId pool = Pool_Create("test", PoolFlag::kPage, retention, 32, 4);
    // Nine blocks at four to a chunk take three chunks (4 + 4 + 1), which is why the total is
    // divided by 3 below.
    for (int i = 0; i < 9; ++i) Pool_AllocElem(pool);
    const int64_t chunkBytes = Pool_CountChunkBytes(PoolFlag::kPage) / 3;
    // Trimming while every chunk holds a live block must not take any of them.
    Pool_TrimByFlags(PoolFlag::kPage);
    EXPECT_EQ(Pool_CountUsed(PoolFlag::kPage), 9);
    Pool_ForEachBlock(pool, Pool_Free);
    EXPECT_EQ(Pool_CountChunkBytes(PoolFlag::kPage), chunksKept * chunkBytes);
    Pool_Destroy(pool);
  }
}

TEST_F(PoolTest, AnyArgumentOfMinusOneMakesAVariableSizePool) {
  const auto variable = static_cast<PoolRetention>(kVariableSize);
  // Each row puts the variable size into another argument. The block of 1000 bytes then shows that
  // the 32 of the other rows is ignored.
  for (const auto& [retention, elementSize, perChunk] : {std::tuple{PoolRetention::kKeepAllChunks, kVariableSize, 10},
                                                         {PoolRetention::kKeepAllChunks, 32, kVariableSize},
                                                         {variable, 32, 10}}) {
    const PoolId pool = Pool_Create("test", PoolFlag::kPage, retention, elementSize, perChunk);
    void* block = Pool_AllocSize(pool, 1000);
    EXPECT_EQ(Pool_BlockSize(block), 1000);
    Pool_Free(block);
    EXPECT_EQ(Pool_CountChunkBytes(PoolFlag::kPage), 0);  // Retention 0: the empty chunk went at once.
    Pool_Destroy(pool);
  }
}

TEST_F(PoolTest, ReleasingALevelReleasesWhatNestsInIt) {
  // Level n gets 2^n blocks, 63 in all, so a sum tells which levels survived.
  for (int level = 0; level <= 5; ++level) {
    for (int i = 0; i < 1 << level; ++i) Pool_AllocAtLevel(10, static_cast<PoolLevel>(level));
  }
  const PoolId before = Pool_GetCurrent();
  {
    const StackedPoolScope outer;
    const StackedPoolScope inner;
    Pool_AllocCurrent(10);
    Pool_ReleaseLevel(PoolLevel::kRecognition);
    // Releasing recognition took the 32 blocks of level 5; 1 + 2 + 4 + 8 + 16 = 31 remain, and the
    // one from the inner stacked pool is untouched.
    EXPECT_EQ(Pool_CountUsed(kEveryPool), 31 + 1);
  }
  EXPECT_EQ(Pool_GetCurrent(), before);
  Pool_ReleaseLevel(PoolLevel::kCall);
  // The call level takes levels 3 to 5 with it, and the stacked block has gone with its scope.
  EXPECT_EQ(Pool_CountUsed(kEveryPool), 1 + 2 + 4);
}

TEST_F(PoolTest, ExhaustionIsFatalUnlessThePoolIsQuiet) {
  EXPECT_EQ(Pool_AllocNoAbort(kImpossibleSize), nullptr);
  // Two negative factors give a harmless product of 8, so the signs must be checked before
  // multiplying.
  EXPECT_EQ(Pool_Calloc(-1, -8), nullptr);
  EXPECT_EQ(Pool_Calloc(1 << 20, 1 << 20), nullptr);
  // 2^16 x 2^16 is 2^32, which would wrap to 0 in 32 bits.
  EXPECT_EQ(Pool_Alloc2D(1 << 16, 1 << 16, 1), nullptr);
  EXPECT_FALSE(Eng_HasStatus(StatusFlag::kFatalError));

  auto* text = std::strcpy(static_cast<char*>(Pool_Alloc(16)), "fifteen letters");
  // A failed resize is fatal but leaves the old block alone, so the text can still be moved to a
  // larger one below.
  EXPECT_EQ(Pool_Realloc(text, kImpossibleSize), nullptr);
  EXPECT_TRUE(Eng_HasStatus(StatusFlag::kFatalError));
  EXPECT_EQ(Prop_GetStatus(StatusField::kFatalErrorCode), kErrOutOfMemory);
  EXPECT_STREQ(static_cast<char*>(Pool_Realloc(text, 100)), "fifteen letters");
}

// The base block is one free region of 262,400 units of 16 bytes, the header included; an extension is 11,008 units,
// or what the request needs when that is more.
TEST_F(PoolTest, TheArenaGrowsOnlyByWhatNoFreeRegionCanServe) {
  constexpr int64_t kUnit = 16;
  const auto usedBytes = [] { return Pool_GetMemoryStats().usedBytes; };
  // Returns by how much the count rose and hands the block back through the reference, so that it
  // can be freed later.
  const auto growthOf = [&](size_t bytes, void*& block) {
    const int64_t before = usedBytes();
    block = Arena_Alloc(bytes);
    EXPECT_NE(block, nullptr);
    return usedBytes() - before;
  };

  void* blocks[3];
  EXPECT_EQ(growthOf((262'400 - 1) * kUnit, blocks[0]), 0);  // An exact fit takes the whole base region.
  // The base region is full, so a single byte forces a whole extension.
  const int64_t smallestExtension = growthOf(1, blocks[1]);
  EXPECT_GE(smallestExtension, 11'008 * kUnit);
  // With its header this needs 11,108 units, 100 above the usual extension, so it grows by 1,600
  // bytes more. The difference cancels whatever fixed overhead an extension has.
  const int64_t largerExtension = growthOf((11'108 - 1) * kUnit, blocks[2]);
  EXPECT_EQ(largerExtension - smallestExtension, (11'108 - 11'008) * kUnit);
  EXPECT_GE(Pool_GetMemoryStats().peakBytes, usedBytes());  // The peak counts what the arena grew by.
  for (void* block : blocks) Arena_Free(block);
}

// Regions freed in any order join up again, so that the whole base region serves one block once more.
TEST_F(PoolTest, TheArenaJoinsFreedRegionsWhateverTheOrderTheyComeBackIn) {
  constexpr size_t kWholeBaseRegion = (262'400 - 1) * 16;
  for (const std::array<int, 6> order : {std::array{0, 1, 2, 3, 4, 5}, std::array{5, 4, 3, 2, 1, 0},
                                         std::array{3, 0, 5, 1, 4, 2}, std::array{2, 4, 0, 5, 3, 1}}) {
    std::array<void*, 6> blocks{};
    // The address gives the index, so the sizes run from 1000 to 1080 in steps of one unit.
    for (void*& block : blocks) block = Arena_Alloc(1000 + 16 * (&block - blocks.data()));
    for (const int index : order) Arena_Free(blocks[index]);
    const int64_t usedBefore = Pool_GetMemoryStats().usedBytes;
    void* whole = Arena_Alloc(kWholeBaseRegion);
    EXPECT_NE(whole, nullptr);
    // A single region left unjoined would make the arena grow. The first two indices in the
    // message identify the order.
    EXPECT_EQ(Pool_GetMemoryStats().usedBytes, usedBefore) << order[0] << order[1];
    Arena_Free(whole);
  }
}

TEST_F(PoolTest, AFullTableYieldsNoPool) {
  PoolId last = kNoPool;
  while (const PoolId pool = Pool_CreateVariable("filler", PoolFlag::kHeap)) last = pool;
  // Ids rise to kMaxPools, and the loop ends at the first kNoPool, which tests as false.
  EXPECT_EQ(last, PoolId{kMaxPools});
  const StackedPoolScope stacked;
  // The scope found no free pool, and its allocations fail instead of falling back on another
  // pool.
  EXPECT_EQ(Pool_AllocCurrent(1), nullptr);
}

TEST_F(PoolTest, TheBudgetWarnsButNeverRefuses) {
  const int used = static_cast<int>(Pool_GetMemoryStats().usedBytes);
  // With a reserve of 1000, a limit 1001 above the used bytes is just enough; one byte less counts
  // as low.
  ASSERT_EQ(Pool_SetLimits(used + 1001, 1000), kOk);
  EXPECT_FALSE(Pool_IsMemoryLow());
  ASSERT_EQ(Pool_SetLimits(used + 1000, 1000), kOk);
  EXPECT_EQ(Pool_SetLimits(kBudget, kBudget), kErrBadArgument);
  EXPECT_TRUE(Pool_IsMemoryLow());
  EXPECT_FALSE(Pool_CanAllocate(1000));
  // More than the arena's base region of 4,198,400 bytes, so it has to grow although memory is
  // low.
  EXPECT_NE(Pool_AllocArena(5'000'000), nullptr);
}

#ifdef LUMORIX_ADDRESS_SANITIZER
TEST_F(PoolTest, TheSanitizerSeesIntoThePools) {
  // Volatile keeps the compiler from dropping writes whose result nobody reads.
  auto* first = static_cast<volatile char*>(Pool_Alloc(16));
  auto* second = static_cast<volatile char*>(Pool_Alloc(16));
  auto* inArena = static_cast<volatile char*>(Pool_AllocArena(100));
  auto* variable = static_cast<volatile char*>(Pool_Alloc(100));
  // Each death check runs its write in a child process, so the blocks here stay as they were for
  // the next one.
  EXPECT_DEATH(first[16] = 1, "use-after-poison");
  EXPECT_DEATH(variable[100] = 1, "use-after-poison");
  Pool_Free(const_cast<char*>(variable));
  EXPECT_DEATH(variable[0] = 1, "use-after-poison");
  Pool_Free(const_cast<char*>(second));
  EXPECT_DEATH(second[0] = 1, "use-after-poison");
  Pool_ReleaseByFlags(PoolFlag::kArena);
  EXPECT_DEATH(inArena[50] = 1, "use-after-poison");

  volatile char* inContainer = nullptr;
  {
    PoolVector<char> letters(100);
    // The address is kept beyond the vector's life, so that the last check can touch the block
    // after its release.
    inContainer = letters.data();
    EXPECT_DEATH(inContainer[100] = 1, "use-after-poison");
  }
  EXPECT_DEATH(inContainer[0] = 1, "use-after-poison");
}
#endif

}  // namespace
}  // namespace lumorix::test
