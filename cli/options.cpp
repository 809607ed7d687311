#include "cli/options.h"

#include <CLI/App.hpp>
#include <CLI/Config.hpp>
#include <CLI/Formatter.hpp>
#include <filesystem>
#include <map>

#include "cli/failure.h"
#include "host/languages.h"

namespace lumorix::cli {
namespace {

std::string LanguageList() {
  constexpr size_t kColumns = 4;
  constexpr size_t kNameWidth = 16;
  std::map<std::string_view, std::string_view> names;
  for (const host::Language& language : host::Languages()) names[language.code] = language.name;
  std::string list = "Languages:";
  size_t column = 0;
  size_t padding = 0;
  for (const auto& [code, name] : names) {
    list += column++ % kColumns == 0 ? "\n  " : std::string(padding, ' ');
    list.append(code).append(" ").append(name);
    padding = kNameWidth - name.size();
  }
  return list;
}

void CheckRoute(const Options& options, const std::string& formatName) {
  const bool asHost = !options.zones.empty();
  if (asHost && options.format != Format::kText && options.format != Format::kLetters) {
    throw RunFailure("--format " + formatName + " does not go with --zones");
  }
  if (!asHost && !options.settings.empty())
    throw RunFailure("--set needs --zones, since only the module reads settings");
}

void CheckOutputIsNoImage(const Options& options) {
  for (const std::string& image : options.images) {
    std::error_code eitherIsMissing;
    if (std::filesystem::equivalent(image, options.outputPath, eitherIsMissing)) {
      throw RunFailure(image + ": the output would overwrite this image");
    }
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
  app.add_option("IMAGE", options.images, "TIFF, PNG or PBM files")->required()->type_name("");
  app.add_option("--lang", options.languages, "The languages to read (default: eng)")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->type_name("CODE,CODE");
  app.add_option(
         "--zones", options.zones,
         "Read given zones, as a host does: a file with 'left top width height' on each line, or the whole page")
      ->type_name("FILE|page");
  app.add_option("--format", formatName, "text (default), letters, trov, html, pdf or ps")->type_name("FORMAT");
  app.add_option("-o,--output", options.outputPath, "Write to this file (html: folder)")->type_name("PATH");
  app.add_option("--dpi", options.dpi, "The resolution, in place of the files' own (default: 300)")
      ->check(CLI::Range(10, 10'000).description(""))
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
  } catch (const CLI::ParseError& error) {
    throw RunFailure(std::string(error.what()) + "; see --help");
  }

  if (!formats.contains(formatName)) throw RunFailure("unknown format '" + formatName + "'; see --help");
  options.format = formats.at(formatName);
  if (options.format == Format::kLetters && options.zones.empty()) options.zones = kWholePageZone;
  CheckRoute(options, formatName);
  CheckOutputIsNoImage(options);
  return options;
}

}  // namespace lumorix::cli
