// The host's diagnostics library: log records, error reports, and the heap and file functions that modules use.
// Records go to standard error once the setting "Kernel.Log.Level" is 1 (errors) or 6 (everything).
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "host/results.h"

namespace host {

enum class LogLevel : int { kError = 1, kInformation = 6 };

struct LogOrigin {
  LogLevel level;
  const char* file;
  int line;
};

class LogModule {
 public:
  // `prefix` formats the session id and the function's name, `format` the arguments.
  void Formatted(LogOrigin origin, const char* prefix, int session, const char* function, const char* format,
                 std::va_list arguments, const char* suffix) const;
  void Text(LogOrigin origin, const char* format, std::va_list arguments) const;
  // `format` takes the session id, the function's name and the result.
  void Return(LogOrigin origin, const char* format, int session, const char* function, HostResult result) const;
};

constexpr int kLumorixLogModule = 39;
extern std::array<const LogModule*, 64> g_RecLogModules;  // Null where the host has none.

int RmGetSID4Log();

// Logs the error and returns it as the result to pass on.
HostResult HostSetError(HostResult error, const char* file, int line);

void* D_RmAlloc(size_t size);  // Null without memory.
void D_RmFree(void* block);
// The same, but the caller's own buffer serves when it is large enough.
void* D_RmAllocA(std::span<std::byte> buffer, size_t size);
void D_RmFreeA(std::span<std::byte> buffer, void* block);

// A path that starts with the folder which a function names.
class buff_of {
 public:
  explicit buff_of(const char* (*folder)()) : path_(folder()) {}

  buff_of& add(std::string_view text) {
    path_ += text;
    return *this;
  }
  void resize(size_t length) { path_.resize(length); }
  size_t size() const { return path_.size(); }
  const char* c_str() const { return path_.c_str(); }

 private:
  std::string path_;
};

std::FILE* fopenU8(const char* path, const char* mode);

// The file that was last asked of fopenU8: when a module reports bad data, the one to blame.
struct OpenAttempt {
  std::string path;
  int error = 0;  // The errno, or 0 when it opened.
};
const OpenAttempt& LastOpenAttempt();

// Cuts the text to fit; the copy is always terminated.
void strcpy_r(std::span<char> target, const char* source);

}  // namespace host
