// The lumorix command: opens the images, hands their pages to a job and reports what fails.
//
// Exit status: 0 when every page has been read; 1 when a file or a page could not be read (the others are) or the run
// failed; 2 for a command line that cannot be carried out; 128 + the signal's number when SIGINT, SIGTERM or SIGHUP
// cancelled the run.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "cli/heap.h"
#include "cli/images/image_file.h"
#include "cli/installation.h"
#include "cli/job.h"
#include "cli/output_file.h"
#include "engine/core/resolution.h"
#include "host/settings.h"

namespace lumorix::cli {
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitSignalBase = 128;

volatile std::sig_atomic_t interruptingSignal = 0;

bool IsInterrupted() { return interruptingSignal != 0; }

// Keeps a signal that the caller has ignored ignored, as under nohup or for a job in the background. A read that waits
// on a pipe or a terminal is not taken up again after the signal, so that it does not wait on for the writer.
void CatchUnlessIgnored(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) return;
  action.sa_handler = handler;
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// The first SIGINT, SIGTERM or SIGHUP (the terminal has gone) cancels the page in good order; a second one ends the
// program at once, without its temporary files. SIGPIPE, from a write to a reader that has gone, ends it at once as
// ever, but also without them.
void CatchInterrupt() {
  const auto onInterrupt = [](int signal) {
    if (interruptingSignal != 0) {
      RemoveNotedTemporaryFiles();
      _exit(kExitSignalBase + signal);
    }
    interruptingSignal = signal;
  };
  const auto onBrokenPipe = [](int signal) {
    RemoveNotedTemporaryFiles();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  };
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) CatchUnlessIgnored(signal, onInterrupt);
  CatchUnlessIgnored(SIGPIPE, onBrokenPipe);
}

// A standard stream that the caller closed would be the number of the next file opened, and what is printed to the
// stream would go into that file: the output, say. Each is held by /dev/null opened the other way, so that using it
// still fails, as it would have.
void HoldClosedStandardStreams() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) >= 0 || errno != EBADF) continue;
    const int holder = open("/dev/null", stream == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (holder >= 0 && holder != stream) {
      dup2(holder, stream);
      close(holder);
    }
  }
}

void Report(const std::string& message) { std::fprintf(stderr, "lumorix: %s\n", Printable(message).c_str()); }

// Shows on a terminal which page is being read, and is wiped before anything else is printed there.
class ProgressLine {
 public:
  ProgressLine(bool wanted, const std::string& page) : shown_(wanted && isatty(STDERR_FILENO)) {
    if (shown_) std::fprintf(stderr, "Reading %s\r", Printable(page).c_str());
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() {
    if (shown_) std::fputs("\033[K", stderr);
  }

 private:
  bool shown_;
};

// Returns whether the work succeeded; a failure is reported under `subject`.
template <typename Work>
bool Attempt(const std::string& subject, Work work) {
  if (IsInterrupted()) throw Cancelled();
  try {
    work();
    return true;
  } catch (const Failure& failure) {
    // What the signal broke off, such as a read of a pipe, is no failure of the file's.
    if (IsInterrupted()) throw Cancelled();
    Report(subject + ": " + failure.what());
  } catch (const std::bad_alloc&) {
    Report(subject + ": out of memory");
  }
  return false;
}

// Pages are placed in 16-bit tenths of a millimetre, which reach 3.27 m; a page beyond is read, but its positions wrap.
// Most often the file's resolution is wrong, so the warning says how large the page would be.
std::string PlacementWarning(const host::IMG_INFO& info) {
  constexpr int64_t kFarthestPlace = INT16_MAX;  // In tenths of a millimetre.
  const auto tenthMm = [](int pixels, int dpi) { return dpi > 0 ? int64_t{pixels} * kTenthMmPerInch / dpi : 0; };
  const int64_t width = tenthMm(info.width, info.xDpi), height = tenthMm(info.height, info.yDpi);
  if (width <= kFarthestPlace && height <= kFarthestPlace) return {};
  char message[200];
  std::snprintf(message, sizeof message,
                "at %d x %d dpi the page is %.2f x %.2f m, and positions reach only %.2f m: its layout and formats are "
                "not to be trusted (--dpi gives the true resolution)",
                info.xDpi, info.yDpi, width / 1e4, height / 1e4, (kFarthestPlace / 100) / 1e2);
  return message;
}

// The bits past the width, to the end of the row's word, are not looked at.
bool HasInk(const host::CImage& image) {
  const int wholeBytes = image.info.width / 8;
  const int bitsLeft = image.info.width % 8;
  const auto leftmostBits = static_cast<uint8_t>(0xFF00 >> bitsLeft);
  for (int y = 0; y < image.info.height; ++y) {
    const uint8_t* row = image.Row(y);
    if (std::any_of(row, row + wholeBytes, [](uint8_t bits) { return bits != 0; })) return true;
    if (bitsLeft > 0 && (row[wholeBytes] & leftmostBits) != 0) return true;
  }
  return false;
}

// The engine's resolution classes run from 100 to 600 dpi. A page with ink that reads no text at a resolution beyond
// them has most often been given the wrong one: a 300 dpi scan whose file says 9,999 dpi, or 4 dots a centimetre.
std::string ResolutionWarning(const host::IMG_INFO& info) {
  constexpr int kLeastClassDpi = 100;
  constexpr int kMostClassDpi = 600;
  const auto isWithin = [](int dpi) { return dpi >= kLeastClassDpi && dpi <= kMostClassDpi; };
  if (isWithin(info.xDpi) && isWithin(info.yDpi)) return {};
  return "no text was read at " + std::to_string(info.xDpi) + " x " + std::to_string(info.yDpi) + " dpi, outside the " +
         std::to_string(kLeastClassDpi) + " to " + std::to_string(kMostClassDpi) +
         " dpi that the engine reads well (--dpi gives the true resolution)";
}

std::string OutOf(int number, int count) { return std::to_string(number) + "/" + std::to_string(count); }

// `fileNumber` counts from 1 among the images of the run.
bool ReadFile(const std::string& path, int fileNumber, const Options& options, Job& job) {
  const std::string name = path == kStandardInput ? "standard input" : path;
  std::unique_ptr<ImageFile> file;
  if (!Attempt(name, [&] { file = ImageFile::Open(path); })) return false;

  const int fileCount = static_cast<int>(options.images.size());
  const int pageCount = file->PageCount();
  // Text that arrives on the terminal is its own sign of progress, and would run into the line.
  const bool printsToTerminal = options.outputPath.empty() && isatty(STDOUT_FILENO);
  const bool showsProgress = (pageCount > 1 || fileCount > 1) && !printsToTerminal;
  const std::string fileProgress = fileCount > 1 ? name + " " + OutOf(fileNumber, fileCount) : name;
  bool allRead = true;
  for (int index = 0; index < pageCount; ++index) {
    const std::string page = pageCount == 1 ? name : name + ", page " + std::to_string(index + 1);
    const std::string progress = pageCount == 1 ? fileProgress : fileProgress + ", page " + OutOf(index + 1, pageCount);
    std::string placement;
    std::string unread;
    allRead &= Attempt(page, [&] {
      const ProgressLine line(showsProgress, progress);
      host::CImage image = file->ReadPage(index);
      if (options.dpi) image.info.xDpi = image.info.yDpi = *options.dpi;
      placement = PlacementWarning(image.info);
      // Where the placement warning is given, it names the resolution and --dpi already.
      const std::string resolution = placement.empty() ? ResolutionWarning(image.info) : "";
      const bool hasInk = !resolution.empty() && HasInk(image);
      const bool readText = job.AddPage({.file = path, .number = index + 1}, std::move(image));
      if (hasInk && !readText) unread = resolution;
    });
    if (!file->Warning().empty()) Report(page + ": warning: " + file->Warning());
    if (!placement.empty()) Report(page + ": warning: " + placement);
    if (!unread.empty()) WarnOfPage(path, index + 1, unread);
  }
  return allRead;
}

bool Run(const Options& options) {
  CatchInterrupt();
  host::HostSetDataPathU8(options.dataFolder.empty() ? DefaultDataFolder() : options.dataFolder);
  ImageFile::UseResolution(options.dpi);
  const bool isDocument =
      options.format == Format::kHtml || options.format == Format::kPdf || options.format == Format::kPostScript;
  const std::unique_ptr<Job> job = (isDocument ? StartDocumentJob : StartTextJob)(options, IsInterrupted);

  bool allRead = true;
  for (size_t index = 0; index < options.images.size(); ++index) {
    allRead &= ReadFile(options.images[index], static_cast<int>(index) + 1, options, *job);
  }
  if (IsInterrupted()) throw Cancelled();
  job->Finish();
  return allRead;
}

}  // namespace
}  // namespace lumorix::cli

int main(int argumentCount, char** arguments) {
  using namespace lumorix::cli;
  HoldClosedStandardStreams();
  PrepareHeap();
  try {
    const std::optional<Options> options = ParseOptions(argumentCount, arguments);
    return !options || Run(*options) ? EXIT_SUCCESS : EXIT_FAILURE;
  } catch (const UsageError& failure) {
    Report(failure.what());
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    Report("out of memory");
    return EXIT_FAILURE;
  } catch (const std::exception& failure) {
    // A write that the signal broke off, to a pipe that was full, is the cancelling too.
    Report(IsInterrupted() ? Cancelled().what() : failure.what());
    return IsInterrupted() ? kExitSignalBase + interruptingSignal : EXIT_FAILURE;
  }
}
