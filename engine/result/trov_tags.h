// The vocabulary of TROV, the engine's page markup.
//
// TROV text is page characters mixed with records: "[q;650]" is a tag letter with its arguments, "[U" a tag without
// any, and "[[" a bracket of the text. Strings are quoted, with inner quotes doubled. The type of an argument follows
// from its tag and position. Positions are tenths of a millimetre unless a tag says otherwise.
#pragma once

#include <cstdint>

namespace lumorix {

constexpr char kTrovVersion[] = "TROV.12.0";
constexpr int kTrovMaxArgs = 2000;

// In the order of DocFontStyle and DocFontClass, which count from 1.
constexpr char kTrovFontStyleLetters[] = "RBIT";
constexpr char kTrovFontClassLetters[] = "stqr";

// The unit of word boxes, as the page record gives it.
constexpr int kTrovBoxesInTenthMm = 1;
constexpr int kTrovBoxesInPixels = 2;

enum class TrovDialect : char {
  kPositions = 'E',   // Lines and words with their positions: what the host-facing layer reads.
  kParagraphs = 'P',  // Paragraph, list and tab structure in place of the positions.
  kModel = 'L',       // The document model as it is stored: the only dialect that can be read back.
};

enum class TrovTag : uint8_t {
  kNone = 0,

  kHeader = 'a',        // version, dialect, engine version
  kDocumentName = 'd',  // name
  kPageStart = 'p',     // number, orientation, tables first, flow, rotation, slope, resolutions, box, options
  kPageExtents = 'm',   // of the pictures, all zones, the content and the body
  kPageEnd = 'g',       // slope, box, whether the last paragraph is closed
  kInputEnd = 'Z',

  kZone = 't',     // number, sequence, top, height, class, field texts, name, rectangle, borders, inverted
  kPicture = 'x',  // id, order, coder, box, name, adjusted box
  kRule = 'r',     // centre, direction, length, style, thickness, gap, id, tested, in text
  kFont = 'f',     // index, name, style, class, width, pitch, three heights, points, width percentage

  kTableStart = 'j',  // id, box, column and row counts, 1, column pairs, row pairs
  kTableRow = 'o',    // 0, the borders of each cell
  kTableCell = 'n',   // id, column, column span, rows left, starts here, horizontal alignment, 2, vertical alignment
  kTableEnd = 'A',

  kZoneText = 'e',      // zone number
  kZoneGeometry = 'D',  // sequence, left, top, width, height, rectangle, borders
  kLanguages = 'O',     // code page, language ids
  kBlockFormat = 'k',   // kind letter, column count, five values by kind, column pairs
  kZoneFormat = 'G',    // the layout fields of a zone as stored, column pairs
  kHeadline = 'M',      // around a headline zone
  kZoneEndMark = 'X',
  kInverted = 'R',  // 1 before and 0 after the lines of an inverted zone

  kParagraph = 'P',         // descriptor id
  kCentredParagraph = 'C',  // descriptor id, length in characters
  kIndentedRunStart = 'K',
  kIndentedRunEnd = 'L',
  kTabBlock = 'F',      // descriptor id
  kBlockSpacing = 'V',  // distance, the same in half lines
  kTab = 'T',
  kTabMove = 'z',    // column, leader, positions before the decimal separator without and with the unrecognised
  kLineBreak = 'N',  // 'H' hard or 'S' soft

  kLineStart = 's',  // zone, zone left, offset, number, baseline, kind, font, indent, tab column
  kInitial = 'u',    // top, left, right, bottom, kind, line count
  kInitialEnd = 'J',
  kLineEnd = 'y',  // zone right, distance from it, baseline, advance, hard or soft

  kSpace = 'h',           // x, width, word number, width in characters, tab columns crossed
  kLeader = 'l',          // characters, then as a space
  kWordBox = 'b',         // left, top, right, bottom, baseline, is a leader; in pixels when so asked
  kWordConfidence = 'w',  // 0..1000; 0 for a word that is not to be output as text
  kWordMark = 'v',
  kFontChange = 'c',
  kUnderline = 'U',  // Toggles, as do the next two.
  kLowered = 'B',
  kRaised = 'S',
  kQuestionable = 'Q',
  kSoftHyphen = 'H',
  kInsertedText = 'i',

  kCharConfidence = 'q',  // 0..1000
  kCharBox = 'Y',         // left, top, right, bottom in pixels
  kUnrecognised = 'E',
};

enum class TrovArgType : uint16_t { kNone = 0, kString = 1, kInteger = 2, kCharacter = 3 };

// The type of an argument, counted from 0. kNone for a tag without a row in the tag table; kTabBlock and kTabMove are
// such tags although they are written with arguments.
// The tag table, TrovTagTable, is kTagRows of the source file.
TrovArgType Trov_TagArgType(TrovTag tag, int position);

// The same for the host-facing parser. Returns 0, or kErrUnknownMarkupTag for a letter without a row.
int Trov_GetArgType(int tagLetter, int position, TrovArgType& type);

}  // namespace lumorix
