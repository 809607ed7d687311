#include "cli/job.h"

namespace lumorix::cli {

// A document's job reads its pages through a DirectRoute with `oneSession` set.
std::unique_ptr<Job> StartDocumentJob(const Options& /*options*/, CancelTest /*isCancelled*/) {
  throw RunFailure("this build cannot write HTML, PDF or PostScript");
}

}  // namespace lumorix::cli
