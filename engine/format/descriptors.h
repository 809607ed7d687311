// Descriptors of paragraph styles (Ppd) and of blocks of tabbed lines (Tpd). A descriptor starts temporary, with a
// negative id, and belongs to the candidate or block that holds it. Once committed it has a positive id, belongs to
// format analysis and stands for every paragraph or table of its style on the page.
#pragma once

#include <cstdint>

#include "engine/format/feature_record.h"

namespace lumorix {

enum class ParagraphType : uint16_t { kNormal = 1, kCentred = 2 };
enum class JustRule : int16_t { kUndecided = kUnset, kFlush = 1, kRagged = 2 };
enum class PpdFlag : uint16_t { kWritten = 2 };

constexpr int kPpdSlotCount = 6;

struct Ppd {
  Ppd* next = nullptr;
  Ppd* previous = nullptr;
  FzRecord* slots[kPpdSlotCount] = {};
  uint16_t instances = 0;
  int16_t primaryFont = kUnset;
  int16_t minSpaceBelow = kUnset;  // From the last baseline to that of the next line.
  int16_t id = 0;                  // The component id.
  ParagraphType type = ParagraphType::kNormal;
  JustRule justRule = JustRule::kUndecided;
  int16_t underlined = kUnset;  // These three are 1 for yes.
  int16_t superscriptMarker = kUnset;
  int16_t bullet = kUnset;
  FlagSet<PpdFlag> flags;

  FzRecord*& Slot(FzType measure) { return slots[static_cast<int>(measure)]; }
  FzRecord* Slot(FzType measure) const { return slots[static_cast<int>(measure)]; }
  bool IsTemporary() const { return id < 1; }
};

enum class TabKind : int16_t { kUnknown = kUnset, kLeft = 1, kRight = 2, kDecimal = 3, kCentred = 4 };

constexpr int kMaxTabStops = 24;
constexpr int kTabSkipCount = 8;

// A number of character positions, counted with and without the unrecognised characters among them.
struct TabExtent {
  int16_t all = 0;
  int16_t recognised = 0;
};

struct TabStop {
  FzRecord* position = nullptr;
  TabKind kind = TabKind::kUnknown;
  // The largest values that the markup writer has met. Quoted are their keys in the format-analysis text.
  TabExtent beforeStop;    // "tsmxtacur", "tsmxtancur": the text, or its part before the decimal separator.
  TabExtent decimalWhole;  // "dtsmxcccur", "dtsmxccncur": the whole text of a decimal column.
  TabExtent afterStop;     // "dtsmxrtcur", "dtsmxrtncur": its rest.
  // "maxbetweencur", "maxbetweenncur": up to the next stop in use, by the number of columns skipped; -1 at first.
  TabExtent toNextStop[kTabSkipCount];
  int16_t maxSkipped = 0;  // "maxnextcol": the highest index in use above.
  int16_t left = 0;        // "lfcol", "rtcol"
  int16_t right = 0;
  uint8_t leader[2] = {};
};

struct Relation;

struct Tpd {
  Tpd* next = nullptr;
  Tpd* previous = nullptr;
  Relation* relation = nullptr;
  FzRecord* lineSpacing = nullptr;  // "ivspfz"
  TabStop* stops[kMaxTabStops] = {};
  int16_t id = 0;
  uint16_t instances = 0;
  int16_t primaryFont = kUnset;
  int16_t minSpaceBelow = kUnset;
  uint16_t stopCount = 0;
  int16_t underlined = kUnset;
  int16_t superscriptMarker = kUnset;
  int16_t bullet = kUnset;

  bool IsTemporary() const { return id < 1; }
};

// Drop the descriptor's references to feature records and release it.
void FA_FreePpd(Ppd* ppd);
void FA_FreeTpd(Tpd* tpd);

}  // namespace lumorix
