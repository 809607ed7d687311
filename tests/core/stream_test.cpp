/*
 * Runs the file stream and the memory stream through the same calls and checks that they answer
 * alike, then pins down how the memory stream treats borrowed memory and how it grows. Transcript
 * writes first and reads afterwards, with a step between the phases in which a file can be
 * reopened for reading.
 */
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
  // The fixed seed gives both streams the same bytes and piece sizes, without which their
  // transcripts could not be compared.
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
  // Two of the four bytes fit and are stored, yet the answer is 0 because it counts whole items.
  EXPECT_EQ(stream.Write("WXYZ", 4, 1), 0);
  EXPECT_TRUE(stream.Full());
  EXPECT_STREQ(memory, "abcdefWX");

  stream.Attach(memory, 8, 6, 4);
  EXPECT_EQ(stream.Getc(), 'a');
  // Ten bytes do not fit into eight, and a step of 4 allows growth, so the stream moves to other
  // memory and the borrowed bytes stay as they were.
  EXPECT_EQ(stream.Write("1234", 1, 4), 4);
  EXPECT_STREQ(memory, "abcdefWX");
  EXPECT_EQ(std::string(stream.Unread().begin(), stream.Unread().end()), "bcdef1234");
}

TEST(Stream, AGrowingBufferGrowsByItsStepAndTheShortfall) {
  CIoBufferObj stream;
  stream.Attach(nullptr, 0, 0, 256);
  std::vector<int> capacities;
  for (int i = 0; i < 800; ++i) {
    ASSERT_EQ(stream.Write("x", 1, 1), 1);
    if (capacities.empty() || capacities.back() != stream.Capacity()) capacities.push_back(stream.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{257, 514, 771, 1028}));

  // Bytes already read are left behind, and a large write brings its whole shortfall.
  char bytes[1000] = {};
  EXPECT_EQ(stream.Read(bytes, 1, 700), 700);
  for (int i = 0; i < 1000; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  EXPECT_EQ(stream.Write(bytes, 1, 1000), 1000);
  // The shortfall is measured from the write position, with the 700 bytes already read still
  // counted: 800 + 1000 - 1028 = 772.
  EXPECT_EQ(stream.Capacity(), 1028 + 256 + 772);
  EXPECT_EQ(stream.BytesLeft(), 1100);
  EXPECT_EQ(std::string(stream.Unread().begin(), stream.Unread().end()),
            std::string(100, 'x') + std::string(bytes, bytes + 1000));
}

}  // namespace
}  // namespace lumorix
