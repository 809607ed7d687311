// The command as a user meets it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>
#include <tuple>

#include "tests/cli/image_files.h"
#include "tests/cli/image_formats.h"
#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

#ifdef __SANITIZE_ADDRESS__
constexpr bool kIsSanitized = true;
#else
constexpr bool kIsSanitized = false;
#endif

class Command : public testing::Test {
 protected:
  Command() {
    sheet_.Paragraph(
        "It was the best of times and the worst of times for the people who lived in the small town by the river.",
        {.points = 12}, 100, 150, 1000);
    folder_.Write("page.pbm", PbmBytes(Scanned(sheet_)));
  }

  // Runs in the scratch folder and returns the exit status.
  int Run(const std::string& arguments) {
    const int status =
        std::system(("cd " + folder_.Path() + " && " LUMORIX_COMMAND " " + arguments + " >out 2>err").c_str());
    out_ = folder_.Read("out");
    err_ = folder_.Read("err");
    return WEXITSTATUS(status);
  }

  // The files in the scratch folder, without those of Run.
  std::vector<std::string> Files(const std::string& folder = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path(folder))) {
      const std::string name = entry.path().filename();
      if (name != "out" && name != "err") names.push_back(name);
    }
    std::ranges::sort(names);
    return names;
  }

  tools::Sheet sheet_{1200, 500};
  const ScratchFolder folder_;
  std::string out_;
  std::string err_;
};

TEST_F(Command, HelpListsTheLanguages) {
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_THAT(out_, HasSubstr("lit Lithuanian"));
}

TEST_F(Command, PrintsItsNameAndVersion) {
  EXPECT_EQ(Run("--version"), 0);
  EXPECT_THAT(out_, testing::MatchesRegex("lumorix [0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

// A command line that cannot be carried out exits with 2, a failure on the way with 1.
TEST_F(Command, EveryMistakeGivesOneLineThatNamesIt) {
  folder_.Write("notes.txt", "0 0 10 10\n5 5 -1 10\n");
  folder_.Write("page.zones", "0 0 1200 500\n");
  folder_.Write("far.zones", "5000 0 10 10\n");
  folder_.Write("long.zones", "0 0 10 10\n0 0 10 10" + std::string(1 << 20, ' ') + "\n");
  folder_.Write("index.html", folder_.Read("page.pbm"));
  std::filesystem::create_directory(folder_.Path("site"));
  folder_.Write("site/page-7.html", folder_.Read("page.pbm"));
  std::filesystem::create_symlink("site/page-7.html", folder_.Path("scan.pbm"));
  constexpr int kUsage = 2;
  constexpr int kFailure = 1;
  const std::tuple<const char*, int, const char*> cases[] = {
      {"", kUsage, "IMAGE"},
      {"--bogus page.pbm", kUsage, "--bogus"},
      {"--format doc page.pbm", kUsage, "'doc'"},
      {"--dpi 0 page.pbm", kUsage, "--dpi"},
      {"--dpi many page.pbm", kUsage, "--dpi"},
      {"-o ./page.pbm page.pbm", kUsage, "would overwrite"},
      {"--zones page --set lmx_save_trov=./page.pbm page.pbm", kUsage, "lmx_save_trov would overwrite"},
      {"--zones page --set lmx_debug_logfile=page.pbm page.pbm", kUsage, "lmx_debug_logfile would overwrite"},
      {"--format html -o . ./index.html", kUsage, "./index.html: the HTML pages would overwrite this image"},
      {"--format html -o site/ scan.pbm", kUsage, "scan.pbm: the HTML pages would overwrite"},  // Or remove it.
      {"--format pdf -o '' page.pbm", kUsage, "-o names no file"},
      {"--zones page.zones -o page.zones page.pbm", kUsage, "page.zones: the output would overwrite this zone file"},
      {"--lang eng,xyz page.pbm", kUsage, "'xyz'"},
      {"--zones page --format pdf page.pbm", kUsage, "--format pdf"},
      {"--set sts_EnableSpell=0 page.pbm", kUsage, "--set"},
      {"--zones page --set nothing=1 page.pbm", kUsage, "nothing=1: no such setting"},
      {"--zones page --set lmx_exact_hyphen_box=maybe page.pbm", kUsage, "not a value"},
      {"- -", kUsage, "standard input"},
      {"--zones notes.txt page.pbm", kFailure, "notes.txt:2:"},
      {"--zones none.zones page.pbm", kFailure, "none.zones: No such file"},
      {"--zones far.zones page.pbm", kFailure, "page.pbm: zone 1"},
      {"--zones long.zones page.pbm", kFailure, "long.zones:2: line too long"},
      {"--data . page.pbm", kFailure, "charsettable.chr: No such file"},
      {"--data . --zones page page.pbm", kFailure, "charsettable.chr: No such file"},
      {"--zones page none.tif", kFailure, "none.tif: No such file"},
      {"--zones page notes.txt", kFailure, "notes.txt: not a TIFF"},
  };
  for (const auto& [arguments, status, message] : cases) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(Run(arguments), status);
    EXPECT_THAT(err_, HasSubstr(message));
    if (status == kUsage) {
      EXPECT_THAT(err_, HasSubstr("see --help"));
    }
    EXPECT_EQ(std::ranges::count(err_, '\n'), 1) << err_;
    EXPECT_EQ(out_, "");
  }
  for (const char* image : {"page.pbm", "index.html", "site/page-7.html"}) {
    EXPECT_EQ(folder_.Read(image), PbmBytes(Scanned(sheet_))) << image;
  }
}

// CLI11 would say "IMAGE is required" of the first two, take the next argument for a language in the third and call
// a word that is no number out of range in the fourth.
TEST_F(Command, AMistakenArgumentIsNamedForWhatItIs) {
  folder_.Write("-page.pbm", folder_.Read("page.pbm"));
  const std::pair<const char*, const char*> cases[] = {
      {"-page.pbm", "lumorix: The following argument was not expected: -page.pbm; see --help\n"},
      {"--lang , page.pbm", "lumorix: --lang ',' names no language; see --help\n"},
      {"--lang , page.pbm page.pbm", "lumorix: --lang ',' names no language; see --help\n"},
      {"--dpi many page.pbm", "lumorix: --dpi: 'many' is no whole number; see --help\n"},
      {"--dpi 0 page.pbm", "lumorix: --dpi: 0 is not between 10 and 10,000; see --help\n"},
      {"--dpi 99999999999 page.pbm", "lumorix: --dpi: 99999999999 is not between 10 and 10,000; see --help\n"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(Run(arguments), 2);
    EXPECT_EQ(err_, message);
  }
  EXPECT_EQ(Run("--lang eng,,eng --lang eng -- -page.pbm"), 0) << err_;
  EXPECT_EQ(Words(out_), Words(sheet_.text()));
}

TEST_F(Command, RefusesLanguagesOfDifferentScriptGroupsBeforeReading) {
  EXPECT_EQ(Run("--lang ell,rus page.pbm"), 2);
  EXPECT_EQ(err_, "lumorix: ell is Greek and rus is Cyrillic; a page is read in one script group; see --help\n");
  EXPECT_EQ(Run("--lang deu,pol,tur none.tif"), 2);  // Refused before the missing file is noticed.
  EXPECT_THAT(err_, HasSubstr("deu is Western European, pol is Central European and tur is Turkish;"));
  // English has its letters in every group.
  EXPECT_EQ(Run("--lang eng,rus page.pbm"), 0) << err_;
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_THAT(out_, testing::ContainsRegex("\nGreek:\n  ell Greek\n"));
}

TEST_F(Command, BothRoutesReadEveryPageThatCanBeRead) {
  WriteTiff(folder_.Path("two.tif"), {Picture(600, 600), Scanned(sheet_)});
  for (const std::string route : {"", "--zones page "}) {
    SCOPED_TRACE(route);
    EXPECT_EQ(Run(route + "-o text page.pbm none.tif two.tif"), 1);
    EXPECT_EQ(err_, "lumorix: none.tif: No such file or directory\n");
    const std::string text = folder_.Read("text");
    EXPECT_EQ(Words(text), Words(sheet_.text() + sheet_.text()));
    EXPECT_EQ(std::ranges::count(text, '\f'), 2);
  }
}

// The header of english.lng names the language of its words; here it names none.
TEST_F(Command, RefusesALexiconOfAnotherLanguageByName) {
  constexpr size_t kLanguageIdOffset = 20;
  std::filesystem::create_directory(folder_.Path("data"));
  for (const std::string name : {"charsettable.chr", "latin1.shp", "english.lng"})
    std::filesystem::copy(LUMORIX_DATA_DIR "/" + name, folder_.Path("data/" + name));
  std::string lexicon = folder_.Read("data/english.lng");
  ASSERT_EQ(lexicon.substr(kLanguageIdOffset, 4), std::string("\0\0\0\1", 4));
  lexicon[kLanguageIdOffset + 3] = 0;
  folder_.Write("data/english.lng", lexicon);
  for (const std::string route : {"", "--zones page "}) {
    SCOPED_TRACE(route);
    EXPECT_EQ(Run(route + "--data data page.pbm"), 1);
    EXPECT_THAT(err_, HasSubstr("english.lng: "));
    EXPECT_EQ(std::ranges::count(err_, '\n'), 1) << err_;
    EXPECT_EQ(out_, "");
  }
}

TEST_F(Command, PrintsLettersAndTrov) {
  EXPECT_EQ(Run("--format letters page.pbm"), 0) << err_;
  EXPECT_THAT(out_, StartsWith("file\tpage\tcharacter\tspaces\t"));
  EXPECT_THAT(out_, testing::ContainsRegex("\npage.pbm\t1\tw\t1\t0\t0(\t[0-9]+){7}\t\t[a-z,]*\t0\teng\n"));
  EXPECT_EQ(Run("--format trov page.pbm"), 0) << err_;
  EXPECT_THAT(out_, HasSubstr("[Y;"));
}

TEST_F(Command, AFailedRunLeavesTheOlderOutputAndNoTemporaryFile) {
  for (const char* format : {"text", "letters", "trov", "pdf", "ps"}) {
    SCOPED_TRACE(format);
    folder_.Write("old", "older");
    EXPECT_EQ(Run(std::string("--format ") + format + " -o old none.tif"), 1);
    EXPECT_EQ(folder_.Read("old"), "older");
    // A page that cannot be read does not keep the others from the output.
    EXPECT_EQ(Run(std::string("--format ") + format + " -o old page.pbm none.tif"), 1);
    EXPECT_NE(folder_.Read("old"), "older");
    EXPECT_THAT(Files(), testing::ElementsAre("old", "page.pbm"));
  }
}

// As editors on some systems save it, and as a program might write it.
TEST_F(Command, ReadsAZoneFileOfAnyLineEndsAndOnlyAsManyZonesAsAPageHolds) {
  folder_.Write("plain.zones", "0 100 1200 70\n0 170 1200 120\n");
  folder_.Write("edited.zones",
                "\xEF\xBB\xBF"
                "0 100 1200 70\r\n0 170 1200 120\r\n");
  ASSERT_EQ(Run("--zones plain.zones page.pbm"), 0) << err_;
  const std::string text = out_;
  EXPECT_THAT(text, HasSubstr("best of times"));
  EXPECT_EQ(Run("--zones edited.zones page.pbm"), 0) << err_;
  EXPECT_EQ(out_, text);

  // Held whole, these took some 120 bytes each for every page.
  std::string zones;
  for (int zone = 0; zone < 1'000'000; ++zone) zones += std::to_string(zone % 30 * 40) + " 0 20 20\n";
  folder_.Write("million.zones", zones);
  int status = 0;
  rusage usage = {};
  const pid_t child = fork();
  if (child == 0) {
    execl(
        "/bin/sh", "sh", "-c",
        ("cd " + folder_.Path() + " && exec " LUMORIX_COMMAND " --zones million.zones page.pbm page.pbm 2>err").c_str(),
        nullptr);
    _exit(127);
  }
  wait4(child, &status, 0, &usage);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(std::ranges::count(folder_.Read("err"), '\n'), 2);
  EXPECT_THAT(folder_.Read("err"), HasSubstr("too many zones: the region table holds 2,500"));
  EXPECT_LT(int64_t{usage.ru_maxrss} * 1024, int64_t{kIsSanitized ? 400 : 60} << 20);
}

// A closed stream would be the number of the next file opened, and what is printed to it would land in that file.
// The file is written under a longer, temporary name first, which must fit in the folder too.
TEST_F(Command, WritesToANameOfTheLongestThatAFolderTakes) {
  const std::string name(255, 'n');
  for (const char* format : {"text", "pdf"}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(Run(std::string("--format ") + format + " -o " + name + " page.pbm"), 0) << err_;
    EXPECT_THAT(Files(), testing::ElementsAre(name, "page.pbm"));
    std::filesystem::remove(folder_.Path(name));
  }
}

TEST_F(Command, ClosedStandardStreamsStayOutOfTheOutput) {
  const auto run = [&](const std::string& arguments) {
    const int status = std::system(("cd " + folder_.Path() + " && " LUMORIX_COMMAND " " + arguments).c_str());
    return WEXITSTATUS(status);
  };
  for (const std::string route : {"", "--zones page ", "--format letters "}) {
    SCOPED_TRACE(route);
    EXPECT_EQ(run(route + "-o text page.pbm none.tif >&- 2>&-"), 1);
    EXPECT_THAT(folder_.Read("text"), testing::Not(HasSubstr("lumorix:")));
    EXPECT_THAT(folder_.Read("text"), HasSubstr(route.starts_with("--format") ? "\tr\t0\t0\t0\t" : "the\nriver.\n"));
    EXPECT_EQ(run(route + "page.pbm >&- 2>err"), 1);
    EXPECT_EQ(folder_.Read("err"), "lumorix: standard output: Bad file descriptor\n");
    EXPECT_EQ(run(route + "- <&- 2>err"), 1);
    EXPECT_EQ(folder_.Read("err"), "lumorix: standard input: Bad file descriptor\n");
  }
}

// The page is read whether or not the copy of its markup can be saved, but the copy that is missing says so.
TEST_F(Command, ACopyOfTheMarkupThatCannotBeSavedIsReported) {
  const std::string save = "--zones page --set lmx_save_trov=";
  EXPECT_EQ(Run(save + "page.trov page.pbm"), 0);
  EXPECT_EQ(err_, "");
  EXPECT_THAT(folder_.Read("page.trov"), HasSubstr("[Y;"));
  const std::pair<std::string, const char*> cases[] = {
      {".", "lumorix: page.pbm: page 1: warning: lmx_save_trov: .: Is a directory\n"},
      {"none/page.trov",
       "lumorix: page.pbm: page 1: warning: lmx_save_trov: none/page.trov: No such file or directory\n"},
      {"/dev/full", "lumorix: page.pbm: page 1: warning: lmx_save_trov: /dev/full: No space left on device\n"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Run(save + path + " page.pbm"), 0);
    EXPECT_EQ(err_, message);
    EXPECT_EQ(Words(out_), Words(sheet_.text()));
  }
}

// The module meets the same file on every page, and the run is told once.
TEST_F(Command, ADebugFileThatCannotBeOpenedIsReportedOnce) {
  const std::pair<std::string, const char*> cases[] = {
      {".", "lumorix: warning: lmx_debug_logfile: .: Is a directory\n"},
      {"none/log", "lumorix: warning: lmx_debug_logfile: none/log: No such file or directory\n"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Run("--zones page --set lmx_debug_logfile=" + path + " page.pbm page.pbm"), 0);
    EXPECT_EQ(err_, message);
    EXPECT_EQ(Words(out_), Words(sheet_.text() + sheet_.text()));
  }
}

// A limit on the size of files stands in for a full disk: writing past it fails as writing to a full disk does.
TEST_F(Command, AnOutputThatCannotBeWrittenWholeFailsTheRunAndLeavesNothing) {
  for (const char* format : {"text", "letters", "pdf", "ps", "html"}) {
    SCOPED_TRACE(format);
    const std::string limited = "cd " + folder_.Path() + " && trap '' XFSZ && ulimit -f 1 && exec " LUMORIX_COMMAND +
                                " --format " + format +
                                " -o result page.pbm page.pbm page.pbm page.pbm page.pbm page.pbm 2>err";
    EXPECT_EQ(WEXITSTATUS(std::system(("sh -c \"" + limited + "\"").c_str())), 1);
    EXPECT_THAT(folder_.Read("err"), testing::MatchesRegex("lumorix: result(/[a-z-]+\\.[a-z]+)?: File too large\n"));
    EXPECT_THAT(Files(), testing::ElementsAre("page.pbm"));
  }
}

// Many pages, so that the run is still reading when the signal comes.
class InterruptedCommand : public Command, public testing::WithParamInterface<std::tuple<std::string, int>> {
 protected:
  InterruptedCommand() {
    tools::Sheet page(2400, 3300);
    for (int line = 0; line < 20; ++line) {
      page.Paragraph("The quick brown fox jumps over the lazy dog while the people of the small town look on.",
                     {.points = 12}, 150, 200 + 150 * line, 2100);
    }
    WriteTiff(folder_.Path("long.tif"), std::vector(80, Scanned(page)));
  }

  // Starts the command, sends the signal once a temporary file has appeared (or, for a format whose output is made at
  // the end, a moment after the start) and returns the exit status.
  int Interrupt(const std::string& format, int signal) {
    const std::string command =
        "cd " + folder_.Path() + " && exec " LUMORIX_COMMAND " --format " + format + " -o result long.tif >out 2>err";
    const pid_t child = fork();
    if (child == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
      _exit(127);
    }
    const bool writesAsItReads = format == "text" || format == "letters";
    for (int waited = 0; waited < 600; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const std::vector<std::string> files = Files();
      const bool hasTemporary =
          std::ranges::any_of(files, [](const std::string& name) { return name.ends_with(".part"); });
      if (hasTemporary || (!writesAsItReads && waited == 15)) break;
    }
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_P(InterruptedCommand, LeavesNoFile) {
  const auto& [format, signal] = GetParam();
  EXPECT_EQ(Interrupt(format, signal), 128 + signal);
  EXPECT_EQ(folder_.Read("err"), "lumorix: cancelled\n");
  EXPECT_THAT(Files(), testing::ElementsAre("long.tif", "page.pbm"));
}

// SIGHUP comes when the terminal has gone.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, InterruptedCommand,
    testing::Combine(testing::Values("text", "letters", "html", "pdf", "ps"), testing::Values(SIGINT, SIGTERM, SIGHUP)),
    [](const auto& info) {
      const int signal = std::get<1>(info.param);
      return std::get<0>(info.param) + (signal == SIGINT ? "_int" : signal == SIGTERM ? "_term" : "_hup");
    });

// Starts `command` in the scratch folder and returns its process once a temporary file has appeared there.
pid_t StartUntilATemporaryFileAppears(const std::function<std::vector<std::string>()>& files,
                                      const std::string& command) {
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    _exit(127);
  }
  const auto hasTemporary = [&] {
    return std::ranges::any_of(files(), [](const std::string& name) { return name.ends_with(".part"); });
  };
  for (int waited = 0; waited < 600 && !hasTemporary(); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(hasTemporary());
  return child;
}

// SIGPIPE comes from a write to a pipe whose reader has gone, as with `lumorix -o text *.tif 2>&1 | head -1`: the
// command ends at once as ever, but leaves no temporary file. A hangup that the caller ignores, as nohup does, is
// ignored.
TEST_F(Command, ABrokenPipeEndsTheRunWithoutItsTemporaryFileAndAnIgnoredHangupIsIgnored) {
  WriteTiff(folder_.Path("long.tif"), std::vector(400, Scanned(sheet_)));
  const auto files = [this] { return Files(); };
  const std::string run = "cd " + folder_.Path() + " && exec " LUMORIX_COMMAND " -o result long.tif 2>err";
  pid_t child = StartUntilATemporaryFileAppears(files, run);
  kill(child, SIGPIPE);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE);
  EXPECT_THAT(Files(), testing::ElementsAre("long.tif", "page.pbm"));

  child = StartUntilATemporaryFileAppears(files, "trap '' HUP && " + run);
  kill(child, SIGHUP);
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_THAT(Files(), testing::ElementsAre("long.tif", "page.pbm", "result"));
}

// A read that waits on a pipe whose writer says nothing is broken off by the signal, not taken up again.
TEST_F(Command, ACancelledWaitForAnImageOnAPipeEndsAtOnce) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string err = folder_.Path("err");
  const pid_t child = fork();
  if (child == 0) {
    const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errFile < 0 || dup2(ends[0], STDIN_FILENO) < 0 || dup2(errFile, STDERR_FILENO) < 0) _exit(99);
    close(ends[1]);
    execl(LUMORIX_COMMAND, LUMORIX_COMMAND, "-", nullptr);
    _exit(99);
  }
  close(ends[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto signalled = std::chrono::steady_clock::now();
  kill(child, SIGINT);
  int status = 0;
  for (int waited = 0; waited < 200 && waitpid(child, &status, WNOHANG) == 0; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto waited = std::chrono::steady_clock::now() - signalled;
  close(ends[1]);
  if (waitpid(child, &status, WNOHANG) == 0) waitpid(child, &status, 0);
  EXPECT_LT(waited, std::chrono::seconds(1));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT);
  EXPECT_EQ(folder_.Read("err"), "lumorix: cancelled\n");
}

// A file that bears the temporary name already, such as one that a run killed outright left, is not this run's: the
// run stops, names it and leaves it as it is. The shell's number is the command's once it has replaced the shell.
TEST_F(Command, AFileOfTheTemporaryNameStopsTheRunAndIsKept) {
  for (const auto& [format, output, temporary] :
       {std::tuple("html", "site", "site/page-1.html"), std::tuple("text", "result", "result")}) {
    SCOPED_TRACE(format);
    const std::string command = "cd " + folder_.Path() + " && mkdir -p site && echo $$ >number && echo mine >" +
                                temporary + ".$$.part && exec " LUMORIX_COMMAND " --format " + format + " -o " +
                                output + " page.pbm 2>err";
    const int status = std::system(command.c_str());
    std::string number = folder_.Read("number");
    number.pop_back();
    const std::string taken = std::string(temporary) + "." + number + ".part";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(folder_.Read("err"), "lumorix: " + taken + ": File exists\n");
    EXPECT_EQ(folder_.Read(taken), "mine\n");
  }
}

TEST_F(Command, AnHtmlRunReplacesWhatAnEarlierRunLeftInItsFolder) {
  WriteTiff(folder_.Path("three.tif"), std::vector(3, Scanned(sheet_)));
  ASSERT_EQ(Run("--format html -o site three.tif"), 0) << err_;
  folder_.Write("site/notes.txt", "mine");
  // No run writes a number with leading zeros.
  folder_.Write("site/page-02.html", "mine");
  folder_.Write("site/page-1-picture-01.jpg", "mine");
  ASSERT_EQ(Run("--format html -o site page.pbm"), 0) << err_;
  EXPECT_THAT(Files("site"), testing::Not(testing::Contains(testing::StartsWith("page-2"))));
  EXPECT_THAT(Files("site"), testing::IsSupersetOf(
                                 {"index.html", "page-1.html", "notes.txt", "page-02.html", "page-1-picture-01.jpg"}));
}

// The progress line shows only on a terminal, which `script` gives the command.
TEST_F(Command, ShowsFileAndPageOutOfHowManyOnATerminal) {
  WriteTiff(folder_.Path("two.tif"), std::vector(2, Scanned(sheet_)));
  ASSERT_EQ(Run("-o text page.pbm two.tif; script -qec '" LUMORIX_COMMAND " -o text page.pbm two.tif' terminal"), 0);
  const std::string terminal = folder_.Read("terminal");
  EXPECT_THAT(terminal, HasSubstr("Reading page.pbm 1/2\r"));
  EXPECT_THAT(terminal, HasSubstr("Reading two.tif 2/2, page 2/2\r"));
}

// A file's name could otherwise retitle the terminal or clear it.
TEST_F(Command, ShowsTheControlCharactersOfANameEscapedOnTheProgressLine) {
  folder_.Write("ring\a\x1b[2J.pbm", folder_.Read("page.pbm"));
  ASSERT_EQ(Run("--version; script -qec '" LUMORIX_COMMAND " -o text ring*.pbm page.pbm' terminal"), 0);
  const std::string terminal = folder_.Read("terminal");
  EXPECT_THAT(terminal, HasSubstr("Reading ring\\x07\\x1b[2J.pbm 1/2\r"));
  EXPECT_THAT(terminal, testing::Not(HasSubstr("\x1b[2J")));
}

// A JPEG of one block between restart markers, cut early: the decoder warns once for every block of the rest.
TEST_F(Command, AJpegCutShortWarnsOnceAndCountsTheRestInLittleMemory) {
  constexpr int kSide = 8000;
  {
    jpeg_compress_struct coder = {};
    jpeg_error_mgr errors = {};
    coder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&coder);
    std::FILE* file = std::fopen(folder_.Path("restarts.jpg").c_str(), "wb");
    jpeg_stdio_dest(&coder, file);
    coder.image_width = coder.image_height = kSide;
    coder.input_components = 1;
    coder.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&coder);
    coder.restart_interval = 1;
    jpeg_start_compress(&coder, TRUE);
    std::vector<uint8_t> row(kSide);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) row[x] = (x / 40 + y / 40) % 7 == 0 ? 30 : 240;
      JSAMPROW pointer = row.data();
      jpeg_write_scanlines(&coder, &pointer, 1);
    }
    jpeg_finish_compress(&coder);
    jpeg_destroy_compress(&coder);
    std::fclose(file);
  }
  const std::string whole = folder_.Read("restarts.jpg");
  folder_.Write("cut.jpg", whole.substr(0, whole.size() / 50));

  const pid_t child = fork();
  if (child == 0) {
    const int err = open(folder_.Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int out = open("/dev/null", O_WRONLY);
    if (err < 0 || out < 0 || dup2(err, 2) < 0 || dup2(out, 1) < 0) _exit(99);
    execl(LUMORIX_COMMAND, LUMORIX_COMMAND, folder_.Path("cut.jpg").c_str(), nullptr);
    _exit(99);
  }
  int status = 0;
  rusage usage = {};
  wait4(child, &status, 0, &usage);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_THAT(
      folder_.Read("err"),
      testing::MatchesRegex("lumorix: .*cut.jpg: warning: damaged or malformed file, read as far as it goes: Premature "
                            "end of JPEG file \\(and [0-9]{6} more\\)\n"));
  // The binary page takes 8 MB; a million warnings kept whole took 200.
  if (!kIsSanitized) {
    EXPECT_LT(int64_t{usage.ru_maxrss} * 1024, int64_t{100} << 20);
  }
}

}  // namespace
}  // namespace lumorix::test
