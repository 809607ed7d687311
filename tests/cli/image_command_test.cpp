// The command's image reading as a user meets it: what it prints about images that are damaged or too large, and
// what reading them costs the process.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "engine/core/poison.h"
#include "tests/cli/image_files.h"
#include "tests/cli/image_formats.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

#ifdef __SANITIZE_ADDRESS__
constexpr bool kIsSanitized = true;
#else
constexpr bool kIsSanitized = false;
#endif

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::chrono::duration<double> time{};
  int64_t peakBytes = 0;  // Of the command's process.
};

class ImageCommand : public testing::Test {
 protected:
  // Runs the command in the scratch folder, with `input` (a file there) as standard input when it is given.
  Outcome Run(std::vector<std::string> arguments, const std::string& input = "") const {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(folder_.Path().c_str()) != 0) _exit(99);
      const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
      if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0) _exit(99);
      std::vector<char*> argv = {const_cast<char*>(LUMORIX_COMMAND)};
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(LUMORIX_COMMAND, argv.data());
      _exit(99);
    }
    int status = 0;
    rusage usage = {};
    wait4(child, &status, 0, &usage);
    Outcome outcome;
    outcome.time = std::chrono::steady_clock::now() - start;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = folder_.Read("out");
    outcome.err = folder_.Read("err");
    outcome.peakBytes = int64_t{usage.ru_maxrss} * 1024;
    return outcome;
  }

  const ScratchFolder folder_;
};

// What took gigabytes once: the image says that it is huge, and its few bytes of data would decode to that.
TEST_F(ImageCommand, ImagesTooLargeForTheBudgetAreRefusedAtOnceInLittleMemory) {
  WriteTiffBomb(folder_.Path("bomb.tif"));
  WritePngBomb(folder_.Path("bomb.png"));
  WriteBytes(folder_.Path("empty.pbm"), "P4 8 8\n" + std::string(8, '\0'));

  for (const char* name : {"bomb.tif", "bomb.png"}) {
    SCOPED_TRACE(name);
    for (const char* route : {"--format=text", "--zones=page"}) {
      // The sanitizers' own memory comes on top.
      const int64_t startBytes = kIsSanitized ? Run({route, "empty.pbm"}).peakBytes : 0;
      const Outcome outcome = Run({route, name});
      EXPECT_EQ(outcome.exitCode, 1);
      EXPECT_THAT(outcome.err,
                  MatchesRegex("lumorix: bomb\\....: an image of 32767 x 32767 pixels is too large for the memory "
                               "budget of 150 MiB, which takes at most about 2[0-9]+ x 2[0-9]+ at 300 dpi\n"));
      EXPECT_LT(outcome.time, std::chrono::seconds(1));
      EXPECT_LT(outcome.peakBytes, startBytes + (100 << 20));
    }
  }
}

// The page in one strip of CMYK samples, black ink only, as a prepress program might store it: the strip is the size
// of the whole page in colour.
void WriteCmykStrip(const std::string& path, const Picture& page) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
  TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.height);
  std::vector<uint8_t> row(size_t{4} * page.width);
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x)
      row[4 * x + 3] = static_cast<uint8_t>(255 - GreyLevel(page, size_t{1} * y * page.width + x));
    TIFFWriteScanline(tiff, row.data(), y, 0);
  }
  TIFFWriteDirectory(tiff);
  TIFFClose(tiff);
}

// Grey rows are decoded a band at a time: the command takes hardly more memory than for the same page in 1 bit.
TEST_F(ImageCommand, AGreyPageTakesLittleMoreMemoryThanItsBinaryPage) {
  Picture page(4000, 6000);
  for (int y = 400; y < page.height - 400; y += 500) page.Fill(500 + y % 700, y, 2000, 60);
  const int64_t binaryBytes = int64_t{page.width} * page.height / 8;
  WriteTiff(folder_.Path("page.tif"), {page});
  WriteColourTiff(folder_.Path("grey.tif"), page, {});
  // Stored on its side: turned upright once it is binary.
  WriteColourTiff(folder_.Path("turned.tif"), page, {.orientation = ORIENTATION_RIGHTTOP});
  WriteColourTiff(folder_.Path("tiles.tif"), page, {.photometric = PHOTOMETRIC_RGB, .channels = 3, .tileSide = 256});
  WriteColourPng(folder_.Path("grey.png"), page, {.bits = 16});
  // Decoded once, to grey that is not held in memory.
  WriteColourPng(folder_.Path("interlaced.png"), page, {.isInterlaced = true});
  WriteJpeg(folder_.Path("rgb.jpg"), page, {.colours = JCS_RGB});
  // A strip or a plane that holds the whole page is decoded a row at a time, never into a buffer of its size.
  WriteCmykStrip(folder_.Path("cmyk.tif"), page);
  WriteColourTiff(
      folder_.Path("planes.tif"), page,
      {.photometric = PHOTOMETRIC_RGB, .channels = 4, .orientation = ORIENTATION_BOTRIGHT, .isPlanar = true});

  const Outcome binary = Run({"page.tif"});
  ASSERT_EQ(binary.exitCode, 0) << binary.err;
  for (const char* name :
       {"grey.tif", "turned.tif", "tiles.tif", "grey.png", "interlaced.png", "rgb.jpg", "cmyk.tif", "planes.tif"}) {
    SCOPED_TRACE(name);
    const Outcome grey = Run({name});
    EXPECT_EQ(grey.exitCode, 0) << grey.err;
    EXPECT_EQ(grey.out, binary.out);
    // The whole page in grey would be eight times the binary page, in colour 32 times. The heap grows in huge pages.
    EXPECT_LT(grey.peakBytes - binary.peakBytes, 2 * binaryBytes + (8 << 20))
        << grey.peakBytes << " against " << binary.peakBytes;
  }
}

// The decoded grey of a large interlaced image goes to the folder of TMPDIR, in a file that has no name there even
// while the command runs, so that a command that is killed leaves nothing behind.
TEST_F(ImageCommand, ACommandKilledWhileItKeepsDecodedGreyInATemporaryFileLeavesNothingBehind) {
  Picture page(4000, 6000);
  for (int y = 400; y < page.height - 400; y += 500) page.Fill(500 + y % 700, y, 2000, 60);
  WriteColourPng(folder_.Path("interlaced.png"), page, {.isInterlaced = true});
  const std::string spill = folder_.Path("spill");
  std::filesystem::create_directory(spill);

  std::vector<std::string> environment = {"TMPDIR=" + spill};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with("TMPDIR=")) environment.emplace_back(*variable);
  }
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string image = folder_.Path("interlaced.png");
  char* argv[] = {const_cast<char*>(LUMORIX_COMMAND), image.data(), nullptr};
  const pid_t child = fork();
  if (child == 0) {
    const int out = open("/dev/null", O_WRONLY);
    if (out < 0 || dup2(out, 1) < 0) _exit(99);
    execve(LUMORIX_COMMAND, argv, envp.data());
    _exit(99);
  }

  // Looks at the command's open files until one is the temporary file.
  const std::string descriptors = "/proc/" + std::to_string(child) + "/fd";
  bool isSeen = false;
  int status = 0;
  bool hasEnded = false;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !isSeen && !hasEnded && std::chrono::steady_clock::now() < end;) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
      const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
      isSeen |= !error && target.starts_with(spill + "/") && target.ends_with(" (deleted)");
    }
    if (isSeen) break;
    hasEnded = waitpid(child, &status, WNOHANG) == child;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!hasEnded) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(isSeen);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(std::filesystem::is_empty(spill));
}

TEST_F(ImageCommand, DamagedFaxDataIsReadWithOneWarningLine) {
  const Picture page = Picture::Random(400, 300, 8, 4);
  WriteColourTiff(folder_.Path("fax.tif"), page,
                  {.photometric = PHOTOMETRIC_MINISWHITE, .bits = 1, .compression = COMPRESSION_CCITTFAX3});
  std::string bytes = folder_.Read("fax.tif");
  for (size_t at = bytes.size() / 3; at < bytes.size() / 3 + 6; ++at) bytes[at] = static_cast<char>(~bytes[at]);
  WriteBytes(folder_.Path("damaged.tif"), bytes);
  const Outcome outcome = Run({"damaged.tif", "fax.tif"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_THAT(outcome.err, MatchesRegex("lumorix: damaged.tif: warning: damaged or malformed file, read as far as it "
                                        "goes: [^\n]*line [0-9]+[^\n]*\n"));
}

TEST_F(ImageCommand, AFailureNamesThePathOnceWithItsControlCharactersEscaped) {
  const Picture page = Picture::Random(77, 60, 30, 1);
  WriteTiff(folder_.Path("three.tif"), {page, Picture::Random(40, 90, 50, 2), page});
  const std::string bytes = folder_.Read("three.tif");
  const std::string name = "cut\x1b[2J\n.tif";
  WriteBytes(folder_.Path(name), bytes.substr(0, bytes.size() - 300));
  // Where the third page's directory would be is told by the file's bytes, the same by both routes.
  for (const char* route : {"--format=text", "--zones=page"}) {
    SCOPED_TRACE(route);
    const Outcome outcome = Run({route, "--", name});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, MatchesRegex("lumorix: cut\\\\x1b\\[2J\\\\n\\.tif, page 3: damaged TIFF: the page's "
                                          "directory would start at byte [0-9,]+, past the end of the file of [0-9,]+ "
                                          "bytes\n"));
    EXPECT_THAT(outcome.err, Not(HasSubstr("\x1b")));
  }
}

// A TIFF of one directory and no pixel data to speak of; each field has one SHORT or LONG value.
struct TiffField {
  uint16_t tag;
  uint32_t value;
  bool isLong = false;
};

std::string TiffOfFields(std::vector<TiffField> fields) {
  std::ranges::sort(fields, {}, &TiffField::tag);
  std::string bytes = "II*";
  const auto put = [&](uint32_t value, int size) {
    for (int byte = 0; byte < size; ++byte) bytes.push_back(static_cast<char>(value >> 8 * byte));
  };
  bytes.push_back('\0');
  put(8, 4);
  put(static_cast<uint32_t>(fields.size()), 2);
  const auto dataAt = static_cast<uint32_t>(8 + 2 + 12 * fields.size() + 4);
  for (const TiffField& field : fields) {
    put(field.tag, 2);
    put(field.isLong ? 4 : 3, 2);
    put(1, 4);
    put(field.tag == TIFFTAG_STRIPOFFSETS || field.tag == TIFFTAG_TILEOFFSETS ? dataAt : field.value, 4);
  }
  put(0, 4);
  return bytes + std::string(16, '\0');
}

// A row of 30000 pixels of `samples` samples each, of which the file holds 16 bytes.
std::string SamplesBomb(uint16_t photometric, uint16_t bits, uint32_t samples) {
  return TiffOfFields({{TIFFTAG_IMAGEWIDTH, 30000},
                       {TIFFTAG_IMAGELENGTH, 1},
                       {TIFFTAG_BITSPERSAMPLE, bits},
                       {TIFFTAG_COMPRESSION, COMPRESSION_NONE},
                       {TIFFTAG_PHOTOMETRIC, photometric},
                       {TIFFTAG_STRIPOFFSETS, 0, true},
                       {TIFFTAG_SAMPLESPERPIXEL, samples},
                       {TIFFTAG_ROWSPERSTRIP, 1, true},
                       {TIFFTAG_STRIPBYTECOUNTS, 16, true}});
}

// Each took gigabytes and seconds once, sizing its rows by the samples or its tiles by what the file claims.
TEST_F(ImageCommand, TiffsOfHugeRowsOrTilesAreRefusedAtOnceInLittleMemory) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const std::array cases = {
      Case{"grey.tif", SamplesBomb(PHOTOMETRIC_MINISBLACK, 16, 65535),
           "65535 samples a pixel, where its colour takes 1 and at most 8 more are read"},
      Case{"grey8.tif", SamplesBomb(PHOTOMETRIC_MINISBLACK, 8, 65535), "65535 samples a pixel"},
      Case{"rgb.tif", SamplesBomb(PHOTOMETRIC_RGB, 16, 65535),
           "65535 samples a pixel, where its colour takes 3 and at most 8 more are read"},
      Case{"cmyk.tif", SamplesBomb(PHOTOMETRIC_SEPARATED, 8, 13), "13 samples a pixel, where its colour takes 4"},
      Case{"tiles.tif",
           TiffOfFields({{TIFFTAG_IMAGEWIDTH, 100},
                         {TIFFTAG_IMAGELENGTH, 100},
                         {TIFFTAG_BITSPERSAMPLE, 8},
                         {TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE},
                         {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK},
                         {TIFFTAG_SAMPLESPERPIXEL, 1},
                         {TIFFTAG_TILEWIDTH, 16000},
                         {TIFFTAG_TILELENGTH, 16000},
                         {TIFFTAG_TILEOFFSETS, 0, true},
                         {TIFFTAG_TILEBYTECOUNTS, 16, true}}),
           "tiles of 16000 x 16000 pixels, too large for a page of 100 x 100"},
  };
  WriteBytes(folder_.Path("empty.pbm"), "P4 8 8\n" + std::string(8, '\0'));
  for (const Case& bomb : cases) {
    SCOPED_TRACE(bomb.name);
    WriteBytes(folder_.Path(bomb.name), bomb.bytes);
    for (const char* route : {"--format=text", "--zones=page"}) {
      const int64_t startBytes = kIsSanitized ? Run({route, "empty.pbm"}).peakBytes : 0;
      const Outcome outcome = Run({route, bomb.name});
      EXPECT_EQ(outcome.exitCode, 1);
      EXPECT_THAT(outcome.err, HasSubstr(std::string(bomb.name) + ": damaged or unsupported TIFF: " + bomb.reason));
      EXPECT_LT(outcome.time, std::chrono::seconds(1));
      EXPECT_LT(outcome.peakBytes, startBytes + (100 << 20));
    }
  }
  // As many extra samples as are read pass, and the row fails only for its missing data.
  WriteBytes(folder_.Path("extra.tif"), SamplesBomb(PHOTOMETRIC_MINISBLACK, 8, 9));
  const Outcome outcome = Run({"extra.tif"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_THAT(outcome.err, Not(HasSubstr("samples a pixel")));
}

// A command that stops reading a pipe early fails the test rather than killing it.
struct BrokenPipesIgnored {
  BrokenPipesIgnored() { std::signal(SIGPIPE, SIG_IGN); }
  ~BrokenPipesIgnored() { std::signal(SIGPIPE, SIG_DFL); }
};

// Through standard input, a pipe that it names (as `lumorix <(convert ...)` passes one) or a FIFO, as from a file.
TEST_F(ImageCommand, ReadsAnImageFromAPipe) {
  const Picture page = Picture::Random(300, 200, 10, 5);
  WriteJpeg(folder_.Path("page.jpg"), page);
  const Outcome fromFile = Run({"page.jpg"});
  ASSERT_EQ(fromFile.exitCode, 0);
  const BrokenPipesIgnored ignored;
  mkfifo(folder_.Path("pipe").c_str(), 0600);
  for (const bool isNamed : {false, true}) {
    SCOPED_TRACE(isNamed ? "named" : "standard input");
    std::thread writer([&] { WriteBytes(folder_.Path("pipe"), folder_.Read("page.jpg")); });
    const Outcome fromPipe = isNamed ? Run({"pipe"}) : Run({"-"}, "pipe");
    writer.join();
    EXPECT_EQ(fromPipe.exitCode, 0) << fromPipe.err;
    EXPECT_EQ(fromPipe.out, fromFile.out);
  }
}

// A stream that never ends is refused while it comes: at its first bytes where they are no image's, else once it has
// passed any image that the budget takes.
TEST_F(ImageCommand, AnEndlessStreamIsRefusedWhileItComes) {
  const BrokenPipesIgnored ignored;
  mkfifo(folder_.Path("pipe").c_str(), 0600);
  struct Case {
    const char* start;
    std::vector<std::string> arguments;
    const char* message;  // A pattern.
    int64_t mostBytes;    // That the command takes before it stops reading.
  };
  const std::array cases = {
      Case{"", {"-"}, "lumorix: standard input: not a TIFF, PNG, JPEG, PBM, PGM or PPM image\n", 1 << 20},
      Case{"", {"pipe"}, "lumorix: pipe: not a TIFF, PNG, JPEG, PBM, PGM or PPM image\n", 1 << 20},
      Case{"P5\n",
           {"--zones=page", "--set", "Kernel.Ocr.Lrx.Memorysize=8388608", "-"},
           "lumorix: standard input: the copy is stopped past [0-9,]+ bytes, more than any image that the memory "
           "budget of 8 MiB takes\n",
           int64_t{200} << 20},
  };
  for (const Case& stream : cases) {
    SCOPED_TRACE(stream.message);
    std::atomic<int64_t> written = 0;
    std::thread writer([&] {
      const int pipe = open(folder_.Path("pipe").c_str(), O_WRONLY);
      std::string chunk = std::string(stream.start) + std::string(1 << 16, '\0');
      // Ends after all where the command would read on, so that the fault fails the test instead of hanging it.
      for (ssize_t length; written < 2 * stream.mostBytes && (length = write(pipe, chunk.data(), chunk.size())) > 0;
           chunk.resize(1 << 16))
        written += length;
      close(pipe);
    });
    const Outcome outcome = stream.arguments.back() == "-" ? Run(stream.arguments, "pipe") : Run(stream.arguments);
    writer.join();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, MatchesRegex(stream.message));
    EXPECT_LT(written, stream.mostBytes);
    EXPECT_LT(outcome.time, std::chrono::seconds(5));
  }
}

}  // namespace
}  // namespace lumorix::test
