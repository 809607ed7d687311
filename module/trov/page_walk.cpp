#include "module/trov/page_walk.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "host/characters.h"
#include "module/languages.h"
#include "module/settings.h"
#include "module/trov/ink_spots.h"
#include "module/zones.h"

namespace lumorix {
namespace {

using host::LETTER;

constexpr uint8_t kLeaderUncertainty = 20;
constexpr int kHyphenSearchWidth = 20;  // Tenths of a millimetre, without a font to go by.
constexpr int kAssumedTallHeight = 64;  // Tenths of a millimetre, likewise.
constexpr int kBaselineTolerance = 2;   // Pixels by which letters may stray before their baseline leaves the line's.
constexpr std::string_view kEngineOnlyCodes = "\x01\x02\x10\x11\x12";
constexpr std::string_view kHangingCharacters = ",(){}/Qjgpq";
constexpr size_t kLettersHeld = 1024;  // Before the settled ones are handed over.

LETTER EmptyLetter() { return {.dictionary = LETTER::kNoDictionary, .secondDictionary = LETTER::kNoDictionary}; }

void SetBox(LETTER& letter, int left, int top, int width, int height) {
  letter.left = static_cast<uint16_t>(left);
  letter.top = static_cast<uint16_t>(top);
  letter.width = static_cast<uint16_t>(width);
  letter.height = static_cast<uint16_t>(height);
}

char16_t ToUnicode(uint8_t code, host::CodePage codePage) {
  char16_t character = 0;
  return host::ChrConvCP2Unicode(codePage, code, character) == host::kSuccess ? character
                                                                              : host::kUnrecognisedCharacter;
}

// Rows of pixels; 0 while unknown.
struct Baselines {
  int current = 0;    // Follows the letters' bottoms.
  int reference = 0;  // The same, and follows a leader's dots too.
  int line = 0;       // As the line or the word states it.

  void SetAll(int row) { current = reference = line = row; }
};

// A stretch of a line that holds a leader or a hyphen.
struct InkSearch {
  int left;   // Pixels.
  int width;  // Tenths of a millimetre.
  uint8_t mark;
  std::optional<char16_t> character;  // Of each letter, which then gets its own alternative; else the model's.
  SpotBottom bottom;
  int mostLetters;
  bool spaceBefore;  // A wide gap before the first letter becomes a space.
};

class PageWalk {
 public:
  PageWalk(const TrovPage& page, const host::CImage& image, const host::CZoneContainer& hostZones,
           host::CLetterCont& container, const ParserWarnings& warnings, const LetterSink& handOver)
      : page_(page),
        image_(image),
        hostZones_(hostZones),
        container_(container),
        warnings_(warnings),
        handOver_(handOver) {
    letters_.reserve(kLettersHeld + 1);
  }

  void Run() && {
    for (const auto& zone : page_.zones) {
      if (finished_) break;
      WalkZone(*zone);
    }
    handOver_(letters_, nullptr);
  }

 private:
  // Once the walk has made as many letters as the text promised, it stops, in every zone.
  bool IsComplete() {
    finished_ = finished_ || produced_ >= page_.letterTotal;
    return finished_;
  }
  bool AtLineStart() const { return letters_.empty() || letters_.back().Has(LETTER::kLineEnd); }

  void WalkZone(const TROV_TZONE& zone) {
    PtrList<TROV_STLINE>::Cursor line = 0;
    EnterLine(zone, zone.lines.First(line));
    for (const auto& character : zone.characters) {
      if (IsComplete()) return;
      if (character->baseline != TROV_CBOX::kNoBaseline) baselines_.SetAll(character->baseline);
      if (!character->IsLineStart()) AddCharacter(*character);
      pendingSpaces_ = 0;
      if (character->leader) AddLeader(*character);
      if (character->softHyphen && !letters_.empty()) {
        if (IsComplete()) return;
        AddHyphen(*character);
      }
      if (character->lineEnd) EnterLine(zone, zone.lines.Next(line));
    }
  }

  void EnterLine(const TROV_TZONE& zone, const TROV_STLINE* line) {
    if (!line) return;
    baselines_.SetAll(line->baseline());
    hostZone_ = static_cast<uint16_t>(GetZoneID(zone, *line, hostZones_, warnings_));
  }

  // Only the last letter is ever changed once it is kept, so all before it are settled.
  void Keep(const LETTER& letter) {
    if (letters_.size() >= kLettersHeld) {
      handOver_(std::span(letters_).first(letters_.size() - 1), &letters_.back());
      letters_.erase(letters_.begin(), letters_.end() - 1);
    }
    letters_.push_back(letter);
  }

  void Produce(const LETTER& letter) {
    Keep(letter);
    ++produced_;
  }

  // Fills the gap between the last letter and `right`.
  void AddSpace(int right, int count) {
    LETTER space = EmptyLetter();
    SetBox(space, letters_.back().RightEdge(), 0, right - letters_.back().RightEdge(), 0);
    space.character = u' ';
    space.spaceCount = static_cast<uint16_t>(count);
    Keep(space);
  }

  void SetCharacter(LETTER& letter, char16_t character) {
    if (const std::optional<char16_t> original = SubstituteCharacter(character))
      container_.insertAltern(letter, {&*original, 1});
    letter.character = character;
  }

  int TallHeight(const TROV_FONTINFO& font) const {
    return ScaleLength(font.tallHeight(), image_.info.yDpi, kTenthMmPerInch);
  }

  // Without a measured height, the tall letters are taken to stand 0.72 of the point size: a hundredth of an inch
  // a point.
  void SetFont(LETTER& letter, const TROV_CBOX& character) const {
    const int measured = character.font ? TallHeight(*character.font) : 0;
    letter.fontHeight =
        static_cast<uint16_t>(measured != 0 ? measured : ScaleLength(character.pointSize, image_.info.yDpi, 100));
    letter.style = character.style;
  }

  // --- Characters ---

  void AddCharacter(const TROV_CBOX& character) {
    LETTER letter = EmptyLetter();
    SetBox(letter, character.left(), character.top(), character.width(), character.height());
    SetFont(letter, character);
    const bool isEngineOnly = kEngineOnlyCodes.find(static_cast<char>(character.code())) != std::string_view::npos;
    SetCharacter(letter, isEngineOnly ? host::kUnrecognisedCharacter
                                      : ToUnicode(character.code(), CurrentLanguageSetup().codePage));
    letter.uncertainty =
        letter.character == host::kUnrecognisedCharacter ? LETTER::kUnrecognised : character.uncertainty;
    letter.baseline = static_cast<uint16_t>(BaselineOf(character, letter.character) + 1);
    letter.zone = hostZone_;
    letter.flags = EndFlags(character, letter.character);

    // Capped rather than cut to a byte, which would make 256 spaces none.
    if (const int spaces = std::min(character.spaceCount, UINT8_MAX) | pendingSpaces_;
        spaces > 0 && !letters_.empty()) {
      letters_.back().flags |= LETTER::kWordEnd;
      if (letter.left > letters_.back().RightEdge()) AddSpace(letter.left, spaces);
    }
    Produce(letter);
  }

  // A leader or a soft hyphen takes the line end over.
  static uint16_t EndFlags(const TROV_CBOX& character, char16_t unicode) {
    if (character.leader) return LETTER::kWordEnd;
    if (!character.lineEnd || character.softHyphen) return 0;
    return unicode == u'-' ? LETTER::kLineEnd : LETTER::kLineEnd | LETTER::kWordEnd;
  }

  // The last row of the baseline under the character.
  int BaselineOf(const TROV_CBOX& character, char16_t unicode) {
    if (baselines_.current == 0) {
      warnings_.Write("Warning in baseline detection: there is no initial baseline info, letter height is used\n");
      baselines_.SetAll(character.bottom());
      return character.bottom();
    }
    if (!lmx_correct_char_baseline || character.baseline != TROV_CBOX::kNoBaseline) return baselines_.line;

    const bool standsOnIt = std::abs(baselines_.current - character.bottom()) < character.height() / 5 &&
                            kHangingCharacters.find(host::U2I(unicode)) == std::string_view::npos;
    if (standsOnIt) baselines_.current = baselines_.reference = character.bottom();
    return std::abs(baselines_.current - baselines_.line) > kBaselineTolerance ? baselines_.current : baselines_.line;
  }

  // --- Leaders and hyphens ---

  int ToPixels(int x) const { return ScaleLength(x, page_.record.xDpi(), kTenthMmPerInch); }

  // The rows above the baseline in which marks are looked for: seven eighths of the tall letters. Their height is
  // scaled to pixels once; scaled twice, the band would reach into the line above on a page of 600 dpi.
  int BandHeight(const TROV_CBOX& character) const {
    const int tallHeight = character.font ? character.font->tallHeight() : kAssumedTallHeight;
    return std::min(7 * ScaleLength(tallHeight, page_.record.yDpi(), kTenthMmPerInch) / 8, baselines_.reference);
  }

  // Adds a copy of `model` for each spot of ink, and returns how many.
  size_t PlaceInkLetters(const InkSearch& search, const TROV_CBOX& character, LETTER model) {
    const int band = BandHeight(character);
    int& baseline = baselines_.reference;
    const InkStrip strip = {
        .left = search.left, .width = ToPixels(search.width), .top = baseline - band, .depth = band + 2};
    const std::vector<host::HostRect> spots = FindInkSpots(image_, strip, search.bottom, search.mostLetters);

    if (search.spaceBefore && !spots.empty() && !AtLineStart() &&
        spots[0].left - letters_.back().RightEdge() > band * 3 / 8) {
      AddSpace(spots[0].left, 1);
    }
    SetFont(model, character);
    const bool standsOnBaseline = search.mark != ',' && search.mark != '-';
    for (const host::HostRect& spot : spots) {
      if (standsOnBaseline && std::abs(baseline - spot.bottom) < band / 5) baseline = spot.bottom;
      LETTER letter = model;
      if (search.character) SetCharacter(letter, *search.character);
      SetBox(letter, spot.left, spot.top, spot.right - spot.left, spot.bottom - spot.top);
      letter.baseline = static_cast<uint16_t>(baseline);
      Produce(letter);
    }
    baselines_.current = baseline;
    return spots.size();
  }

  void AddLeader(const TROV_CBOX& character) {
    const TROV_LEADER& leader = *character.leader;
    LETTER dot = EmptyLetter();
    dot.uncertainty = kLeaderUncertainty;
    dot.zone = hostZone_;
    PlaceInkLetters({.left = ToPixels(std::max(leader.left(), 0)) + 1,
                     .width = leader.width(),
                     .mark = leader.firstCharacter(),
                     .character = ToUnicode(leader.firstCharacter(), host::CodePage::kWestern),
                     .bottom = SpotBottom::kFirstGap,
                     .mostLetters = character.leaderLetters,
                     .spaceBefore = true},
                    character, dot);

    // Found dots or none (a leader of width 0 has none), the last letter ends the word, and the line with the leader.
    if (AtLineStart()) return;
    LETTER& last = letters_.back();
    if (last.character == u' ') pendingSpaces_ = 1;
    last.flags |= character.lineEnd ? LETTER::kWordEnd | LETTER::kLineEnd : LETTER::kWordEnd;
  }

  void AddHyphen(const TROV_CBOX& character) {
    const LETTER last = letters_.back();
    LETTER hyphen = last;
    hyphen.character = u'-';
    // The copy would offer the letter's alternatives, such as the quote that it was read as, for the hyphen.
    hyphen.alternativeCount = 0;
    hyphen.firstAlternative = 0;
    hyphen.zone = hostZone_;
    if (character.lineEnd) hyphen.flags |= LETTER::kLineEnd;

    const InkSearch search = {
        .left = last.RightEdge(),
        .width = character.font ? character.font->averageWidth() / kMicronsPerTenthMm : kHyphenSearchWidth,
        .mark = '-',
        .character = std::nullopt,
        .bottom = SpotBottom::kLowestInk,
        .mostLetters = 1,
        .spaceBefore = false};
    if (lmx_exact_hyphen_box && PlaceInkLetters(search, character, hyphen) > 0) return;

    const int fontWidth = character.font ? ScaleLength(character.font->averageWidth(), page_.record.xDpi(),
                                                       kTenthMmPerInch * kMicronsPerTenthMm)
                                         : 0;
    const int width = fontWidth > 0 ? fontWidth : 2 * last.height;  // Also for a font measured as 0 wide.
    SetBox(hyphen, last.RightEdge(), character.top(), width, character.height());
    Produce(hyphen);
  }

  const TrovPage& page_;
  const host::CImage& image_;
  const host::CZoneContainer& hostZones_;
  host::CLetterCont& container_;
  const ParserWarnings& warnings_;
  const LetterSink& handOver_;

  std::vector<LETTER> letters_;  // Not yet handed over.
  int64_t produced_ = 0;         // Letters other than spaces.
  Baselines baselines_;
  uint16_t hostZone_ = 0;
  int pendingSpaces_ = 0;  // Left by a leader for the next character.
  bool finished_ = false;
};

}  // namespace

void WalkPage(const TrovPage& page, const host::CImage& image, const host::CZoneContainer& hostZones,
              host::CLetterCont& container, const ParserWarnings& warnings, const LetterSink& handOver) {
  PageWalk(page, image, hostZones, container, warnings, handOver).Run();
}

// A zone's reading order is the index of the host's zone that it was made from, so the first try usually fits.
int GetZoneID(const TROV_TZONE& zone, const TROV_STLINE& line, const host::CZoneContainer& hostZones,
              const ParserWarnings& warnings) {
  for (int index = std::max(zone.readingOrder(), 0); index < hostZones.OCRZoneCount(); ++index) {
    const host::CZone& hostZone = hostZones.OCRZone(index);
    if (HoldsMachinePrint(hostZone) && hostZone.PntInZone({line.left(), line.baseline()}) >= 0) return index;
  }
  warnings.Write(
      "Warning in GetZoneID(): Can't find zone for line start: left=%u; baseline=%u -> pZoneObj->GetOutputOrder() is "
      "used\n",
      line.left(), line.baseline());
  return zone.readingOrder();
}

std::optional<char16_t> SubstituteCharacter(char16_t& character) {
  const auto replaceBy = [&](char16_t substitute) { return std::optional(std::exchange(character, substitute)); };
  if (character == u'–' || character == u'—') return replaceBy(u'-');
  if (character == u'¾' || character == u'÷') return replaceBy(host::kUnrecognisedCharacter);
  if (host::sts_quoteInLmx) return std::nullopt;
  if (character == u'‘' || character == u'’') return replaceBy(u'\'');
  if (character == u'“' || character == u'”') return replaceBy(u'"');
  return std::nullopt;
}

}  // namespace lumorix
