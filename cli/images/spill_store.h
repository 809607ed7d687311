// Decoded bytes that a reader keeps apart from the page, to hand them over in another order than they came.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumorix::cli {

// A file open for reading and writing in the folder of TMPDIR (or /tmp where it is not set), without a name from the
// start or unlinked as soon as it is made. Its descriptor, or -1 with errno saying why.
int OpenTemporaryFile();

// The folder of the temporary files: TMPDIR, or /tmp where it is not set.
std::string TemporaryFolder();

// Held in memory where they are few, else in a temporary file in the folder of TMPDIR (or /tmp where it is not set)
// that has no name from the start, or loses it as soon as it is made, so that nothing is left behind however the
// command ends. A reader whose store cannot be made, or cannot take what it decodes, decodes the way it would without.
class SpillStore {
 public:
  // Nothing where the temporary file cannot be made.
  static std::optional<SpillStore> Make(int64_t bytes);

  SpillStore(SpillStore&& other) noexcept;
  SpillStore& operator=(SpillStore&& other) noexcept;
  SpillStore(const SpillStore&) = delete;
  SpillStore& operator=(const SpillStore&) = delete;
  ~SpillStore();

  // False where the bytes could not all be kept: the disk is full, or the file may grow no larger.
  [[nodiscard]] bool Write(int64_t offset, std::span<const uint8_t> bytes);
  // False where the bytes cannot all be read back.
  [[nodiscard]] bool Read(int64_t offset, std::span<uint8_t> bytes) const;

  bool IsInMemory() const { return descriptor_ < 0; }

 private:
  explicit SpillStore(int descriptor) : descriptor_(descriptor) {}

  std::vector<uint8_t> memory_;
  int descriptor_ = -1;  // Of the temporary file, where there is one.
};

}  // namespace lumorix::cli
