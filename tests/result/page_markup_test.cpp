// The markup of a page of real type, read with nothing but the grammar of the format.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

// The tag table, copied from the format's description: the letter, then the types of arguments 0 to 9 (String,
// Integer, Character). Later arguments are integers; a letter without a row takes no arguments.
constexpr std::string_view kRows[] = {
    "lSIIIII",     "cI",          "eI",          "fISCCICIIII", "rIICICIIICI", "hIIIII",    "aSCS",
    "dS",          "pICICIIIIII", "gIIIIIC",     "tIIIICSSSII", "xIIIIIIISII", "bIIIIII",   "YIIII",
    "XI",          "wI",          "vI",          "qI",          "RI",          "uIIIIII",   "kCIIIIIIIII",
    "sIIIIICIII",  "yIIIIC",      "iS",          "jIIIIIIIIII", "oIIIIIIIIII", "nIIIIIIII", "GIIIIIIIIII",
    "OIIIIIIIIII", "DIIIIIIIIII", "mIIIIIIIIII", "VII",         "NC",          "PI",        "CII",
};

using Arg = std::variant<int, std::string>;  // A character argument is an int.

// Int throws when the argument is absent or is a string, so a record of the wrong shape fails the
// test instead of giving a false number.
struct Record {
  char tag;
  std::vector<Arg> args;
  int Int(size_t position) const { return std::get<int>(args.at(position)); }
};

struct Box {
  int left;
  int top;
  int right;
  int bottom;
};

// text and textBoxes grow together, one box for each byte. Records are kept apart from the text,
// so their place among the characters is not recorded. An empty error means the whole markup was
// read.
struct ParsedPage {
  std::vector<Record> records;
  std::string text;            // Without line ends.
  std::vector<Box> textBoxes;  // The 'Y' box in effect at each character of `text`.
  std::string error;
};

std::optional<std::string_view> TypesOf(char tag) {
  for (const std::string_view row : kRows) {
    if (row[0] == tag) return row.substr(1);
  }
  return std::nullopt;
}

// A naive reader that refuses anything the grammar does not allow.
class StrictReader {
 public:
  // Only a view is kept, so the markup must outlive the reader. A temporary string will do when
  // Read is called in the same expression.
  explicit StrictReader(std::string_view markup) : in_(markup) {}

  // Stops at the first error. A box holds for all characters until the next Y record replaces it.
  // The page is moved out at the end, so a reader can be used once.
  ParsedPage Read() {
    std::optional<Box> box;
    while (page_.error.empty() && at_ < in_.size()) {
      const char byte = in_[at_++];
      if (byte == '\r' || byte == '\n') continue;
      if (byte != '[') {
        AddText(byte, box);
      } else if (Peek() == '[') {
        ++at_;
        AddText('[', box);
      } else if (std::optional<Record> record = ReadRecord()) {
        if (record->tag == 'Y') box = Box{record->Int(0), record->Int(1), record->Int(2), record->Int(3)};
        page_.records.push_back(std::move(*record));
      }
    }
    return std::move(page_);
  }

 private:
  char Peek() const { return at_ < in_.size() ? in_[at_] : '\0'; }

  // Keeps the first message only, as later ones may merely follow from it.
  void Fail(const std::string& what) {
    if (page_.error.empty()) page_.error = what + " at byte " + std::to_string(at_);
  }

  void AddText(char byte, const std::optional<Box>& box) {
    if (!box) return Fail("a character without a box");
    page_.text += byte;
    page_.textBoxes.push_back(*box);
  }

  std::optional<Record> ReadRecord() {
    if (at_ >= in_.size()) return Fail("a record without a letter"), std::nullopt;
    Record record{in_[at_++], {}};
    const std::optional<std::string_view> types = TypesOf(record.tag);
    // Without a semicolon the record ends at its letter, and whatever follows is text: "[Uun" is
    // the record U and then "un". This holds for letters that can take arguments too.
    if (!types || Peek() != ';') return record;
    while (Peek() == ';') {
      ++at_;
      const size_t position = record.args.size();
      // The first ten places go by the letter's row, and a place past a shorter row has no type
      // and is refused. From the eleventh on everything is an integer.
      const char type = position >= 10 ? 'I' : position < types->size() ? (*types)[position] : '\0';
      if (type == 'S') {
        record.args.emplace_back(ReadString());
      } else if (type == 'I') {
        record.args.emplace_back(ReadInteger());
      } else if (type == 'C' && at_ < in_.size()) {
        // Takes the next byte whatever it is, even a semicolon or a closing bracket. The unsigned
        // cast keeps bytes above 127 positive.
        record.args.emplace_back(static_cast<unsigned char>(in_[at_++]));
      } else {
        Fail(std::string("an argument of no type in [") + record.tag);
      }
      if (!page_.error.empty()) return std::nullopt;
    }
    if (Peek() != ']' || record.args.size() >= 2000)
      return Fail(std::string("an unclosed [") + record.tag), std::nullopt;
    ++at_;
    return record;
  }

  std::string ReadString() {
    std::string text;
    if (Peek() != '"') return Fail("a string without quotes"), text;
    for (++at_; at_ < in_.size(); ++at_) {
      if (in_[at_] != '"') {
        // A quote counts as text only when doubled, so "a""b" gives a"b; a single one ends the
        // string.
        text += in_[at_];
      } else if (at_ + 1 < in_.size() && in_[at_ + 1] == '"') {
        text += in_[++at_];
      } else {
        ++at_;
        return text;
      }
    }
    Fail("an unended string");
    return text;
  }

  // As "%d" writes it.
  int ReadInteger() {
    const size_t start = at_;
    if (Peek() == '-') ++at_;
    const size_t digits = at_;
    while (Peek() >= '0' && Peek() <= '9') ++at_;
    const std::string_view number = in_.substr(start, at_ - start);
    // Refuses what "%d" would not print: no digits at all, a leading zero as in 07, and -0. A
    // plain 0 passes.
    const bool wellFormed = at_ > digits && (in_[digits] != '0' || at_ == digits + 1) && number != "-0";
    if (!wellFormed) return Fail("a malformed integer"), 0;
    return std::atoi(std::string(number).c_str());
  }

  std::string_view in_;
  size_t at_ = 0;
  ParsedPage page_;
};

TEST(PageMarkup, AReadPageParsesByTheGrammarWithBoxesOnTheInkAndBaselinesOnTheDrawnOnes) {
  constexpr int kDpi = 300;
  const int baselines[] = {150, 260, 370};
  tools::Sheet sheet(1400, 500, kDpi, kDpi);
  sheet.Line("Many happy returns of the day.", {.points = 12}, 80, static_cast<float>(baselines[0]));
  sheet.Line("Bring seven jugs of cold water;", {.points = 12}, 80, static_cast<float>(baselines[1]));
  sheet.Line("then [box] three or four sacks.", {.points = 12}, 80, static_cast<float>(baselines[2]));

  const ParsedPage page = StrictReader(ReadTrov(Scanned(sheet))).Read();
  ASSERT_EQ(page.error, "");
  ASSERT_FALSE(page.records.empty());
  const Record& header = page.records.front();
  EXPECT_EQ(header.tag, 'a');
  EXPECT_EQ(header.args, (std::vector<Arg>{"TROV.12.0", 'E', "LMX12.6f"}));

  std::string drawn = sheet.text();
  // Gaps between words and line ends do not reach the reader's text, so they are taken out of the
  // drawn text as well. The texts must match exactly, because the loop below finds boxes by
  // counting characters.
  std::erase_if(drawn, [](char c) { return c == ' ' || c == '\n'; });
  ASSERT_EQ(page.text, drawn);

  size_t next = 0;
  for (const tools::SetGlyph& glyph : sheet.glyphs()) {
    const Box& first = page.textBoxes[next];
    // A glyph may stand for several characters, so its left and top are compared with the first
    // one's box and its right and bottom with the last one's. The index moves on to the next glyph
    // within this expression.
    const Box& last = page.textBoxes[(next += glyph.text.size()) - 1];
    EXPECT_NEAR(first.left, glyph.left, 2) << next;
    EXPECT_NEAR(first.top, glyph.top, 2) << next;
    EXPECT_NEAR(last.right, glyph.right, 2) << next;
    EXPECT_NEAR(last.bottom, glyph.bottom, 2) << next;
  }

  std::vector<int> lineBaselines;
  for (const Record& record : page.records) {
    if (record.tag == 's') lineBaselines.push_back(record.Int(4));
  }
  ASSERT_EQ(lineBaselines.size(), std::size(baselines));
  for (size_t i = 0; i < lineBaselines.size(); ++i) {
    // In tenths of a millimetre; a pixel is 0.85 of them.
    EXPECT_NEAR(lineBaselines[i], baselines[i] * 254.0 / kDpi, 2.0) << i;
  }
}

}  // namespace
}  // namespace lumorix::test
