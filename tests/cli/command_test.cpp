// The command as a user meets it.
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <algorithm>
#include <tuple>

#include "tests/cli/image_files.h"
#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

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
  folder_.Write("far.zones", "5000 0 10 10\n");
  constexpr int kUsage = 2;
  constexpr int kFailure = 1;
  const std::tuple<const char*, int, const char*> cases[] = {
      {"", kUsage, "IMAGE"},
      {"--bogus page.pbm", kUsage, "--bogus"},
      {"--format doc page.pbm", kUsage, "'doc'"},
      {"--dpi 0 page.pbm", kUsage, "--dpi"},
      {"--dpi many page.pbm", kUsage, "--dpi"},
      {"-o ./page.pbm page.pbm", kUsage, "would overwrite"},
      {"--lang eng,xyz page.pbm", kUsage, "'xyz'"},
      {"--zones page --format pdf page.pbm", kUsage, "--format pdf"},
      {"--set sts_EnableSpell=0 page.pbm", kUsage, "--set"},
      {"--zones page --set nothing=1 page.pbm", kUsage, "nothing=1: no such setting"},
      {"--zones page --set lmx_exact_hyphen_box=maybe page.pbm", kUsage, "not a value"},
      {"- -", kUsage, "standard input"},
      {"--zones notes.txt page.pbm", kFailure, "notes.txt:2:"},
      {"--zones none.zones page.pbm", kFailure, "none.zones: No such file"},
      {"--zones far.zones page.pbm", kFailure, "page.pbm: zone 1"},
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

TEST_F(Command, PrintsLettersAndTrov) {
  EXPECT_EQ(Run("--format letters page.pbm"), 0) << err_;
  EXPECT_THAT(out_, StartsWith("file\tpage\tcharacter\tspaces\t"));
  EXPECT_THAT(out_, testing::ContainsRegex("\npage.pbm\t1\tw\t1\t0\t0(\t[0-9]+){7}\t\t[a-z,]*\t0\teng\n"));
  EXPECT_EQ(Run("--format trov page.pbm"), 0) << err_;
  EXPECT_THAT(out_, HasSubstr("[Y;"));
}

}  // namespace
}  // namespace lumorix::test
