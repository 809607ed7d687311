// The sample pages of samples/, read by the command as a user would read them.
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/images/image_file.h"
#include "engine/core/poison.h"
#include "module/engine_calls.h"
#include "tests/cli/image_files.h"
#include "tests/cli/image_formats.h"
#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

using testing::HasSubstr;

constexpr char kWarningTestText[] =
    "The water supply froze twice in January, and the society paid for a plumber to lag the pipes along the path. ";

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The command's standard output; an exit status other than 0 fails the test.
std::string Read(const std::string& arguments) {
  const ScratchFolder folder;
  const int status = std::system((LUMORIX_COMMAND " " + arguments + " >" + folder.Path("out")).c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0) << arguments;
  return folder.Read("out");
}

TEST(Samples, TheLetterReadsWordForWordWithAndWithoutZones) {
  const std::vector<std::string> truth = Words(ReadFile(LUMORIX_SAMPLES_DIR "/letter.txt"));
  ASSERT_FALSE(truth.empty());
  for (const char* zones : {"--zones page ", ""}) {
    SCOPED_TRACE(zones);
    EXPECT_EQ(Words(Read(zones + std::string(LUMORIX_SAMPLES_DIR "/letter.tif"))), truth);
  }
}

TEST(Samples, TheNewsletterKeepsItsColumnsApartAndItsTableRowsWhole) {
  std::string text;
  for (const std::string& word : Words(Read(LUMORIX_SAMPLES_DIR "/newsletter.tif"))) text += word + ' ';
  for (const char* run :
       {"the society paid for a plumber to lag them.", "Gloves and tea are provided.",
        "Plot Holder Main crop Yield in kg 4 Grace Mbeki Potatoes 212 9 Tomasz Nowak Onions and leeks 87",
        "The new greenhouse on plot 12, built by volunteers over four weekends."})
    EXPECT_THAT(text, HasSubstr(run));
}

// Each ends with one line on standard error.
TEST(Samples, AReadingThatMemoryZonesOrTheResolutionSpoilSaysWhy) {
  const ScratchFolder folder;
  std::string zones;
  for (int zone = 0; zone < 2600; ++zone)
    zones += std::to_string(zone % 50 * 40) + " " + std::to_string(zone / 50 * 40) + " 20 20\n";
  folder.Write("many.zones", zones);
  // 10 dpi across and 2,400 down: no pair of reductions brings such a page to the engine's working resolution.
  Picture page(400, 300);
  page.Fill(50, 50, 300, 20);
  const std::string unequal = folder.Path("unequal.tif");
  WriteTiff(unequal, {page}, {.dotsPerCentimetre = 4, .rowsPerCentimetre = 945});
  const std::string budget = "--zones page --set Kernel.Ocr.Lrx.Memorysize=";
  const struct {
    std::string arguments;
    int exitStatus;
    const char* message;
  } cases[] = {
      {budget + "3000000 newsletter.tif", 1, "Kernel.Ocr.Lrx.Memorysize is 3,000,000 bytes; the engine needs 4,"},
      {budget + "5000000 newsletter.tif", 1,
       "newsletter.tif: an image of 2480 x 3508 pixels is too large for the memory budget of 5,000,000 bytes"},
      // The engine takes a page only where twice its buffer is free: the command refuses what it would refuse.
      {budget + "6500000 newsletter.tif", 1, "6,500,000 bytes, which takes at most about 2560 x 2560"},
      {"--zones " + folder.Path("many.zones") + " letter.tif", 1,
       "letter.tif: the module cannot read the page: too many zones: the region table holds 2,500 (error 0x8004C40D)"},
      {budget + "7340032 newsletter.tif", 0,
       "lumorix: newsletter.tif: page 1 was read with too little memory; raise Kernel.Ocr.Lrx.Memorysize\n"},
      // The page is named by its file and its number there, not by its place in the run.
      {budget + "7340032 letter.tif newsletter.tif", 0,
       "lumorix: newsletter.tif: page 1 was read with too little memory; raise Kernel.Ocr.Lrx.Memorysize\n"},
      {"--dpi 10 letter.tif", 0,
       "lumorix: letter.tif: warning: at 10 x 10 dpi the page is 6.30 x 8.91 m, and positions reach only 3.27 m"},
      {"--zones page --dpi 19 --format letters letter.tif", 0, "at 19 x 19 dpi the page is 3.32 x 4.69 m"},
      {unequal, 1, "unequal.tif: cannot analyse the page: unsupported size or resolution (engine error -810)"},
      {"--zones page " + unequal, 1,
       "unequal.tif: the module cannot read the page: unsupported size or resolution (error 0x8004C40D)"},
  };
  for (const auto& [arguments, exitStatus, message] : cases) {
    SCOPED_TRACE(arguments);
    const int status = std::system(("cd " LUMORIX_SAMPLES_DIR " && " LUMORIX_COMMAND " " + arguments + " >" +
                                    folder.Path("out") + " 2>" + folder.Path("err"))
                                       .c_str());
    EXPECT_EQ(WEXITSTATUS(status), exitStatus);
    const std::string errors = folder.Read("err");
    EXPECT_THAT(errors, HasSubstr(message));
    EXPECT_EQ(std::ranges::count(errors, '\n'), 1) << errors;
  }
}

// The direct route's budget is no option of the command, so its warning names the route that takes one, and the
// command that it names reads the page in full.
TEST(Samples, APageShortOfMemoryWithoutZonesIsToldACommandThatReadsItInFull) {
  cli::DirectRoute route({.memoryBudget = 7'000'000});
  route.Read(cli::ImageFile::Open(LUMORIX_SAMPLES_DIR "/newsletter.tif")->ReadPage(0));
  ASSERT_TRUE(route.WasShortOfMemory());
  const std::string remedy = route.MoreMemory();
  EXPECT_EQ(remedy, "--zones page --set Kernel.Ocr.Lrx.Memorysize=14000000 reads it as one zone with twice as much");

  const ScratchFolder folder;
  const std::string options = remedy.substr(0, remedy.find(" reads"));
  const int status = std::system(("cd " LUMORIX_SAMPLES_DIR " && " LUMORIX_COMMAND " " + options + " newsletter.tif >" +
                                  folder.Path("out") + " 2>" + folder.Path("err"))
                                     .c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(folder.Read("err"), "");
  EXPECT_THAT(folder.Read("out"), HasSubstr("Riverside Allotment Society"));
}

// A page with ink that reads no text at a resolution beyond the engine's is named with that resolution; a page that
// reads text, or a blank one, is not.
TEST(Samples, AnUnreadPageAtAnUnlikelyResolutionIsNamedWithIt) {
  const ScratchFolder folder;
  tools::Sheet sheet(1200, 900);
  sheet.Paragraph(std::string(kWarningTestText) + kWarningTestText, {.points = 12}, 100, 150, 1000);
  const Picture page = Scanned(sheet);
  constexpr float kDotsPerCentimetreAt9999Dpi = 9999 / 2.54F;
  WriteTiff(folder.Path("fine.tif"), {Picture(1024, 900), page}, {.dotsPerCentimetre = kDotsPerCentimetreAt9999Dpi});
  WriteColourPng(folder.Path("coarse.png"), page, {.pixelsPerMetre = 400});  // 4 dots a centimetre.
  const std::string unread =
      "dpi, outside the 100 to 600 dpi that the engine reads well (--dpi gives the true resolution)\n";
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      // The blank first page is passed over, to the last byte of its rows and no further.
      {"fine.tif", "lumorix: fine.tif: page 2: warning: no text was read at 9999 x 9999 " + unread},
      {"--zones page fine.tif", "lumorix: fine.tif: page 2: warning: no text was read at 9999 x 9999 " + unread},
      {"--format pdf -o fine.pdf fine.tif",
       "lumorix: fine.tif: page 2: warning: no text was read at 9999 x 9999 " + unread},
      {"coarse.png", "lumorix: coarse.png: page 1: warning: no text was read at 10 x 10 " + unread},
      {"--dpi 300 fine.tif", ""},
      {"--dpi 60 coarse.png", ""},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    const int status =
        std::system(("cd " + folder.Path() + " && " LUMORIX_COMMAND " " + arguments + " >out 2>err").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder.Read("err"), message);
  }
}

// The least budget that starts the engine leaves no room for a page, and the refusal says so rather than name a size.
TEST(Samples, TheLeastBudgetThatStartsTheEngineIsSaidToLeaveNoRoomForAPage) {
  const ScratchFolder folder;
  const auto errorsAt = [&](const std::string& budget) {
    std::system(("cd " LUMORIX_SAMPLES_DIR " && " LUMORIX_COMMAND " --zones page --set Kernel.Ocr.Lrx.Memorysize=" +
                 budget + " letter.tif >" + folder.Path("out") + " 2>" + folder.Path("err"))
                    .c_str());
    return folder.Read("err");
  };
  const std::string tooLittle = errorsAt("3000000");
  const size_t needs = tooLittle.find("the engine needs ");
  ASSERT_NE(needs, std::string::npos) << tooLittle;
  std::string least;
  for (const char digit : tooLittle.substr(needs + 17)) {
    if (digit == ' ') break;
    if (digit != ',') least += digit;
  }
  EXPECT_THAT(errorsAt(least), HasSubstr("which leaves no room for a page at 300 dpi\n"));
}

// The command refuses, before decoding, just what the engine could not take at the resolution that the page is read
// at: the largest page that the refusal names is read, and one pixel more is refused. At 100 dpi the analysis holds
// nearly nine times the page, at 200 dpi over twice; at 300 dpi and finer twice the page's buffer is the limit.
TEST(Samples, TheLargestPageThatTheRefusalNamesIsReadAtEachResolution) {
  const ScratchFolder folder;
  const auto run = [&](const std::string& dpi, const std::string& path) {
    const int status = std::system((LUMORIX_COMMAND " --zones page --set Kernel.Ocr.Lrx.Memorysize=10485760 " + dpi +
                                    " " + path + " >" + folder.Path("out") + " 2>" + folder.Path("err"))
                                       .c_str());
    return WEXITSTATUS(status);
  };
  const auto sideNamedIn = [](const std::string& refusal) {
    const size_t at = refusal.find("at most about ");
    return at == std::string::npos ? 0 : std::stoi(refusal.substr(at + 14));
  };
  const auto blank = [&](int side) {
    folder.Write("page.pbm", "P4 " + std::to_string(side) + " " + std::to_string(side) + "\n" +
                                 std::string(size_t((side + 7) / 8) * side, '\0'));
    return folder.Path("page.pbm");
  };
  int coarserSide = 0;
  for (const int dpi : {300, 200, 100}) {
    SCOPED_TRACE(dpi);
    const std::string given = "--dpi " + std::to_string(dpi);
    ASSERT_EQ(run(given, blank(8000)), 1);
    const std::string refusal = folder.Read("err");
    const int side = sideNamedIn(refusal);
    ASSERT_GT(side, 0) << refusal;
    EXPECT_THAT(refusal, HasSubstr(" at " + std::to_string(dpi) + " dpi\n"));
    if (coarserSide > 0) {
      EXPECT_LT(side, coarserSide);
    }
    coarserSide = side;
    EXPECT_EQ(run(given, blank(side)), 0) << folder.Read("err");
    EXPECT_EQ(run(given, blank(side + 1)), 1);
    EXPECT_THAT(folder.Read("err"), HasSubstr("too large for the memory budget of 10 MiB"));
  }
  // Without --dpi, the file's own resolution decides, as soon as the reader has it.
  const std::string tiff = folder.Path("page.tif");
  WriteTiff(tiff, {Picture(3000, 3000)}, {.dotsPerCentimetre = 40});
  EXPECT_EQ(run("", tiff), 1);
  EXPECT_THAT(folder.Read("err"), HasSubstr("3000 x 3000 pixels is too large for the memory budget of 10 MiB"));
  EXPECT_THAT(folder.Read("err"), HasSubstr(" at 102 dpi"));
}

// Slanted strokes over a poster make one word of the whole page, whose runs the engine cannot hold: it gives the page
// up, which is a failure with its cause, not a cancel.
TEST(Samples, APageThatTheEngineGivesUpFailsWithItsCause) {
  const ScratchFolder folder;
  constexpr int kWidth = 4800;
  constexpr int kHeight = 6400;
  std::string bits(size_t(kWidth / 8) * kHeight, '\0');
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if ((x - y + 30 * kHeight) % 30 < 2) bits[size_t(y) * (kWidth / 8) + x / 8] |= char(0x80 >> x % 8);
    }
  }
  folder.Write("slants.pbm", "P4 4800 6400\n" + bits);
  const int status = std::system((LUMORIX_COMMAND " --zones page --dpi 10 " + folder.Path("slants.pbm") + " >" +
                                  folder.Path("out") + " 2>" + folder.Path("err"))
                                     .c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string errors = folder.Read("err");
  EXPECT_THAT(errors, HasSubstr("slants.pbm: the module cannot read the page: the page was given up"));
  EXPECT_THAT(errors, testing::Not(HasSubstr("cancelled")));
}

// Format analysis runs after recognition, where the host cannot cancel; at 10 dpi every line of the letter is a line of
// tab stops. A run that hangs is ended well before the hour that it would take.
TEST(Samples, APageAtTenDpiEndsSoonAndWithinTheBudgetThroughTheModule) {
  for (const char* format : {"text", "letters"}) {
    SCOPED_TRACE(format);
    const ScratchFolder folder;
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "timeout 30 " LUMORIX_COMMAND " --zones page --dpi 10 --format " + std::string(format) +
                                " " LUMORIX_SAMPLES_DIR "/letter.tif >" + folder.Path("out");
    // This command's own peak, not the largest of every command that the tests have run.
    const pid_t child = fork();
    if (child == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    rusage usage = {};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(seconds.count(), 10);
    // The sanitizers' own memory would not fit.
    if (!kPoolsArePoisoned) {
      EXPECT_LT(int64_t{usage.ru_maxrss} * 1024, kDefaultMemoryBudget);
    }
  }
}

}  // namespace
}  // namespace lumorix::test
