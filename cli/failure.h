// How the command's pieces give up. The message is one plain line for the user.
#pragma once

#include <stdexcept>
#include <string>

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

}  // namespace lumorix::cli
