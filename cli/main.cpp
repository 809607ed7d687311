// The lumorix command: opens the images, hands their pages to a job and reports what fails.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "cli/heap.h"
#include "cli/images/image_file.h"
#include "cli/installation.h"
#include "cli/job.h"
#include "host/settings.h"

namespace lumorix::cli {
namespace {

constexpr int kExitInterrupted = 128 + SIGINT;

volatile std::sig_atomic_t interrupted = 0;

bool IsInterrupted() { return interrupted != 0; }

// The first Ctrl-C cancels the page in good order; a second one ends the program at once.
void CatchInterrupt() {
  std::signal(SIGINT, [](int) {
    interrupted = 1;
    std::signal(SIGINT, SIG_DFL);
  });
}

void Report(const std::string& message) { std::fprintf(stderr, "lumorix: %s\n", Printable(message).c_str()); }

// Shows on a terminal which page is being read, and is wiped before anything else is printed there.
class ProgressLine {
 public:
  ProgressLine(bool wanted, const std::string& page) : shown_(wanted && isatty(STDERR_FILENO)) {
    if (shown_) std::fprintf(stderr, "Reading %s\r", page.c_str());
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
    Report(subject + ": " + failure.what());
  } catch (const std::bad_alloc&) {
    Report(subject + ": out of memory");
  }
  return false;
}

bool ReadFile(const std::string& path, const Options& options, Job& job) {
  std::unique_ptr<ImageFile> file;
  if (!Attempt(path, [&] { file = ImageFile::Open(path); })) return false;

  const int pageCount = file->PageCount();
  // Text that arrives on the terminal is its own sign of progress, and would run into the line.
  const bool printsToTerminal = options.outputPath.empty() && isatty(STDOUT_FILENO);
  const bool showsProgress = (pageCount > 1 || options.images.size() > 1) && !printsToTerminal;
  bool allRead = true;
  for (int index = 0; index < pageCount; ++index) {
    const std::string page = pageCount == 1 ? path : path + ", page " + std::to_string(index + 1);
    allRead &= Attempt(page, [&] {
      const ProgressLine progress(showsProgress, page);
      host::CImage image = file->ReadPage(index);
      if (options.dpi) image.info.xDpi = image.info.yDpi = *options.dpi;
      job.AddPage(std::move(image));
    });
    if (!file->Warning().empty()) Report(page + ": warning: " + file->Warning());
  }
  return allRead;
}

bool Run(const Options& options) {
  CatchInterrupt();
  host::HostSetDataPathU8(options.dataFolder.empty() ? DefaultDataFolder() : options.dataFolder);
  const bool isDocument =
      options.format == Format::kHtml || options.format == Format::kPdf || options.format == Format::kPostScript;
  const std::unique_ptr<Job> job = (isDocument ? StartDocumentJob : StartTextJob)(options, IsInterrupted);

  bool allRead = true;
  for (const std::string& path : options.images) allRead &= ReadFile(path, options, *job);
  if (IsInterrupted()) throw Cancelled();
  job->Finish();
  return allRead;
}

}  // namespace
}  // namespace lumorix::cli

int main(int argumentCount, char** arguments) {
  using namespace lumorix::cli;
  PrepareHeap();
  try {
    const std::optional<Options> options = ParseOptions(argumentCount, arguments);
    return !options || Run(*options) ? EXIT_SUCCESS : EXIT_FAILURE;
  } catch (const std::exception& failure) {
    Report(failure.what());
    return IsInterrupted() ? kExitInterrupted : EXIT_FAILURE;
  }
}
