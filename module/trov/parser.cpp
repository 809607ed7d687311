/*
 * Builds characters by keeping two in hand: next_, which records fill before its code arrives, and
 * last_, already in a zone, which later records still add to. Run consumes the text from its front
 * and hands tags to ReadRecord; PlaceCharacter moves next_ into the current zone, where it becomes
 * last_. The page record has to come before zones and lines, which are scaled by its resolution,
 * and a zone before the lines that name it.
 */
#include "module/trov/parser.h"

#include <utility>

#include "module/log.h"

namespace lumorix {
namespace {

// A leader's dots stand much closer than letters do.
constexpr int kDotsPerLeaderCharacter = 4;

class Parser {
 public:
  Parser(std::string_view text, TrovPage& page, const ParserWarnings& warnings)
      : text_(text), page_(page), warnings_(warnings) {}

  void Run() {
    while (!text_.empty()) {
      const uint8_t byte = Take();
      // Blanks between records place nothing; the gaps between words come from space records.
      if (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n') continue;
      if (byte != '[') {
        PlaceCharacter(byte);
      } else if (text_.starts_with('[')) {
        // A doubled bracket stands for the character: "[[" places one '['. A single '[' that ends
        // the text is dropped.
        PlaceCharacter(Take());
      } else if (!text_.empty()) {
        ReadRecord(static_cast<TrovTag>(Take()));
      }
    }
  }

 private:
  uint8_t Take() {
    // The text must not be empty. The cast keeps codes above 127 from turning negative where char
    // is signed.
    const auto byte = static_cast<uint8_t>(text_.front());
    text_.remove_prefix(1);
    return byte;
  }

  template <typename Record, typename... Arguments>
  std::unique_ptr<Record> Read(Arguments&&... arguments) {
    auto record = std::make_unique<Record>(std::forward<Arguments>(arguments)...);
    record->Parse(text_);
    return record;
  }

  void ReadRecord(TrovTag tag) {
    switch (tag) {
      case TrovTag::kInputEnd:
      // Emptying the view ends Run, so whatever follows the end tag is not read.
      case TrovTag::kPageEnd: text_ = {}; break;
      case TrovTag::kPageStart: page_.record.Parse(text_); break;
      case TrovTag::kFont: next_->SetFont(&page_.fonts.Append(Read<TROV_FONTINFO>())); break;
      case TrovTag::kFontChange: next_->SetFont(page_.fonts.FindByArg0(Read<TROV_CHGFONT>()->fontIndex())); break;
      case TrovTag::kZone: ReadZone(); break;
      case TrovTag::kLineStart: ReadLineStart(); break;
      case TrovTag::kLineEnd: ReadLineEnd(); break;
      case TrovTag::kSpace: AddSpaces(Read<TROV_HSPACE>()->GetSpaceCount()); break;
      case TrovTag::kLeader: ReadLeader(); break;
      case TrovTag::kWordBox: ReadWordBox(); break;
      case TrovTag::kCharConfidence: ReadConfidence(); break;
      case TrovTag::kCharBox: next_->Parse(text_); break;
      case TrovTag::kUnrecognised: PlaceCharacter(kUnrecognisedCode); break;
      case TrovTag::kSoftHyphen: AddSoftHyphen(); break;
      case TrovTag::kUnderline: underlined_ = !underlined_; break;
      case TrovTag::kLowered:
      case TrovTag::kRaised: break;
      default:
        warnings_.Write("Warning in ParseTROV(): Unhandled tag [%c]\n", static_cast<int>(tag));
        TROVObj(tag, 0).Parse(text_);
    }
  }

  void ReadZone() {
    auto zone = Read<TROV_TZONE>();
    zone->Rescale(page_.record.xDpi(), page_.record.yDpi());
    // zone_ stays on the zone that is continued, so the characters that follow a continuation are
    // added there as well.
    if (zone_ && zone_->IsContinued() && zone->IsContinuation()) {
      zone_->continuations.InsertSorted(std::move(zone));
    } else {
      zone_ = &page_.zones.InsertSorted(std::move(zone));
    }
  }

  void ReadLineStart() {
    auto line = Read<TROV_STLINE>();
    TROV_TZONE* zone = page_.zones.FindZone(line->zoneNumber());
    // A line with an unknown zone number is dropped, but its characters are not: they still go to
    // the zone that was current.
    if (!zone) return;
    zone_ = zone;
    line->Rescale(page_.record.xDpi(), page_.record.yDpi());
    // This marker for the line's start is not counted in letterTotal. It gives a leader that opens
    // the line a character to hang on.
    last_ = &zone->characters.Append(std::make_unique<TROV_CBOX>());
    last_->spaceCount = TROV_CBOX::kLineStart;
    // next_ needs both values too, as the line's first character may come without a font or word
    // box record.
    for (TROV_CBOX* character : {last_, next_.get()}) {
      character->baseline = line->baseline();
      character->SetFont(page_.fonts.FindByArg0(line->fontIndex()));
    }
    zone->lines.Append(std::move(line));
  }

  void ReadLineEnd() {
    TROV_NDLINE().Parse(text_);
    if (last_) last_->lineEnd = true;
  }

  void AddSpaces(int count) { next_->spaceCount = ScaleLength(next_->spaceCount + count); }

  void ReadLeader() {
    // Read before any check, so that a leader that is not kept is consumed all the same.
    auto leader = Read<TROV_LEADER>(page_.fonts, next_->font ? next_->font->index() : 0);
    // In underlined text a leader of underscores is just the line running on beneath a gap.
    if (underlined_ && leader->firstCharacter() == '_') return AddSpaces(leader->GetLength());
    if (!last_) return;
    if (last_->leader) {
      return warnings_.Write("Warning in ParseTROV(): Double leader arrived at %u -> the second skipped\n",
                             static_cast<unsigned>(page_.letterTotal));
    }
    // A leader of length 5 adds 20 letters.
    last_->leaderLetters = kDotsPerLeaderCharacter * leader->GetLength();
    last_->leader = std::move(leader);
    page_.letterTotal += last_->leaderLetters;
  }

  void ReadWordBox() {
    const int baseline = Read<TROV_WBOX>()->baseline();
    // next_ then keeps the baseline it has, such as the one from the line's start.
    if (baseline == 0) return warnings_.Write("Warning in PZN_WBOX: baseline is 0 -> skipped\n");
    next_->baseline = baseline;
  }

  void ReadConfidence() {
    next_->uncertainty = Read<TROV_CCONF>()->Uncertainty();
    next_->hasConfidence = true;
  }

  void AddSoftHyphen() {
    if (!last_) return;
    last_->softHyphen = true;
    // Counted even if last_ already has a soft hyphen, so letterTotal is an upper bound.
    ++page_.letterTotal;
  }

  void PlaceCharacter(uint8_t code) {
    // The font, spaces and confidence collected so far stay in next_ and pass to the next
    // character that is placed.
    if (!next_->HasBox()) return warnings_.Write("Warning in ParseTROV(): No cbox for char [%c] -> skipped\n", code);
    if (!zone_) return;
    next_->SetCode(code);
    // The engine writes no confidence for a perfect match.
    if (!next_->hasConfidence && code != kUnrecognisedCode) next_->uncertainty = 0;
    last_ = &zone_->characters.Append(std::exchange(next_, std::make_unique<TROV_CBOX>()));
    // Only the font carries over to the fresh next_; everything else is collected anew for each
    // character.
    next_->SetFont(last_->font);
    ++page_.letterTotal;
  }

  std::string_view text_;  // What is still to read.
  TrovPage& page_;
  const ParserWarnings& warnings_;
  // Points into page_.zones, which owns it; null until the first zone, and characters before that
  // are dropped.
  TROV_TZONE* zone_ = nullptr;
  std::unique_ptr<TROV_CBOX> next_ = std::make_unique<TROV_CBOX>();  // Collects the records before a character.
  TROV_CBOX* last_ = nullptr;                                        // Collects those after one.
  bool underlined_ = false;
};

}  // namespace

void ParseTROV2Obj(std::string_view text, TrovPage& page, const ParserWarnings& warnings) {
  constexpr char kName[] = "ParseTrov2Obj";
  Log_Entry({kName, kParserSource}, "TROVBuff=%p BuffSize=%d lLetterCount=%u", text.data(),
            static_cast<int>(text.size()), static_cast<unsigned>(page.letterTotal));
  Parser(text, page, warnings).Run();
  Log_Return({kName, kParserSource}, host::kSuccess);
}

}  // namespace lumorix
