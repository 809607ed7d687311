// What users and hosts hand in beside the image: the command's zone files, the host's zones and page record as
// LumorixRec takes them, and settings. Each ends in a page read through the module, as a host reads it.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/failure.h"
#include "cli/zone_file.h"
#include "engine/core/region.h"
#include "engine/core/scope_guard.h"
#include "host/settings.h"
#include "module/zones.h"
#include "tests/fuzz/harness.h"
#include "tests/support/reading.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::fuzz {
namespace {

using host::HostRect;

const test::ScratchFolder& Scratch() {
  static const test::ScratchFolder folder;
  return folder;
}

// What a host may rely on in any answer: no letters without success, and each letter inside the image and in one of
// the zones that were ours to read.
void CheckLetters(host::HostResult result, const host::CPage& page, const host::CLetterCont& letters) {
  const host::CImage* pageImage = page.GetImage(host::kOcrImageIndex);
  const std::span<const host::LETTER> text = letters.GetText();
  if (result != host::kSuccess && !text.empty()) std::abort();
  if (!pageImage && !text.empty()) std::abort();
  for (const host::LETTER& letter : text) {
    const host::IMG_INFO& image = pageImage->info;
    if (letter.RightEdge() > image.width || letter.top + letter.height > image.height) std::abort();
    if (letter.zone >= page.zones.zones.size()) std::abort();
    const host::CZone& zone = page.zones.zones[letter.zone];
    if (!HoldsMachinePrint(zone) || zone.subKind == host::ZoneSubKind::kIgnored) std::abort();
  }
}

// The zone file is the whole input; the page is the sample's prose.
void RunZoneFile(std::string_view input) {
  const std::string path = Scratch().Write("zones", std::string(input));
  std::vector<HostRect> rectangles;
  try {
    rectangles = cli::ReadZoneFile(path);
  } catch (const cli::RunFailure&) {
    return;
  }
  if (rectangles.empty() || rectangles.size() > kLastZoneId + 1) std::abort();
  for (const HostRect& zone : rectangles) {
    if (zone.left < 0 || zone.top < 0 || zone.right <= zone.left || zone.bottom <= zone.top) std::abort();
  }

  test::HostPage page(SampleLines(), {.zones = {{0, 0, 1, 1}}});
  const host::IMG_INFO& image = page.GetImage(host::kOcrImageIndex)->info;
  try {
    page.zones.zones = cli::ZonesOnPage(rectangles, image);
  } catch (const cli::Failure&) {
    return;
  }
  for (const host::CZone& zone : page.zones.zones) {
    const HostRect& box = zone.bounds;
    if (box.right > image.width || box.bottom > image.height || box.left >= box.right || box.top >= box.bottom)
      std::abort();
  }
  host::CLetterCont letters;
  CheckLetters(ReadThroughModule(page, letters), page, letters);
}

Inputs ZoneFileSeeds() {
  return {"0 0 1000 190\n", "30 40 900 60\n30 100 900 60\r\n\n30 150 500 40\n",
          "\xEF\xBB\xBF"
          "0 0 500 190\n500 0 500 190",
          "  10\t20 300 50 \n\t\n600 120 5000 5000\n", "0 0 1 1\n999 189 1 1\n"};
}

// An input that has run out, and so gives only zeros, asks for the usual.
bool Rarely(Choices& choices, int oneIn) { return choices.Below(oneIn) == oneIn - 1; }

// The host's image record may say any size, resolution and depth; its bits are as many as the record says.
std::optional<host::CImage> ChooseImage(Choices& choices) {
  const auto side = [&](int usual) {
    constexpr int kOdd[] = {0, -1, INT_MIN, 32767, 32768, 65535, INT_MAX, 2};
    return Rarely(choices, 8) ? choices.OneOf(kOdd) : 1 + choices.Below(usual);
  };
  const auto resolution = [&] {
    constexpr int kUsual[] = {300, 300, 200, 400, 600, 150, 100, 72};
    constexpr int kOdd[] = {0, -300, 1, 10, 25, 1200, 2400, 9600, 32767, 65536, INT_MAX, INT_MIN};
    return Rarely(choices, 6) ? choices.OneOf(kOdd) : choices.OneOf(kUsual);
  };
  host::CImage image;
  host::IMG_INFO& info = image.info;
  info.width = side(1200);
  info.height = side(400);
  info.xDpi = resolution();
  info.yDpi = choices.Flag() ? resolution() : info.xDpi;
  constexpr uint16_t kDepths[] = {0, 2, 4, 8, 16, 24, 32, 65535};
  info.bitsPerPixel = Rarely(choices, 6) ? choices.OneOf(kDepths) : 1;
  const int64_t rowBits = int64_t{std::max(info.width, 0)} * info.bitsPerPixel;
  const auto natural = static_cast<int32_t>(std::min<int64_t>((rowBits + 31) / 32 * 4, INT_MAX));
  switch (choices.Below(8)) {
    case 6: info.bytesPerRow = natural + choices.Below(65) - 32; break;
    case 7: info.bytesPerRow = choices.OneOf({0, -4, 4, INT_MAX, INT_MIN}); break;
    default: info.bytesPerRow = natural;
  }

  // More bits than this would only slow the search; the engine refuses far smaller pages for their size.
  constexpr int64_t kMostBytes = 4 << 20;
  const int64_t size = int64_t{info.bytesPerRow} * info.height;
  if (info.bytesPerRow > 0 && info.height > 0) {
    if (size > kMostBytes) return std::nullopt;
    image.bits.resize(static_cast<size_t>(size));
    if (info.bitsPerPixel == 1) {
      const test::Picture& sample = SamplePage();
      for (int y = 0; y < info.height; ++y) {
        for (int x = 0; x < std::min(info.width, info.bytesPerRow * 8); ++x) {
          if (sample.At(x % sample.width, y % sample.height)) image.SetInk(x, y);
        }
      }
    } else {
      std::minstd_rand random(info.width);
      std::ranges::generate(image.bits, [&] { return static_cast<uint8_t>(random()); });
    }
  }
  return image;
}

HostRect ChooseRectangle(Choices& choices, const host::IMG_INFO& image) {
  int last = 0;
  const auto edge = [&](int side) {
    constexpr int kOdd[] = {INT_MIN, -32769, -1, 0, 32767, 32768, 65535, INT_MAX};
    switch (choices.Below(8)) {
      case 6: return last = choices.OneOf(kOdd);
      case 7: return last;  // An empty rectangle, or an inverted one.
      default: return last = choices.Below(std::clamp(side, 1, 4000) + 80) - 40;
    }
  };
  HostRect rectangle;
  rectangle.left = edge(image.width);
  rectangle.top = edge(image.height);
  rectangle.right = edge(image.width);
  rectangle.bottom = edge(image.height);
  return rectangle;
}

// Zones of any kind, shape and order, some of them copies of others.
std::vector<host::CZone> ChooseZones(Choices& choices, const host::IMG_INFO& image) {
  std::vector<host::CZone> zones;
  for (int count = choices.Below(12); count > 0 && !choices.rest().empty(); --count) {
    if (!zones.empty() && Rarely(choices, 8)) {
      zones.push_back(zones[choices.Below(static_cast<int>(zones.size()))]);
      continue;
    }
    host::CZone& zone = zones.emplace_back(ChooseRectangle(choices, image));
    switch (choices.Below(8)) {
      case 5: zone.rectangles.clear(); break;
      case 6:
        for (int more = choices.Below(12); more > 0; --more) zone.rectangles.push_back(ChooseRectangle(choices, image));
        break;
      case 7: zone.rectangles.resize(1 + choices.Below(3000), zone.bounds); break;
      default: break;
    }
    // A host sums the rectangles up in the bounds, or says what it likes.
    if (Rarely(choices, 4)) zone.bounds = ChooseRectangle(choices, image);
    if (Rarely(choices, 6)) {
      zone.type = static_cast<host::ZoneType>(choices.OneOf({0, 1, 2, 3, -1}));
      zone.subKind = static_cast<host::ZoneSubKind>(choices.OneOf({0, 16, 1, -1}));
      zone.kind = static_cast<host::ZoneKind>(choices.OneOf({12, 0, 13, -1}));
    }
    if (Rarely(choices, 4)) zone.filterCode = choices.OneOf({1, 7, 9, 0, -1, 12345});
  }
  // As many zones as the engine's table holds, and more: of one pixel each, so that the table decides, not the time
  // that reading them takes.
  if (Rarely(choices, 16)) {
    const int count = choices.OneOf({kLastZoneId - 1, kLastZoneId, kLastZoneId + 1, kLastZoneId + 100});
    zones.resize(count, host::CZone(HostRect{0, 0, 1, 1}));
  }
  return zones;
}

void RunHostZones(std::string_view input) {
  Choices choices(input);
  std::optional<host::CImage> image = ChooseImage(choices);
  if (!image) return;
  std::vector<host::CZone> zones = ChooseZones(choices, image->info);
  constexpr const char* kLanguages[] = {"eng", "eng", "fra", "rus", "ell", ""};
  const std::string language = choices.OneOf(kLanguages);

  host::CPage page(*std::move(image));
  page.zones.zones = std::move(zones);
  page.languages = cli::EnableLanguages(language.empty() ? std::vector<std::string>{} : std::vector{language});
  page.filterCharacters[7] = u"0123456789";
  page.filterCharacters[9] = u"ABCabc\u00E9\u0416\u4E00\uFFFF";
  host::CLetterCont letters;
  CheckLetters(ReadThroughModule(page, letters, choices.Flag()), page, letters);
}

// The bytes that ChooseImage and ChooseZones take for a sound page and its zones; a zero asks for the usual.
Inputs HostZoneSeeds() {
  const auto word = [](int value) { return std::string{static_cast<char>(value >> 8), static_cast<char>(value)}; };
  const std::string usual(1, '\0');
  // 1000 x 190 at 300 dpi, 1 bit a pixel, rows padded as usual.
  const std::string page = usual + word(999) + usual + word(189) + std::string(5, '\0');
  const auto zone = [&](HostRect edges, bool isFirst = false) {
    std::string bytes = isFirst ? "" : usual;  // Not a copy.
    for (const int edge : {edges.left, edges.top, edges.right, edges.bottom}) bytes += usual + word(edge + 40);
    return bytes + std::string(4, '\0');  // One rectangle, its own bounds, recognisable, the language's filter.
  };
  const std::string notMany = usual;
  const std::string english = std::string(2, '\0');
  return {page + "\1" + zone({0, 0, 1000, 190}, true) + notMany + english,
          page + "\3" + zone({0, 0, 500, 190}, true) + zone({500, 0, 1000, 190}) + zone({0, 60, 1000, 120}) + notMany +
              english,
          page + "\2" + zone({1000, 190, 0, 0}, true) + zone({-40, -40, 1039, 229}) + notMany + english};
}

// The settings that name files write them into the scratch folder, whatever else their values say: a path that goes
// on from there meets a folder that nothing makes, so that no "/.." climbs out.
std::string Confined(std::string_view name, const std::string& value) {
  if (value.empty() || (name != "lmx_save_trov" && name != "lmx_debug_logfile")) return value;
  return Scratch().Path("setting-" + value);
}

// Lines of NAME=VALUE, as --set takes them, then the sample's prose through the module.
void RunSettings(std::string_view input) {
  const ScopeGuard reset(host::HostResetSettings);
  for (std::string_view rest = input; !rest.empty();) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, equals);
    std::ignore = host::HostSetSetting(name, Confined(name, std::string(line.substr(equals + 1))));
  }
  test::HostPage page(SampleLines());
  host::CLetterCont letters;
  CheckLetters(ReadThroughModule(page, letters), page, letters);
}

Inputs SettingSeeds() {
  return {"sts_EnableSpell=0\nsts_quoteInLmx=1\n", "Kernel.Ocr.Lrx.Memorysize=8388608\nKernel.Ocr.Lrx.RecognizeYen=1\n",
          "lmx_save_trov=page.trov\nlmx_debug_logfile=parser.log\nlmx_exact_hyphen_box=false\n",
          "lmx_correct_char_baseline=0\nsts_bEnableSubstitutions=true\nKernel.Ocr.Tradeoff=2\n",
          "Kernel.Ocr.Lrx.Memorysize=-1\nKernel.Log.Level=1\nnothing=1\n"};
}

}  // namespace

const Target kZoneFileTarget = {"zone-file", RunZoneFile, ZoneFileSeeds};
const Target kHostZonesTarget = {"host-zones", RunHostZones, HostZoneSeeds};
const Target kSettingsTarget = {"settings", RunSettings, SettingSeeds};

}  // namespace lumorix::fuzz
