/*
 * Checks the byte queue, the cursor for doubly linked lists and the pattern weight table against
 * answers worked out by hand or by a plain loop. Drain empties a queue through its read end, which
 * is how the queue tests see both content and order.
 */
#include <string>

#include "engine/core/byte_buffer.h"
#include "engine/core/list_cursor.h"
#include "engine/core/pattern_weights.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

using UtilitiesTest = EngineTest;

std::string Drain(ByteBuffer* buffer) {
  std::string text;
  for (int byte; (byte = Util_BufGetByte(buffer)) >= 0;) text += static_cast<char>(byte);
  return text;
}

TEST_F(UtilitiesTest, AFixedQueueReusesWhatWasReadAndTakesWhatFits) {
  ByteBuffer* buffer = Util_BufCreate(10, 0, Pool_Alloc, Pool_Free);
  char skipped[4];
  EXPECT_EQ(Util_BufWrite(buffer, "0123456789", 1, 10), 10);
  EXPECT_EQ(Util_BufRead(buffer, skipped, 2, 2), 2);
  EXPECT_EQ(Util_BufWrite(buffer, "abc", 1, 3), 3);
  // Four bytes were read and three written since, so there is room for one: V is taken and the
  // rest refused.
  EXPECT_EQ(Util_BufWrite(buffer, "VWXYZ", 1, 5), 1);
  EXPECT_EQ(Util_BufPutByte(buffer, '!'), -1);
  EXPECT_EQ(Drain(buffer), "456789abcV");
  Util_BufDestroy(buffer);
}

TEST_F(UtilitiesTest, AGrowingQueueKeepsItsBytesAlsoWhenGrowthFails) {
  // Refuses requests above 100 bytes, so growth fails while the counter still fits in a char.
  const auto stingy = [](PoolSize size) { return size <= 100 ? Pool_Alloc(size) : nullptr; };
  ByteBuffer* buffer = Util_BufCreate(4, 10, stingy, Pool_Free);
  std::string written;
  for (char c = 0; Util_BufPutByte(buffer, c) == 0; ++c) written += c;
  EXPECT_GT(written.size(), 50U);
  EXPECT_EQ(Util_BufGetError(buffer), kInnerOutOfMemory);
  EXPECT_EQ(Drain(buffer), written);
  // Going back further than the queue reaches stops at its first byte, and the whole content can
  // be read again.
  EXPECT_EQ(Util_BufSeek(buffer, BufferEnd::kRead, -500, SeekFrom::kCurrent), 0);
  EXPECT_EQ(Drain(buffer), written);
  Util_BufDestroy(buffer);
}

TEST_F(UtilitiesTest, AGrowingQueueRoundsItsNeedUpToTheStep) {
  const struct {
    int size, step, unread, written, expectedCapacity;
  } cases[] = {
      {2000, 1000, 1990, 20, 3000},
      {1000, 10, 1000, 1, 1010},
      {1000, 10, 995, 10, 1010},
      {1000, 300, 400, 700, 1200},
  };
  for (const auto& [size, step, unread, written, expectedCapacity] : cases) {
    ByteBuffer* buffer = Util_BufCreate(size, step, Pool_Alloc, Pool_Free);
    ASSERT_EQ(Util_BufWrite(buffer, std::string(unread, 'u').data(), 1, unread), unread);
    EXPECT_EQ(Util_BufWrite(buffer, std::string(written, 'w').data(), 1, written), written);
    EXPECT_EQ(buffer->capacity, expectedCapacity) << size << " " << step;
    EXPECT_EQ(Drain(buffer), std::string(unread, 'u') + std::string(written, 'w'));
    Util_BufDestroy(buffer);
  }
}

TEST(ListCursor, UnlinkingAnySubsetKeepsBothDirectionsWhole) {
  struct Node {
    Node* next = nullptr;
    Node* prev = nullptr;
  };
  for (unsigned doomed = 0; doomed < 16; ++doomed) {
    Node nodes[4] = {{nodes + 1, nullptr}, {nodes + 2, nodes}, {nodes + 3, nodes + 1}, {nullptr, nodes + 2}};
    Node* head = nodes;
    Node* tail = nodes + 3;
    for (ListCursor cursor(head, tail); cursor.current != nullptr; Util_DListCursorStep(cursor)) {
      // Bit n dooms node n. Stepping must still work after the current node is unlinked, and head
      // and tail must follow when an end node goes: mask 5 leaves nodes 1 and 3, which is 10 in
      // both directions.
      if (doomed >> (cursor.current - nodes) & 1) Util_DListCursorUnlink(cursor);
    }
    unsigned forwards = 0;
    unsigned backwards = 0;
    for (Node* node = head; node != nullptr; node = node->next) forwards |= 1U << (node - nodes);
    for (Node* node = tail; node != nullptr; node = node->prev) backwards |= 1U << (node - nodes);
    EXPECT_EQ(forwards, doomed ^ 15);
    EXPECT_EQ(backwards, doomed ^ 15);
  }
}

TEST_F(UtilitiesTest, PatternWeightsCountCellsAndNeighbouringPairs) {
  ASSERT_EQ(Util_BuildPatternWeights(), kOk);
  for (unsigned index = 0; index < 65536; ++index) {
    // The fifth row is empty, so cells in the bottom row have no neighbour below. A pair is
    // counted once, from its lower x or y: index 0x30 has two adjacent cells and weighs 3, and a
    // full pattern weighs 16 + 12 + 12 = 40.
    const unsigned rows[5] = {index >> 4 & 15, index & 15, index >> 12, index >> 8 & 15, 0};
    int expected = 0;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        if (rows[y] >> x & 1) expected += 1 + (rows[y] >> (x + 1) & 1) + (rows[y + 1] >> x & 1);
      }
    }
    ASSERT_EQ(Util_PatternWeights()[index], expected) << index;
  }
}

}  // namespace
}  // namespace lumorix::test
