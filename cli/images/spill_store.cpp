/*
 * Keeps byte ranges at offsets the caller chooses, in a buffer of up to 4 MiB or in a temporary
 * file. Make picks one by the size asked for, and the sign of the descriptor then tells Write and
 * Read where the bytes are. The buffer has its full size from the start and refuses ranges outside
 * it, while the file starts empty and grows as it is written. The store owns its descriptor: a
 * move hands it over and the destructor closes it.
 */
#include "cli/images/spill_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

namespace lumorix::cli {
namespace {

// As much as is held in memory; the grey of a large page is eight times its binary page.
constexpr int64_t kMostBytesInMemory = 4 << 20;

}  // namespace

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// A file without a name where the folder's file system makes one, else a named one that is unlinked at once.
int OpenTemporaryFile() {
  const std::string folder = TemporaryFolder();
  int descriptor = -1;
#ifdef O_TMPFILE
  do {
    descriptor = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (descriptor < 0 && errno == EINTR);
  // Only errors that can mean O_TMPFILE is not supported here lead on to a named file; others,
  // such as a missing folder, go back with errno as open left it.
  if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return descriptor;
#endif
  std::string path = folder + "/lumorix-XXXXXX";
  // Replaces the X's within `path` itself, so that unlink below gets the name really made.
  descriptor = mkostemp(path.data(), O_CLOEXEC);
  if (descriptor < 0) return -1;
  // A file that keeps its name would be left behind.
  if (unlink(path.c_str()) != 0) {
    // close may overwrite errno, which must still tell why unlink failed.
    const int error = errno;
    close(descriptor);
    errno = error;
    return -1;
  }
  return descriptor;
}

std::optional<SpillStore> SpillStore::Make(int64_t bytes) {
  if (bytes <= kMostBytesInMemory) {
    SpillStore store(-1);
    store.memory_.resize(static_cast<size_t>(std::max<int64_t>(bytes, 0)));
    return store;
  }
  const int descriptor = OpenTemporaryFile();
  if (descriptor < 0) return std::nullopt;
  return SpillStore(descriptor);
}

SpillStore::SpillStore(SpillStore&& other) noexcept
    : memory_(std::move(other.memory_)), descriptor_(std::exchange(other.descriptor_, -1)) {}

SpillStore& SpillStore::operator=(SpillStore&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) close(descriptor_);
    memory_ = std::move(other.memory_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

SpillStore::~SpillStore() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool SpillStore::Write(int64_t offset, std::span<const uint8_t> bytes) {
  if (IsInMemory()) {
    // The end may touch the buffer's size: of 100 bytes, 10 at offset 90 fit, 10 at 91 do not.
    if (offset < 0 || offset + static_cast<int64_t>(bytes.size()) > static_cast<int64_t>(memory_.size())) return false;
    std::ranges::copy(bytes, memory_.begin() + offset);
    return true;
  }
  // pwrite may take fewer bytes than asked: after 3000 of 8000, the next call writes 5000 from
  // 3000 further on.
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t written =
        pwrite(descriptor_, &bytes[done], bytes.size() - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

bool SpillStore::Read(int64_t offset, std::span<uint8_t> bytes) const {
  if (IsInMemory()) {
    if (offset < 0 || offset + static_cast<int64_t>(bytes.size()) > static_cast<int64_t>(memory_.size())) return false;
    std::copy_n(memory_.begin() + offset, bytes.size(), bytes.begin());
    return true;
  }
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t read =
        pread(descriptor_, &bytes[done], bytes.size() - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (read < 0 && errno == EINTR) continue;
    // Zero is the end of the file, so a range reaching past the last byte written fails.
    if (read <= 0) return false;
    done += static_cast<size_t>(read);
  }
  return true;
}

}  // namespace lumorix::cli
