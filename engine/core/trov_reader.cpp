/*
 * Turns TROV text into calls on the document with a state machine that takes one byte at a time.
 * D_PutText pulls bytes from the caller's stream and hands each to Eng_FeedTrovChar, which passes
 * plain text to Doc_AddChar and gathers a record's arguments until Doc_ApplyTrovEvent can take the
 * record whole. The state lies in the one `reader`, so a text may be cut at any byte between two
 * calls, but two texts cannot be read side by side. A nonzero result of Doc_ApplyTrovEvent travels
 * back up and ends the reading.
 */
#include "engine/core/trov_reader.h"

#include <array>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/result/document.h"
#include "engine/result/trov_event.h"

namespace lumorix {
namespace {

enum class Place {
  kInText,
  kAfterBracket,
  kAfterTag,  // Here the ';' before the first argument may stand or not.
  kInArgument,
  kInString,
  kAfterQuote,  // The next byte tells whether the quote closed the string or was doubled.
};

struct TrovTokenizer {
  Place place = Place::kInText;
  TrovEvent event;
  TrovArg* scratch = nullptr;  // kTrovMaxArgs arguments.
  std::array<char, 256> token{};
  size_t tokenLength = 0;
  std::array<char, 256> strings{};  // Of the open record, each NUL-terminated.
  size_t stringsUsed = 0;
};

TrovTokenizer reader;

// Throws when the condition fails, so the code after a call may rely on it.
void Require(bool condition) {
  if (!condition) Util_Abort(FatalCode::kMalformedMarkup);
}

// `argCount` counts the finished arguments, so it is also the index of the one being read.
TrovArgType CurrentType() { return Trov_TagArgType(reader.event.tag, reader.event.argCount); }

void AppendToToken(uint8_t byte) {
  Require(reader.tokenLength < reader.token.size());
  reader.token[reader.tokenLength++] = static_cast<char>(byte);
}

// Strips the outer quotes and copies the text behind the record's earlier strings. The strict
// comparison leaves room for the NUL. The pointer holds until the next record begins and reuses
// the storage.
const char* KeepString(std::string_view quoted) {
  Require(quoted.size() >= 2);
  const std::string_view text = quoted.substr(1, quoted.size() - 2);
  Require(reader.stringsUsed + text.size() < reader.strings.size());
  char* kept = reader.strings.data() + reader.stringsUsed;
  kept[text.copy(kept, text.size())] = '\0';
  reader.stringsUsed += text.size() + 1;
  return kept;
}

// Wraps round on overflow.
int32_t ParseInteger(std::string_view token) {
  Require(!token.empty());
  const bool negative = token.starts_with('-');
  // Unsigned, since signed overflow would be undefined. "-12" gathers 12 and returns 0 - 12, which
  // the cast turns into -12.
  uint32_t value = 0;
  for (const char digit : token.substr(negative ? 1 : 0)) {
    Require(digit >= '0' && digit <= '9');
    value = value * 10 + (digit - '0');
  }
  return static_cast<int32_t>(negative ? 0 - value : value);
}

TrovArg Eng_ConvertTrovToken(TrovArgType type, std::string_view token) {
  switch (type) {
    case TrovArgType::kString: return TrovArg::String(KeepString(token));
    case TrovArgType::kInteger: return TrovArg::Integer(ParseInteger(token));
    case TrovArgType::kCharacter: Require(token.size() == 1); return TrovArg::Character(token[0]);
    default: return {};
  }
}

int CompleteRecord() {
  reader.place = Place::kInText;
  return Doc_ApplyTrovEvent(reader.event);
}

int BeginRecord(uint8_t letter) {
  reader.event = {static_cast<TrovTag>(letter), 0, reader.scratch};
  reader.tokenLength = reader.stringsUsed = 0;
  reader.place = Place::kAfterTag;
  // A tag without arguments is complete at its letter; a ']' after it would be read as text.
  return CurrentType() == TrovArgType::kNone ? CompleteRecord() : 0;
}

bool EndsArgument(uint8_t byte) { return byte == ';' || byte == ']'; }

int EndArgument(uint8_t separator) {
  // The conversion must come before `argCount` rises, since CurrentType depends on it.
  const TrovArg arg = Eng_ConvertTrovToken(CurrentType(), {reader.token.data(), reader.tokenLength});
  reader.scratch[reader.event.argCount++] = arg;
  reader.tokenLength = 0;
  if (separator == ']') return CompleteRecord();
  // Another argument follows, and the scratch must have a place for it.
  Require(reader.event.argCount < kTrovMaxArgs);
  reader.place = Place::kInArgument;
  return 0;
}

int FeedArgument(uint8_t byte) {
  if (CurrentType() == TrovArgType::kString) {
    // The opening quote goes into the token too, through the append below.
    Require(byte == '"');
    reader.place = Place::kInString;
  } else if (EndsArgument(byte)) {
    return EndArgument(byte);
  }
  AppendToToken(byte);
  return 0;
}

int FeedAfterQuote(uint8_t byte) {
  // The quote is stored in either case, as content or as the closing quote that KeepString strips.
  // The input "a""b" gathers as "a"b" and is kept as a"b.
  AppendToToken('"');
  if (byte == '"') {
    reader.place = Place::kInString;
    return 0;
  }
  Require(EndsArgument(byte));
  return EndArgument(byte);
}

// Returns whether the text stopped at the end of a page or of the input.
bool ReadUntilEnd(const CIoCallbacks& stream) {
  for (int byte = stream.Getc(); byte != -1; byte = stream.Getc()) {
    // Returns at once, so the bytes behind the stopping record stay in the stream.
    if (Eng_FeedTrovChar(static_cast<uint8_t>(byte)) != 0) return true;
  }
  return false;
}

}  // namespace

int Eng_FeedTrovChar(uint8_t byte) {
  if (!reader.scratch) reader.scratch = Pool_New<TrovArg>(kTrovMaxArgs);
  if (!reader.scratch) Util_Abort(FatalCode::kNoMemoryForDocument);

  switch (reader.place) {
    case Place::kInText:
      if (byte == '[') {
        reader.place = Place::kAfterBracket;
      } else {
        Doc_AddChar(byte);
      }
      return 0;
    case Place::kAfterBracket:
      // A doubled '[' stands for one in the text; any other byte is the tag of a record.
      if (byte != '[') return BeginRecord(byte);
      reader.place = Place::kInText;
      Doc_AddChar(byte);
      return 0;
    case Place::kAfterTag: reader.place = Place::kInArgument; return byte == ';' ? 0 : FeedArgument(byte);
    case Place::kInArgument: return FeedArgument(byte);
    case Place::kInString:
      if (byte == '"') {
        reader.place = Place::kAfterQuote;
      } else {
        AppendToToken(byte);
      }
      return 0;
    case Place::kAfterQuote: return FeedAfterQuote(byte);
  }
  return 0;
}

void Eng_ResetTrovTokenizer() { reader = {}; }

void Eng_FreeTrovScratch() {
  Pool_Free(reader.scratch);
  Eng_ResetTrovTokenizer();
}

int D_PutText(CIoCallbacks& stream, PutTextFlags& flags) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kPutText)) return refusal;
  Eng_SetStatusFlags(StatusFlag::kTextImported);
  if (flags.Has(PutTextFlag::kNewText)) {
    if (Doc_CurrentPage().orientation != PageOrientation::kNoPage) return kErrNoOutput;
    Eng_FreeTrovScratch();
  }

  const bool stoppedAtEnd = ReadUntilEnd(stream);
  // A stream that is only empty for the moment may have cut a record in two; the reader then keeps its place.
  if (stoppedAtEnd || stream.Eof()) Eng_FreeTrovScratch();
  // Cleared so that the next call with these flags continues the text instead of starting afresh.
  flags.Clear(PutTextFlag::kNewText);
  flags.Set(stoppedAtEnd ? PutTextFlag::kStoppedAtEnd : PutTextFlag::kStreamEmpty);
  return kOk;
}

}  // namespace lumorix
