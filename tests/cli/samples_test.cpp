// The sample pages of samples/, read by the command as a user would read them.
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/poison.h"
#include "module/engine_calls.h"
#include "tests/support/reading.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {
namespace {

using testing::HasSubstr;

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

// Format analysis runs after recognition, where the host cannot cancel; at 10 dpi every line of the letter is a line of
// tab stops. A run that hangs is ended well before the hour that it would take.
TEST(Samples, APageAtTenDpiEndsSoonAndWithinTheBudgetThroughTheModule) {
  for (const char* format : {"text", "letters"}) {
    SCOPED_TRACE(format);
    const ScratchFolder folder;
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(("timeout 30 " LUMORIX_COMMAND " --zones page --dpi 10 --format " +
                                    std::string(format) + " " LUMORIX_SAMPLES_DIR "/letter.tif >" + folder.Path("out"))
                                       .c_str());
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(seconds.count(), 10);
    rusage children = {};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    // The sanitizers' own memory would not fit.
    if (!kPoolsArePoisoned) {
      EXPECT_LT(int64_t{children.ru_maxrss} * 1024, kDefaultMemoryBudget);
    }
  }
}

}  // namespace
}  // namespace lumorix::test
