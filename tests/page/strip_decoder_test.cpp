/*
 * Decodes coded image strips and compares the rows with the picture they were made from. The fax
 * and PackBits strips come from libtiff, which writes a temporary file whose raw strip is read
 * back; short inputs for the other formats and for damaged data are written out as bytes. The
 * decoding helper plays the caller's part: it prepares an image block, feeds the input in pieces
 * through a stream until the image is full, the data ends or an error comes up, and then closes
 * the decoder. Block and pool carry over from piece to piece, so they must outlive the loop.
 */
#include "engine/page/strip_decoder.h"

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>
#include <string>

#include "engine/core/stream.h"
#include "tests/page/page_fixture.h"

namespace lumorix::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Pairs the decoder's name for a coding with libtiff's. Options of 0 leave the Group 3 tag unset.
struct Coding {
  Compression type;
  int tiffCompression;
  int group3Options = 0;
};

Bytes CodeWithLibtiff(const Picture& picture, const Coding& coding) {
  // The random number keeps test processes that run at the same time from writing to the same
  // file.
  const std::string path = ::testing::TempDir() + "lumorix_strip_" + std::to_string(std::random_device()()) + ".tif";
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  // With as many rows per strip as the picture has, strip 0 holds all of it.
  for (const auto& [tag, value] : {std::pair{TIFFTAG_IMAGEWIDTH, picture.width},
                                   {TIFFTAG_IMAGELENGTH, picture.height},
                                   {TIFFTAG_ROWSPERSTRIP, picture.height},
                                   {TIFFTAG_BITSPERSAMPLE, 1},
                                   {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE},
                                   {TIFFTAG_COMPRESSION, coding.tiffCompression}}) {
    TIFFSetField(tiff, tag, value);
  }
  if (coding.group3Options != 0) TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, coding.group3Options);
  Bytes rows = picture.Packed((picture.width + 7) / 8);
  TIFFWriteEncodedStrip(tiff, 0, rows.data(), std::ssize(rows));
  TIFFClose(tiff);

  tiff = TIFFOpen(path.c_str(), "r");
  Bytes strip(TIFFRawStripSize(tiff, 0));
  // Reads the strip as it lies in the file, still coded.
  TIFFReadRawStrip(tiff, 0, strip.data(), std::ssize(strip));
  TIFFClose(tiff);
  std::remove(path.c_str());
  return strip;
}

// Every run code of either colour, then shapes that shift from row to row.
Picture EveryRunLength() {
  std::vector<int> lengths;
  // Steps by 1 up to 64 and then by 61, up to 2687. As 61 is less than 64, every multiple of 64 on
  // the way is met, and the remainders keep changing. Lengths above 2623 need more than one
  // make-up code.
  for (int length = 0; length < 2700; length += length < 64 ? 1 : 61) lengths.push_back(length);
  Picture picture(5403, 2 * static_cast<int>(lengths.size()) + 20);
  // Row 2 * i starts with a white run and a black run of the same length; the longest pair takes
  // 5374 of the 5403 columns. The odd rows between stay white.
  for (int i = 0; i < std::ssize(lengths); ++i) picture.Fill(lengths[i], 2 * i, lengths[i], 1);
  picture.Stamp(Picture::Random(300, 19, 40, 1), 0, picture.height - 20);
  // A black last row begins with a white run of length 0.
  picture.Fill(0, picture.height - 1, picture.width, 1);
  return picture;
}

class StripDecoderTest : public EngineTest {
 protected:
  struct Feed {
    Compression type;
    int inputBytesPerRow = 0;  // 0: as many as the width needs.
    size_t piece = INT_MAX;
    bool reverseBits = false;
  };

  struct Outcome {
    int status = 0;
    int rows = 0;
    Bytes image;
  };

  // Image rows are padded to 32 bits: 21 pixels take 4 bytes, 33 take 8.
  static int Stride(const Picture& picture) { return (picture.width + 31) / 32 * 4; }

  Outcome Decode(Bytes input, const Picture& size, const Feed& feed) const {
    // One spare row lies in front of the image and is cut off at the end. The fill of 0x55 is
    // neither white nor black, so a row that was never written does not pass for a blank one.
    Outcome outcome = {.image = Bytes(static_cast<size_t>(Stride(size)) * (size.height + 1), 0x55)};
    ImageBlock block;
    block.data = block.write = outcome.image.data() + Stride(size);
    block.bytesPerRow = Stride(size);
    block.bytesExpected = Stride(size) * size.height;
    block.width = size.width;
    block.decodePhase = DecodePhase::kFirstCallPending;
    int rowsLeft = size.height;
    // A piece of INT_MAX exceeds the input, so the loop runs once and count falls back to the
    // input's size.
    for (size_t fed = 0;
         fed < input.size() && block.bytesExpected > 0 && outcome.status >= 0 && !Page_HasCodedDataEnded();
         fed += feed.piece) {
      const auto count = static_cast<int>(std::min(feed.piece, input.size() - fed));
      CIoBufferObj stream;
      stream.Attach(input.data() + fed, count, count, 0);
      outcome.status =
          Page_DecodeImageStrip(block, feed.type, feed.inputBytesPerRow ? feed.inputBytesPerRow : (size.width + 7) / 8,
                                rowsLeft, stream.callbacks(), feed.reverseBits, pool_);
    }
    // Runs after an error as well, and before the number of rows is read from the block.
    Page_EndImageDecode(block, feed.type, pool_);
    outcome.rows = block.rowsHeld;
    outcome.image.erase(outcome.image.begin(), outcome.image.begin() + Stride(size));
    return outcome;
  }

  void ExpectDecodes(const Bytes& input, const Picture& picture, Feed feed) const {
    // Single bytes split codes and runs at every byte boundary, so the decoder has to keep its
    // state between calls.
    for (const size_t piece : {size_t{INT_MAX}, size_t{1}}) {
      feed.piece = piece;
      EXPECT_TRUE(Decode(input, picture, feed).image == picture.Packed(Stride(picture)))
          << "type " << static_cast<int>(feed.type) << " in pieces of " << piece;
    }
  }

  PoolId pool_ = Pool_CreateVariable("decoder", PoolFlag::kHeap);
};

constexpr Coding kModifiedHuffman = {Compression::kModifiedHuffman, COMPRESSION_CCITTRLE};
constexpr Coding kGroup3 = {Compression::kT4, COMPRESSION_CCITTFAX3};
constexpr Coding kGroup3TwoDimensional = {Compression::kT4TwoDimensional, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING};
constexpr Coding kGroup4 = {Compression::kT6, COMPRESSION_CCITTFAX4};

TEST_F(StripDecoderTest, DecodesWhatLibtiffCodedWholeOrByteByByteInEitherBitOrder) {
  const Picture picture = EveryRunLength();
  // GROUP3OPT_FILLBITS has libtiff put zero bits before the end-of-line codes so that they end on
  // a byte boundary.
  for (const Coding& coding : {kModifiedHuffman, kGroup3, kGroup3TwoDimensional, kGroup4,
                               Coding{Compression::kT4AlignedEol, COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS},
                               Coding{Compression::kPackBits, COMPRESSION_PACKBITS}}) {
    Bytes strip = CodeWithLibtiff(picture, coding);
    ExpectDecodes(strip, picture, {coding.type});
    // Reverses the same strip in place; with reverseBits set the decoder must arrive at the same
    // picture.
    TIFFReverseBits(strip.data(), std::ssize(strip));
    ExpectDecodes(strip, picture, {.type = coding.type, .reverseBits = true});
  }
}

TEST_F(StripDecoderTest, PadsShortRawRowsAndDropsTheSurplusOfLongOnes) {
  const Picture picture = Picture::Random(21, 5, 50, 2);
  // 21 pixels need 3 bytes and the image has 4 a row: a stride of 3 leaves one to pad, and one of
  // 90 brings 86 too many.
  for (const int inputStride : {3, 4, 90}) {
    ExpectDecodes(picture.Packed(inputStride), picture, {Compression::kRaw, inputStride});
  }
}

TEST_F(StripDecoderTest, PutsTheFirstRowOfABottomUpImageLast) {
  ExpectDecodes({0x80, 0x40, 0x20}, Picture::FromRows({"..#", ".#.", "#.."}), {Compression::kRawBottomUp});
}

TEST_F(StripDecoderTest, CarriesAnInvertedRunIntoTheNextRow) {
  // 0xC3 0x00 is a run of three bytes, 0xFF once inverted: it fills the second half of the first
  // row and all of the second.
  const Picture picture = Picture::FromRows({"##....##########", "################", "........####...."});
  ExpectDecodes({0x3C, 0xC0, 0x77, 0xC3, 0x00, 0xC1, 0xFF, 0x0F}, picture, {Compression::kInvertedRuns});
}

TEST_F(StripDecoderTest, RefusesUnknownTypesAndRunsThatCrossARow) {
  const Picture size(16, 2);
  for (const int type : {0, 9, 10, 12, 14}) {
    EXPECT_EQ(Decode({0, 0, 0, 0}, size, {static_cast<Compression>(type)}).status, kErrBadCompression);
  }
  // 0x80 does nothing in PackBits, and 0xFE repeats the next byte three times, one more than the 2
  // bytes of a row.
  EXPECT_EQ(Decode({0x80, 0xFE, 0xAA}, size, {Compression::kPackBits}).status, kErrBadCompression);
}

TEST_F(StripDecoderTest, RepeatsTheRowAboveADamagedOneOnlyWhereEndOfLineCodesLeadOn) {
  // The rows are white 2, black 6; white 12, which is too long; and white 8.
  const Picture expected = Picture::FromRows({"..######", "..######", "........"});
  // After the row that is too long, the decoder picks up at the next end-of-line code and fills
  // the gap with the row above. Modified Huffman data has no such codes, so the same rows end in
  // an error.
  ExpectDecodes({0x00, 0x01, 0x72, 0x00, 0x01, 0x20, 0x00, 0x01, 0x98}, expected, {Compression::kT4});
  EXPECT_EQ(Decode({0x72, 0x20, 0x98}, expected, {Compression::kModifiedHuffman}).status, kErrBadCompression);
}

TEST_F(StripDecoderTest, EndsOnCutStreamsAndSurvivesNoise) {
  const Picture picture = Picture::Random(200, 40, 30, 3);
  for (const Coding& coding : {kModifiedHuffman, kGroup3, kGroup3TwoDimensional, kGroup4}) {
    Bytes strip = CodeWithLibtiff(picture, coding);
    strip.resize(strip.size() / 2);
    const Outcome cut = Decode(strip, picture, {coding.type});
    EXPECT_GE(cut.status, 0);
    // Half of the bytes give about half of the 40 rows, and a stream that just stops is no error.
    EXPECT_NEAR(cut.rows, 20, 2);
    EXPECT_EQ(Decode(Bytes(5000), picture, {coding.type}).rows, 0);
    // The results are left unchecked, since noise may decode to anything; the calls only have to
    // return.
    for (int seed = 0; seed < 50; ++seed)
      Decode(Picture::Random(8000, 1, seed + 5, seed).Packed(1000), picture, {coding.type});
  }
}

}  // namespace
}  // namespace lumorix::test
