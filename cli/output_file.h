// The files that -o names. Each is written under a temporary name in the same folder and renamed once it is complete,
// so that a run that fails or is cancelled leaves neither a file that looks complete nor an older one half overwritten.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace lumorix::cli {

// The temporary name beside `path`.
std::string TemporaryNameFor(const std::string& path);

// Keeps the name of a temporary file where a signal handler finds it, for as long as this lives.
class TemporaryFileNote {
 public:
  explicit TemporaryFileNote(const std::string& path);
  TemporaryFileNote(const TemporaryFileNote&) = delete;
  TemporaryFileNote& operator=(const TemporaryFileNote&) = delete;
  ~TemporaryFileNote();

 private:
  int slot_;  // -1 when all slots are taken; the file is then only removed in good order.
};

// Removes every temporary file that is noted; for a signal handler, since it calls only unlink.
void RemoveNotedTemporaryFiles();

class OutputFile {
 public:
  // An empty path is standard output. A device, a pipe or a link stays what it is and is written directly.
  explicit OutputFile(std::string path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // Removes the temporary file unless Commit has run.

  // Opens the file on the first call. Throws RunFailure.
  void Write(const std::string& bytes);
  // Closes the file and gives it its name; without a Write, nothing is made. Throws RunFailure.
  void Commit();

 private:
  // With errno's reason; an empty name is standard output.
  [[noreturn]] void Fail(const std::string& name) const;

  std::string path_;
  std::string temporary_;  // Empty for standard output, and for a path that is written directly.
  std::unique_ptr<TemporaryFileNote> note_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, std::fclose};
  bool opened_ = false;
};

}  // namespace lumorix::cli
