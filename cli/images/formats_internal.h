// The readers of the single formats, and what they share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cli/images/image_file.h"
#include "cli/images/threshold.h"

namespace lumorix::cli {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Tells the format by the first bytes. Each takes a file that is open at its first byte; `name` is for messages.
std::unique_ptr<ImageFile> OpenImage(File file, const std::string& name);
std::unique_ptr<ImageFile> OpenTiff(File file, const std::string& name);
std::unique_ptr<ImageFile> OpenPng(File file);
std::unique_ptr<ImageFile> OpenJpeg(File file);
std::unique_ptr<ImageFile> OpenNetpbm(File file);

// Refuses a size that the engine would not take, before any memory is spent on it.
host::CImage BlankPage(int64_t width, int64_t height);
// Keeps the default where the file's resolution is no plausible one.
void SetResolution(host::CImage& page, double xDpi, double yDpi);

// A count with its thousands marked: "1,258".
inline std::string InThousands(uint64_t count) {
  std::string digits = std::to_string(count);
  for (auto at = static_cast<ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// The line for ImageFile::Warning from the first of what a decoder said while it read past damage; empty when it
// said nothing.
inline std::string DamageWarning(const std::string& first, size_t count) {
  if (count == 0) return "";
  return "damaged or malformed file, read as far as it goes: " + first +
         (count > 1 ? " (and " + std::to_string(count - 1) + " more)" : "");
}

// A file of one page that a decoder reads from the start for each pass over it. `Decoder` takes the file and the
// `Warnings` that keep what it says (their `Warning()` is the page's line) and reads the header; `DecodedRows` takes
// the file and that decoder and is the page's GreyRows.
template <typename Decoder, typename DecodedRows, typename Warnings>
class DecodedFile : public ImageFile {
 public:
  explicit DecodedFile(File file) : file_(std::move(file)) {}

  host::CImage ReadPage(int /*index*/) override {
    warning_.clear();
    Warnings warnings;
    auto decoder = std::make_unique<Decoder>(file_.get(), warnings);
    host::CImage page = BlankPage(decoder->Width(), decoder->Height());
    decoder->ReadResolution(page);
    DecodedRows rows(file_.get(), std::move(decoder));
    Threshold(rows, page);
    warning_ = warnings.Warning();
    return page;
  }

 private:
  File file_;
};

// The luminance of a colour with 8-bit channels.
inline uint8_t Luma(unsigned red, unsigned green, unsigned blue) {
  return static_cast<uint8_t>((77 * red + 150 * green + 29 * blue) / 256);
}

}  // namespace lumorix::cli
