/*
 * Reads the arguments of TROV records from text and converts them into what the letters need:
 * pixels, style bytes, lengths and uncertainties. Parse takes a record's arguments one by one
 * through ParseTrovValue, guided by the engine's tag table, and moves the caller's view past them.
 * The other methods then work on the stored arguments, where one that was absent keeps its initial
 * value.
 */
#include "module/trov/objects.h"

#include <algorithm>
#include <charconv>

#include "engine/core/error_codes.h"
#include "host/letters.h"

namespace lumorix {
namespace {

constexpr size_t kLongestString = 256;
constexpr int64_t kLargestLength = 1 << 22;

// A doubled quote stands for one: "a""b" takes up 6 bytes and yields a"b. Characters beyond
// kLongestString are dropped but still counted, so that the rest of a long string does not turn
// into page text.
size_t ParseString(std::string_view text, std::string& value) {
  size_t at = std::min<size_t>(1, text.size());  // Behind the opening quote.
  while (at < text.size() && text[at] != '\0') {
    if (text[at] == '"' && !text.substr(++at).starts_with('"')) break;
    if (value.size() < kLongestString) value += text[at];
    ++at;
  }
  return at;
}

// As strtol reads it, which cannot be used on a text without a NUL.
size_t ParseInteger(std::string_view text, int32_t& value) {
  size_t at = std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size());
  const bool negative = text.substr(at).starts_with('-');
  if (negative || text.substr(at).starts_with('+')) ++at;
  uint32_t magnitude = UINT32_MAX;  // Stays for a number that is too large.
  // For a number out of range, from_chars leaves magnitude untouched, and the clamp below then
  // gives INT32_MAX or INT32_MIN. Without any digits the result is 0 bytes, and the value stays 0.
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), magnitude);
  if (error == std::errc::invalid_argument) return 0;
  value = static_cast<int32_t>(std::clamp<int64_t>(negative ? -int64_t{magnitude} : magnitude, INT32_MIN, INT32_MAX));
  return end - text.data();
}

TrovArgType ArgType(TrovTag tag, int position) {
  TrovArgType type = TrovArgType::kNone;
  return Trov_GetArgType(static_cast<int>(tag), position, type) == kOk ? type : TrovArgType::kNone;
}

}  // namespace

int ScaleLength(int64_t value, int numerator, int denominator) {
  if (denominator == 0) return 0;
  // The product is formed in 64 bits and the quotient drops its fraction: 100 tenths of a
  // millimetre at 300 dpi give 30000 / 254 = 118 pixels.
  return static_cast<int>(std::clamp(value * numerator / denominator, -kLargestLength, kLargestLength));
}

size_t ParseTrovValue(std::string_view text, TrovArgType type, TrovObjArg* slot) {
  TrovObjArg argument;
  argument.type = type;
  size_t length = 0;
  if (type == TrovArgType::kString) {
    length = ParseString(text, argument.text);
  } else if (type == TrovArgType::kInteger) {
    length = ParseInteger(text, argument.value);
  } else if (type == TrovArgType::kCharacter && !text.empty()) {
    argument.value = static_cast<uint8_t>(text[0]);
    length = 1;
  }
  if (slot) *slot = std::move(argument);
  return length;
}

void TROVObj::Parse(std::string_view& text) {
  // A tag without arguments leaves the text alone, so a semicolon behind it remains for the
  // caller.
  if (ArgType(tag_, 0) == TrovArgType::kNone || !text.starts_with(';')) return;
  for (int position = 0; text.starts_with(';'); ++position) {
    // Arguments that the tag table does not know are passed over as numbers, so that they do not become page text.
    const TrovArgType type = ArgType(tag_, position);
    const bool isKept = type != TrovArgType::kNone && position < GetArgCount();
    text.remove_prefix(1);
    // An empty argument takes up 0 bytes, yet its position counts: after ";;5" argument 0 is 0 and
    // argument 1 is 5.
    text.remove_prefix(ParseTrovValue(text, type == TrovArgType::kNone ? TrovArgType::kInteger : type,
                                      isKept ? &args_[position] : nullptr));
  }
  if (text.starts_with(']')) text.remove_prefix(1);
}

void TROVObj::SetFirstArg(char character) { args_.at(0) = {.type = TrovArgType::kString, .text = {character}}; }

// Converts in place, so a second call would scale pixels as if they were still tenths of a
// millimetre.
void TROV_STLINE::Rescale(int xDpi, int yDpi) {
  ToPixels(kZoneLeft, xDpi);
  ToPixels(kOffset, xDpi);
  ToPixels(kBaseline, yDpi);
}

uint8_t FontAttributes::StyleByte() const {
  using host::LETTER;
  return (bold ? LETTER::kBold : LETTER::kRegularWeight) | (italic ? LETTER::kItalic : LETTER::kUpright) |
         (sansSerif ? LETTER::kSansSerif : 0) | (serif ? LETTER::kSerif : 0) |
         (proportional ? LETTER::kProportional : LETTER::kFixedPitch);
}

// Characters are compared by their byte value. An absent argument is 0, which gives a regular,
// upright, serif and proportional font.
FontAttributes TROV_FONTINFO::Attributes() const {
  constexpr char kBoldItalic = 'T';
  constexpr char kUnknownClass = 'U';
  const int style = Int(2);
  const int fontClass = Int(3);
  const int pitch = Int(5);
  return {.bold = style == 'B' || style == kBoldItalic,
          .italic = style == 'I' || style == kBoldItalic,
          .sansSerif = fontClass == 's',
          .serif = fontClass != 's' && fontClass != kUnknownClass,
          .proportional = pitch != 'F'};
}

// A stated length wins. Otherwise the width is divided by the font's average: 500 tenths of a
// millimetre at 2500 micrometres a character give 500 * 100 / 2500 = 20.
int TROV_LEADER::GetLength() const {
  if (const int statedLength = Length(3); statedLength > 0) return statedLength;
  const TROV_FONTINFO* font = fonts_.FindByArg0(fontIndex_);
  if (!font || width() < 0) return 1;
  return std::max(1, ScaleLength(width(), kMicronsPerTenthMm, font->averageWidth()));
}

// Maps confidence linearly and reversed: 445 gives (810 - 445) * 100 / 730 = 50. Values outside 80
// to 810 count as the nearer end.
int TROV_CCONF::Uncertainty() const {
  constexpr int kSure = 810;
  constexpr int kHopeless = 80;
  return (kSure - std::clamp(Int(0), kHopeless, kSure)) * 100 / (kSure - kHopeless);
}

void TROV_CBOX::SetFont(const TROV_FONTINFO* newFont) {
  if (!newFont) return;
  // Only the pointer is kept, so the font's list has to outlive the character.
  font = newFont;
  SetStyle(font->Attributes(), font->points());
}

void TROV_CBOX::SetStyle(const FontAttributes& attributes, int points) {
  style = attributes.StyleByte();
  pointSize = static_cast<uint8_t>(points);
}

void TROV_TZONE::Rescale(int xDpi, int yDpi) {
  ToPixels(kTop, yDpi);
  ToPixels(kLeft, xDpi);
  ToPixels(kRight, xDpi);
  ToPixels(kBottom, yDpi);
}

TROV_TZONE& ZoneList::InsertSorted(std::unique_ptr<TROV_TZONE> zone) {
  // The binary search needs a list already in reading order; zones appended out of order would
  // break it.
  const auto place = std::ranges::lower_bound(objects_, zone->readingOrder(), {}, &TROV_TZONE::readingOrder);
  return **objects_.insert(place, std::move(zone));
}

TROV_TZONE* ZoneList::FindZone(int number) const {
  for (const auto& zone : objects_) {
    if (zone->number() == number || (zone->IsContinued() && zone->continuations.FindByArg0(number))) return zone.get();
  }
  return nullptr;
}

}  // namespace lumorix
