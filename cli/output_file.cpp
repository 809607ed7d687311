#include "cli/output_file.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "cli/failure.h"

namespace lumorix::cli {
namespace {

namespace fs = std::filesystem;

constexpr int kNoteSlots = 32;
constexpr size_t kLongestNotedPath = 4096;
constexpr size_t kLongestName = NAME_MAX;  // In bytes, of one file's name within its folder.

// A slot is in use while its first byte is not zero. Only the main thread writes them.
std::array<std::array<char, kLongestNotedPath>, kNoteSlots> notedPaths{};

bool IsWrittenDirectly(const std::string& path) {
  std::error_code unknown;
  const fs::file_status status = fs::symlink_status(path, unknown);
  return fs::exists(status) && !fs::is_regular_file(status);
}

}  // namespace

std::string TemporaryNameFor(const std::string& path) {
  const std::string suffix = "." + std::to_string(getpid()) + ".part";
  // A name near the longest that a folder takes keeps only its start, or the temporary name could not be made.
  const size_t nameStart = path.rfind('/') + 1;  // 0 when there is no folder.
  if (path.size() - nameStart + suffix.size() <= kLongestName) return path + suffix;
  return path.substr(0, nameStart + kLongestName - suffix.size()) + suffix;
}

TemporaryFileNote::TemporaryFileNote(const std::string& path) : slot_(-1) {
  if (path.size() >= kLongestNotedPath) return;
  for (int slot = 0; slot < kNoteSlots; ++slot) {
    if (notedPaths[slot][0] != '\0') continue;
    std::memcpy(notedPaths[slot].data() + 1, path.c_str() + 1, path.size());  // The first byte marks it complete.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    notedPaths[slot][0] = path[0];
    slot_ = slot;
    return;
  }
}

TemporaryFileNote::~TemporaryFileNote() {
  if (slot_ >= 0) notedPaths[slot_][0] = '\0';
}

void RemoveNotedTemporaryFiles() {
  for (const auto& path : notedPaths) {
    if (path[0] != '\0') unlink(path.data());
  }
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
  if (!temporary_.empty()) {
    file_.reset();
    std::remove(temporary_.c_str());
  }
}

void OutputFile::Write(const std::string& bytes) {
  if (!opened_) {
    opened_ = true;
    if (!path_.empty()) {
      const bool direct = IsWrittenDirectly(path_);
      const std::string name = direct ? path_ : TemporaryNameFor(path_);
      file_.reset(std::fopen(name.c_str(), direct ? "wb" : "wbx"));
      // A file that has the temporary name already is not this run's: it is named, and left alone.
      if (!file_) Fail(errno == EEXIST ? name : path_);
      if (!direct) {
        temporary_ = name;
        note_ = std::make_unique<TemporaryFileNote>(name);
      }
    }
  }
  std::FILE* out = file_ ? file_.get() : stdout;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fflush(out) != 0) Fail(path_);
}

void OutputFile::Commit() {
  if (file_ && std::fclose(file_.release()) != 0) Fail(path_);
  if (temporary_.empty()) return;
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) Fail(path_);
  temporary_.clear();
  note_.reset();
}

void OutputFile::Fail(const std::string& name) const {
  throw RunFailure((name.empty() ? "standard output" : name) + ": " + std::strerror(errno));
}

}  // namespace lumorix::cli
