/*
 * Builds TROV markup from lightly typed text and carries it into and out of the engine for the
 * tests. TypedZone splits the text into lines, TypeLine turns each into records while counting its
 * width in pitches, and PageOf adds the page around the zones. Put and Get run the markup through
 * memory streams, and Keep reduces what comes back to the parts a test compares.
 */
#include "tests/result/markup_fixture.h"

#include <algorithm>
#include <sstream>

#include "engine/result/trov_tags.h"

namespace lumorix::test {
namespace {

// Of the record that starts the text.
size_t RecordLength(std::string_view text) {
  // The text must start with a bracket and a letter. A record with arguments ends at its first
  // closing bracket, so none may stand inside a string. The two tab tags are named because the
  // argument table gives them no type although they are bracketed.
  const auto tag = static_cast<TrovTag>(text[1]);
  const bool hasArgs =
      Trov_TagArgType(tag, 0) != TrovArgType::kNone || tag == TrovTag::kTabMove || tag == TrovTag::kTabBlock;
  return hasArgs ? text.find(']') + 1 : 2;
}

void TypeLine(std::ostream& out, int zone, int baseline, std::string_view typed) {
  // Leading blanks become the indent of the s record. The line needs at least one character that
  // is not blank, or the search finds no position to count from.
  int x = static_cast<int>(typed.find_first_not_of(' ')) * kPitch;
  typed.remove_prefix(x / kPitch);
  out << "[s;" << zone << ";0;" << x << ";0][c;1][w;900]";
  while (!typed.empty()) {
    size_t length = typed[0] == '[' ? RecordLength(typed) : 1;
    if (typed[0] == ' ') {
      length = std::min(typed.find_first_not_of(' '), typed.size());  // Trailing blanks are a space too.
      out << "[h;" << x << ';' << length * kPitch << ";0][w;900]";
      x += static_cast<int>(length) * kPitch;
    } else {
      out << typed.substr(0, length);
      // Only what prints moves on: a plain character, an escaped bracket or an [E. For "ab c" x
      // runs 25, 50, 75 after the gap, then 100, and the y record gets 1900.
      if (typed[0] != '[' || typed[1] == '[' || typed[1] == 'E') x += kPitch;
    }
    typed.remove_prefix(length);
  }
  out << "[y;2000;" << 2000 - x << ';' << baseline << ']';
}

}  // namespace

std::string PageHead() {
  return R"([a;"TROV.12.0";L;"test"][d;"doc"][p;0;P;0;S;0;0;300;300][f;1;"C";R;q;2500;F;25;25;18;10;100])";
}

std::string TypedZone(int number, std::string_view typed, std::string_view layout) {
  std::ostringstream out;
  out << "[t;" << number << ';' << number << R"(;0;1000;C;"";"";"";0;0;2000;1000][O;1252;1])" << layout;
  std::istringstream lines{std::string(typed)};
  int baseline = 0;
  for (std::string line; std::getline(lines, line);) {
    baseline += kLeading;
    // An empty line still moves the baseline, so "a\n\nb" has baselines 41 and 123.
    if (!line.empty()) TypeLine(out, number, baseline, line);
  }
  return out.str();
}

std::string PageOf(std::string_view zones) { return PageHead() + std::string(zones) + "[g;3810;0;0;2100;2970]"; }

std::string Keep(std::string_view markup, std::string_view tags) {
  std::string kept;
  while (!markup.empty()) {
    const bool bracket = markup[0] == '[';
    const size_t length = bracket ? RecordLength(markup) : 1;
    if (bracket && markup[1] != '[') {
      if (tags.find(markup[1]) != std::string_view::npos) kept += markup.substr(0, length);
    } else if (markup[0] != ' ' && markup[0] != '\n') {
      kept += markup[0];
    }
    markup.remove_prefix(length);
  }
  return kept;
}

// The stream reads from this copy of the text, which lives until the call returns. The flags are a
// copy too, so what the engine writes into them is lost to the caller.
int MarkupTest::Put(std::string text, PutTextFlags flags) {
  CIoBufferObj stream;
  stream.Attach(text.data(), static_cast<int>(text.size()), static_cast<int>(text.size()), 0);
  return D_PutText(stream.callbacks(), flags);
}

void MarkupTest::PutTyped(std::string_view typed) { ASSERT_EQ(Put(PageOf(TypedZone(1, typed))), kOk); }

std::string MarkupTest::Get(OutputFormat format, ZoneSelection selection) {
  CIoBufferObj stream;
  stream.Attach(nullptr, 0, 0, 4096);
  const int result = D_GetPageText(stream.callbacks(), format, 1, selection);
  EXPECT_EQ(result, stream.BytesLeft());
  return {stream.Unread().begin(), stream.Unread().end()};
}

void MarkupTest::NewSession() {
  ASSERT_EQ(D_EndSession(), kOk);
  ASSERT_EQ(D_ResetPage(), kOk);
}

void MarkupTest::DeclareFinished() {
  for (DocZone& zone : Doc_CurrentPage().zones) {
    for (DocLine& line : zone.lines) line.font = line.heightFont = 1;
  }
  Eng_SetStatusFlags(StatusFlag::kTextFinalised);
}

}  // namespace lumorix::test
