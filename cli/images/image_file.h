// Image files as sources of binary pages: TIFF, PNG, JPEG and the Netpbm formats (PBM, PGM, PPM), told apart by their
// first bytes. Grey and colour pages are decoded a band of rows at a time and thresholded, so that reading one takes
// little more memory than its binary page. Everything here throws Failure for a file that is missing, unsupported,
// damaged past reading or too large for the engine's memory budget (the module setting Kernel.Ocr.Lrx.Memorysize, or
// the engine's default when it is unset, as on the direct route); a page that is read past damage says so in Warning.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/failure.h"
#include "host/image.h"

namespace lumorix::cli {

constexpr char kStandardInput[] = "-";  // As an image: the image comes on standard input.

class ImageFile {
 public:
  // kStandardInput reads the image from standard input, which may be a pipe.
  static std::unique_ptr<ImageFile> Open(const std::string& path);
  // The resolution that the command gives every page in place of the files' own, if it gives one. Pages are
  // refused before decoding where the memory budget cannot take them at the resolution that they will be read at.
  static void UseResolution(std::optional<int> dpi);
  virtual ~ImageFile() = default;

  virtual int PageCount() const { return 1; }
  // Counted from 0. A page that fails leaves the others readable.
  virtual host::CImage ReadPage(int index) = 0;
  // Why the page read last may differ from what was meant (damaged data that the decoder read past), as one line;
  // empty when it was read cleanly.
  virtual std::string Warning() const { return warning_; }

 protected:
  std::string warning_;
};

}  // namespace lumorix::cli
