// Damaged and hostile image files: each page is read as far as its data go, with one warning that gives the reason,
// or refused with the reason, in bounded time and memory.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/images/image_file.h"
#include "tests/cli/image_files.h"
#include "tests/cli/image_formats.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

class DamagedImages : public testing::Test {
 protected:
  const Picture picture_ = Picture::Random(64, 40, 30, 7);
  const ScratchFolder folder_;
};

std::string FailureOf(const std::string& path) {
  try {
    cli::ImageFile::Open(path)->ReadPage(0);
  } catch (const cli::Failure& failure) {
    return failure.what();
  }
  return "";
}

// The row that the warning says the samples stop in, counted from 1; 0 where it names none.
int StoppingRow(const std::string& warning) {
  const size_t at = warning.find("stop in row ");
  return at == std::string::npos ? 0 : std::stoi(warning.substr(at + 12));
}

// The PNG's chunks, each its four-letter type and its data.
struct Chunk {
  std::string type;
  std::string data;
};

std::vector<Chunk> ChunksOf(const std::string& png) {
  std::vector<Chunk> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const auto byte = [&](size_t index) { return static_cast<uint32_t>(static_cast<uint8_t>(png[index])); };
    const uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
    at += 12 + length;
  }
  return chunks;
}

std::string BigEndian(uint32_t number) {
  return {static_cast<char>(number >> 24), static_cast<char>(number >> 16), static_cast<char>(number >> 8),
          static_cast<char>(number)};
}

// The checksum of a PNG chunk, bit by bit as the format defines it.
uint32_t ChunkCrc(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const char character : bytes) {
    crc ^= static_cast<uint8_t>(character);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

std::string ChunkBytes(const std::string& type, const std::string& data, uint32_t crcFlip = 0) {
  return BigEndian(static_cast<uint32_t>(data.size())) + type + data + BigEndian(ChunkCrc(type + data) ^ crcFlip);
}

// A PNG as encoders write a large one: its compressed image data in many chunks, of `idatBytes` each.
struct Png {
  std::string head;    // The signature and the chunks before the image data.
  std::string stream;  // The compressed image data.

  static Png Of(const std::string& file) {
    Png png = {.head = file.substr(0, 8), .stream = ""};
    for (const Chunk& chunk : ChunksOf(file)) {
      if (chunk.type == "IDAT") {
        png.stream += chunk.data;
      } else if (chunk.type != "IEND") {
        png.head += ChunkBytes(chunk.type, chunk.data);
      }
    }
    return png;
  }
  // With a wrong checksum on the chunk of the image data numbered `damagedChunk`.
  std::string Bytes(size_t idatBytes = 64, int damagedChunk = -1) const {
    std::string bytes = head;
    for (size_t at = 0, index = 0; at < stream.size(); at += idatBytes, ++index)
      bytes += ChunkBytes("IDAT", stream.substr(at, idatBytes), static_cast<int>(index) == damagedChunk ? 1 : 0);
    return bytes + ChunkBytes("IEND", "");
  }
};

std::string PngBytes(const ScratchFolder& folder, const Picture& picture, const ColourPng& form = {}) {
  WriteColourPng(folder.Path("written.png"), picture, form);
  return folder.Read("written.png");
}

// The row that the warning says the image data stop in, counted from 1; 0 where it names none.
int PngStoppingRow(const std::string& warning) {
  const size_t at = warning.find("stop in row ");
  return at == std::string::npos ? 0 : std::stoi(warning.substr(at + 12));
}

TEST_F(DamagedImages, ANetpbmImageCutShortKeepsTheRowsAboveTheCut) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"bitmap.pbm", PbmBytes(picture_)},
      {"digits.pbm", "P1 64 40\n" +
                         [&] {
                           std::string digits;
                           for (const uint8_t ink : picture_.pixels) digits += ink ? "1 " : "0 ";
                           return digits;
                         }()},
      {"grey.pgm", NetpbmBytes(picture_, '5')},
      {"deep.pgm", NetpbmBytes(picture_, '5', 65535)},
      {"colour.ppm", NetpbmBytes(picture_, '6')},
      {"plain.pgm", NetpbmBytes(picture_, '2')},
  };
  for (const auto& image : cases) {
    SCOPED_TRACE(image.name);
    // Cut a little past row 24, the header aside.
    const size_t cut = image.bytes.size() * 97 / 160;
    folder_.Write(image.name, image.bytes.substr(0, cut));
    const auto file = cli::ImageFile::Open(folder_.Path(image.name));
    const host::CImage page = file->ReadPage(0);
    EXPECT_THAT(file->Warning(), MatchesRegex("damaged or malformed file, read as far as it goes: the samples stop in "
                                              "row [0-9]+ of 40"));
    const int stop = StoppingRow(file->Warning());
    EXPECT_GE(stop, 23);
    EXPECT_LE(stop, 25);
    Picture kept = picture_;
    kept.Fill(0, stop - 1, kept.width, kept.height - stop + 1, false);
    int differences = 0;
    for (int y = 0; y < kept.height; ++y) {
      for (int x = 0; x < kept.width; ++x) differences += page.IsInk(x, y) != kept.At(x, y);
    }
    EXPECT_LE(differences, kept.width * kept.height / 200);
  }
}

TEST_F(DamagedImages, ANetpbmImageThatCannotBeReadSaysWhy) {
  const struct {
    const char* bytes;
    const char* reason;
  } cases[] = {
      {"P5 4 2 0\n12345678", "damaged PGM: a largest sample value of 0, where it must be from 1 to 65535"},
      {"P5 4 2 65536\n12345678", "a largest sample value of 65536"},
      {"P6 four 2 255\n", "damaged PPM: the width is missing or not a number"},
      {"P5 4 99999999999 255\n", "the height is too large"},
      {"P5 4 2 255\n12", "damaged PGM: the samples stop before the first row ends"},
      {"P4 16 2\n", "damaged PBM: the samples stop before the first row ends"},
      {"P2 2 1 15 3 16 ", "damaged PGM: a sample of 16 in row 1 is above the largest value, 15"},
  };
  for (const auto& image : cases) {
    SCOPED_TRACE(image.bytes);
    folder_.Write("image.pnm", image.bytes);
    EXPECT_THAT(FailureOf(folder_.Path("image.pnm")), HasSubstr(image.reason));
  }
}

// Each scan of a progressive image passes over the whole image: a file of thousands of scans of a few bytes each took
// minutes.
TEST_F(DamagedImages, AJpegOfMoreScansThanAnyEncoderWritesIsRefusedAtOnce) {
  WriteJpeg(folder_.Path("progressive.jpg"), picture_, {.isProgressive = true});
  const std::string jpeg = folder_.Read("progressive.jpg");
  const size_t lastScan = jpeg.rfind("\xFF\xDA");
  const std::string scan = jpeg.substr(lastScan, jpeg.size() - 2 - lastScan);
  std::string repeated = jpeg.substr(0, jpeg.size() - 2);
  for (int copy = 0; copy < 200; ++copy) repeated += scan;
  folder_.Write("scans.jpg", repeated + "\xFF\xD9");
  EXPECT_THAT(FailureOf(folder_.Path("scans.jpg")), HasSubstr("damaged or unsupported JPEG: more than 100 scans"));
  // The file as it was written reads.
  EXPECT_EQ(FailureOf(folder_.Path("progressive.jpg")), "");
}

// Rows above the damage are read, and rows from where the decoder stops are white.
TEST_F(DamagedImages, APngDamagedInItsImageDataKeepsTheRowsThatDecode) {
  const Png png = Png::Of(PngBytes(folder_, picture_));
  Picture upper = picture_;
  upper.Fill(0, 20, upper.width, upper.height - 20, false);
  // The header says 40 rows where the data hold 20.
  const Chunk header = ChunksOf(PngBytes(folder_, upper)).front();
  std::string tallHeader = header.data;
  tallHeader.replace(4, 4, BigEndian(40));
  Picture twenty = upper;
  twenty.height = 20;
  twenty.pixels.resize(static_cast<size_t>(twenty.width) * 20);
  Png fewerRows = Png::Of(PngBytes(folder_, twenty));
  fewerRows.head = fewerRows.head.substr(0, 8) + ChunkBytes("IHDR", tallHeader) + fewerRows.head.substr(8 + 25);
  std::string scrambled = png.stream;
  scrambled.replace(scrambled.size() / 2, 16, std::string(16, '\xFF'));
  const std::string whole = png.Bytes();
  std::string flipped = whole;
  flipped[whole.size() / 2] ^= 0x20;
  const size_t chunks = (png.stream.size() + 63) / 64;

  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
    int firstDamagedRow;  // Counted from 1; the rows above it are whole.
  } cases[] = {
      {"cut", whole.substr(0, whole.size() / 2), "the file ends early", 15},
      {"checksum", png.Bytes(64, static_cast<int>(chunks / 2)), "IDAT: CRC error", 15},
      {"flipped", flipped, "", 15},
      {"scrambled", Png{png.head, scrambled}.Bytes(), "", 15},
      {"data cut short", Png{png.head, png.stream.substr(0, png.stream.size() / 2)}.Bytes(), "Not enough image data",
       15},
      {"fewer rows", fewerRows.Bytes(), "Not enough image data", 21},
  };
  for (const auto& image : cases) {
    SCOPED_TRACE(image.name);
    folder_.Write("damaged.png", image.bytes);
    const auto file = cli::ImageFile::Open(folder_.Path("damaged.png"));
    const host::CImage page = file->ReadPage(0);
    EXPECT_THAT(file->Warning(), MatchesRegex("damaged or malformed file, read as far as it goes: the image data stop "
                                              "in row [0-9]+ of 40: .+"));
    EXPECT_THAT(file->Warning(), HasSubstr(image.reason));
    const int stop = PngStoppingRow(file->Warning());
    EXPECT_GE(stop, image.firstDamagedRow);
    EXPECT_LE(stop, 36);
    int differences = 0;
    for (int y = 0; y < picture_.height; ++y) {
      if (y >= image.firstDamagedRow - 1 && y < stop - 1) continue;
      for (int x = 0; x < picture_.width; ++x) differences += page.IsInk(x, y) != (y < stop - 1 && picture_.At(x, y));
    }
    EXPECT_LE(differences, picture_.width * picture_.height / 200);
  }
}

// An interlaced image's last rows come only with its last pass: the passes before the damage are read, each pixel of
// the later ones is white, also where the decoded grey cannot be kept and the image is decoded a band at a time.
TEST_F(DamagedImages, AnInterlacedPngDamagedInItsImageDataKeepsThePassesThatDecode) {
  Picture large(3000, 3000);
  for (int y = 0; y < large.height; y += 300) large.Fill(y % 2800, y, 150, 120);
  // What is left over from the rows that decode must not show in the white below them.
  Picture darkAbove(400, 400);
  darkAbove.Fill(0, 0, 400, 300);
  const struct {
    const char* name;
    Picture picture;
    const char* temporaryFolder;
  } cases[] = {
      {"small", picture_, nullptr},
      {"dark above", darkAbove, nullptr},
      {"large, kept", large, nullptr},
      {"large, by bands", large, "/nonexistent/folder"},
  };
  for (const auto& image : cases) {
    SCOPED_TRACE(image.name);
    const Png png = Png::Of(PngBytes(folder_, image.picture, {.isInterlaced = true}));
    folder_.Write("damaged.png", Png{png.head, png.stream.substr(0, png.stream.size() * 3 / 4)}.Bytes(256));
    const char* const folder = std::getenv("TMPDIR");
    const std::string formerFolder = folder == nullptr ? "" : folder;
    if (image.temporaryFolder != nullptr) setenv("TMPDIR", image.temporaryFolder, 1);
    const auto file = cli::ImageFile::Open(folder_.Path("damaged.png"));
    const host::CImage page = file->ReadPage(0);
    folder == nullptr ? unsetenv("TMPDIR") : setenv("TMPDIR", formerFolder.c_str(), 1);
    EXPECT_THAT(file->Warning(), MatchesRegex("damaged or malformed file, read as far as it goes: the image data stop "
                                              "in pass [4-7] of 7: Not enough image data"));
    // The first pass holds every eighth pixel of every eighth row: where it has ink, the page has some nearby.
    int inkOfTheFirstPass = 0;
    int missed = 0;
    for (int y = 0; y < image.picture.height; y += 8) {
      for (int x = 0; x < image.picture.width; x += 8) {
        if (!image.picture.At(x, y)) continue;
        ++inkOfTheFirstPass;
        bool isNear = false;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx)
            isNear |= image.picture.Contains(x + dx, y + dy) && page.IsInk(x + dx, y + dy);
        }
        missed += !isNear;
      }
    }
    EXPECT_GT(inkOfTheFirstPass, 0);
    EXPECT_LE(missed, inkOfTheFirstPass / 20);
    // Nothing is ink where the picture has none nearby: no garbage from undecoded pixels.
    int strays = 0;
    for (int y = 0; y < image.picture.height; ++y) {
      for (int x = 0; x < image.picture.width; ++x) {
        if (!page.IsInk(x, y)) continue;
        bool isNear = false;
        for (int dy = -8; dy <= 8 && !isNear; ++dy) {
          for (int dx = -8; dx <= 8; ++dx) isNear |= image.picture.At(x + dx, y + dy);
        }
        strays += !isNear;
      }
    }
    EXPECT_EQ(strays, 0);
  }
}

TEST_F(DamagedImages, APngThatCannotBeReadSaysWhy) {
  const Png png = Png::Of(PngBytes(folder_, picture_));
  const std::string whole = png.Bytes();
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"cut in the header", whole.substr(0, 30), "damaged PNG: the file ends early"},
      {"cut in the first row", whole.substr(0, png.head.size() + 12 + 20),
       "damaged PNG: the image data stop before the first row ends: the file ends early"},
      {"first chunk damaged", png.Bytes(64, 0),
       "damaged PNG: the image data stop before the first row ends: IDAT: CRC"},
  };
  for (const auto& image : cases) {
    SCOPED_TRACE(image.name);
    folder_.Write("damaged.png", image.bytes);
    EXPECT_THAT(FailureOf(folder_.Path("damaged.png")), HasSubstr(image.reason));
  }
}

// A damaged optional chunk costs a warning; a million of them, 15 bytes each, once took 75 MB to keep.
TEST_F(DamagedImages, APngOfMillionsOfDamagedChunksKeepsOneWarningAndACount) {
  const Png png = Png::Of(PngBytes(folder_, picture_));
  std::string flood;
  const std::string damaged = ChunkBytes("zzZz", "abc", 1);
  constexpr int kChunks = 1000000;
  flood.reserve(damaged.size() * kChunks);
  for (int chunk = 0; chunk < kChunks; ++chunk) flood += damaged;
  folder_.Write("plain.png", png.Bytes());
  folder_.Write("flood.png", Png{png.head + flood, png.stream}.Bytes());

  const auto file = cli::ImageFile::Open(folder_.Path("flood.png"));
  file->ReadPage(0);
  EXPECT_EQ(file->Warning(), "damaged or malformed file, read as far as it goes: zzZz: CRC error (and 999999 more)");

  // The command's own peak, with the flood and without.
  const auto peakOf = [&](const std::string& name) {
    const std::string path = folder_.Path(name);
    const pid_t child = fork();
    if (child == 0) {
      const int nowhere = open("/dev/null", O_WRONLY);
      if (nowhere < 0 || dup2(nowhere, 2) < 0) _exit(126);
      execl(LUMORIX_COMMAND, LUMORIX_COMMAND, path.c_str(), "-o", "/dev/null", nullptr);
      _exit(127);
    }
    int status = 0;
    rusage usage = {};
    EXPECT_EQ(wait4(child, &status, 0, &usage), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return int64_t{usage.ru_maxrss} * 1024;
  };
  EXPECT_LT(peakOf("flood.png"), peakOf("plain.png") + (20 << 20));
}

}  // namespace
}  // namespace lumorix::test
