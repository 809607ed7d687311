// Whole documents of drawn pages, through the command.
#include <regex>

#include "tests/cli/image_files.h"
#include "tests/support/drawn_page.h"
#include "tests/writers/judges.h"

namespace lumorix::test {
namespace {

using testing::HasSubstr;

class DocumentCommand : public testing::Test {
 protected:
  DocumentCommand() {
    tools::Sheet sheet(1500, 1300);
    sheet.Paragraph("It was the best of times and the worst of times for the people who lived in the small town.",
                    {.points = 12}, 100, 150, 1200);
    sheet.Halftone(200, 500, 800, 600);
    folder_.Write("page.pbm", PbmBytes(Scanned(sheet)));
    folder_.Write("blank.pbm", PbmBytes(Picture(1500, 1300)));
  }

  void Convert(const std::string& arguments) {
    RunIn(folder_, LUMORIX_COMMAND " " + arguments + " page.pbm blank.pbm page.pbm");
  }

  const ScratchFolder folder_;
};

TEST_F(DocumentCommand, WritesOnePdfOfAllPages) {
  Convert("--format pdf -o all.pdf");
  RunIn(folder_, "qpdf --check all.pdf");
  EXPECT_THAT(RunIn(folder_, "pdftotext -f 3 all.pdf -"), HasSubstr("the best of times"));
}

TEST_F(DocumentCommand, WritesOnePostScriptFileOfAllPages) {
  Convert("--format ps -o all.ps");
  EXPECT_EQ(Rendered(folder_, "all.ps", 72).size(), 3u);
}

TEST_F(DocumentCommand, WritesAnHtmlFolderWithoutDeadLinks) {
  Convert("--format html -o site");
  EXPECT_THAT(ParseHtml(folder_.Read("site/page-3.html")).text, HasSubstr("the best of times"));
  for (const std::string name : {"index", "page-1", "page-2", "page-3"}) {
    ASSERT_NE(folder_.Read("site/" + name + ".html"), "");
    for (const HtmlElement& element : ParseHtml(folder_.Read("site/" + name + ".html")).Find()) {
      for (const auto& [attribute, target] : element.attributes) {
        if (attribute != "href" && attribute != "src") continue;
        EXPECT_NE(folder_.Read("site/" + target), "") << target;
      }
    }
  }
}

// At 10 dpi the page is 3.81 m by 3.30 m, past the 3.27 m that the document's positions reach.
TEST_F(DocumentCommand, APageOfSeveralMetresKeepsItsSize) {
  const double widthPoints = 1500 * 72 / 10.0;
  const double heightPoints = 1300 * 72 / 10.0;
  // The positions on the page wrap, which the command warns of.
  RunIn(folder_, "(" LUMORIX_COMMAND " --dpi 10 --format pdf -o large.pdf page.pbm 2>warning)");
  EXPECT_THAT(folder_.Read("warning"), HasSubstr("positions reach only 3.27 m"));
  std::smatch box;
  const std::string pdf = folder_.Read("large.pdf");
  ASSERT_TRUE(std::regex_search(pdf, box, std::regex(R"(/MediaBox \[ 0 0 (-?\d+) (-?\d+) \])")));
  // The page is measured from its image, which may be padded by a few pixels.
  EXPECT_NEAR(std::stoi(box[1]), widthPoints, widthPoints / 100);
  EXPECT_NEAR(std::stoi(box[2]), heightPoints, heightPoints / 100);

  // Shrunk into the sheet's 532 points across.
  RunIn(folder_, "(" LUMORIX_COMMAND " --dpi 10 --format ps -o large.ps page.pbm 2>warning)");
  EXPECT_THAT(folder_.Read("large.ps"), HasSubstr(".04 .04 scale\n"));
}

TEST_F(DocumentCommand, AFailedRunLeavesTheOlderDocument) {
  folder_.Write("old.pdf", "older");
  RunIn(folder_, "(! " LUMORIX_COMMAND " --format pdf -o old.pdf missing.pbm 2>&1)");
  EXPECT_EQ(folder_.Read("old.pdf"), "older");
}

}  // namespace
}  // namespace lumorix::test
