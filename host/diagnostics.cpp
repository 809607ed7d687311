/*
 * Writes log records to standard error, wraps the heap and opens files. Each record starts in
 * BeginRecord, which checks its level against the setting and prints the source position. fopenU8
 * notes its latest attempt in a shared variable that LastOpenAttempt hands out by reference, so
 * the next open changes what a caller holds.
 */
#include "host/diagnostics.h"

#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <filesystem>
#endif

#include "host/settings.h"

namespace host {
namespace {

INT_THRESHOLD logLevel("Kernel.Log.Level", 0);
constexpr LogModule kStandardErrorLog;
OpenAttempt lastOpenAttempt;

// False when the record is not wanted.
bool BeginRecord(LogOrigin origin) {
  // At the default 0 nothing is written; at 1 errors pass, but information, level 6, does not.
  if (static_cast<int>(origin.level) > logLevel.value()) return false;
  std::fprintf(stderr, "%s:%d: ", origin.file, origin.line);
  return true;
}

std::FILE* OpenFile(const char* path, const char* mode) {
#ifdef _WIN32
  // char8_t makes the path read as UTF-8; plain char would be taken in the system's own encoding.
  const std::filesystem::path widePath(reinterpret_cast<const char8_t*>(path));
  return _wfopen(widePath.c_str(), std::filesystem::path(mode).c_str());
#else
  return std::fopen(path, mode);
#endif
}

}  // namespace

// Filled at compile time, so static constructors in other files can already read it.
constinit std::array<const LogModule*, 64> g_RecLogModules = [] {
  decltype(g_RecLogModules) modules = {};
  modules[kLumorixLogModule] = &kStandardErrorLog;
  return modules;
}();

void LogModule::Formatted(LogOrigin origin, const char* prefix, int session, const char* function, const char* format,
                          std::va_list arguments, const char* suffix) const {
  if (!BeginRecord(origin)) return;
  std::fprintf(stderr, prefix, session, function);
  std::vfprintf(stderr, format, arguments);
  std::fprintf(stderr, "%s\n", suffix);
}

void LogModule::Text(LogOrigin origin, const char* format, std::va_list arguments) const {
  if (!BeginRecord(origin)) return;
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
}

void LogModule::Return(LogOrigin origin, const char* format, int session, const char* function,
                       HostResult result) const {
  if (!BeginRecord(origin)) return;
  std::fprintf(stderr, format, session, function, result);
  std::fputc('\n', stderr);
}

int RmGetSID4Log() { return HostGetSID(); }

HostResult HostSetError(HostResult error, const char* file, int line) {
  if (BeginRecord({LogLevel::kError, file, line})) std::fprintf(stderr, "error 0x%x\n", error);
  return error;
}

// malloc(0) may return null, which a caller would take for a lack of memory.
void* D_RmAlloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }

void D_RmFree(void* block) { std::free(block); }

void* D_RmAllocA(std::span<std::byte> buffer, size_t size) {
  return size <= buffer.size() ? buffer.data() : D_RmAlloc(size);
}

// Needs the same buffer as D_RmAllocA, since the address alone tells whether the block came from
// the heap.
void D_RmFreeA(std::span<std::byte> buffer, void* block) {
  if (block != buffer.data()) D_RmFree(block);
}

std::FILE* fopenU8(const char* path, const char* mode) {
  lastOpenAttempt.path = path;
  std::FILE* file = OpenFile(path, mode);
  lastOpenAttempt.error = file ? 0 : errno;
  return file;
}

const OpenAttempt& LastOpenAttempt() { return lastOpenAttempt; }

void strcpy_r(std::span<char> target, const char* source) {
  // The count that copy returns is where the terminator goes: "kernel" into 4 chars leaves "ker".
  if (!target.empty()) target[std::string_view(source).copy(target.data(), target.size() - 1)] = '\0';
}

}  // namespace host
