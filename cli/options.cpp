#include "cli/options.h"

#include <CLI/App.hpp>
#include <CLI/Config.hpp>
#include <CLI/Formatter.hpp>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <utility>

#include "host/languages.h"
#include "module/languages.h"

namespace lumorix::cli {
namespace {

constexpr char kVersion[] = "lumorix " LUMORIX_VERSION;

// By script group, in the order in which the engine ranks the groups. English stands with the first.
std::map<int, std::map<std::string_view, std::string_view>> LanguagesByGroup() {
  std::map<int, std::map<std::string_view, std::string_view>> groups;
  for (const host::Language& language : host::Languages()) {
    groups[ScriptGroupOf(language.id)][language.code] = language.name;
  }
  return groups;
}

std::string LanguageList() {
  constexpr size_t kColumns = 4;
  constexpr size_t kNameWidth = 16;
  std::string list =
      "Languages, by script group. A page is read in the letters of one group, so --lang takes the\n"
      "languages of one group; eng English goes with any.";
  for (const auto& [group, names] : LanguagesByGroup()) {
    list += "\n" + std::string(group >= 0 ? ScriptGroupName(group) : "Other") + ":";
    size_t column = 0;
    size_t padding = 0;
    for (const auto& [code, name] : names) {
      list += column++ % kColumns == 0 ? "\n  " : std::string(padding, ' ');
      list.append(code).append(" ").append(name);
      padding = kNameWidth - std::min(name.size(), kNameWidth - 1);
    }
  }
  return list;
}

// The engine reads a page with the shapes of one script group, so languages of another would be read in letters
// that they lack. English has its letters in every group.
void CheckLanguages(const std::vector<std::string>& codes) {
  std::map<int, std::string> firstOfGroup;
  for (const std::string& code : codes) {
    const host::Language* language = host::FindLanguage(code);
    if (!language) throw UsageError("unknown language '" + code + "'");
    const int group = ScriptGroupOf(language->id);
    if (language->id != host::kEnglish && group >= 0) firstOfGroup.try_emplace(group, code);
  }
  if (firstOfGroup.size() < 2) return;
  std::string message;
  for (const auto& [group, code] : firstOfGroup) {
    const bool isLast = group == firstOfGroup.rbegin()->first;
    if (!message.empty()) message += isLast ? " and " : ", ";
    message += code + " is " + ScriptGroupName(group);
  }
  throw UsageError(message + "; a page is read in one script group");
}

// "eng,deu" and "--lang eng --lang deu" alike. An empty code between commas is none; a list of none is a mistake.
std::vector<std::string> SplitLanguageLists(const std::vector<std::string>& lists) {
  std::vector<std::string> codes;
  for (const std::string& list : lists) {
    const size_t first = codes.size();
    for (size_t start = 0; start <= list.size();) {
      const size_t comma = std::min(list.find(',', start), list.size());
      if (comma > start) codes.push_back(list.substr(start, comma - start));
      start = comma + 1;
    }
    if (codes.size() == first) throw UsageError("--lang '" + list + "' names no language");
  }
  return codes;
}

// What CLI11's range check would say of a word that is no number at all is that it lies out of range.
std::string CheckResolution(const std::string& text) {
  constexpr int kLeast = 10;
  constexpr int kMost = 10'000;
  int dpi = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), dpi);
  if (error == std::errc::invalid_argument || end != text.data() + text.size())
    return "'" + text + "' is no whole number";
  if (error != std::errc() || dpi < kLeast || dpi > kMost) {
    return text + " is not between " + std::to_string(kLeast) + " and " + WithThousands(kMost);
  }
  return {};
}

void CheckRoute(const Options& options, const std::string& formatName) {
  const bool asHost = !options.zones.empty();
  if (asHost && options.format != Format::kText && options.format != Format::kLetters) {
    throw UsageError("--format " + formatName + " does not go with --zones");
  }
  if (!asHost && !options.settings.empty())
    throw UsageError("--set needs --zones, since only the module reads settings");
}

// The module's settings that name a file it writes on every page. Named at an image, they would destroy it as the
// output would.
constexpr std::string_view kSettingsThatNameFiles[] = {"lmx_save_trov", "lmx_debug_logfile"};

// Each file that the run writes, after what writes it.
std::vector<std::pair<std::string, std::string>> FilesWritten(const Options& options) {
  std::vector<std::pair<std::string, std::string>> files = {{"the output", options.outputPath}};
  for (const std::string& assignment : options.settings) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = assignment.substr(0, equals);
    if (std::ranges::count(kSettingsThatNameFiles, name) != 0) files.emplace_back(name, assignment.substr(equals + 1));
  }
  return files;
}

// The HTML pages go into the folder that -o names, under names of their own. Links are followed to where an image
// really lies, since that is the file that would be written over.
void CheckHtmlFolderSparesTheImages(const Options& options) {
  std::error_code folderIsMissing;
  const std::filesystem::path folder = std::filesystem::canonical(options.outputPath, folderIsMissing);
  if (folderIsMissing) return;
  for (const std::string& image : options.images) {
    if (image == kStandardInput) continue;
    std::error_code imageIsMissing;
    const std::filesystem::path place = std::filesystem::canonical(image, imageIsMissing);
    if (imageIsMissing || place.parent_path() != folder) continue;
    if (IsHtmlFolderFileName(place.filename().string()))
      throw UsageError(image + ": the HTML pages would overwrite this image");
  }
}

void CheckOutputsSpareTheInputs(const Options& options) {
  std::vector<std::pair<std::string, const char*>> inputs;
  for (const std::string& image : options.images) {
    if (image != kStandardInput) inputs.emplace_back(image, "image");
  }
  if (!options.zones.empty() && options.zones != kWholePageZone) inputs.emplace_back(options.zones, "zone file");
  const std::vector<std::pair<std::string, std::string>> written = FilesWritten(options);
  for (const auto& [input, kind] : inputs) {
    for (const auto& [writer, path] : written) {
      std::error_code eitherIsMissing;
      if (std::filesystem::equivalent(input, path, eitherIsMissing)) {
        throw UsageError(input + ": " + writer + " would overwrite this " + kind);
      }
    }
  }
  if (options.format == Format::kHtml) CheckHtmlFolderSparesTheImages(options);
  if (std::ranges::count(options.images, std::string(kStandardInput)) > 1) {
    throw UsageError("standard input can be read only once");
  }
}

}  // namespace

std::optional<Options> ParseOptions(int argumentCount, char** arguments) {
  const std::map<std::string, Format> formats = {{"text", Format::kText}, {"letters", Format::kLetters},
                                                 {"trov", Format::kTrov}, {"html", Format::kHtml},
                                                 {"pdf", Format::kPdf},   {"ps", Format::kPostScript}};
  Options options;
  std::string formatName = "text";

  CLI::App app("Reads the text of scanned pages.", "lumorix");
  app.set_version_flag("--version", kVersion, "Print the name and version, and stop");
  // Checked after the parse, so that an unknown option is named for what it is even when it stands in the images'
  // place.
  app.add_option("IMAGE", options.images, "TIFF, PNG, JPEG, PBM, PGM or PPM files; - for standard input")
      ->type_name("");
  std::vector<std::string> languageLists;
  app.add_option("--lang", languageLists, "The languages to read (default: eng), of one script group")
      ->allow_extra_args(false)
      ->type_name("CODE,CODE");
  app.add_option(
         "--zones", options.zones,
         "Read given zones, as a host does: a file with 'left top width height' on each line, or the whole page")
      ->type_name("FILE|page");
  app.add_option("--format", formatName, "text (default), letters, trov, html, pdf or ps")->type_name("FORMAT");
  const CLI::Option* output =
      app.add_option("-o,--output", options.outputPath, "Write to this file (html: folder)")->type_name("PATH");
  app.add_option("--dpi", options.dpi, "The resolution, in place of the files' own (default: 300)")
      ->check(CLI::Validator(CheckResolution, ""))
      ->type_name("N");
  app.add_option("--data", options.dataFolder, "The folder of the engine's data files")->type_name("DIR");
  app.add_option("--set", options.settings, "A setting of the host or the module, with --zones")
      ->allow_extra_args(false)
      ->type_name("NAME=VALUE");
  app.footer(LanguageList);

  try {
    app.parse(argumentCount, arguments);
  } catch (const CLI::CallForHelp& help) {
    app.exit(help);
    return std::nullopt;
  } catch (const CLI::CallForVersion& version) {
    app.exit(version);
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    throw UsageError(error.what());
  }

  if (options.images.empty()) throw UsageError("IMAGE is required");
  // An empty path, often an unset variable of a script, would send the output to standard output unasked.
  if (output->count() != 0 && options.outputPath.empty()) throw UsageError("-o names no file");
  if (!languageLists.empty()) options.languages = SplitLanguageLists(languageLists);
  if (!formats.contains(formatName)) throw UsageError("unknown format '" + formatName + "'");
  options.format = formats.at(formatName);
  if (options.format == Format::kLetters && options.zones.empty()) options.zones = kWholePageZone;
  CheckLanguages(options.languages);
  CheckRoute(options, formatName);
  CheckOutputsSpareTheInputs(options);
  return options;
}

}  // namespace lumorix::cli
