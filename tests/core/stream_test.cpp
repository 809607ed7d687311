#include "engine/core/stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace lumorix {
namespace {

// Writes and then reads in pieces of random sizes, and records every answer.
std::vector<int> Transcript(CIoCallbacks& out, CIoCallbacks& in, const std::function<void()>& betweenPhases) {
  std::mt19937 random(3);
  std::vector<int> answers;
  uint8_t piece[5 * 90];
  for (int i = 0; i < 40; ++i) {
    for (uint8_t& byte : piece) byte = static_cast<uint8_t>(random());
    const int itemSize = 1 + random() % 5;
    answers.insert(answers.end(), {out.Write(piece, itemSize, random() % 90), out.Full()});
  }
  betweenPhases();
  for (int i = 0; i < 80; ++i) {
    const int itemSize = 1 + random() % 5;
    const int items = in.Read(piece, itemSize, random() % 90);
    answers.insert(answers.end(), piece, piece + items * itemSize);
    answers.insert(answers.end(), {items, in.Getc()});
  }
  EXPECT_EQ(answers.back(), -1);
  EXPECT_TRUE(in.Eof());
  return answers;
}

TEST(Stream, AFileAndAGrowingBufferAnswerAlike) {
  const std::string path = ::testing::TempDir() + "stream_test_" + std::to_string(std::random_device()());
  CIoFileObj file;
  EXPECT_EQ(file.Open(path.c_str(), FileMode::kRead), 1);
  ASSERT_EQ(file.Open(path.c_str(), FileMode::kWrite), 0);
  CIoBufferObj buffer;
  buffer.Attach(nullptr, 0, 0, 256);
  const auto reopen = [&] { ASSERT_EQ(file.Open(path.c_str(), FileMode::kRead), 0); };
  EXPECT_EQ(Transcript(file.callbacks(), file.callbacks(), reopen),
            Transcript(buffer.callbacks(), buffer.callbacks(), [] {}));
  std::remove(path.c_str());
}

TEST(Stream, ABorrowedBufferIsCutShortOrLeftBehind) {
  char memory[9] = "abcdef..";
  CIoBufferObj stream;
  stream.Attach(memory, 8, 6, 0);
  EXPECT_EQ(stream.Write("WXYZ", 4, 1), 0);
  EXPECT_TRUE(stream.Full());
  EXPECT_STREQ(memory, "abcdefWX");

  stream.Attach(memory, 8, 6, 4);
  EXPECT_EQ(stream.Getc(), 'a');
  EXPECT_EQ(stream.Write("1234", 1, 4), 4);
  EXPECT_STREQ(memory, "abcdefWX");
  EXPECT_EQ(std::string(stream.Unread().begin(), stream.Unread().end()), "bcdef1234");
}

}  // namespace
}  // namespace lumorix
