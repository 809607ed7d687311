// The file that receives the TROV parser's warnings, when the setting "lmx_debug_logfile" names one.
#pragma once

#include <cstdio>
#include <memory>

namespace lumorix {

class ParserWarnings {
 public:
  ParserWarnings();

  void Write(const char* format, ...) const;  // As printf.

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, std::fclose};
};

}  // namespace lumorix
