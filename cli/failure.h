// How the command's pieces give up. The message is one plain line for the user.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumorix::cli {

// Ends the work on one file or page; the others are still read.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Ends the run, since every further page would fail in the same way.
struct RunFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A command line that cannot be carried out. The message ends with a pointer to the help.
struct UsageError : RunFailure {
  explicit UsageError(const std::string& message) : RunFailure(message + "; see --help") {}
};

struct Cancelled : RunFailure {
  Cancelled() : RunFailure("cancelled") {}
};

// The text with its control characters, which a file's name may hold, written as escapes (\n, \x1b): a message
// stays one line and sends the terminal no commands.
inline std::string Printable(std::string_view text) {
  std::string printable;
  for (const char character : text) {
    const auto code = static_cast<unsigned char>(character);
    if (code >= 0x20 && code != 0x7F) {
      printable += character;
    } else if (character == '\n' || character == '\t' || character == '\r') {
      printable += character == '\n' ? "\\n" : character == '\t' ? "\\t" : "\\r";
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", code);
      printable += escape;
    }
  }
  return printable;
}

// "2,510,000": a number with its thousands marked.
inline std::string WithThousands(int64_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (size_t at = 0; at < digits.size(); ++at) {
    const size_t left = digits.size() - at;
    if (at > 0 && digits[at - 1] != '-' && left % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

}  // namespace lumorix::cli
