#include "cli/images/image_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "cli/images/formats_internal.h"
#include "cli/images/spill_store.h"
#include "engine/core/engine.h"
#include "engine/core/page_image.h"
#include "host/settings.h"
#include "module/engine_calls.h"

namespace lumorix::cli {
namespace {

constexpr int64_t kMebibyte = 1 << 20;

std::string ErrorText() { return std::strerror(errno); }

// As the module starts the engine: 0 or no setting is the default budget, and -1 none at all, that is as much as
// the engine's count of bytes holds. Other values below what starts the engine are the engine's to refuse.
int64_t MemoryBudget() {
  constexpr int kNoBudget = -1;
  host::SettingHandle handle = nullptr;
  int budget = 0;
  host::HostSettingGetHandle(nullptr, "Kernel.Ocr.Lrx.Memorysize", handle);
  if (handle) host::HostSettingGetInt(host::HostGetSID(), handle, budget);
  if (budget == 0) return kDefaultMemoryBudget;
  return budget == kNoBudget ? INT32_MAX : budget;
}

// Whole mebibytes as such, other sizes in bytes with their thousands marked: "150 MiB", "5,000,000 bytes".
std::string BudgetText(int64_t budget) {
  if (budget % kMebibyte == 0) return std::to_string(budget / kMebibyte) + " MiB";
  return InThousands(static_cast<uint64_t>(budget)) + " bytes";
}

int64_t AlignedRowBytes(int64_t pixels) { return (pixels + 31) / 32 * 4; }

struct Resolution {
  int x = host::CImage::kDefaultDpi;
  int y = host::CImage::kDefaultDpi;
};

// The one that the command gives every page, if it gives one.
std::optional<int> givenDpi;

// As the engine lays a page out: the rows, margins above and below, and padding for turning it. The engine takes a
// page only where twice that is free, and where what its analysis holds at once at the page's resolution is free as
// well, so what fails that here surely cannot be read; a page that passes may still run out, which the engine then
// says.
bool FitsTheBudget(int64_t width, int64_t height, Resolution dpi, int64_t budget) {
  constexpr int kMostPaddingRows = 31;
  const int64_t rowsAround = 2 * kImageMarginRows + kMostPaddingRows;
  const int64_t bytes = AlignedRowBytes(std::max(width, height)) * rowsAround + AlignedRowBytes(width) * height;
  const int64_t free = budget - Eng_LeastMemoryBudget();
  return 2 * bytes <= free &&
         bytes + Img_AnalysisBytes(static_cast<int>(width), static_cast<int>(height), dpi.x, dpi.y) <= free;
}

int LargestSquareSide(Resolution dpi, int64_t budget) {
  int64_t fits = 0;
  int64_t fails = int64_t{kMaxImageSide} + 1;
  while (fails - fits > 1) {
    const int64_t side = (fits + fails) / 2;
    (FitsTheBudget(side, side, dpi, budget) ? fits : fails) = side;
  }
  return static_cast<int>(fits);
}

std::string ResolutionText(Resolution dpi) {
  return (dpi.x == dpi.y ? std::to_string(dpi.x) : std::to_string(dpi.x) + " x " + std::to_string(dpi.y)) + " dpi";
}

// Checked before decoding, since a small file may hold a page far too large.
// A budget too small to start the engine at all is the engine's to report, with the least that it needs.
void RequireTheBudget(int64_t width, int64_t height, Resolution dpi) {
  const int64_t budget = MemoryBudget();
  if (budget < Eng_LeastMemoryBudget() || FitsTheBudget(width, height, dpi, budget)) return;
  const int side = LargestSquareSide(dpi, budget);
  // A budget that barely starts the engine leaves room for no page at all: a size of 0 x 0 would only puzzle.
  const std::string room = side > 0 ? "takes at most about " + std::to_string(side) + " x " + std::to_string(side)
                                    : "leaves no room for a page";
  throw Failure("an image of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is too large for the memory budget of " + BudgetText(budget) + ", which " + room + " at " +
                ResolutionText(dpi));
}

// The formats by their first bytes, as a copy is checked before it is kept.
enum class Format { kNone, kTiff, kPng, kJpeg, kNetpbm };

Format FormatOf(std::string_view start) {
  if (start.starts_with("II") || start.starts_with("MM")) return Format::kTiff;
  if (start.starts_with("\x89PNG")) return Format::kPng;
  if (start.starts_with("\xFF\xD8\xFF")) return Format::kJpeg;
  if (start.size() >= 2 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6') return Format::kNetpbm;
  return Format::kNone;
}

constexpr char kNoImage[] = "not a TIFF, PNG, JPEG, PBM, PGM or PPM image";

// A file of the largest page that the budget takes, its pixels stored as widely as a reader takes them (16-bit
// colour with an opacity) and uncompressed; never less than a mebibyte, so that a budget too small for any page is
// still the engine's to report.
int64_t LargestImageBytes() {
  constexpr int64_t kWidestPixelBytes = 8;
  const int side = LargestSquareSide(givenDpi ? Resolution{*givenDpi, *givenDpi} : Resolution{}, MemoryBudget());
  return std::max(kMebibyte, int64_t{side} * side * kWidestPixelBytes);
}

// A pipe cannot seek, and most readers must: its bytes go first to an unnamed temporary file, in TMPDIR as the
// readers' own. What is plainly no image, or more than any image that can be read, is refused while it comes, so
// that an endless stream fills neither the folder nor the time.
File CopyToTemporaryFile(std::FILE* source) {
  const int descriptor = OpenTemporaryFile();
  if (descriptor < 0) {
    const std::string error = ErrorText();
    throw Failure("no temporary file for its copy in " + TemporaryFolder() + ": " + error);
  }
  File file(fdopen(descriptor, "w+b"), std::fclose);
  if (!file) {
    const std::string error = ErrorText();
    close(descriptor);
    throw Failure("no temporary file for its copy: " + error);
  }
  const int64_t largest = LargestImageBytes();
  int64_t copied = 0;
  char buffer[1 << 16];
  for (size_t length; (length = std::fread(buffer, 1, sizeof buffer, source)) > 0;) {
    // A read of a pipe waits for the whole buffer, so the first holds every byte that tells the format.
    if (copied == 0 && FormatOf({buffer, std::min<size_t>(length, 4)}) == Format::kNone) throw Failure(kNoImage);
    copied += static_cast<int64_t>(length);
    if (copied > largest) {
      throw Failure("the copy is stopped past " + BudgetText(largest) +
                    ", more than any image that the memory budget of " + BudgetText(MemoryBudget()) + " takes");
    }
    if (std::fwrite(buffer, 1, length, file.get()) != length) throw Failure("no room for a copy: " + ErrorText());
  }
  if (std::ferror(source)) throw Failure(ErrorText());
  if (std::fflush(file.get()) != 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) throw Failure(ErrorText());
  return file;
}

// A pipe, a terminal or a device such as /dev/zero cannot seek: those are copied. A regular file, or standard input
// redirected from one, is read where it is.
bool CannotSeek(int descriptor) {
  struct stat status = {};
  if (fstat(descriptor, &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode);
}

File OpenStandardInput() {
  if (CannotSeek(STDIN_FILENO)) return CopyToTemporaryFile(stdin);
  const int copy = dup(STDIN_FILENO);
  File file(copy < 0 ? nullptr : fdopen(copy, "rb"), std::fclose);
  if (!file || std::fseek(file.get(), 0, SEEK_SET) != 0) throw Failure(ErrorText());
  return file;
}

File OpenPath(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw Failure(ErrorText());
  return CannotSeek(fileno(file.get())) ? CopyToTemporaryFile(file.get()) : std::move(file);
}

}  // namespace

std::unique_ptr<ImageFile> ImageFile::Open(const std::string& path) {
  return OpenImage(path == kStandardInput ? OpenStandardInput() : OpenPath(path), path);
}

std::unique_ptr<ImageFile> OpenImage(File file, const std::string& name) {
  char start[4];
  const std::string_view magic(start, std::fread(start, 1, sizeof start, file.get()));
  if (std::ferror(file.get()) || std::fseek(file.get(), 0, SEEK_SET) != 0) throw Failure(ErrorText());

  switch (FormatOf(magic)) {
    case Format::kTiff: return OpenTiff(std::move(file), name);
    case Format::kPng: return OpenPng(std::move(file));
    case Format::kJpeg: return OpenJpeg(std::move(file));
    case Format::kNetpbm: return OpenNetpbm(std::move(file));
    case Format::kNone: break;
  }
  if (magic.empty()) throw Failure("empty file");
  throw Failure(kNoImage);
}

void ImageFile::UseResolution(std::optional<int> dpi) { givenDpi = dpi; }

host::CImage BlankPage(int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
    throw Failure("unsupported size of " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels: each side must be from 1 to " + std::to_string(kMaxImageSide));
  }
  // The page is checked again at the file's own resolution once the reader has it; at the default the budget
  // refuses the least.
  RequireTheBudget(width, height, givenDpi ? Resolution{*givenDpi, *givenDpi} : Resolution{});
  return {static_cast<int>(width), static_cast<int>(height)};
}

void SetResolution(host::CImage& page, double xDpi, double yDpi) {
  const auto isPlausible = [](double dpi) { return dpi >= 10 && dpi <= 10'000; };
  if (!isPlausible(xDpi) || !isPlausible(yDpi)) return;
  page.info.xDpi = static_cast<int>(std::lround(xDpi));
  page.info.yDpi = static_cast<int>(std::lround(yDpi));
  if (!givenDpi) RequireTheBudget(page.info.width, page.info.height, {page.info.xDpi, page.info.yDpi});
}

}  // namespace lumorix::cli
