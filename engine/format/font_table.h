// The font statistics table (FontStatTable): what the engine has measured about the fonts of the text, over a page and
// a session.
//
// Recognition merges every accepted word into the record of its font index (word_style.h); Font_FinishPage turns the
// measures into sizes and styles. The table is committed or rolled back with the template cache at the end of a page.
#pragma once

#include <cstdint>

#include "engine/core/flag_set.h"

namespace lumorix {

struct WordChunk;

constexpr int kReservedFontIndex = 1;  // For words that are not measured. Index 0 means "no font".
constexpr int kMaxFontIndex = 1001;
constexpr int kMeasuredFontLimit = 1000;  // Measured fonts lie below it.

struct RunningAverage {
  int32_t sum = 0;
  int32_t average = 0;
  int32_t count = 0;

  // Both do nothing once a sum has passed a thousand million.
  void Add(int sample, int weight = 1);
  void Merge(const RunningAverage& other);
};

struct VoteTriple {
  int32_t votesFor = 0;
  int32_t votesAgainst = 0;
  int32_t total = 0;

  void Add(const VoteTriple& votes);
  bool Wins() const { return votesFor > votesAgainst; }
  bool Loses() const { return votesAgainst > votesFor; }
};

enum class FontStatFlag : uint16_t {
  kUpright = 2,
  kItalic = 4,
  kBold = 8,
  kSerif = 16,
  kSansSerif = 32,
  kFixedPitch = 0x200,
};

// Heights and widths are in pixels.
struct FontStatRecord {
  RunningAverage tallHeight;
  RunningAverage middleMeasure;  // Of letters that descend.
  RunningAverage smallHeight;
  RunningAverage fourthHeight;   // Merged like the others, but never measured.
  int16_t size = 10;             // Points once the page is finished.
  RunningAverage wideWidth;      // Of letters with shape flag 32; its average is the width block's second value.
  RunningAverage mediumWidth;    // Shape flag 16; its average is the fifth value.
  RunningAverage narrowWidth;    // Shape flag 8.
  int32_t averageCharWidth = 0;  // Micrometres.
  uint16_t charsPerInch = 0;     // Only for a fixed pitch.
  int32_t widthPercent = 0;      // Against the widths expected for the size: 50..200.
  VoteTriple fixedPitchVotes;
  VoteTriple italicVotes;
  VoteTriple serifVotes;
  RunningAverage stroke;  // Thickness in 1/1024 pixel.
  char family[20] = "T";  // "T" serif, "H" sans serif, "C" fixed pitch.
  FlagSet<FontStatFlag> flags;
  int16_t link = -1;  // The index of the record that this one was found equal to.
};

void Font_ClearTables();
void Font_SaveTable();
void Font_RestoreTable();

// The working record of an index; null for a free index and for one outside the table.
FontStatRecord* Font_Record(int index);
// Resets the working record and makes the index live; null above kMaxFontIndex.
FontStatRecord* Font_InitRecord(int index);
void Font_ResetRecord(FontStatRecord& record);
// The record of the index; a free one is made and counted in the engine's status. Null above kMaxFontIndex.
FontStatRecord* Font_OpenRecord(int index);

int Font_FirstMeasuredIndex();
// kMeasuredFontLimit when none is free.
int Font_NextFreeIndex();
// The live indices passed over in finding the free one since the last call: a measure of the table's upkeep.
int64_t Font_TakeFreeIndexSteps();

// Merges a word's measures into a font, which is made when it is free. False when it cannot be made.
bool Font_MergeWordRecord(WordChunk& word, int index, const FontStatRecord& measures);

// Works out flags, sizes and widths from the measures and links equal fonts. It runs before every line is emitted.
void Font_FinishPage();

bool Font_Differs(int index, int otherIndex);
bool Font_IsBold(int index);
bool Font_IsItalic(int index);
bool Font_IsSerif(int index);
bool Font_IsFixedPitch(int index);
int Font_GetPointSize(int index);
int Font_GetWidthPercent(int index);  // The markup's "sample count"; 0 for a free index.
int Font_GetAvgCharWidth(int index);  // Micrometres.
int Font_GetTallHeight(int index);    // These three in tenths of a millimetre.
int Font_GetMidMeasure(int index);
int Font_GetSmallHeight(int index);

int Font_PxToMicrometres(int pixels);
int Font_PxToTenthMm(int pixels);
int Font_PxToPoints(int pixels);

// The share of a font's size that is taken as the body of its letters.
constexpr int Font_BodyHeightPercent() { return 69; }

}  // namespace lumorix
