#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/installation.h"
#include "cli/job.h"
#include "cli/letter_table.h"
#include "cli/routes/direct_route.h"
#include "cli/routes/host_route.h"
#include "cli/zone_file.h"
#include "host/settings.h"
#include "host/word_checker.h"

namespace lumorix::cli {
namespace {

// Prints each page as soon as it is read, with a form feed between pages. A file is opened for the first page, so a
// run that reads nothing leaves an older file alone.
class TextJob : public Job {
 public:
  explicit TextJob(const Options& options) : path_(options.outputPath) {}

  void AddPage(host::CImage image) final {
    const std::string text = (hasPages_ ? "\f" : "") + ReadPage(std::move(image));
    if (!hasPages_ && !path_.empty()) {
      file_.reset(std::fopen(path_.c_str(), "wb"));
      Require(file_ != nullptr);
    }
    hasPages_ = true;
    std::FILE* out = file_ ? file_.get() : stdout;
    Require(std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0);
  }

  void Finish() final { Require(!file_ || std::fclose(file_.release()) == 0); }

 private:
  virtual std::string ReadPage(host::CImage image) = 0;

  void Require(bool succeeded) const {
    if (!succeeded) throw RunFailure((path_.empty() ? "standard output" : path_) + ": " + std::strerror(errno));
  }

  std::string path_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, std::fclose};
  bool hasPages_ = false;
};

class DirectTextJob : public TextJob {
 public:
  DirectTextJob(const Options& options, CancelTest isCancelled)
      : TextJob(options),
        format_(options.format),
        route_({.languages = options.languages, .isCancelled = isCancelled}) {}

 private:
  std::string ReadPage(host::CImage image) override {
    route_.Read(image);
    return format_ == Format::kTrov ? route_.Output(OutputFormat::kTrov) : route_.Text();
  }

  Format format_;
  DirectRoute route_;
};

void ApplySetting(const std::string& assignment) {
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos) throw RunFailure("--set " + assignment + ": expected NAME=VALUE");
  const host::HostResult result = host::HostSetSetting(assignment.substr(0, equals), assignment.substr(equals + 1));
  if (result == host::kSuccess) return;
  throw RunFailure("--set " + assignment +
                   (result == host::kErrNotFound ? ": no such setting" : ": not a value of this setting"));
}

class HostTextJob : public TextJob {
 public:
  HostTextJob(const Options& options, CancelTest isCancelled)
      : TextJob(options),
        printsLetters_(options.format == Format::kLetters),
        isCancelled_(isCancelled),
        languages_(EnableLanguages(options.languages)),
        module_(ModulePath()) {
    if (options.zones != kWholePageZone) zones_ = ReadZoneFile(options.zones);
    for (const std::string& assignment : options.settings) ApplySetting(assignment);
    // Only the table shows what the dictionaries say, and they are slow to open.
    if (printsLetters_) checker_.AddInstalled(languages_);
  }

 private:
  std::string ReadPage(host::CImage image) override {
    std::vector<host::CZone> zones = ZonesOnPage(zones_, image.info);
    host::CPage page(std::move(image));
    page.zones.zones = std::move(zones);
    page.languages = languages_;
    const host::CLetterCont letters = ReadLetters(module_, page, printsLetters_ ? &checker_ : nullptr, isCancelled_);
    return printsLetters_ ? LetterTable(letters) : letters.PlainText();
  }

  bool printsLetters_;
  CancelTest isCancelled_;
  host::LANG_ENA languages_;
  std::vector<host::HostRect> zones_ = {{0, 0, INT32_MAX, INT32_MAX}};
  host::WordChecker checker_;
  LoadedModule module_;
};

}  // namespace

std::unique_ptr<Job> StartTextJob(const Options& options, CancelTest isCancelled) {
  if (options.zones.empty()) return std::make_unique<DirectTextJob>(options, isCancelled);
  return std::make_unique<HostTextJob>(options, isCancelled);
}

}  // namespace lumorix::cli
