/*
 * Passes the module's records to the host's log, or drops them when the host has none. The
 * printf-like functions wrap their arguments in a va_list and differ in level and prefix. The two
 * return functions share WriteReturn, which hands the result back so that a caller can log and
 * return in one statement.
 */
#include "module/log.h"

#include <cstdarg>

namespace lumorix {
namespace {

using host::LogLevel;

constexpr char kMessagePrefix[] = "[%i] %s:";

// Looked up for each record, so a change of the host's entry takes effect at once.
const host::LogModule* HostLog() { return host::g_RecLogModules[host::kLumorixLogModule]; }

// The prefix must take the session id and then the function name. For Log_Entry with "void" in
// session 3, the parts are "[3]>LumorixInit(", "void" and ");".
void WriteFormatted(LogScope scope, LogLevel level, const char* prefix, const char* format, std::va_list arguments,
                    const char* suffix) {
  if (!HostLog()) return;
  HostLog()->Formatted({level, scope.file, scope.line}, prefix, host::RmGetSID4Log(), scope.function, format, arguments,
                       suffix);
}

host::HostResult WriteReturn(LogScope scope, LogLevel level, host::HostResult result) {
  if (HostLog()) {
    HostLog()->Return({level, scope.file, scope.line}, "[%i] %s Return 0x%x", host::RmGetSID4Log(), scope.function,
                      result);
  }
  return result;
}

}  // namespace

void Log_Entry(LogScope scope, const char* argumentFormat, ...) {
  std::va_list arguments;
  va_start(arguments, argumentFormat);
  WriteFormatted(scope, LogLevel::kInformation, "[%i]>%s(", argumentFormat, arguments, ");");
  va_end(arguments);
}

void Log_Info(LogScope scope, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  WriteFormatted(scope, LogLevel::kInformation, kMessagePrefix, format, arguments, "");
  va_end(arguments);
}

void Log_Error(LogScope scope, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  WriteFormatted(scope, LogLevel::kError, kMessagePrefix, format, arguments, "");
  va_end(arguments);
}

void Log_Text(LogScope scope, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  // Goes out without session id or function name, so scope.function is unused here.
  if (HostLog()) HostLog()->Text({LogLevel::kInformation, scope.file, scope.line}, format, arguments);
  va_end(arguments);
}

host::HostResult Log_Return(LogScope scope, host::HostResult result) {
  return WriteReturn(scope, LogLevel::kInformation, result);
}

host::HostResult Log_ReturnError(LogScope scope, host::HostResult result) {
  return WriteReturn(scope, LogLevel::kError, result);
}

}  // namespace lumorix
