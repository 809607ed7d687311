// Image files as sources of binary pages: TIFF, PNG and PBM, told apart by their first bytes. Everything here throws
// Failure for a file that is missing, cut or unsupported.
#pragma once

#include <memory>
#include <string>

#include "cli/failure.h"
#include "host/image.h"

namespace lumorix::cli {

class ImageFile {
 public:
  static std::unique_ptr<ImageFile> Open(const std::string& path);
  virtual ~ImageFile() = default;

  virtual int PageCount() const { return 1; }
  // Counted from 0. A page that fails leaves the others readable.
  virtual host::CImage ReadPage(int index) = 0;
};

}  // namespace lumorix::cli
