// Writes pictures as image files.
#pragma once

#include <tiffio.h>

#include <string>

#include "tests/support/picture.h"

namespace lumorix::test {

// Turns pictures into files whose ink is known pixel by pixel, either as PBM bytes in memory or as
// a TIFF with one directory a page. Both take their 1-bit rows from Picture::Packed at (width + 7)
// / 8 bytes, so that a width of 77 takes 10 bytes a row. Grey TIFF pages go through PaleGrey
// instead, at one byte a pixel.
inline std::string PbmBytes(const Picture& picture) {
  const std::vector<uint8_t> rows = picture.Packed((picture.width + 7) / 8);
  return "P4\n# a comment\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n" +
         std::string(rows.begin(), rows.end());
}

struct TiffForm {
  int photometric = PHOTOMETRIC_MINISWHITE;
  bool grey = false;  // Pale ink on paler paper.
  float dotsPerCentimetre = 0;
  float rowsPerCentimetre = 0;  // 0: as many as dots.
};

inline std::vector<uint8_t> PaleGrey(const Picture& picture) {
  std::vector<uint8_t> grey;
  // The size so far is the pixel's index, so ink runs from 150 to 156 and paper from 230 to 236.
  for (const uint8_t ink : picture.pixels) grey.push_back((ink ? 150 : 230) + grey.size() % 7);
  return grey;
}

inline void WriteTiff(const std::string& path, const std::vector<Picture>& pages, TiffForm form = {}) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  for (const Picture& page : pages) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, form.grey ? 8 : 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, form.grey ? COMPRESSION_LZW : COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, form.photometric);
    if (form.dotsPerCentimetre > 0) {
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, form.dotsPerCentimetre);
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION,
                   form.rowsPerCentimetre > 0 ? form.rowsPerCentimetre : form.dotsPerCentimetre);
    }
    std::vector<uint8_t> rows = form.grey ? PaleGrey(page) : page.Packed((page.width + 7) / 8);
    if (!form.grey && form.photometric == PHOTOMETRIC_MINISBLACK) {
      // Packed sets ink bits to 1, which is black only where white is zero.
      for (uint8_t& byte : rows) byte = ~byte;
    }
    // No rows per strip are set, so libtiff's default makes strip 0 the whole page.
    TIFFWriteEncodedStrip(tiff, 0, rows.data(), std::ssize(rows));
    // Ends this page's directory, so that the next page's fields start a new one.
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

}  // namespace lumorix::test
