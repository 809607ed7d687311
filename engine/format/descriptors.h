// Descriptors of paragraph styles (Ppd) and of blocks of tabbed lines (Tpd). A descriptor starts temporary, with a
// negative id, and belongs to the candidate or block that holds it. Once committed it has a positive id, belongs to
// format analysis and stands for every paragraph or table of its style on the page.
#pragma once

#include <cstdint>
#include <span>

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

  std::span<TabStop* const> Stops() const { return {stops, stopCount}; }
  bool IsTemporary() const { return id < 1; }
};

// The committed descriptors of the page, the most recently used first.
DocList<Ppd>& FA_CommittedPpds();
DocList<Tpd>& FA_CommittedTpds();
// For a descriptor that comes with its id: later commits get higher ones.
void FA_ReserveDescriptorId(int id);

inline bool FA_SameFont(int font, int otherFont) { return font == otherFont; }

// Paragraph descriptors. Where memory for a feature record cannot be had, its slot stays empty.

// Empty, but with the id it had; and empty with a new temporary id.
void FA_ClearPpd(Ppd& ppd, ParagraphType type);
void FA_InitPpd(Ppd& ppd, ParagraphType type);
// A temporary descriptor of a paragraph that consists of this line. Null without memory.
Ppd* FA_NewLinePpd(const DocLine& line, ParagraphType type);

// A value that does not fit the slot's record starts a new record.
void FA_PpdAddSample(int value, Ppd& ppd, FzType slot);
void FA_PpdAddRaggedSample(int right, int rightWithNextWord, Ppd& ppd);
void FA_PpdDropSlot(Ppd& ppd, FzType slot);
void FA_PpdDropAll(Ppd& ppd);
// Also drops the right edge of the other rule.
void FA_SetJustRule(Ppd& ppd, JustRule rule);
// Also sets the font of its feature records.
void FA_SetPrimaryFont(Ppd& ppd, int font);
// Each takes from the other the attributes that it has not set itself.
void FA_ShareUnsetFields(Ppd& a, Ppd& b);

bool FA_PpdsCompatible(const Ppd& a, const Ppd& b);
// Compatible, and of the same primary font.
bool FA_PpdsEquivalent(const Ppd& a, const Ppd& b);
// Compatible, and `b` has a record wherever `a` has one.
bool FA_PpdCoveredBy(const Ppd& a, const Ppd& b);
// The first equivalent committed descriptor, or null.
Ppd* FA_FindPermanentPpd(const Ppd& ppd);
// The committed descriptor in more frequent use that could stand for this one and has no alias itself, or null.
Ppd* FA_FindPpdAlias(const Ppd& ppd);

void FA_CommitPpd(Ppd& ppd);
// The committed `into` takes over the samples and instances of `from`, which is left without feature records.
void FA_FoldPpd(Ppd& from, Ppd& into);
// FA_FoldPpd, after which `from` is freed.
void FA_UsePermanentPpd(Ppd* from, Ppd& into);
// Drops the descriptor's references to feature records and releases it. Null is ignored.
void FA_FreePpd(Ppd* ppd);
void FA_DiscardCommittedPpd(Ppd* ppd);
// Drops no references: the feature records go with FA_FreeFzLists.
void FA_FreePpdList();

// Table descriptors; like-named operations do what those above do.

void FA_InitTpd(Tpd& tpd);
void FA_InitTempTpd(Tpd& tpd);
void FA_InitTabStop(TabStop& stop);
// Gives the tab stop, which must exist, a temporary position record with this one sample.
void FA_NewTabPositionFz(int x, Tpd& tpd, int stop, TabKind kind);
void FA_TpdAddSpacingSample(int spacing, Tpd& tpd, FzType type = FzType::kLineSpacing);
void FA_TpdDropSpacing(Tpd& tpd);
void FA_TpdDropTabPosition(Tpd& tpd, int stop);
// Also releases the tab stops; their count stays.
void FA_TpdDropAll(Tpd& tpd);
void FA_SetPrimaryFont(Tpd& tpd, int font);
void FA_ShareUnsetFields(Tpd& a, Tpd& b);

// The line spacings and all tab stops match.
bool FA_TabStopsMatch(const Tpd& a, const Tpd& b);
// The same, with equal primary fonts.
bool FA_TpdsMatch(const Tpd& a, const Tpd& b);
Tpd* FA_FindMatchingTpd(const Tpd& tpd);
// Looks among the descriptors of its permanent relation.
Tpd* FA_FindTpdAlias(const Tpd& tpd);
// The committed descriptor with this id, or null.
Tpd* FA_FindTpdById(int id);

void FA_CommitTpd(Tpd& tpd);
void FA_FoldTpd(Tpd& from, Tpd& into);
void FA_FoldTpdAndFree(Tpd* from, Tpd& into);
void FA_FreeTpd(Tpd* tpd);
void FA_DiscardCommittedTpd(Tpd* tpd);
// Releases the descriptor and its tab stops, and drops no references.
void FA_ReleaseTpdWithStops(Tpd* tpd);
void FA_FreeTpdList();

}  // namespace lumorix
