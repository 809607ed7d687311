// Writes pictures as grey and colour image files of every format and layout that the command reads. Ink is a dark and
// paper a light level, both with a little grain; a colour pixel is grey, so its luminance is the same level.
#pragma once

#include <png.h>
#include <tiffio.h>

#include <cstdio>
// Needs <cstdio> before it.
#include <jpeglib.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/picture.h"

namespace lumorix::test {

// Renders a picture's ink as grey levels and stores them through libtiff, libpng or libjpeg, or by
// hand as netpbm bytes. GreyLevel fixes the level of a pixel from its ink and index; GreySamples
// packs these levels into rows for the TIFF and PNG writers, while the JPEG and netpbm ones ask
// for them pixel by pixel. An oriented TIFF is first rearranged by StoredAs, so its grain follows
// the stored order and not the upright one. The bomb writers make small files with huge claimed
// sides, the PNG one by patching an ordinary file and renewing its header checksum.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// The checksum of PNG chunks.
inline uint32_t Crc32(std::string_view bytes) {
  // Starts from all ones and is inverted at the end, as PNG defines it; no bytes at all give 0.
  uint32_t crc = 0xFFFFFFFF;
  for (const char byte : bytes) {
    // Without the cast, a byte from 0x80 up would be sign-extended where char is signed, and flip
    // the upper 24 bits too.
    crc ^= static_cast<uint8_t>(byte);
    // The shift binds tighter than the exclusive or: the register moves down one bit, then takes
    // the polynomial if the bit that fell out was 1.
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320 : 0);
  }
  return ~crc;
}

// Ink gives 90 to 96 and paper 225 to 231, so the grain leaves a wide gap between them. The index
// counts pixels row by row: ink at index 9 gives 90 + 2 = 92.
inline int GreyLevel(const Picture& picture, size_t index) {
  return (picture.pixels[index] ? 90 : 225) + static_cast<int>(index % 7);
}

// The pixels as samples of `bits` each (1 to 16), `channels` of them a pixel (the last one opacity when it is
// the second or the fourth), packed into rows as TIFF, PNG and PGM store them.
inline std::vector<uint8_t> GreySamples(const Picture& picture, int bits, int channels, bool whiteIsZero = false,
                                        bool bigEndian = false) {
  // Each row starts on a byte of its own: 77 pixels of one 1-bit channel take 10 bytes, the last 3
  // bits unused.
  const size_t rowBytes = (static_cast<size_t>(picture.width) * channels * bits + 7) / 8;
  // Has to start as zeros, since samples of up to 8 bits are or-ed into their bytes.
  std::vector<uint8_t> rows(rowBytes * picture.height);
  const int largest = (1 << bits) - 1;
  const bool hasOpacity = channels == 2 || channels == 4;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const size_t index = static_cast<size_t>(y) * picture.width + x;
      const int level = whiteIsZero ? 255 - GreyLevel(picture, index) : GreyLevel(picture, index);
      for (int channel = 0; channel < channels; ++channel) {
        const bool isOpacity = hasOpacity && channel == channels - 1;
        // Scales 0..255 to 0..largest, to the nearest value. At 4 bits level 90 becomes (1350 +
        // 127) / 255 = 5; at 1 bit ink becomes 0 and paper 1, or the reverse with whiteIsZero.
        // Opacity is full and is not inverted.
        const int sample = ((isOpacity ? 255 : level) * largest + 127) / 255;
        // Samples fill a byte from its high end: the third 2-bit sample starts at bit 4 and is
        // shifted left by 8 - 2 - 4 = 2. Below 16, `bits` has to divide 8, as each sample goes
        // into a single byte.
        const size_t bit = (static_cast<size_t>(x) * channels + channel) * bits;
        uint8_t* at = &rows[y * rowBytes + bit / 8];
        if (bits == 16) {
          const uint16_t wide = static_cast<uint16_t>(sample);
          // libtiff takes 16-bit samples in the machine's own order, which is little-endian here,
          // while PNG wants the high byte first.
          at[bigEndian ? 0 : 1] = static_cast<uint8_t>(wide >> 8);
          at[bigEndian ? 1 : 0] = static_cast<uint8_t>(wide);
        } else {
          *at |= static_cast<uint8_t>(sample << (8 - bits - bit % 8));
        }
      }
    }
  }
  return rows;
}

// The pixels as a file of the given orientation stores them, by the orientations' definitions: where the stored rows
// run down the page (5 to 8), row 0 is the left or right edge and column 0 the top or bottom one.
inline Picture StoredAs(const Picture& upright, int orientation) {
  const int width = upright.width;
  const int height = upright.height;
  // Orientations 5 to 8 swap the sides: a page of 4000 x 6000 is stored 6000 wide and 4000 high.
  const bool isTransposed = orientation >= ORIENTATION_LEFTTOP;
  Picture stored = isTransposed ? Picture(height, width) : Picture(width, height);
  for (int y = 0; y < stored.height; ++y) {
    for (int x = 0; x < stored.width; ++x) {
      // The top-left orientation keeps these, as does any value that the switch doesn't list.
      int uprightX = x;
      int uprightY = y;
      switch (orientation) {
        case ORIENTATION_TOPRIGHT: uprightX = width - 1 - x; break;
        case ORIENTATION_BOTRIGHT: uprightX = width - 1 - x, uprightY = height - 1 - y; break;
        case ORIENTATION_BOTLEFT: uprightY = height - 1 - y; break;
        case ORIENTATION_LEFTTOP: uprightX = y, uprightY = x; break;
        // Stored row 0 is the right edge read downwards: in a page 4000 wide, stored (10, 0) comes
        // from upright (3999, 10).
        case ORIENTATION_RIGHTTOP: uprightX = width - 1 - y, uprightY = x; break;
        case ORIENTATION_RIGHTBOT: uprightX = width - 1 - y, uprightY = height - 1 - x; break;
        case ORIENTATION_LEFTBOT: uprightX = y, uprightY = height - 1 - x; break;
        default: break;
      }
      stored.Set(x, y, upright.At(uprightX, uprightY));
    }
  }
  return stored;
}

// The fields have to fit each other, as the writer doesn't adjust them: RGB needs 3 channels, or 4
// with opacity. libtiff takes tile sides in multiples of 16 only.
struct ColourTiff {
  int photometric = PHOTOMETRIC_MINISBLACK;
  int bits = 8;
  int channels = 1;  // With opacity last when 2 or 4.
  int compression = COMPRESSION_LZW;
  int orientation = ORIENTATION_TOPLEFT;
  int rowsPerStrip = 0;   // 0: the page is one strip.
  int tileSide = 0;       // Tiles, not strips, when positive.
  bool isPlanar = false;  // One plane a channel.
  float xDpi = 0;         // Of the stored rows; none when 0.
  // Written only when xDpi is positive, and then as it stands, so the two are set together.
  float yDpi = 0;
};

// `picture` as it is to be seen, stored in the form's orientation.
inline void WriteColourTiff(const std::string& path, const Picture& upright, const ColourTiff& form) {
  const Picture picture = StoredAs(upright, form.orientation);
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height);
  if (form.xDpi > 0) {
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, form.xDpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, form.yDpi);
  }
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, form.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, form.channels);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, form.compression);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, form.orientation);
  const bool isYCbCr = form.photometric == PHOTOMETRIC_YCBCR;
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, form.photometric);
  // Lets the rows be given as RGB, which libtiff's JPEG codec converts itself. This tag and the
  // quality belong to that codec, so they can be set only after the compression.
  if (isYCbCr) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  if (form.compression == COMPRESSION_JPEG) TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 100);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, form.isPlanar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  if (form.channels == 2 || form.channels == 4) {
    const uint16_t opacity = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &opacity);
  }
  if (form.photometric == PHOTOMETRIC_PALETTE) {
    // A grey ramp over all indexes, so that the scaled samples serve as indexes unchanged: at 4
    // bits, index 5 maps to 5 * 65535 / 15 = 21845, which is 85 of 255.
    std::vector<uint16_t> map(size_t{1} << form.bits);
    for (size_t index = 0; index < map.size(); ++index)
      map[index] = static_cast<uint16_t>(index * 65535 / (map.size() - 1));
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
  }

  const bool whiteIsZero = form.photometric == PHOTOMETRIC_MINISWHITE;
  // When planar, the rows hold a single channel and are written again for each plane.
  const auto planeChannels = form.isPlanar ? 1 : form.channels;
  const std::vector<uint8_t> rows = GreySamples(picture, form.bits, planeChannels, whiteIsZero);
  const size_t rowBytes = rows.size() / picture.height;
  const int planes = form.isPlanar ? form.channels : 1;
  if (form.tileSide > 0) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, form.tileSide);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, form.tileSide);
    // Tiles are filled by whole bytes, so a plane's channels times the bits must be a multiple of
    // 8: three channels of 8 bits give 3.
    const size_t pixelBytes = static_cast<size_t>(planeChannels * form.bits / 8);
    std::vector<uint8_t> tile(static_cast<size_t>(form.tileSide) * form.tileSide * pixelBytes);
    for (int plane = 0; plane < planes; ++plane) {
      for (int top = 0; top < picture.height; top += form.tileSide) {
        for (int left = 0; left < picture.width; left += form.tileSide) {
          // Tiles at the right and bottom edges reach past the picture. At 4000 pixels and a side
          // of 256 the last column of tiles has only 160 pixels to copy; the rest must not keep
          // those of the tile before.
          std::fill(tile.begin(), tile.end(), 0);
          for (int y = 0; y < form.tileSide && top + y < picture.height; ++y) {
            for (int x = 0; x < form.tileSide && left + x < picture.width; ++x) {
              for (size_t byte = 0; byte < pixelBytes; ++byte)
                tile[(y * form.tileSide + x) * pixelBytes + byte] =
                    rows[(top + y) * rowBytes + (left + x) * pixelBytes + byte];
            }
          }
          // libtiff finds the tile by the position of its first pixel and the plane.
          TIFFWriteTile(tiff, tile.data(), left, top, 0, static_cast<uint16_t>(plane));
        }
      }
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, form.rowsPerStrip > 0 ? form.rowsPerStrip : picture.height);
    // Plane by plane and each from the top down, since libtiff can't go back within a compressed
    // strip.
    for (int plane = 0; plane < planes; ++plane) {
      for (int y = 0; y < picture.height; ++y)
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(&rows[y * rowBytes]), y, static_cast<uint16_t>(plane));
    }
  }
  TIFFWriteDirectory(tiff);
  TIFFClose(tiff);
}

// PNG allows only some depths for each colour type: a palette takes at most 8 bits, colour 8 or
// 16.
struct ColourPng {
  int colourType = PNG_COLOR_TYPE_GRAY;
  int bits = 8;
  bool isInterlaced = false;
  int pixelsPerMetre = 7874;  // 200 dpi.
};

inline void WriteColourPng(const std::string& path, const Picture& picture, const ColourPng& form = {}) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, picture.width, picture.height, form.bits, form.colourType,
               form.isInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, 0, 0);
  png_set_pHYs(png, info, form.pixelsPerMetre, form.pixelsPerMetre, PNG_RESOLUTION_METER);
  // Stays 1 for a palette, where a pixel is one index.
  int channels = 1;
  if (form.colourType == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette(size_t{1} << form.bits);
    for (size_t index = 0; index < palette.size(); ++index) {
      // The same ramp as in the TIFF palette, in 8 bits: of 16 entries, number 5 has the level 85.
      const auto level = static_cast<png_byte>(index * 255 / (palette.size() - 1));
      palette[index] = {level, level, level};
    }
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  } else {
    // Known only after png_set_IHDR, from the colour type: 1 for grey, 3 for RGB, one more with
    // opacity.
    channels = png_get_channels(png, info);
  }
  png_write_info(png, info);
  std::vector<uint8_t> rows = GreySamples(picture, form.bits, channels, false, /*bigEndian=*/true);
  const size_t rowBytes = rows.size() / picture.height;
  std::vector<png_bytep> rowPointers;
  // Interlacing goes over the image in seven passes, so libpng gets all rows at once. The pointers
  // lead into `rows`, which must not be resized before the image is written.
  for (int y = 0; y < picture.height; ++y) rowPointers.push_back(&rows[y * rowBytes]);
  png_write_image(png, rowPointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// The colours are those of the rows handed to libjpeg, not of the file: by its defaults, JCS_RGB
// is stored as YCbCr.
struct ColourJpeg {
  J_COLOR_SPACE colours = JCS_GRAYSCALE;
  int dotsPerInch = 0;  // None when 0.
  bool isProgressive = false;
};

inline void WriteJpeg(const std::string& path, const Picture& picture, const ColourJpeg& form = {}) {
  jpeg_compress_struct coder = {};
  jpeg_error_mgr errors = {};
  // Set before the coder is created, as creating it can already report an error.
  coder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&coder);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  jpeg_stdio_dest(&coder, file);
  coder.image_width = picture.width;
  coder.image_height = picture.height;
  const int channels = form.colours == JCS_GRAYSCALE ? 1 : form.colours == JCS_CMYK ? 4 : 3;
  coder.input_components = channels;
  coder.in_color_space = form.colours;
  // Chooses the file's colours by in_color_space, which must be set by now, and resets quality,
  // scan order and density, so these have to follow.
  jpeg_set_defaults(&coder);
  jpeg_set_quality(&coder, 100, TRUE);
  if (form.isProgressive) jpeg_simple_progression(&coder);
  if (form.dotsPerInch > 0) {
    // Dots per inch. The density is kept in the JFIF header, which libjpeg writes for grey and
    // YCbCr files but not for CMYK.
    coder.density_unit = 1;
    coder.X_density = coder.Y_density = static_cast<UINT16>(form.dotsPerInch);
  }
  jpeg_start_compress(&coder, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(picture.width) * channels);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const int level = GreyLevel(picture, static_cast<size_t>(y) * picture.width + x);
      for (int channel = 0; channel < channels; ++channel) {
        // CMYK is stored inverted, as with the Adobe marker that libjpeg writes: no cyan, magenta or yellow, and the
        // black as the lightness.
        row[x * channels + channel] = static_cast<uint8_t>(channels == 4 && channel < 3 ? 255 : level);
      }
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&coder, &pointer, 1);
  }
  // Writes out what the coder still buffers, so it has to come before the file is closed.
  jpeg_finish_compress(&coder);
  jpeg_destroy_compress(&coder);
  std::fclose(file);
}

// P2, P3, P5 or P6.
inline std::string NetpbmBytes(const Picture& picture, char type, int largest = 255) {
  const bool isColour = type == '3' || type == '6';
  const int channels = isColour ? 3 : 1;
  std::string bytes = std::string("P") + type + "\n# drawn\n" + std::to_string(picture.width) + " " +
                      std::to_string(picture.height) + "\n" + std::to_string(largest) + "\n";
  for (size_t index = 0; index < picture.pixels.size(); ++index) {
    // Rounds down, unlike GreySamples: with a largest value of 15, ink at level 90 becomes 5 and
    // paper at 225 becomes 13.
    const int sample = GreyLevel(picture, index) * largest / 255;
    for (int channel = 0; channel < channels; ++channel) {
      if (type == '2' || type == '3') {
        // Plain types hold decimal numbers, which a blank or a line break may part. The breaks
        // come at indexes 8, 17, 26 and so on, whatever the picture's width.
        bytes += std::to_string(sample) + (index % 9 == 8 ? "\n" : " ");
      } else {
        // Above 255 a sample takes two bytes, high one first: with a largest value of 1000, level
        // 90 becomes 352, stored as 0x01 0x60.
        if (largest > 255) bytes += static_cast<char>(sample >> 8);
        bytes += static_cast<char>(sample & 0xFF);
      }
    }
  }
  return bytes;
}

// Images that say they are 32767 pixels square, with a few bytes of data: decoded, they would take gigabytes.
constexpr int kBombSide = 32767;

inline void WriteTiffBomb(const std::string& path) {
  const uint8_t someBytes[64] = {};
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kBombSide);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kBombSide);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // One strip for the whole page, which would decode to 3 * 32767 * 32767 bytes, about 3.2
  // billion.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kBombSide);
  // A raw strip bypasses the encoder, so the file holds just these 64 bytes as the strip's
  // compressed data.
  TIFFWriteRawStrip(tiff, 0, const_cast<uint8_t*>(someBytes), sizeof someBytes);
  TIFFWriteDirectory(tiff);
  TIFFClose(tiff);
}

inline void WritePngBomb(const std::string& path) {
  WriteColourPng(path, Picture(8, 8));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // Must have room for the whole small file, as anything beyond it would be lost when the file is
  // written back.
  std::string png(4096, '\0');
  png.resize(std::fread(png.data(), 1, png.size(), file));
  std::fclose(file);
  const char side[] = "\0\0\x7F\xFF";  // The header's width and height, which its checksum covers.
  // The signature takes 8 bytes, the header's length and type 4 each, so the width is at 16 and
  // the height at 20. The explicit count of 4 is needed because the string starts with a zero
  // byte.
  png.replace(16, 4, side, 4).replace(20, 4, side, 4);
  // Covers the type and the 13 bytes of data, 12 to 28, but not the length before them. It is
  // taken after the sides are changed, and stored from byte 29, high byte first; with a stale one,
  // a reader could reject the file for its checksum before it looks at the size.
  const uint32_t checksum = Crc32(std::string_view(png).substr(12, 17));
  for (int byte = 0; byte < 4; ++byte) png[29 + byte] = static_cast<char>(checksum >> (24 - 8 * byte));
  WriteBytes(path, png);
}

}  // namespace lumorix::test
