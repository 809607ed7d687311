/*
 * Draws small letters from rows of characters, turns them into the engine's fragments, chunks and
 * prototypes, and writes the binary sections that its loaders read. Drawn text goes from BlockText
 * to FragmentsOf, which splits it into connected components, and ChunkOf joins those into one
 * chunk on the page. PrototypeOf takes the same drawings through the engine's own glyph
 * preparation, so the classifier is taught the shapes that tests then ask it to read. The
 * ReadingTest constructor sets up character set, pattern weights, normalizer, page image and span
 * pool before it makes the first prototype.
 */
#include "tests/chars/reading_fixture.h"

#include <cctype>
#include <map>

#include "engine/chars/glyph_normalizer.h"
#include "engine/core/error_codes.h"
#include "engine/core/pattern_weights.h"
#include "engine/fragments/span_pool.h"
#include "engine/words/band_filter.h"
#include "engine/words/charset.h"

namespace lumorix::test {
namespace {

// Rows 2 to 6 are the x-height.
const Picture& BlockLetter(char code) {
  // Built on the first call and kept, so the returned references stay valid. A character without
  // an entry makes at() throw std::out_of_range.
  static const std::map<char, Picture> letters = {
      {'b', Picture::FromRows({"#...", "#...", "###.", "#..#", "#..#", "#..#", "###."})},
      {'e', Picture::FromRows({"....", "....", ".##.", "#..#", "####", "#...", ".###"})},
      {'h', Picture::FromRows({"#...", "#...", "###.", "#..#", "#..#", "#..#", "#..#"})},
      {'i', Picture::FromRows({".#.", "...", "##.", ".#.", ".#.", ".#.", "###"})},
      {'j', Picture::FromRows({"..#", "...", ".##", "..#", "..#", "..#", "..#", "..#", "##."})},
      {'n', Picture::FromRows({"....", "....", "###.", "#..#", "#..#", "#..#", "#..#"})},
      {'o', Picture::FromRows({"....", "....", ".##.", "#..#", "#..#", "#..#", ".##."})},
      {'t', Picture::FromRows({".#..", ".#..", "####", ".#..", ".#..", ".#..", "..##"})},
      {'.', Picture::FromRows({"..", "..", "..", "..", "..", "##", "##"})},
      {',', Picture::FromRows({"..", "..", "..", "..", "..", "##", "##", ".#", "#."})},
      {'-', Picture::FromRows({"...", "...", "...", "...", "###"})},
      {'?', Picture::FromRows({"#.#.#", ".#.#.", "#.#.#", ".#.#.", "#.#.#", ".#.#.", "#.#.#"})},
      {' ', Picture(4, 1)},
  };
  return letters.at(code);
}

CharClasses ClassesOf(int code) {
  // Decided before the cctype calls, whose answer above 127 would depend on the locale. The two
  // cases lie 32 apart: 200 has that bit clear and is a capital, 232 has it set.
  if (code > 127) return (code & 32) != 0 ? CharClass::kLower : CharClass::kUpper;
  if (std::isalpha(code)) return std::islower(code) ? CharClass::kLower : CharClass::kUpper;
  if (std::isdigit(code)) return CharClass::kDigit;
  if (code == '(') return {CharClass::kPunctuation, CharClass::kOpensWord};
  if (code == '.') return {CharClass::kPunctuation, CharClass::kClosesWord, CharClass::kInsideWord, CharClass::kLeader};
  return {CharClass::kPunctuation, CharClass::kClosesWord, CharClass::kInsideWord};
}

// Follows the rows of the block alphabet: 'e', 'n' and 'o' begin at row 2, '.' and ',' at row 5.
// The default suits 'b', 'h', 'i' and 't', which fill rows 0 to 6.
PositionFlags PositionOf(int code) {
  using enum PositionFlag;
  switch (code) {
    case 'e':
    case 'n':
    case 'o': return {kTopXHeight, kOnBaseline};
    case 'j': return {kFullTop, kDescends};
    case '.': return {kTopLow, kOnBaseline};
    case ',': return {kTopLow, kFullBottom};
    case '-': return kSmallMark;
    default: return {kTopTall, kOnBaseline};
  }
}

// 'c' has the shape of 'C', '0' may be read as "O", and 'S' has the handler for its look-alikes.
Section CharacterSet() {
  std::vector<int> codes = {4, 5, 200, 205, 207, 232, 237, 239};
  for (int code = '!'; code <= '~'; ++code) codes.push_back(code);
  Section section;
  // The count stands before the records and must match them: 8 listed codes and the 94 from '!' to
  // '~' make 102.
  section.Put(1, {2, 1, 'O', 0, 0, 0, 0}).Put(2, {std::ssize(codes)});
  for (int code : codes) {
    const bool isDotted = code == 'i' || code == 'j';
    const AliasFlags aliases = code == 'c'   ? AliasFlag::kSameShapeCase
                               : code == '0' ? AliasFlag::kAfterClassifier
                                             : AliasFlags{};
    section.Put(2, {code, 0, 0}).Put(1, {code == 'c' ? 'C' : 0, 0, 0, 0});
    // The name field has a fixed length; resize fills it with zeros.
    section.bytes.resize(section.bytes.size() + CharInfo::kMaxNameLength);
    section.Put(2, {isDotted ? ShapeFlags(ShapeFlag::kMarkAbove, ShapeFlag::kXHeightBody).bits() : 0, 0,
                    PositionOf(code).bits(), aliases.bits()});
    section.Put(4, {(ClassesOf(code) | CharClass::kDefined).bits()}).Put(1, {code == '0'});
    // Only the record of '0' has these three extra bytes, announced by the 1 just before them, so
    // records differ in length.
    if (code == '0') section.Put(1, {0}).Put(2, {aliases.bits()});
    section.Put(1, {code == 'S' ? 3 : 0, code, isDotted ? 2 : 1});
  }
  return section;
}

// Flood fill with an explicit stack. Pixels that touch at a corner belong together: the four
// strokes of 'o' meet only diagonally and would otherwise become four components. Relies on At
// giving false outside the picture.
void LabelComponent(const Picture& picture, Picture& component, int x, int y) {
  std::vector<std::pair<int, int>> open = {{x, y}};
  while (!open.empty()) {
    // A copy, because pop_back destroys the element.
    const auto [column, row] = open.back();
    open.pop_back();
    if (!picture.At(column, row) || component.At(column, row)) continue;
    component.Set(column, row);
    // Counts through the 3 by 3 square: 5 gives column + 1 and the same row. 4 is the pixel
    // itself, which is skipped as already set.
    for (int neighbour = 0; neighbour < 9; ++neighbour)
      open.emplace_back(column + neighbour % 3 - 1, row + neighbour / 3 - 1);
  }
}

// Also erases the component from `rest`.
SpanFragment* TakeFragment(Picture& rest, const Picture& component, int left, int top) {
  SpanFragment* fragment = Frag_AllocSpanFragment();
  fragment->box = kUnionStartBox;
  for (int y = 0; y < component.height; ++y) {
    for (int x = 0; x < component.width; ++x) {
      if (!component.At(x, y)) continue;
      // The run goes from `first` to the final x, both included. The loop's own ++x then skips the
      // blank pixel that ended it.
      const int first = x;
      while (component.At(x + 1, y)) ++x;
      const Box run = Box::FromEdges(top + y, top + y, left + first, left + x);
      Span& span = *Span_Take();
      // Assigning the whole struct also resets the fields not named here, so it has to come before
      // the span is linked in.
      span = {.row = run.top, .first = run.left, .last = run.right};
      Span_Append(fragment->firstSpan, fragment->lastSpan, span);
      Word_UnionBox(fragment->box, run);
      fragment->pixels += run.Width();
      rest.Fill(first, y, run.Width(), 1, false);
    }
  }
  // At scale 4 an 'o' is 20 pixels high and gets the flag; a '.' is 8 high and does not.
  fragment->flags.Assign(SpanFragmentFlag::kCharacterSize, fragment->box.Height() > 10);
  return fragment;
}

}  // namespace

Section& Section::Put(int size, std::initializer_list<int64_t> values) {
  for (int64_t value : values) {
    // Highest byte first: 300 in two bytes becomes 1, 44. Bits that do not fit in `size` bytes are
    // dropped, so one byte would keep only 44.
    for (int byte = size - 1; byte >= 0; --byte) bytes.push_back(static_cast<uint8_t>(value >> 8 * byte));
  }
  return *this;
}

Section& Section::Put(const Prototype& prototype) {
  Put(2, {prototype.bits.codeWord});
  bytes.insert(bytes.end(), prototype.bits.bytes.begin(), prototype.bits.bytes.end());
  return Put(1, {prototype.threshold, prototype.classByte});
}

ScratchGlyph GlyphOf(const Picture& picture) {
  ScratchGlyph glyph(picture.width, picture.height);
  std::copy(picture.pixels.begin(), picture.pixels.end(), glyph.pixels);
  return glyph;
}

Picture PictureOf(const ByteBitmap& glyph) {
  Picture picture(glyph.width, glyph.height);
  // Any nonzero byte counts as ink, so values above 1 do not survive a round trip through GlyphOf.
  for (size_t pixel = 0; pixel < glyph.Area(); ++pixel) picture.pixels[pixel] = glyph.pixels[pixel] != 0;
  return picture;
}

Picture Enlarged(const Picture& picture, int factor) {
  Picture large(picture.width * factor, picture.height * factor);
  for (int y = 0; y < large.height; ++y) {
    for (int x = 0; x < large.width; ++x) large.Set(x, y, picture.At(x / factor, y / factor));
  }
  return large;
}

// Scans column by column, so a component is met at its leftmost pixel, which gives the order by
// left edge. The body of 'i' starts at column 0 and precedes its dot at column 1. A blank picture
// gives null.
SpanFragment* FragmentsOf(const Picture& picture, int left, int top, int region) {
  SpanFragment* chain = nullptr;
  SpanFragment** end = &chain;
  Picture rest = picture;
  for (int x = 0; x < picture.width; ++x) {
    for (int y = 0; y < picture.height; ++y) {
      // TakeFragment has erased the components already taken, so none is found twice.
      if (!rest.At(x, y)) continue;
      Picture component(picture.width, picture.height);
      LabelComponent(rest, component, x, y);
      *end = TakeFragment(rest, component, left, top);
      (*end)->region = static_cast<uint16_t>(region);
      end = &(*end)->next;
    }
  }
  return chain;
}

Prototype PrototypeOf(const Picture& picture, int code, int threshold) {
  ScratchGlyph glyph = GlyphOf(picture);
  // BlockText adds a blank column after the letter and pads to nine rows; the prototype must not
  // depend on that margin.
  Cls_TrimByteBitmap(glyph);
  QueryGlyph query;
  EXPECT_TRUE(Cls_PrepareQueryGlyph(query, glyph, false));
  query.bits.codeWord = static_cast<uint16_t>(code);
  return {.bits = query.bits,
          .threshold = static_cast<uint8_t>(threshold),
          .classByte = static_cast<uint8_t>(query.AspectClass())};
}

std::string GuessesOf(const Chunk& chunk) {
  std::string list;
  for (const Guess* guess = chunk.guesses; guess; guess = guess->next) {
    list += (list.empty() ? "" : " ") + std::string(guess->Text()) + std::to_string(guess->confidence);
  }
  return list;
}

Picture BlockText(std::string_view text, int scale) {
  int width = 0;
  for (char code : text) width += BlockLetter(code).width + 1;
  // Nine rows leave room for the tails of 'j' and ','. Letters are stamped from row 0, which keeps
  // their baselines level. "no" is 10 columns wide, 40 pixels at scale 4.
  Picture line(width, 9);
  int left = 0;
  for (char code : text) {
    line.Stamp(BlockLetter(code), left, 0);
    left += BlockLetter(code).width + 1;
  }
  return Enlarged(line, scale);
}

ReadingTest::ReadingTest(int dpi) {
  EXPECT_EQ(CharacterSet().Feed([](auto& stream) { return Cset_ReadSection(kBaseCharsetId, kCodePageLatin1, stream); }),
            kOk);
  EXPECT_EQ(Util_BuildPatternWeights(), kOk);
  Cls_InitGlyphNormalizer();
  EXPECT_EQ(LoadImage(Picture(kPageSide, kPageSide), dpi, dpi), kOk);
  EXPECT_TRUE(Span_InitPool());
  std::vector<Prototype> prototypes;
  // '?' and ' ' can be drawn but are not in kBlockAlphabet, so they get no prototype.
  for (char code : kBlockAlphabet) prototypes.push_back(PrototypeOf(BlockText({&code, 1}), code, 30));
  LoadPrototypes(prototypes);
}

// The picture must hold some ink, since the first fragment is dereferenced. Each call builds
// fragments of its own, so two chunks of one picture can be changed independently.
Chunk& ReadingTest::ChunkOf(const Picture& picture) {
  SpanFragment* fragment = FragmentsOf(picture, 100, 100);
  Chunk& chunk = *Chunk_NewFromFragment(fragment);
  while ((fragment = fragment->next)) Chunk_AppendFragment(chunk, *fragment);
  // Count and stroke width describe the whole chunk, so they follow the last append.
  chunk.fragmentCount = static_cast<int16_t>(Chunk_CountFragments(chunk));
  Chunk_MeasureStrokeWidth(chunk);
  return chunk;
}

void ReadingTest::LoadPrototypes(const std::vector<Prototype>& prototypes) {
  Section section;
  section.Put(4, {6}).Put(1, {12, 12}).Put(4, {2});
  // Both sets get the same list, so the reading does not hinge on which of them is consulted.
  for (int set : {kGeneralSet, kSmallGlyphSet}) {
    section.Put(4, {set}).Put(1, {0, 0}).Put(2, {std::ssize(prototypes)});
    for (const Prototype& prototype : prototypes) section.Put(prototype);
  }
  EXPECT_EQ(section.Feed(Cls_LoadPrototypes), kOk);
}

}  // namespace lumorix::test
