// Typewritten text blocks in the document model, and a way to read them back.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/result/accessors.h"
#include "engine/result/document.h"
#include "engine/zones/zone_access.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {

// Capitals have a font of their own; '_' toggles the underline. Blocks and words are numbered from 1.
struct TypedBlock {
  int left = 0;
  int firstBaseline = 0;
  // '|' starts the next line, and leading spaces indent by one pitch each. A line needs at least
  // one character that is not a space.
  std::string text;
};

class BlockTest : public SessionTest {
 protected:
  // Every character and space advances by this much, so positions in the tests can be counted: the
  // third letter of a block at 100 starts at 150.
  static constexpr int kPitch = 25;
  static constexpr int kLeading = 40;
  using Texts = std::vector<std::string>;

  // May be called repeatedly in one test, since it ends the session and resets the page first. A
  // failed assertion returns from here only, not from the test.
  void Put(const std::vector<TypedBlock>& blocks) {
    ASSERT_EQ(D_EndSession(), kOk);
    ASSERT_EQ(D_ResetPage(), kOk);
    std::ostringstream out;
    out << R"([a;"TROV.12.0";L;"test"][p;0;P;0;S;0;0;300;300])"
        << R"([f;101;"C";R;q;2500;F;25;25;18;10;100][f;102;"C";B;q;2500;F;25;25;18;10;100])";
    // Word numbers start again on each page; the regrouping tests address words by them.
    lastWord_ = 0;
    int number = 0;
    for (const TypedBlock& block : blocks) TypeBlock(out, ++number, block);
    out << "[g;3810;0;0;2100;2970]";

    // A named string, because the stream is given a pointer into it that must stay valid until
    // D_PutText has finished.
    std::string markup = out.str();
    CIoBufferObj stream;
    stream.Attach(markup.data(), static_cast<int>(markup.size()), static_cast<int>(markup.size()), 0);
    PutTextFlags flags = PutTextFlag::kNewText;
    ASSERT_EQ(D_PutText(stream.callbacks(), flags), kOk);
    Zat_FillTable(table, ZoneAccessMode::kDocument);
  }

  // The blocks in the page's order, lines divided by '|'. Checks every character's font and the list's end on the way.
  static Texts Page() {
    Texts texts;
    const DocZone* last = nullptr;
    for (const DocZone& zone : Doc_CurrentPage().zones) {
      std::string& text = texts.emplace_back();
      for (const DocLine& line : zone.lines) text += (line.previous ? "|" : "") + TextOf(zone, line);
      last = &zone;
    }
    // The last block reached by walking forward must be the one the list calls its last; on an
    // empty page both are null.
    EXPECT_EQ(Doc_CurrentPage().zones.last, last);
    return texts;
  }

  ZoneAccessTable table;

 private:
  static int FontOf(char letter) { return letter >= 'A' && letter <= 'Z' ? 102 : 101; }

  void TypeBlock(std::ostream& out, int number, const TypedBlock& block) {
    const auto lineCount = std::count(block.text.begin(), block.text.end(), '|') + 1;
    // The block starts 30 above its first baseline and is 40 high per line: three lines from
    // baseline 100 give top 70 and height 120.
    out << "[t;" << number << ';' << number << ';' << block.firstBaseline - 30 << ';' << lineCount * kLeading
        << R"(;C;"";"";"";0;0;2000;1000][O;1250;7])";
    std::istringstream lines(block.text);
    int baseline = block.firstBaseline;
    for (std::string line; std::getline(lines, line, '|'); baseline += kLeading) {
      const size_t indent = line.find_first_not_of(' ');
      int x = block.left + static_cast<int>(indent) * kPitch;
      out << "[s;" << number << ';' << x << ";0;" << ++lastWord_ << "][w;900]";
      for (size_t i = indent; i < line.size(); ++i) x += TypeCharacter(out, line, i, x);
      out << "[y;" << x << ";0;" << baseline << ']';
    }
  }

  // Returns the advance.
  int TypeCharacter(std::ostream& out, const std::string& line, size_t i, int x) {
    // The underline mark takes no room, so the next letter stays where it would be without it.
    if (line[i] == '_') {
      out << "[U";
      return 0;
    }
    if (line[i] != ' ') {
      out << "[c;" << FontOf(line[i]) << ']' << line[i];
    } else if (line[i - 1] != ' ') {
      // Only the first space of a run writes a gap, as wide as the whole run: two spaces give 50
      // and one new word number. The spaces after it merely advance. Looking at i - 1 is possible
      // because typing starts at a character that is not a space.
      out << "[h;" << x << ';' << (line.find_first_not_of(' ', i) - i) * kPitch << ';' << ++lastWord_ << "][w;900]";
    }
    return kPitch;
  }

  static std::string TextOf(const DocZone& zone, const DocLine& line) {
    EXPECT_EQ(line.zone, &zone);
    std::string text;
    // Goes one cell past the end to pick up a space or an underline change recorded behind the
    // last character, and leaves before reading a character there.
    for (int cell = line.firstCell; cell <= line.lastCell + 1; ++cell) {
      for (const WhiteMarkup& space : line.spaces) text += space.wordCell == cell ? " " : "";
      for (const DocChange& change : line.changes) text += change.cell == cell ? "_" : "";
      if (cell > line.lastCell) break;
      text += static_cast<char>(zone.cells[cell].code);
      // Uses the same rule that chose the font when typing, so a character that lost its font
      // during an edit is noticed.
      EXPECT_EQ(Res_FontAtPosition(zone, cell), FontOf(text.back())) << "at the end of " << text;
    }
    return text;
  }

  int lastWord_ = 0;
};

}  // namespace lumorix::test
