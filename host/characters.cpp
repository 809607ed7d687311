/*
 * Converts single characters between UTF-16 and six Windows code pages, and text to UTF-8. The
 * pages agree below 128, so the tables hold only the upper halves, and both directions share them:
 * a byte indexes the table, a character is searched for in it. A page without a table gives an
 * empty half, which both conversions report as a bad argument.
 */
#include "host/characters.h"

#include <algorithm>

namespace host {
namespace {

constexpr int kAsciiCodes = 128;
// Can stand for a gap because the real question mark is code 63, which both conversions settle
// without looking in a table.
constexpr char16_t kUndefined = u'?';

struct CodePageTable {
  CodePage page;
  std::u16string_view upperHalf;
};

// The four lines of a page start at codes 128, 160, 192 and 224. A character's position is its
// code, so one added or dropped shifts all that follow.
constexpr CodePageTable kTables[] = {
    {CodePage::kWestern,
     u"€?‚ƒ„…†‡ˆ‰Š‹Œ?Ž??‘’“”•–—˜™š›œ?žŸ"
     u"\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯°±²³´µ¶·¸¹º»¼½¾¿"
     u"ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß"
     u"àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ"},
    {CodePage::kGreek,
     u"€?‚ƒ„…†‡?‰?‹?????‘’“”•–—?™?›????"
     u"\u00A0΅Ά£¤¥¦§¨©?«¬\u00AD®―°±²³΄µ¶·ΈΉΊ»Ό½ΎΏ"
     u"ΐΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡ?ΣΤΥΦΧΨΩΪΫάέήί"
     u"ΰαβγδεζηθικλμνξοπρςστυφχψωϊϋόύώ?"},
    {CodePage::kCentralEuropean,
     u"€?‚?„…†‡?‰Š‹ŚŤŽŹ?‘’“”•–—?™š›śťžź"
     u"\u00A0ˇ˘Ł¤Ą¦§¨©Ş«¬\u00AD®Ż°±˛ł´µ¶·¸ąş»Ľ˝ľż"
     u"ŔÁÂĂÄĹĆÇČÉĘËĚÍÎĎĐŃŇÓÔŐÖ×ŘŮÚŰÜÝŢß"
     u"ŕáâăäĺćçčéęëěíîďđńňóôőö÷řůúűüýţ˙"},
    {CodePage::kTurkish,
     u"€?‚ƒ„…†‡ˆ‰Š‹Œ????‘’“”•–—˜™š›œ??Ÿ"
     u"\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯°±²³´µ¶·¸¹º»¼½¾¿"
     u"ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏĞÑÒÓÔÕÖ×ØÙÚÛÜİŞß"
     u"àáâãäåæçèéêëìíîïğñòóôõö÷øùúûüışÿ"},
    {CodePage::kBaltic,
     u"€?‚?„…†‡?‰?‹?¨ˇ¸?‘’“”•–—?™?›?¯˛?"
     u"\u00A0?¢£¤?¦§Ø©Ŗ«¬\u00AD®Æ°±²³´µ¶·ø¹ŗ»¼½¾æ"
     u"ĄĮĀĆÄÅĘĒČÉŹĖĢĶĪĻŠŃŅÓŌÕÖ×ŲŁŚŪÜŻŽß"
     u"ąįāćäåęēčéźėģķīļšńņóōõö÷ųłśūüżž˙"},
    {CodePage::kCyrillic,
     u"ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—?™љ›њќћџ"
     u"\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕї"
     u"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
     u"абвгдежзийклмнопрстуфхцчшщъыьэюя"},
};
static_assert(std::ranges::all_of(kTables, [](const auto& table) { return table.upperHalf.size() == kAsciiCodes; }));

std::u16string_view UpperHalf(CodePage page) {
  const CodePageTable* table = std::ranges::find(kTables, page, &CodePageTable::page);
  return table == std::end(kTables) ? std::u16string_view() : table->upperHalf;
}

}  // namespace

HostResult ChrConvCP2Unicode(CodePage page, uint8_t byte, char16_t& character) {
  const std::u16string_view upperHalf = UpperHalf(page);
  if (upperHalf.empty()) return kErrBadArgument;
  // A gap leaves the output untouched: byte 129 in kWestern is index 1, a gap.
  if (byte >= kAsciiCodes && upperHalf[byte - kAsciiCodes] == kUndefined) return kErrNotFound;
  character = byte < kAsciiCodes ? char16_t{byte} : upperHalf[byte - kAsciiCodes];
  return kSuccess;
}

HostResult ChrConvUnicode2CP(char16_t character, CodePage page, uint8_t& byte) {
  const std::u16string_view upperHalf = UpperHalf(page);
  if (upperHalf.empty()) return kErrBadArgument;
  if (character < kAsciiCodes) {
    byte = static_cast<uint8_t>(character);
    return kSuccess;
  }
  // The euro sign is at index 8 in kCyrillic and so becomes byte 136, but at index 0 in kWestern,
  // byte 128.
  const size_t index = upperHalf.find(character);
  if (index == std::u16string_view::npos) return kErrNotFound;
  byte = static_cast<uint8_t>(kAsciiCodes + index);
  return kSuccess;
}

char U2I(char16_t character) { return character <= UINT8_MAX ? static_cast<char>(character) : '?'; }

std::string ToUtf8(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  const auto continuation = [](int bits) { return static_cast<char>(0x80 | (bits & 0x3F)); };
  for (const char16_t unit : text) {
    if (unit < 0x80) {
      bytes += static_cast<char>(unit);
    } else if (unit < 0x800) {
      bytes += {static_cast<char>(0xC0 | unit >> 6), continuation(unit)};
    } else {
      // The euro sign, 0x20AC, becomes 0xE2 0x82 0xAC: its top 4 bits, then 6, then 6.
      bytes += {static_cast<char>(0xE0 | unit >> 12), continuation(unit >> 6), continuation(unit)};
    }
  }
  return bytes;
}

}  // namespace host
