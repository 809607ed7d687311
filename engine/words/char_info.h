// What the data files say about one character code: its class, its shape, where it sits on the line and which other
// readings its glyph stands for. The records live in the tables of charset.h.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "engine/core/flag_set.h"

namespace lumorix {

// Codes up to 255 are the bytes of the shape file's code page; the rest name ligatures and merged pairs.
constexpr int kCharCodeCount = 277;
constexpr int kFirstLigatureCode = 256;
constexpr int kFirstTextCode = 6;  // Lower codes are the classifiers' markers.

// Codes that are the same in all the engine's code pages.
constexpr uint8_t kCharLowSingleQuote = 130;
constexpr uint8_t kCharLowDoubleQuote = 132;
constexpr uint8_t kCharLeftSingleQuote = 145;
constexpr uint8_t kCharRightSingleQuote = 146;
constexpr uint8_t kCharLeftDoubleQuote = 147;
constexpr uint8_t kCharRightDoubleQuote = 148;
constexpr uint8_t kCharBullet = 149;
constexpr uint8_t kCharEmDash = 151;
constexpr uint8_t kCharLeftGuillemet = 171;
constexpr uint8_t kCharSoftHyphen = 173;  // Ends the first half of a word that is broken over two lines.
constexpr uint8_t kCharDegree = 176;
constexpr uint8_t kCharRightGuillemet = 187;

// A character code as an argument: any integer, or a `char` of a text, which counts as unsigned.
struct CharCode {
  template <typename Integer>
  requires std::is_integral_v<Integer>
  constexpr CharCode(Integer code)
      : value(std::is_same_v<Integer, char> ? static_cast<uint8_t>(code) : static_cast<unsigned>(code)) {}
  unsigned value;
};

enum class CharClass : uint32_t {
  kOpensWord = 0x1,   // ( [ { and quotes
  kClosesWord = 0x2,  // ) ] } . , ; : ! ? and quotes
  kInsideWord = 0x4,  // ' - / . , :
  kHyphen = 0x8,
  kSymbol = 0x20,       // May stand alone: & + = % $ #
  kJoinsDigits = 0x40,  // . , : / -
  kNumeric = 0x80,      // Digits, currency signs and %
  kEndsSentence = 0x200,
  kBullet = 0x400,
  kUpper = 0x800,
  kLower = 0x1000,
  kDigit = 0x2000,
  kPunctuation = 0x4000,
  kRaisable = 0x8000,     // May be a superscript or subscript: digits, T, M
  kLeader = 0x10000,      // . - _
  kForeign = 0x20000,     // A letter that the language only borrows.
  kDefined = 0x40000,     // Belongs to the language of the file that carries the record.
  kTakesTonos = 0x80000,  // A Greek capital whose accent is printed in front of it.

  kLetter = kUpper | kLower,
  kLetterOrDigit = kLetter | kDigit,
  kDigitOrNumeric = kDigit | kNumeric,
  kNumberPart = kJoinsDigits | kNumeric,
  kAny = 0xFFFFFFFF,
};
using CharClasses = FlagSet<CharClass>;

enum class ShapeFlag : uint16_t {
  kMarkAbove = 0x1,    // A separate dot or accent.
  kXHeightBody = 0x2,  // Without that mark the letter is of x-height.
  kTiny = 0x4,         // Under half the x-height: . -
  kNarrow = 0x8,       // i l 1 I
  kMedium = 0x10,      // n o e
  kWide = 0x20,        // m w M W
  kReadsUpsideDown = 0x80,
  kOverhangsRight = 0x100,  // f
  kUprightBar = 0x200,      // l I 1 i ! |
  kAny = 0xFFFF,
};
using ShapeFlags = FlagSet<ShapeFlag>;

// Where a glyph's top and bottom lie. Both kTopTall and kTopXHeight, or both kOnBaseline and kDescends, mean "either".
enum class PositionFlag : uint16_t {
  kTopTall = 0x1,
  kTopXHeight = 0x4,
  kTopLow = 0x8,
  kTopAtBaseline = 0x10,
  kOnBaseline = 0x20,
  kDescends = 0x40,
  kAboveBaseline = 0x80,

  kFullTop = kTopTall | kTopXHeight,
  kFullBottom = kOnBaseline | kDescends,
  kSmallMark = kTopLow | kAboveBaseline,
  kTopMask = kFullTop | kTopLow | kTopAtBaseline,
  kBottomMask = kFullBottom | kAboveBaseline,
  kAny = kTopMask | kBottomMask,
};
using PositionFlags = FlagSet<PositionFlag>;

// What the italic and serif measures may take from a glyph; none of them leaves it out.
enum class StrokeFlag : uint16_t {
  kStrokeSlant = 0x1,
  kCentreSlant = 0x2,
  kLeftOutline = 0x4,
  kRightOutline = 0x8,
  kTopEnds = 0x10,
  kBottomEnds = 0x20,
  kStemFeet = 0x40,        // The bottom ends also go into a histogram of their own.
  kMaximaPerGlyph = 0x80,  // One stroke-end value a glyph instead of one a stroke.
};
using StrokeFlags = FlagSet<StrokeFlag>;

// On a record, which kinds of other readings the code has; on one of its expansions, which kind that text is.
enum class AliasFlag : uint16_t {
  kAfterCacheMatch = 0x1,
  kAfterClassifier = 0x2,  // Also the letters of a ligature, and the plain form of a foreign letter.
  kSameShapeCase = 0x4,    // The case partner looks the same: c o s v w x z
  kAllBars = 0x8,          // Every code with ShapeFlag::kUprightBar.
  kPieceSplitOff = 0x10,   // What the glyph was before a piece of it was split off.
  kDigraph = 0x20,         // m for "rn"
  kDigitLookAlike = 0x40,
  kBaseForm = 0x80,    // The letter without its accent.
  kDisabled = 0x1000,  // Expansions only: the text needs a letter that the table lacks.
};
using AliasFlags = FlagSet<AliasFlag>;

struct CharExpansion {
  uint8_t textIndex = 0;  // Into the one table of expansion texts that all character sets share.
  AliasFlags flags;

  friend bool operator==(const CharExpansion&, const CharExpansion&) = default;
};

struct CharInfo {
  static constexpr int kMaxNameLength = 15;
  static constexpr int kMaxExpansions = 10;

  uint16_t code = 0;
  std::array<uint16_t, 2> carried{};  // From the file; the engine does not interpret them.
  uint8_t casePartner = 0;
  uint8_t companion1 = 0;  // Companions are enabled whenever this code is.
  uint8_t companion2 = 0;
  uint8_t baseLetter = 0;    // Keys the VariantGroup of an accented letter.
  uint8_t variantIndex = 0;  // Its slot in that group, from 1.
  char name[kMaxNameLength + 1] = {};
  ShapeFlags shapeFlags;
  StrokeFlags strokeClass;
  PositionFlags positionClass;
  AliasFlags aliasFlags;
  CharClasses classFlags;
  std::array<CharExpansion, kMaxExpansions> expansions{};
  uint8_t expansionCount = 0;
  uint8_t shapeHandler = 0;  // Which test for confusable shapes treats the code; 0 for none.
  uint8_t matchKey = 0;      // Codes with equal keys are the same letter to the lexicon search.
  // A clean i, j or colon counts 2: the count is compared with a chunk's fragments, not with its letters.
  uint8_t cellCount = 0;  // Pieces of ink in a clean glyph.
};

// A base letter and its accented forms, laid out as in the file.
struct VariantGroup {
  static constexpr int kSlots = 16;
  // The accent that each further slot stands for, in data/characters.txt and in the accent network's outputs. Slots 3,
  // 4 and 9 carry no accent of our character table.
  static constexpr int kAcute = 1;
  static constexpr int kBreve = 2;
  static constexpr int kGrave = 5;
  static constexpr int kDotAbove = 6;
  static constexpr int kDiaeresis = 7;
  static constexpr int kCircumflex = 8;
  static constexpr int kTilde = 10;
  static constexpr int kMacron = 11;
  static constexpr int kRing = 12;
  static constexpr int kTonos = 13;
  static constexpr int kDoubleAcute = 14;
  static constexpr int kCaron = 15;

  // Slot 0 holds the base letter; an empty slot holds 0.
  std::array<uint8_t, kSlots> codes{};

  uint8_t BaseLetter() const { return codes[0]; }
};
static_assert(sizeof(VariantGroup) == 16);

// A fresh record; the name is cut to its longest length.
void Cset_InitCharInfo(CharInfo& record, int code, std::string_view name, int cellCount);
void Cset_FreeExpansions(CharInfo& record);
bool Cset_HasName(const CharInfo& record, std::string_view name);

}  // namespace lumorix
