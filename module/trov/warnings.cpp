#include "module/trov/warnings.h"

#include <cstdarg>

#include "host/diagnostics.h"
#include "module/settings.h"

namespace lumorix {

ParserWarnings::ParserWarnings() {
  if (lmx_debug_logfile.value().empty()) return;
  file_.reset(host::fopenU8(lmx_debug_logfile.value().c_str(), "w"));
  if (file_) std::setvbuf(file_.get(), nullptr, _IONBF, 0);
}

void ParserWarnings::Write(const char* format, ...) const {
  if (!file_) return;
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(file_.get(), format, arguments);
  va_end(arguments);
}

}  // namespace lumorix
