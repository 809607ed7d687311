// How a loader meets a data file: every byte in its order, whatever the sizes of its reads, and the end where the file
// ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/status.h"
#include "host/settings.h"
#include "module/engine_calls.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

// What the loader below saw.
struct Seen {
  std::string bytes;
  std::vector<int> counts;  // The answers of its reads.
  bool endBeforeLastRead = false;
  bool endAfterLastRead = false;
  int getcAtEnd = 0;
};
Seen seen;

// Bytes that tell their own offset, so that a piece read twice or skipped shows.
std::string NumberedBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

int ReadAll(CIoCallbacks& stream) {
  const auto read = [&](int itemSize, int count) {
    std::string piece(static_cast<size_t>(itemSize) * count, '\0');
    const int items = stream.Read(piece.data(), itemSize, count);
    seen.counts.push_back(items);
    seen.bytes += piece.substr(0, static_cast<size_t>(items) * itemSize);
  };
  seen.bytes += static_cast<char>(stream.Getc());
  read(3, 1);
  read(4, 1500);  // Across the blocks that the stream reads ahead.
  read(1, 9000);  // More than such a block holds.
  read(0, 5);     // Nothing.
  for (int i = 0; i < 700; ++i) seen.bytes += static_cast<char>(stream.Getc());
  read(2, 10);
  seen.endBeforeLastRead = stream.Eof();
  read(1000, 100);  // Past the end: only the whole items count.
  seen.endAfterLastRead = stream.Eof();
  seen.getcAtEnd = stream.Getc();
  return kOk;
}

TEST(DataFile, ALoaderReadsEveryByteInOrderAndMeetsTheEndOnce) {
  ScratchFolder folder;
  host::HostSetDataPathU8(folder.Path());
  const std::string file = NumberedBytes(40'321);
  folder.Write("numbers.dat", file);

  seen = {};
  EXPECT_EQ(LoadDataFile("numbers.dat", ReadAll), kOk);
  const size_t readBeforeEnd = 1 + 3 + 6000 + 9000 + 700 + 20;
  EXPECT_EQ(seen.counts,
            (std::vector<int>{1, 1500, 9000, 0, 10, static_cast<int>((file.size() - readBeforeEnd) / 1000)}));
  const size_t wholeItems = readBeforeEnd + (file.size() - readBeforeEnd) / 1000 * 1000;
  EXPECT_EQ(seen.bytes, file.substr(0, wholeItems));
  EXPECT_FALSE(seen.endBeforeLastRead);
  EXPECT_TRUE(seen.endAfterLastRead);
  EXPECT_EQ(seen.getcAtEnd, -1);

  EXPECT_EQ(LoadDataFile("missing.dat", ReadAll), kErrBadDataFile);
  host::HostResetSettings();
}

}  // namespace
}  // namespace lumorix::test
