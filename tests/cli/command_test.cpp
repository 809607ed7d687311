// The command as a user meets it.
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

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

TEST_F(Command, EveryMistakeGivesOneLineThatNamesIt) {
  folder_.Write("notes.txt", "0 0 10 10\n5 5 -1 10\n");
  folder_.Write("far.zones", "5000 0 10 10\n");
  const std::pair<const char*, const char*> cases[] = {
      {"", "IMAGE"},
      {"--format doc page.pbm", "'doc'"},
      {"--dpi 0 page.pbm", "--dpi"},
      {"-o ./page.pbm page.pbm", "would overwrite"},
      {"--lang eng,xyz page.pbm", "'xyz'"},
      {"--zones page --format pdf page.pbm", "--format pdf"},
      {"--set sts_EnableSpell=0 page.pbm", "--set"},
      {"--zones page --set nothing=1 page.pbm", "nothing=1: no such setting"},
      {"--zones page --set lmx_exact_hyphen_box=maybe page.pbm", "not a value"},
      {"--zones notes.txt page.pbm", "notes.txt:2:"},
      {"--zones none.zones page.pbm", "none.zones: No such file"},
      {"--zones far.zones page.pbm", "page.pbm: zone 1"},
      {"--data . page.pbm", "charsettable.chr: No such file"},
      {"--data . --zones page page.pbm", "charsettable.chr: No such file"},
      {"--zones page none.tif", "none.tif: No such file"},
      {"--zones page notes.txt", "notes.txt: not a TIFF"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(Run(arguments), 1);
    EXPECT_THAT(err_, HasSubstr(message));
    EXPECT_EQ(std::ranges::count(err_, '\n'), 1) << err_;
    EXPECT_EQ(out_, "");
  }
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
  EXPECT_THAT(out_, StartsWith("character\tleft\t"));
  EXPECT_THAT(out_, testing::ContainsRegex("\nw(\t[0-9]+){6}\t\t[a-z,]*\t0\teng\n"));
  EXPECT_EQ(Run("--format trov page.pbm"), 0) << err_;
  EXPECT_THAT(out_, HasSubstr("[Y;"));
}

}  // namespace
}  // namespace lumorix::test
