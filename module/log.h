// The module's log records, which go to the host's log when it has one for us. The engine itself never logs.
#pragma once

#include "host/diagnostics.h"

namespace lumorix {

constexpr char kModuleSource[] = "Lumorix";

// Where a record is written from. The names are those that readers of the host's log know.
struct LogScope {
  const char* function;
  const char* file;
  int line;

  // Implicit, so that a function's name is enough. The fuzzers' compiler has no std::source_location yet.
  LogScope(const char* function, const char* file = kModuleSource, int callersLine = __builtin_LINE())
      : function(function), file(file), line(callersLine) {}
};

// The formats are those of printf.
void Log_Entry(LogScope scope, const char* argumentFormat, ...);
void Log_Info(LogScope scope, const char* format, ...);
void Log_Error(LogScope scope, const char* format, ...);
void Log_Text(LogScope scope, const char* format, ...);

// Both return `result`; the second logs it as an error.
host::HostResult Log_Return(LogScope scope, host::HostResult result);
host::HostResult Log_ReturnError(LogScope scope, host::HostResult result);

}  // namespace lumorix
