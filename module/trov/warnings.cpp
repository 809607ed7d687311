/*
 * Writes warnings to a file if one is set and otherwise ignores them. The first failure to open,
 * write or close goes into the caller's string, which the destructor logs once, after the close.
 */
#include "module/trov/warnings.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "host/diagnostics.h"
#include "module/log.h"
#include "module/settings.h"
#include "module/trov/parser.h"

namespace lumorix {

ParserWarnings::ParserWarnings(std::string& failure) : path_(lmx_debug_logfile.value()), failure_(failure) {
  if (path_.empty()) return;
  file_ = host::fopenU8(path_.c_str(), "w");
  if (file_) {
    // Unbuffered, so that a warning is not lost if the process dies, and a failed write shows up
    // in Write itself.
    std::setvbuf(file_, nullptr, _IONBF, 0);
  } else {
    NoteFailure(host::LastOpenAttempt().error);
  }
}

ParserWarnings::~ParserWarnings() {
  if (file_ && std::fclose(file_) != 0) NoteFailure(errno);
  if (!failure_.empty()) Log_Error({"ParseTROV", kParserSource}, "lmx_debug_logfile %s", failure_.c_str());
}

void ParserWarnings::Write(const char* format, ...) const {
  if (!file_) return;
  std::va_list arguments;
  va_start(arguments, format);
  const int written = std::vfprintf(file_, format, arguments);
  // Saved at once, since later calls may change errno.
  const int error = errno;
  va_end(arguments);
  if (written < 0) NoteFailure(error);
}

// A full disc fails every warning after the first in the same way; the first says why.
void ParserWarnings::NoteFailure(int error) const {
  if (failure_.empty()) failure_ = path_ + ": " + std::strerror(error);
}

}  // namespace lumorix
