// A job reads the pages of one run, by one route, into one output.
#pragma once

#include <memory>
#include <string>

#include "cli/options.h"
#include "cli/routes/route.h"
#include "host/image.h"

namespace lumorix::cli {

// Where a page comes from.
struct PageOrigin {
  std::string file;  // As named on the command line; kStandardInput for standard input.
  int number = 1;    // Within the file, from 1.
};

class Job {
 public:
  virtual ~Job() = default;

  // Returns whether the page gave any text. Throws Failure for a page that cannot be read; further pages may follow.
  virtual bool AddPage(const PageOrigin& origin, host::CImage image) = 0;
  // Completes the output. It is not called when the run ends early.
  virtual void Finish() = 0;
};

// Text, letters or TROV, printed page by page. Throws RunFailure.
std::unique_ptr<Job> StartTextJob(const Options& options, CancelTest isCancelled);

// One HTML, PDF or PostScript document of all pages. Throws RunFailure.
std::unique_ptr<Job> StartDocumentJob(const Options& options, CancelTest isCancelled);

}  // namespace lumorix::cli
