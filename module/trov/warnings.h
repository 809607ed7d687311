// The file that receives the TROV parser's warnings, when the setting "lmx_debug_logfile" names one.
#pragma once

#include <cstdio>
#include <string>

namespace lumorix {

// Opens the file for one page and closes it with the page.
class ParserWarnings {
 public:
  // `failure` is where the file that cannot be opened or written is named, with the reason; the page goes on
  // without it. The string must outlive the warnings.
  explicit ParserWarnings(std::string& failure);
  ParserWarnings(const ParserWarnings&) = delete;
  ParserWarnings& operator=(const ParserWarnings&) = delete;
  ~ParserWarnings();

  void Write(const char* format, ...) const;  // As printf.

 private:
  void NoteFailure(int error) const;

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string& failure_;
};

}  // namespace lumorix
