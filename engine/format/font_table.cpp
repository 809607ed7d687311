/*
 * Gathers the measures of the page's words by font and turns them into font properties.
 * Font_MergeWordRecord takes a word with the index chosen for it, opens the record if need be and
 * adds averages and votes. Font_FinishPage then derives style, size and widths, marks bold fonts
 * against a mean over the page and links equal ones; the order matters, because each step reads
 * what the one before has set. Records live in the working bank, and the other bank holds the copy
 * that Font_SaveTable makes and Font_RestoreTable brings back.
 */
#include "engine/format/font_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/page_image.h"
#include "engine/core/pool_containers.h"
#include "engine/core/resolution.h"
#include "engine/core/status.h"

namespace lumorix {
namespace {

constexpr int kFirstMeasuredIndex = 2;
// RunningAverage takes in nothing more once a sum has passed this. Two sums at the limit still add
// up to 2,000,000,000, which fits 32 bits.
constexpr int kLargestSum = 1'000'000'000;
constexpr int kUnmeasuredCharWidth = kMicrometresPerInch / 10;

// A bank is as long as its highest index in use. The working one has room for all, so that its records never move.
using Bank = PoolVector<std::optional<FontStatRecord>>;
struct {
  Bank working;
  Bank saved;
  // The lowest free measured index of the working bank, kept as records are made: a word's vote asks for it, and
  // walking the live run each time would cost as much as the fonts of the page.
  int nextFree = kFirstMeasuredIndex;
  int64_t freeIndexSteps = 0;
} banks;

int FirstFreeFrom(int index) {
  // With no free index left the result is kMeasuredFontLimit, which ChooseFont reads as a full
  // table.
  while (index < kMeasuredFontLimit && Font_Record(index)) {
    ++index;
    ++banks.freeIndexSteps;
  }
  return index;
}

// A resolution of 0 becomes 1, since these values serve as divisors below.
int XResolution() { return std::max(Img_State().xDpi, 1); }
int YResolution() { return std::max(Img_State().yDpi, 1); }

// Half the divisor is added to round: 145 % of 20 is (2900 + 50) / 100 = 29.
int64_t Percent(int64_t value, int percent) { return (value * percent + 50) / 100; }
int64_t Tenths(int64_t value, int tenths) { return (value * tenths + 5) / 10; }
int32_t RoundedQuotient(int64_t sum, int64_t count) {
  return count > 0 ? static_cast<int32_t>((sum + count / 2) / count) : 0;
}

// The counts of a restored table are not ours, so sums of them wrap rather than overflow.
void Accumulate(int32_t& counter, int64_t amount) { counter = static_cast<int32_t>(counter + amount); }

// A free index reads as a fresh record.
const FontStatRecord& RecordOrFresh(int index) {
  static constexpr FontStatRecord kFresh;
  const FontStatRecord* record = Font_Record(index);
  return record ? *record : kFresh;
}

template <typename Visit>
void ForEachFont(Visit visit) {
  // Measured fonts form an unbroken run up to the next free index, but the reserved one may be
  // missing, hence the test in the loop.
  const int end = Font_NextFreeIndex();
  for (int index = kReservedFontIndex; index < end; ++index) {
    if (FontStatRecord* font = Font_Record(index)) visit(*font);
  }
}

// Estimates the heights that were not measured from those that were.
void CompleteHeights(FontStatRecord& font) {
  constexpr int kAssumedHeight = 30;
  // The tall height is settled first, because the other two fall back on it.
  if (font.tallHeight.average <= 0) {
    if (font.smallHeight.average > 0) {
      // Only the average is set, so the estimate stays out of the sums that SizeInPixels uses, and
      // a later merge with samples replaces it. A small height of 20 gives 29, and 69 % of 29
      // leads back to 20.
      font.tallHeight.average = static_cast<int32_t>(Percent(font.smallHeight.average, 145));
    } else if (font.middleMeasure.average > 0) {
      font.tallHeight.Add(font.middleMeasure.average);
    } else {
      // With no height at all, samples are added instead, as SizeInPixels would otherwise have
      // nothing to work with.
      font.middleMeasure.Add(kAssumedHeight);
      font.tallHeight.Add(kAssumedHeight);
    }
  }
  if (font.smallHeight.average <= 0) {
    font.smallHeight.average = static_cast<int32_t>(Percent(font.tallHeight.average, 69));
  }
  if (font.middleMeasure.average <= 0) font.middleMeasure.average = font.tallHeight.average;
}

int16_t SizeInPixels(const FontStatRecord& font) {
  // Sums are scaled rather than averages, so that each height weighs by its samples. One small
  // height of 20 and one tall height of 29 give (41 + 42) / 2 = 41 pixels.
  const int64_t samples = std::max<int64_t>(int64_t{font.smallHeight.count} + font.tallHeight.count, 1);
  return static_cast<int16_t>((Percent(font.smallHeight.sum, 206) + Percent(font.tallHeight.sum, 145)) / samples);
}

int AverageCharWidth(const FontStatRecord& font) {
  const int64_t samples = int64_t{font.wideWidth.count} + font.mediumWidth.count;
  // Narrow letters are used when there are no wide or medium ones. A single narrow width of 10
  // becomes 18 here and 20 pixels after the step below.
  const int letterWidth = samples > 0 ? RoundedQuotient(font.wideWidth.sum + Tenths(font.mediumWidth.sum, 11), samples)
                                      : RoundedQuotient(Tenths(font.narrowWidth.sum, 18), font.narrowWidth.count);
  const int width = Font_PxToMicrometres(static_cast<int>(Tenths(letterWidth, 11)));
  // Without width samples the result would be 0, and Classify divides by it for a fixed pitch.
  return width < 1 ? kUnmeasuredCharWidth : width;
}

int WidthPercent(const FontStatRecord& font, int sizeInPixels) {
  struct PercentOfSize {
    int64_t wide;
    int64_t medium;
  };
  const PercentOfSize usual = font.flags.Has(FontStatFlag::kFixedPitch) ? PercentOfSize{62, 54}
                              : font.flags.Has(FontStatFlag::kSerif)    ? PercentOfSize{69, 43}
                                                                        : PercentOfSize{59, 41};
  // The total width that letters of this style and size would usually have, for the same mix of
  // samples. A serif font of 40 pixels with one wide letter gets 69 * 40 = 2760; a measured 30
  // pixels then makes 301380 / 2760, about 109 %.
  const int64_t expected = (font.wideWidth.count * usual.wide + font.mediumWidth.count * usual.medium) * sizeInPixels;
  if (expected <= 0) return 100;
  const int64_t measured = (int64_t{font.wideWidth.sum} + font.mediumWidth.sum) * 10000 + expected / 2;
  // Widths are in horizontal pixels and the size is in vertical ones, so the ratio of the
  // resolutions evens them out.
  const double percent = static_cast<double>(measured) / static_cast<double>(expected) * YResolution() / XResolution();
  return static_cast<int>(std::clamp(percent, 50.0, 200.0));
}

void Classify(FontStatRecord& font) {
  constexpr int kSmallestPointSize = 4;
  const bool serif = font.serifVotes.Wins();
  const bool fixedPitch = font.fixedPitchVotes.Wins();
  // The whole set is replaced, which also clears an earlier bold flag; MarkBoldFonts therefore has
  // to run afterwards.
  font.flags = {serif ? FontStatFlag::kSerif : FontStatFlag::kSansSerif,
                font.italicVotes.Wins() ? FontStatFlag::kItalic : FontStatFlag::kUpright};
  font.flags.Assign(FontStatFlag::kFixedPitch, fixedPitch);
  font.family[0] = fixedPitch ? 'C' : serif ? 'T' : 'H';
  font.family[1] = '\0';

  // The size needs completed heights, and WidthPercent needs the size and the pitch and serif
  // flags set above.
  CompleteHeights(font);
  const int sizeInPixels = SizeInPixels(font);
  font.size = static_cast<int16_t>(std::max(Font_PxToPoints(std::abs(sizeInPixels)), kSmallestPointSize));
  font.averageCharWidth = AverageCharWidth(font);
  // A fixed width of 2540 micrometres gives 10 characters per inch; a proportional font reports 0.
  font.charsPerInch =
      fixedPitch ? static_cast<uint16_t>(RoundedQuotient(kMicrometresPerInch, font.averageCharWidth)) : uint16_t{0};
  font.widthPercent = WidthPercent(font, sizeInPixels);
}

// A font is bold when its strokes, for its size, are 19 % thicker than the mean of the text sizes.
void MarkBoldFonts() {
  constexpr int kDisplaySize = 18;  // Type this large has relatively thin strokes, and is left out of the mean.
  int64_t weightSum = 0;
  int64_t samples = 0;
  ForEachFont([&](const FontStatRecord& font) {
    if (font.size >= kDisplaySize) return;
    // Stroke per point of size. As the stroke sum goes in and the sample count divides it, fonts
    // with more samples weigh more in the mean.
    weightSum += font.stroke.sum / std::max<int>(font.size, 1);
    samples += font.stroke.count;
  });
  if (samples <= 0) return;
  const int64_t mean = RoundedQuotient(weightSum, samples);
  // A mean of 100 puts the bar at 119: an average stroke of 1500 at 12 points has weight 125 and
  // is bold.
  const int64_t boldWeight = mean + mean * 19 / 100;
  ForEachFont([&](FontStatRecord& font) {
    int64_t weight = font.stroke.average / std::max<int>(font.size, 1);
    // Large type gets half as much again to make up for its thin strokes: 2000 at 24 points gives
    // 83 + 41 = 124.
    if (font.size >= kDisplaySize) weight += weight / 2;
    font.flags.Assign(FontStatFlag::kBold, weight >= boldWeight);
  });
}

// It runs at every line start; a link once made stays, so that running it again never parts fonts found equal.
void LinkEqualFonts() {
  const int end = Font_NextFreeIndex();
  for (int index = kFirstMeasuredIndex; index < end; ++index) {
    FontStatRecord& font = *Font_Record(index);
    if (font.link > 0) continue;
    // A link to itself marks the first font of a group. Fonts already linked are skipped above, so
    // links do not form chains.
    font.link = static_cast<int16_t>(index);
    for (int later = index + 1; later < end; ++later) {
      FontStatRecord& other = *Font_Record(later);
      const bool equal =
          other.size == font.size && other.flags == font.flags && std::strcmp(other.family, font.family) == 0;
      if (other.link <= 0 && equal) other.link = font.link;
    }
  }
}

}  // namespace

void RunningAverage::Add(int sample, int weight) {
  if (sample > kLargestSum || sum > kLargestSum) return;
  Accumulate(count, weight);
  Accumulate(sum, int64_t{sample} * weight);
  average = RoundedQuotient(sum, count);
}

void RunningAverage::Merge(const RunningAverage& other) {
  if (sum > kLargestSum || other.sum > kLargestSum || other.count < 1) return;
  Accumulate(count, other.count);
  Accumulate(sum, other.sum);
  // The mean comes from the totals, not from the two averages: 60 over 2 samples and 36 over 1
  // give 96 / 3 = 32.
  average = RoundedQuotient(sum, count);
}

void VoteTriple::Add(const VoteTriple& votes) {
  Accumulate(votesFor, votes.votesFor);
  Accumulate(votesAgainst, votes.votesAgainst);
  Accumulate(total, votes.total);
}

void Font_ClearTables() { banks = {}; }

void Font_SaveTable() { banks.saved = banks.working; }

void Font_RestoreTable() {
  banks.working.reserve(kMaxFontIndex + 1);
  banks.working.assign(banks.saved.begin(), banks.saved.end());
  // The saved bank may have its gaps elsewhere, so the lowest free index is searched for again.
  banks.nextFree = FirstFreeFrom(kFirstMeasuredIndex);
}

FontStatRecord* Font_Record(int index) {
  if (index < 0 || index >= std::ssize(banks.working) || !banks.working[index]) return nullptr;
  return &*banks.working[index];
}

FontStatRecord* Font_InitRecord(int index) {
  if (index < 0 || index > kMaxFontIndex) return nullptr;
  banks.working.reserve(kMaxFontIndex + 1);
  if (index >= std::ssize(banks.working)) banks.working.resize(index + 1);
  // A record that already exists at this index is replaced by a fresh one; Font_OpenRecord keeps
  // it.
  FontStatRecord& record = banks.working[index].emplace();
  // Filling a different index leaves the lowest free one as it is. With 2, 3 and 5 live, making 4
  // moves it on to 6.
  if (index == banks.nextFree) banks.nextFree = FirstFreeFrom(index + 1);
  return &record;
}

void Font_ResetRecord(FontStatRecord& record) { record = {}; }

FontStatRecord* Font_OpenRecord(int index) {
  if (FontStatRecord* font = Font_Record(index)) return font;
  FontStatRecord* font = Font_InitRecord(index);
  // Reached just for a new record, so further words of the same font do not set the status again.
  if (font) Prop_SetStatus(StatusField::kFontCount, 1);
  return font;
}

int Font_FirstMeasuredIndex() { return kFirstMeasuredIndex; }

int Font_NextFreeIndex() { return banks.nextFree; }

int64_t Font_TakeFreeIndexSteps() { return std::exchange(banks.freeIndexSteps, 0); }

bool Font_MergeWordRecord(WordChunk& word, int index, const FontStatRecord& measures) {
  using Font = FontStatRecord;
  Font* font = Font_OpenRecord(index);
  // On failure the word's line gets no votes either, so the line and the table stay in step.
  if (!font) return false;
  for (auto average : {&Font::fourthHeight, &Font::tallHeight, &Font::middleMeasure, &Font::smallHeight,
                       &Font::wideWidth, &Font::mediumWidth, &Font::narrowWidth, &Font::stroke}) {
    (font->*average).Merge(measures.*average);
  }
  for (auto votes : {&Font::italicVotes, &Font::fixedPitchVotes, &Font::serifVotes}) {
    (font->*votes).Add(measures.*votes);
  }
  // Italic is kept up to date with each merged word, while the other style flags wait for
  // Font_FinishPage.
  font->flags.Assign(FontStatFlag::kItalic, font->italicVotes.Wins());
  if (word.line) {
    // SerifBalance reads these totals when it judges later words on the same line.
    word.line->serifVotes += static_cast<uint16_t>(measures.serifVotes.votesFor);
    word.line->sansSerifVotes += static_cast<uint16_t>(measures.serifVotes.votesAgainst);
  }
  return true;
}

void Font_FinishPage() {
  ForEachFont(Classify);
  MarkBoldFonts();
  LinkEqualFonts();
}

bool Font_Differs(int index, int otherIndex) {
  if (index == otherIndex) return false;
  const auto [lower, higher] = std::minmax(index, otherIndex);
  // Links point to the lower index, so the higher font is the one to ask. An index below 1 differs
  // from any other.
  return lower < 1 || RecordOrFresh(higher).link != lower;
}

bool Font_IsBold(int index) { return RecordOrFresh(index).flags.Has(FontStatFlag::kBold); }
bool Font_IsItalic(int index) { return RecordOrFresh(index).flags.Has(FontStatFlag::kItalic); }
bool Font_IsSerif(int index) { return RecordOrFresh(index).flags.Has(FontStatFlag::kSerif); }
bool Font_IsFixedPitch(int index) { return RecordOrFresh(index).flags.Has(FontStatFlag::kFixedPitch); }
int Font_GetPointSize(int index) { return static_cast<uint16_t>(RecordOrFresh(index).size); }
int Font_GetWidthPercent(int index) { return std::max(RecordOrFresh(index).widthPercent, 0); }
int Font_GetAvgCharWidth(int index) { return RecordOrFresh(index).averageCharWidth; }
// Heights are kept in pixels and converted on reading, whereas the character width above is
// already in micrometres.
int Font_GetTallHeight(int index) { return Font_PxToTenthMm(RecordOrFresh(index).tallHeight.average); }
int Font_GetMidMeasure(int index) { return Font_PxToTenthMm(RecordOrFresh(index).middleMeasure.average); }
int Font_GetSmallHeight(int index) { return Font_PxToTenthMm(RecordOrFresh(index).smallHeight.average); }

// This one is for widths and uses the horizontal resolution; the two below use the vertical one.
int Font_PxToMicrometres(int pixels) { return static_cast<int>(int64_t{pixels} * kMicrometresPerInch / XResolution()); }
int Font_PxToTenthMm(int pixels) { return RoundedQuotient(int64_t{pixels} * kTenthMmPerInch, YResolution()); }
// At 300 dpi, 50 pixels come to 3600 / 300 = 12 points.
int Font_PxToPoints(int pixels) { return RoundedQuotient(int64_t{pixels} * 72, YResolution()); }

}  // namespace lumorix
