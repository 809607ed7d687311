// The readers of the single formats, and what they share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "cli/images/image_file.h"
#include "cli/images/threshold.h"

namespace lumorix::cli {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::unique_ptr<ImageFile> OpenTiff(const std::string& path);
std::unique_ptr<ImageFile> OpenPng(File file);
std::unique_ptr<ImageFile> OpenPbm(File file);

// Refuses a size that the engine would not take, before any memory is spent on it.
host::CImage BlankPage(int64_t width, int64_t height);
// Keeps the default where the file's resolution is no plausible one.
void SetResolution(host::CImage& page, double xDpi, double yDpi);

}  // namespace lumorix::cli
