/*
 * Encodes parts of one synthetic page with the picture coders and checks what comes out against
 * the source rows or literal bytes. Decoding is left to libtiff and Ghostscript, so a mistake in
 * the encoder cannot be cancelled by the same mistake in a decoder of its own. Prepare replaces
 * the region and fills region_ and info_, which the libtiff helper reads, so it has to run first.
 * Bands drains the prepared coder, and each further decoding therefore needs another Prepare.
 */
#include "engine/writers/picture_encoder.h"

#include <tiffio.h>

#include "tests/support/engine_fixture.h"
#include "tests/writers/judges.h"

namespace lumorix::test {
namespace {

using enum PicCoderType;
using enum RegionAttr;

// Box edges are inclusive: {3, 0, 5399, 29} gives 5397 by 30 pixels. Stamping at the negated
// corner moves the box's corner to 0, 0, and whatever falls outside the part is dropped.
Picture Cut(const Picture& page, const Rect& box) {
  Picture part(box.Width(), box.Height());
  part.Stamp(page, -box.left, -box.top);
  return part;
}

std::string Rows(const Picture& picture) {
  // Rows are rounded up to whole bytes, 5397 pixels to 675, to match the layout the decoders
  // deliver.
  const std::vector<uint8_t> rows = picture.Packed((picture.width + 7) / 8);
  return {rows.begin(), rows.end()};
}

class PictureEncoder : public SessionTest {
 protected:
  // Noise, then rows that differ little, then runs longer than any one code.
  PictureEncoder() {
    page_.Stamp(Picture::Random(5400, 6, 50, 1), 0, 0);
    page_.Stamp(Picture::Random(5400, 6, 2, 2), 0, 6);
    // One run per row, with ends that shift by a few pixels: row 12 starts at 4 and is 52 long,
    // row 13 starts at 1 and is 53 long.
    for (int y = 12; y < 22; ++y) page_.Fill(y * y % 7, y, 40 + y, 1);
    page_.Fill(0, 24, 5400, 2);
    // The longest run code in T.4 and T.6 stands for 2560 pixels. A box starting at column 3 meets
    // a white run of exactly 2560 here, followed by 2700 black pixels that no single code can
    // cover.
    page_.Fill(2563, 27, 2700, 1);
    EXPECT_EQ(LoadImage(page_), kOk);
  }

  int Prepare(const Rect& box, std::initializer_list<PropRecord> attributes) {
    // Tests call this in loops, so the regions of the previous round have to go first.
    D_DeleteRegion(kEveryList);
    region_ = DefineZone({box}, kNonTextZones);
    EXPECT_EQ(Rgn_Define(region_, attributes), region_);
    const int status = Enc_PreparePicture(region_);
    // A failed preparation must leave no coder behind, and the query has to say so.
    EXPECT_EQ(D_GetPictureInfo(region_, info_), status == kOk ? kOk : kErrNoPictureCoder);
    return status;
  }

  std::vector<std::string> Bands() const {
    std::vector<std::string> bands;
    // Zero ends the loop, and so does a negative status; an error then shows up as missing rows in
    // the caller's comparison.
    for (int size; (size = Enc_EncodeNextBand(region_)) > 0;) {
      StringStream band;
      while (Enc_ReadEncoded(region_, 100, band.callbacks()) > 0) continue;
      EXPECT_EQ(std::ssize(band.bytes), size);
      bands.push_back(band.bytes);
    }
    return bands;
  }

  // The bands become the strips of a TIFF file.
  std::string DecodedByLibtiff(int compression) const {
    TIFF* tiff = TIFFOpen(folder_.Path("bands.tif").c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, info_.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, info_.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, info_.bitsPerSample);
    // One band is one strip. With 30 rows and bands of 7 there are five strips, the last holding
    // only 2 rows.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, info_.bandRows);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    uint32_t strips = 0;
    for (std::string& band : Bands()) TIFFWriteRawStrip(tiff, strips++, band.data(), std::ssize(band));
    // Closing writes the directory, without which the file could not be opened for reading below.
    TIFFClose(tiff);

    tiff = TIFFOpen(folder_.Path("bands.tif").c_str(), "r");
    std::string rows;
    for (uint32_t strip = 0; strip < strips; ++strip) {
      std::string bytes(TIFFStripSize(tiff), '\0');
      // The call returns the number of bytes decoded, which trims the short last strip; -1 asks
      // for the whole strip.
      rows += bytes.substr(0, TIFFReadEncodedStrip(tiff, strip, bytes.data(), -1));
    }
    TIFFClose(tiff);
    return rows;
  }

  // The filters are applied from left to right to the file "data", and the result is copied to
  // standard output byte by byte. They end up inside a single-quoted argument, so they must not
  // contain a single quote.
  std::string DecodedByGhostscript(const std::string& data, const std::string& filters) const {
    folder_.Write("data", data);
    return RunIn(folder_, "gs -q -dNODISPLAY -dBATCH -dNOSAFER -c '/out (%stdout) (w) file def /in (data) (r) file " +
                              filters + " def { in read { out exch write } { exit } ifelse } loop out flushfile'");
  }

  Picture page_{5400, 32};
  const ScratchFolder folder_;
  int region_ = 0;
  PicInfo info_;
};

TEST_F(PictureEncoder, EveryCoderGivesBackTheSourceBits) {
  // Where the partner is COMPRESSION_NONE, the bands themselves must already be the plain packed
  // rows.
  const std::pair<PicCoderType, int> coders[] = {{kModifiedHuffman, COMPRESSION_CCITTRLE},
                                                 {kT4, COMPRESSION_CCITTFAX3},
                                                 {kT4AlignedEol, COMPRESSION_CCITTFAX3},
                                                 {kT6, COMPRESSION_CCITTFAX4},
                                                 {kRaw, COMPRESSION_NONE},
                                                 {PicCoderType{7}, COMPRESSION_NONE},
                                                 {kPackBits, COMPRESSION_PACKBITS}};
  for (const auto& [coder, compression] : coders) {
    // Widths of 5397, 64 and 2 pixels: two end inside a byte and one on a byte boundary. The
    // heights of 30, 31 and 32 rows all leave a short last band of 2, 3 or 4 rows.
    for (const Rect box : {Rect{3, 0, 5399, 29}, Rect{0, 1, 63, 31}, Rect{5, 0, 6, 31}}) {
      SCOPED_TRACE(testing::Message() << "coder " << static_cast<int>(coder) << ", width " << box.Width());
      ASSERT_EQ(Prepare(box, {PropRecord::Int(kCoderType, coder), PropRecord::Int(kBandRows, 7)}), kOk);
      EXPECT_TRUE(DecodedByLibtiff(compression) == Rows(Cut(page_, box)));
    }
  }
}

TEST_F(PictureEncoder, Ascii85GivesBackTheSourceBits) {
  const Rect box = {3, 0, 5399, 29};
  StringStream rectangle;
  int rowBytes = 0;
  Enc_PageRectToBytes(box, rectangle.callbacks(), true, rowBytes, false);
  EXPECT_TRUE(DecodedByGhostscript(rectangle.bytes, "/ASCII85Decode filter") == Rows(Cut(page_, box)));
  // Runs after the comparison because it writes to the same stream.
  EXPECT_EQ(Enc_PageRectToBytes({0, 0, 5400, 5}, rectangle.callbacks(), true, rowBytes, false), 0);

  // Zero band rows put the whole picture into a single band, so the second write below finds
  // nothing left.
  ASSERT_EQ(Prepare(box, {PropRecord::Int(kCoderType, kT4AlignedEol), PropRecord::Int(kBandRows, 0)}), kOk);
  StringStream band;
  const int written = Enc_WriteBandToStream(region_, band.callbacks(), 13, true);
  EXPECT_EQ(written, std::ssize(band.bytes));
  EXPECT_EQ(Enc_WriteBandToStream(region_, band.callbacks(), 13, true), kErrNoOutput);
  // With EndOfBlock false the decoder stops after the given 30 rows, and BlackIs1 matches the
  // page, where a set bit is black.
  EXPECT_TRUE(DecodedByGhostscript(band.bytes,
                                   "/ASCII85Decode filter << /Columns 5397 /Rows 30 /EndOfLine true /EndOfBlock false "
                                   "/EncodedByteAlign true /BlackIs1 true >> /CCITTFaxDecode filter") ==
              Rows(Cut(page_, box)));
}

// Run coders, row coders and plain rows each take the resampled rows their own way.
TEST_F(PictureEncoder, ResamplesToExactlyTheOutputSize) {
  const Rect box = {10, 0, 109, 29};
  const std::pair<PicCoderType, int> coders[] = {{kT6, COMPRESSION_CCITTFAX4},
                                                 {kModifiedHuffman, COMPRESSION_CCITTRLE},
                                                 {kRaw, COMPRESSION_NONE},
                                                 {PicCoderType{7}, COMPRESSION_NONE},
                                                 {kPackBits, COMPRESSION_PACKBITS}};
  for (const auto& [coder, compression] : coders) {
    // Requests beyond the limits are held at 500 and 20 percent: 900 percent of 100 by 30 pixels
    // gives 500 by 150, and 10 percent gives 20 by 6.
    for (const auto& [percent, width, height] :
         {std::tuple{300, 300, 90}, {900, 500, 150}, {70, 70, 21}, {10, 20, 6}}) {
      SCOPED_TRACE(testing::Message() << "coder " << static_cast<int>(coder) << ", " << percent << " percent");
      ASSERT_EQ(Prepare(box, {PropRecord::Int(kCoderType, coder), PropRecord::Int(kScalePercent, percent),
                              PropRecord::Int(kBandRows, 4)}),
                kOk);
      Picture expected(width, height);
      for (int y = 0; y < height; ++y) {
        // The first and last output pixels fall on the first and last source pixels. At width 20,
        // x = 1 reads column 10 + 99 / 19 = 15, and x = 19 reads column 109.
        for (int x = 0; x < width; ++x) expected.Set(x, y, page_.At(10 + x * 99 / (width - 1), y * 29 / (height - 1)));
      }
      EXPECT_TRUE(DecodedByLibtiff(compression) == Rows(expected));
    }
  }
}

TEST_F(PictureEncoder, KeepsTargetResolutionsBetween50And600UnlessThePageIsOutsideToo) {
  const Rect box = {10, 0, 109, 29};
  // Sizes follow the resolution after limiting and are rounded down: 30 dpi becomes 50, and 100 *
  // 50 / 300 gives 16 columns.
  const auto prepare = [&](int xDpi, int yDpi) {
    EXPECT_EQ(Prepare(box, {PropRecord::Int(kTargetXDpi, xDpi), PropRecord::Int(kTargetYDpi, yDpi)}), kOk);
    return std::tuple{info_.xDpi, info_.yDpi, info_.width, info_.height};
  };
  // 100 x 30 pixels at 300 dpi.
  EXPECT_EQ(prepare(30, 800), std::tuple(50, 600, 16, 60));
  // -1 keeps the page's own resolution.
  EXPECT_EQ(prepare(-1, 600), std::tuple(300, 600, 100, 60));
  ASSERT_EQ(LoadImage(page_, 30, 30), kOk);
  // On a page of 30 dpi a target of 40 is kept, giving 100 * 40 / 30 = 133 columns, while 20 is
  // still raised to 50.
  EXPECT_EQ(prepare(40, 20), std::tuple(40, 50, 133, 50));
}

TEST_F(PictureEncoder, ReducesToGreyOnlyWithPackBits) {
  const auto prepare = [&](PicCoderType coder) {
    // Two white rows above two black ones, 8 pixels wide; halving the resolution leaves 4 by 2
    // samples, or two bytes a row.
    return Prepare({0, 22, 7, 25}, {PropRecord::Int(kCoderType, coder), PropRecord::Int(kBitsPerSample, 4),
                                    PropRecord::Int(kTargetXDpi, 150), PropRecord::Int(kTargetYDpi, 150)});
  };
  EXPECT_EQ(prepare(kT6), kErrBadArgument);
  ASSERT_EQ(prepare(kPackBits), kOk);
  // Grey samples count upwards to white, the reverse of the one-bit pictures. The explicit length
  // keeps the zero bytes in the string.
  EXPECT_EQ(DecodedByLibtiff(COMPRESSION_PACKBITS), std::string("\xFF\xFF\0\0", 4));
}

TEST_F(PictureEncoder, LeavesWhiteWhatLiesOutsideTheRegion) {
  region_ = DefineZone({{0, 24, 15, 24}, {8, 25, 11, 25}}, kNonTextZones);
  Rgn_SetAttr(region_, kCoderType, kRaw);
  ASSERT_EQ(Enc_PreparePicture(region_), kOk);
  // Both page rows are black from edge to edge, but in the second only columns 8 to 11 belong to
  // the region, hence 00 F0.
  EXPECT_THAT(Bands(), testing::ElementsAre(std::string("\xFF\xFF\0\xF0", 4)));
  EXPECT_EQ(Enc_PreparePicture(region_ + 1), kErrUnreadableRegion);
}

}  // namespace
}  // namespace lumorix::test
