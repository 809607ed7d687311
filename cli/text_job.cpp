/*
 * Reads pages to text by one of two routes and writes them to one output. The base class keeps the
 * output file and the page count, and asks the derived job for a page's finished text, separator
 * or heading included. Pages are written as they come, and Finish commits the file after the last.
 * Options that name zones, even the whole page, take the module's route; without them the engine
 * is called directly.
 */
#include <utility>

#include "cli/installation.h"
#include "cli/job.h"
#include "cli/letter_table.h"
#include "cli/output_file.h"
#include "cli/routes/direct_route.h"
#include "cli/routes/host_route.h"
#include "cli/zone_file.h"
#include "host/settings.h"
#include "host/word_checker.h"

namespace lumorix::cli {
namespace {

// Writes each page as soon as it is read, with a form feed between pages, or the letters of all pages as one table.
class TextJob : public Job {
 public:
  explicit TextJob(const Options& options) : file_(options.outputPath) {}

  bool AddPage(const PageOrigin& origin, host::CImage image) final {
    const PageText page = ReadPage(origin, std::move(image), pageCount_);
    file_.Write(page.output);
    // Counted only once written: if reading the first page throws, the second is still told of 0
    // earlier pages and so begins without a form feed, or with the table's heading.
    ++pageCount_;
    return page.hasText;
  }

  void Finish() final { file_.Commit(); }

 protected:
  struct PageText {
    std::string output;
    bool hasText = false;
  };

 private:
  // `earlierPages` have been written before this one.
  virtual PageText ReadPage(const PageOrigin& origin, host::CImage image, int earlierPages) = 0;

  OutputFile file_;
  int pageCount_ = 0;
};

class DirectTextJob : public TextJob {
 public:
  DirectTextJob(const Options& options, CancelTest isCancelled)
      : TextJob(options),
        format_(options.format),
        route_({.languages = options.languages, .isCancelled = isCancelled}) {}

 private:
  PageText ReadPage(const PageOrigin& origin, host::CImage image, int earlierPages) override {
    // What follows asks the route about the page read last, so this has to come first.
    route_.Read(image);
    if (route_.WasShortOfMemory()) WarnOfShortMemory(origin.file, origin.number, route_.MoreMemory());
    return {.output = (earlierPages > 0 ? "\f" : "") +
                      (format_ == Format::kTrov ? route_.Output(OutputFormat::kTrov) : route_.Text()),
            .hasText = route_.ReadAnyText()};
  }

  Format format_;
  DirectRoute route_;
};

void ApplySetting(const std::string& assignment) {
  // The first equals sign divides, so that a value may contain others: A=b=c gives A the value
  // b=c.
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos) throw UsageError("--set " + assignment + ": expected NAME=VALUE");
  const host::HostResult result = host::HostSetSetting(assignment.substr(0, equals), assignment.substr(equals + 1));
  if (result == host::kSuccess) return;
  throw UsageError("--set " + assignment +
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
    // The module's settings exist only while it is loaded, which module_ has seen to before this
    // body runs.
    for (const std::string& assignment : options.settings) ApplySetting(assignment);
    // Only the table shows what the dictionaries say, and they are slow to open.
    if (printsLetters_) checker_.AddInstalled(languages_);
  }

 private:
  PageText ReadPage(const PageOrigin& origin, host::CImage image, int earlierPages) override {
    // The zones are cut to the image while its size can still be read here; the next line moves
    // the image into the page.
    std::vector<host::CZone> zones = ZonesOnPage(zones_, image.info);
    host::CPage page(std::move(image));
    page.zones.zones = std::move(zones);
    page.languages = languages_;
    const host::CLetterCont letters = ReadLetters(module_, page, printsLetters_ ? &checker_ : nullptr, isCancelled_);
    if (page.report.shortOfMemory) WarnOfShortMemory(origin.file, origin.number, "raise Kernel.Ocr.Lrx.Memorysize");
    if (!page.report.unsavedTrov.empty())
      WarnOfPage(origin.file, origin.number, "lmx_save_trov: " + page.report.unsavedTrov);
    const bool hasText = !letters.GetText().empty();
    if (!printsLetters_) return {.output = (earlierPages > 0 ? "\f" : "") + letters.PlainText(), .hasText = hasText};
    return {
        .output = (earlierPages > 0 ? "" : LetterTableHeading()) + LetterTableRows(origin.file, origin.number, letters),
        .hasText = hasText};
  }

  bool printsLetters_;
  CancelTest isCancelled_;
  host::LANG_ENA languages_;
  // Stands for the whole page, since ZonesOnPage cuts it to the image: 2480 by 3508 pixels give 0,
  // 0, 2480, 3508. A zone file replaces it.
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
