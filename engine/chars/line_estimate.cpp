/*
 * Collects measured stretches of a line's baseline, letter tops, descenders and word gaps, and
 * derives the slope of the print from them. Each chunk is measured into a temporary estimate,
 * pruned of contradictions, then added to the bands, where a stretch joins an agreeing neighbour
 * or stands beside it. Baseline merges feed the slope, and a slope that turns strong lets more
 * stretches merge and is lent to other lines of the region. Queries choose a stretch near a column
 * and carry its row there along the slope. Pools and resolution limits are shared state and must
 * be set up before measuring.
 */
#include "engine/chars/line_estimate.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/rounding.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_image.h"
#include "engine/core/pool.h"
#include "engine/format/word_style.h"
#include "engine/words/band_filter.h"
#include "engine/words/charset.h"

namespace lumorix {
namespace {

using enum EstimateBand;
// The baseline comes first because its merges add slope samples, and the bands merged after it are
// then brought to one column with the newer slope.
constexpr std::array<EstimateBand, kEstimateBandCount> kAllBands = {kBaseline, kMeanLine, kTopLine, kDescenderLine,
                                                                    kWordGaps};

struct EstimateModule {
  RecordPool<LineEstimate> estimates;
  RecordPool<EstimateEntry> entries;
  int longSpan = 0;       // Four inches: a slope measured over this much is strong.
  int nearDistance = 0;   // Within it, the slope makes no difference.
  int steepestSlope = 0;  // In columns per row, so the smallest magnitude.
};
EstimateModule state;

// An eighth of four inches, so half an inch: 150 columns at 300 dpi. Over a shorter base, an error
// of a single row would look like a marked slope.
int ShortestSlopeBase() { return state.longSpan / 8; }

bool HasStrongSlope(const LineEstimate& estimate) { return estimate.slopeState == SlopeState::kStrong; }

// The slope is columns per row, so a flatter line has a larger number. 1200 columns with a descent
// of 4 rows give 300; no descent at all gives kLevelSlope, which also avoids a division by zero.
int SlopeOf(int dx, int dy) {
  return dy == 0 ? kLevelSlope
                 : static_cast<int>(std::clamp<int64_t>(DivideRounded(dx, dy), -kLevelSlope, kLevelSlope));
}

// The sums and the sample count go along with the slope, so later samples continue the running
// ratio instead of starting a new one.
void CopySlope(LineEstimate& to, const LineEstimate& from) {
  to.slope = from.slope;
  to.slopeState = from.slopeState;
  to.sumDx = from.sumDx;
  to.sumDy = from.sumDy;
  to.samples = from.samples;
}

// --- Entries ---

EstimateEntry Sample(int value, int x0, int x1, int weight) {
  return {.sum = value,
          .value = static_cast<int16_t>(value),
          .x0 = static_cast<int16_t>(x0),
          .x1 = static_cast<int16_t>(x1),
          .weight = static_cast<uint16_t>(weight),
          .count = 1};
}

// Without memory the measurement is simply lost.
void LinkCopy(EstimateEntry*& link, const EstimateEntry& entry) {
  EstimateEntry* copy = Est_NewEntry();
  if (!copy) return;
  *copy = entry;
  // Linking overwrites the next pointer that came with the copied entry, so an entry of another
  // list can be passed in without joining the two lists.
  copy->next = std::exchange(link, copy);
}

// The link must lead to an entry. Afterwards it holds the successor, so code that keeps a
// reference to a band's head has to test it again before using it.
void DropEntry(EstimateEntry*& link) { state.entries.Free(std::exchange(link, link->next)); }

// Gap widths do not change along the line, so only rows are carried to the new column.
int ValueMovedTo(const LineEstimate& estimate, const EstimateEntry& entry, EstimateBand band, int x) {
  return Est_IsLineBand(band) ? Est_ApplySlope(estimate, x - entry.x0, entry.value) : entry.value;
}

// Rebuilds the sum as if every value merged so far had been `value`. The count stays, so the entry
// keeps its standing against the next value averaged in.
void RestartSum(EstimateEntry& entry, int value) {
  entry.value = static_cast<int16_t>(value);
  entry.sum = entry.count * entry.value;
}

void AverageIn(EstimateEntry& entry, int value) {
  // At this limit the count would wrap to 0 and the division below would fail, so further values
  // are ignored.
  if (entry.count == UINT16_MAX) return;
  ++entry.count;
  entry.sum += value;
  if (value != entry.value) entry.value = static_cast<int16_t>(entry.sum / entry.count);
}

// Rows can be averaged only when the slope is known well enough to bring them to one column.
void MergeValue(const LineEstimate& estimate, EstimateEntry& kept, const EstimateEntry& other, EstimateBand band) {
  if (!Est_IsLineBand(band)) return AverageIn(kept, other.value);
  const bool otherIsLeft = other.x0 < kept.x0;
  // Without a strong slope, rows at different columns cannot be compared. The value of the
  // leftmost stretch is kept, and averaging it with itself only raises the count.
  if (!HasStrongSlope(estimate)) {
    if (otherIsLeft) RestartSum(kept, other.value);
    AverageIn(kept, kept.value);
  } else if (kept.count < 255) {
    // The value belongs to column x0, so when the other stretch starts further left the kept one
    // moves there first. With a level slope, 100 counted three times and a new 104 on the left
    // give 404 / 4 = 101.
    if (otherIsLeft) RestartSum(kept, ValueMovedTo(estimate, kept, band, other.x0));
    AverageIn(kept, otherIsLeft ? other.value : ValueMovedTo(estimate, other, band, kept.x0));
  }
}

// The order matters: the slope sample and the merged value both need the old x0 of the kept entry,
// so the columns are widened last. Three merged measurements make an entry reliable even if each
// of them was weak.
void Est_MergeEntry(LineEstimate& estimate, EstimateEntry& kept, const EstimateEntry& other, EstimateBand band) {
  if (band == kBaseline) Est_AddSlopeSample(estimate, kept, other);
  MergeValue(estimate, kept, other, band);
  kept.x0 = std::min(kept.x0, other.x0);
  kept.x1 = std::max(kept.x1, other.x1);
  kept.weight =
      std::max<uint16_t>({kept.weight, other.weight, kept.count >= 3 ? uint16_t{kWeightReliable} : uint16_t{0}});
}

void MergeWithSuccessor(LineEstimate& estimate, EstimateEntry& kept, EstimateBand band) {
  Est_MergeEntry(estimate, kept, *kept.next, band);
  DropEntry(kept.next);
}

// Compares both values at the column of `b`. A difference of one row is taken as noise in any
// case.
bool Est_EntriesAgree(const LineEstimate& estimate, const EstimateEntry& a, const EstimateEntry& b, EstimateBand band) {
  const int difference = std::abs(ValueMovedTo(estimate, a, band, b.x0) - b.value);
  if (difference < 2) return true;
  // A larger difference passes only if a permitted slope could explain it and it stays below an
  // eighth of the line height. With a steepest slope of 4 and a height of 40, 3 rows over 60
  // columns agree (20 > 4, 3 < 5), but 3 rows over 10 columns do not.
  return std::abs(a.x0 - b.x0) / difference > state.steepestSlope && difference < Est_LineHeight(estimate) / 8;
}

// Only the first entries are compared, and a band that either side lacks counts as agreement.
bool Est_BandsAgree(const LineEstimate& estimate, const LineEstimate& other) {
  return std::all_of(kAllBands.begin(), kAllBands.end(), [&](EstimateBand band) {
    return !estimate.Head(band) || !other.Head(band) ||
           Est_EntriesAgree(estimate, *estimate.Head(band), *other.Head(band), band);
  });
}

// Merges `added` into the entry at `link`, or puts a copy beside it.
void Est_InsertEntry(LineEstimate& estimate, EstimateEntry*& link, const EstimateEntry& added, EstimateBand band) {
  EstimateEntry& neighbour = *link;
  // Such a pair is what a slope is derived from, so it must stay apart.
  const bool hintsAtSlope = estimate.slopeState == SlopeState::kNone &&
                            std::abs(added.x0 - neighbour.x0) >= state.nearDistance &&
                            std::abs(neighbour.value - added.value) >= 2;
  // At 300 dpi, a step of 2 rows across 90 columns stays apart while the slope is unknown, even if
  // the two entries would otherwise agree.
  if (!hintsAtSlope && Est_EntriesAgree(estimate, neighbour, added, band)) {
    Est_MergeEntry(estimate, neighbour, added, band);
  } else {
    // The copy goes before or after the neighbour by its left column, which keeps the band running
    // from left to right.
    LinkCopy(neighbour.x0 >= added.x0 ? link : neighbour.next, added);
  }
}

bool BelongsToLeft(const LineEstimate& estimate, const EstimateEntry& left, const EstimateEntry& added,
                   EstimateBand band) {
  // With no right neighbour, or with the new stretch wholly inside the left one, there is nothing
  // to choose.
  if (!left.next || (left.x0 <= added.x0 && added.x1 <= left.x1)) return true;
  const EstimateEntry& right = *left.next;
  const bool touchesLeft = added.x0 <= left.x1;
  const bool touchesRight = added.x1 >= right.x0;
  // Touching just one of the two decides at once. Touching both or neither leaves the choice to
  // the values.
  if (touchesLeft != touchesRight) return touchesLeft;
  // Agreement with the left entry wins, then agreement with the right one, then the smaller gap.
  // If left ends at 200, right starts at 300 and neither agrees, a stretch from 220 to 260 goes
  // left, as 20 < 40.
  return Est_EntriesAgree(estimate, left, added, band) ||
         (!Est_EntriesAgree(estimate, right, added, band) && added.x0 - left.x1 < right.x0 - added.x1);
}

void AddToBand(LineEstimate& estimate, EstimateBand band, const EstimateEntry& added) {
  EstimateEntry** link = &estimate.Head(band);
  if (!*link) return LinkCopy(*link, added);
  while ((*link)->next && (*link)->next->x1 < added.x0) link = &(*link)->next;
  // The loop has stopped at the last entry whose successor is not wholly left of the new stretch,
  // so only this entry and its successor can be neighbours.
  Est_InsertEntry(estimate, BelongsToLeft(estimate, **link, added, band) ? *link : (*link)->next, added, band);
}

// --- Slope ---

// Three or more stretches of baseline that lie on one straight line give its slope.
void Est_DeriveSlope(LineEstimate& estimate) {
  const EstimateEntry* first = estimate.Head(kBaseline);
  if (!first || !first->next || !first->next->next) return;
  int slope = SlopeOf(first->x0 - first->next->x0, first->value - first->next->value);
  // The slope is a divisor below, so a ratio that rounds to zero is replaced by level.
  if (slope == 0) slope = kLevelSlope;

  int span = std::abs(first->x0 - first->next->x0);
  const int tolerance = Est_LineHeight(estimate) / 8;
  for (const EstimateEntry* entry = first->next->next; entry; entry = entry->next) {
    const int dx = first->x0 - entry->x0;
    // Predicts each further row from the first entry and gives up at the first one that is off by
    // more than an eighth of the line height.
    if (std::abs(DivideRounded(dx, slope) - first->value + entry->value) > tolerance) return;
    span += std::abs(dx);
  }
  // Stretches crowded into less than half an inch in total prove nothing, however well they line
  // up.
  if (span < ShortestSlopeBase()) return;

  estimate.slope = estimate.sumDx = slope;
  estimate.sumDy = 1;
  // Agreement is not tested here: each band collapses into its head entry.
  for (EstimateBand band : kAllBands) {
    EstimateEntry* head = estimate.Head(band);
    while (head && head->next) MergeWithSuccessor(estimate, *head, band);
  }
}

void Est_MergeBands(LineEstimate& estimate) {
  for (EstimateBand band : kAllBands) {
    for (EstimateEntry* entry = estimate.Head(band); entry && entry->next;) {
      if (Est_EntriesAgree(estimate, *entry, *entry->next, band)) {
        MergeWithSuccessor(estimate, *entry, band);
        // Merging can change the value of the entry, so earlier neighbours may agree with it now
        // and the walk restarts. It ends because each merge removes one entry.
        entry = estimate.Head(band);
      } else {
        entry = entry->next;
      }
    }
  }
}

// --- Words ---

// The class that all the chunk's guesses share, or none.
PositionFlags CommonClass(const Chunk& chunk, PositionFlags (*classOf)(std::string_view text)) {
  // The chunk must have at least one guess; Est_NewFromChunk checks this first.
  const PositionFlags common = classOf(chunk.guesses->Text());
  for (const Guess* guess = chunk.guesses->next; guess; guess = guess->next) {
    if (classOf(guess->Text()) != common) return {};
  }
  return common;
}

bool HasMisplacedGuess(const Chunk& chunk) {
  const Guess* guess = chunk.guesses;
  while (guess && !guess->marks.HasAny(kMisplacedMarks)) guess = guess->next;
  return guess != nullptr;
}

// The first chunk that yields a measurement starts the estimate and later ones are added to it.
// Null means that no chunk could be measured.
LineEstimate* MeasureChunks(const WordChunk& word, const LineEstimate* slopeLender) {
  LineEstimate* estimate = nullptr;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    if (estimate) {
      Est_AddChunk(word, *chunk, *estimate);
      continue;
    }
    estimate = Est_NewFromChunk(*chunk);
    if (estimate) Est_PruneBands(*estimate);
    // The slope is lent before the second chunk arrives, so all later chunks are compared along
    // the slope of the line.
    if (estimate && slopeLender) CopySlope(*estimate, *slopeLender);
  }
  if (!estimate || !word.flags.Has(WordFlag::kConfirmed)) return estimate;
  // In a confirmed word, the first entry of each band is raised to reliable; entries further right
  // keep their weight.
  for (EstimateEntry* head : estimate->bands) {
    if (head) head->weight = std::max<uint16_t>(head->weight, kWeightReliable);
  }
  return estimate;
}

// Replaces only the first entry of a band and leaves the rest of its list in place. On equal
// weight the word's own measurement stays, and an offer of weight 0 is not taken even for an empty
// band.
void TakeHeavierHeads(LineEstimate& estimate, const LineEstimate& other) {
  for (EstimateBand band : kAllBands) {
    const EstimateEntry* offered = other.Head(band);
    EstimateEntry*& head = estimate.Head(band);
    if (!offered || offered->weight <= (head ? head->weight : 0)) continue;
    if (head) DropEntry(head);
    LinkCopy(head, *offered);
  }
}

int WeightAtDistance(const LineEstimate& estimate, const EstimateEntry& entry, int x) {
  // Away from x0, a row is only as good as the slope that carried it: a weak slope leaves at most
  // a weak weight, no slope leaves 0.
  if (!HasStrongSlope(estimate) && std::abs(entry.x0 - x) > state.nearDistance) {
    return std::min<int>(entry.weight, estimate.slopeState == SlopeState::kWeak ? kWeightWeak : 0);
  }
  // Half the long span is two inches. Up to that far beyond either end of the stretch, the full
  // weight holds.
  const bool isInReach = x >= entry.x0 - state.longSpan / 2 && x <= entry.x1 + state.longSpan / 2;
  return isInReach ? entry.weight : std::min<int>(entry.weight, kWeightWeak);
}

bool Est_MakeGapEntry(EstimateEntry& entry, const WordChunk& left, const WordChunk& right,
                      const LineEstimate& estimate) {
  if (!left.flags.Has(WordFlag::kConfirmed) || !right.flags.Has(WordFlag::kConfirmed) || !left.line) return false;
  const PageGeometry& page = Eng_PageGeometry();
  // Line height is in rows and gaps are in columns, hence the two resolutions. At equal
  // resolutions, a height of 40 allows gaps up to 60 columns; anything wider is not an ordinary
  // word space.
  const int64_t widest = int64_t{Est_LineHeight(estimate)} * 3 / 2 * page.xDpi / std::max<int>(page.yDpi, 1);
  const int gap = right.box.left - left.box.right;
  if (gap < 0 || gap > widest || Line_HasPendingAbove(left.region, left.line->box.bottom)) return false;
  entry = Sample(gap, left.box.right, right.box.left, kWeightReliable);
  return true;
}

void AddGap(LineEstimate& estimate, const WordChunk& left, const WordChunk& right) {
  EstimateEntry gap;
  if (!Est_MakeGapEntry(gap, left, right, estimate)) return;
  EstimateEntry*& head = estimate.Head(kWordGaps);
  // Gaps are merged into the head without an agreement test, so its value is a running mean:
  // widths 10 and 12 give 11.
  head ? Est_MergeEntry(estimate, *head, gap, kWordGaps) : LinkCopy(head, gap);
}

}  // namespace

int Est_CreatePools() {
  state.estimates.Create("estimate", kPagePoolFlags, 50);
  state.entries.Create("estentry", kPagePoolFlags, 50);
  return kOk;
}

// Must run again when the page resolution changes. At 300 dpi both ways, the limits are 1200
// columns, 90 columns and 4 columns per row.
void Est_SetupResolution() {
  const PageGeometry& page = Eng_PageGeometry();
  state.longSpan = 4 * page.xDpi;
  state.nearDistance = 3 * page.xDpi / 10;
  state.steepestSlope = 4 * page.yDpi / std::max<int>(page.xDpi, 1);
}

LineEstimate* Est_New() {
  LineEstimate* estimate = state.estimates.New();
  if (estimate) Word_InitEmptyBox(estimate->box);
  return estimate;
}

EstimateEntry* Est_NewEntry() { return state.entries.New(); }

void Est_Free(LineEstimate* estimate) {
  if (!estimate) return;
  for (EstimateBand band : kAllBands) Est_ClearBand(*estimate, band);
  state.estimates.Free(estimate);
}

void Est_ClearBand(LineEstimate& estimate, EstimateBand band) {
  while (estimate.Head(band)) DropEntry(estimate.Head(band));
}

int Est_ValueAt(EstimateBand band, const LineEstimate& estimate, int x, int& weight) {
  weight = 0;
  const EstimateEntry* entry = Est_EntryAt(estimate.Head(band), x);
  if (!entry) return 0;
  // Outside its own stretch a value is an extrapolation, so its weight is capped at weak. Callers
  // that ask for a reliable row thus get one only from inside a stretch.
  weight = x >= entry->x0 && x <= entry->x1 ? entry->weight : std::min<int>(entry->weight, kWeightWeak);
  return ValueMovedTo(estimate, *entry, band, x);
}

const EstimateEntry* Est_EntryAt(const EstimateEntry* head, int x) {
  const EstimateEntry* before = nullptr;
  // Stops at the first entry that reaches `x`, or at the last one if none does.
  const EstimateEntry* entry = head;
  while (entry && entry->next && entry->x1 < x) before = std::exchange(entry, entry->next);
  if (!before || x >= entry->x0) return entry;
  // Here `x` lies in the gap between two entries. The heavier one wins, then the nearer; an equal
  // distance goes to the right one.
  if (before->weight != entry->weight) return before->weight > entry->weight ? before : entry;
  return x - before->x1 < entry->x0 - x ? before : entry;
}

int Est_ApplySlope(const LineEstimate& estimate, int dx, int value) {
  // Without a known slope the row is returned unchanged, and a slope of zero must not reach the
  // division.
  if (estimate.slopeState == SlopeState::kNone || estimate.slope == 0) return value;
  return value + static_cast<int>(DivideRounded(dx, estimate.slope));
}

// Tries the pairs of bands from best to worst and scales each to about the height of a capital: 40
// rows from descender to top give 30, and 24 from baseline to mean line give 30. The last resort
// is the box, less the rows that the slope adds across its width.
int Est_LineHeight(const LineEstimate& estimate) {
  const auto distance = [&](EstimateBand lower, EstimateBand upper) {
    return Est_BandDistance(estimate, estimate.Head(lower), estimate.Head(upper));
  };
  if (const int height = distance(kBaseline, kTopLine)) return height;
  if (const int height = distance(kDescenderLine, kTopLine) * 3 / 4) return height;
  if (const int height = distance(kDescenderLine, kMeanLine)) return height;
  if (const int height = distance(kBaseline, kMeanLine) * 5 / 4) return height;
  const Box& box = estimate.box;
  const int drop = std::abs(Est_ApplySlope(estimate, box.right - box.left, 0));
  return (box.bottom - box.top - drop) * 3 / 4;
}

int Est_BandDistance(const LineEstimate& estimate, const EstimateEntry* lower, const EstimateEntry* upper) {
  if (!lower || !upper) return 0;
  const int dx = lower->x0 - upper->x0;
  if (std::abs(dx) < state.nearDistance) return lower->value - upper->value + 1;
  // Far apart without a slope, the distance is unknown. The 0 makes Est_LineHeight go on to its
  // next pair.
  return estimate.slopeState == SlopeState::kNone ? 0 : lower->value - Est_ApplySlope(estimate, dx, upper->value) + 1;
}

LineEstimate* Est_NewFromChunk(const Chunk& chunk) {
  // The null test must come first, as both helpers below read the first guess.
  if (!chunk.guesses || HasMisplacedGuess(chunk)) return nullptr;
  const PositionFlags top = CommonClass(chunk, Font_TextPlacementClass);
  const PositionFlags bottom = CommonClass(chunk, Font_TextExtentClass);
  const bool showsTop = top == PositionFlag::kTopXHeight || top == PositionFlag::kTopTall;
  const bool showsBottom = bottom == PositionFlag::kOnBaseline || bottom == PositionFlag::kDescends;
  LineEstimate* estimate = showsTop || showsBottom ? Est_New() : nullptr;
  if (!estimate) return nullptr;

  const int confidence = chunk.guesses->confidence;
  // The confidence of the first guess sets the weight: 599 is weak, 600 reliable, 800 certain.
  const int weight = confidence < 600 ? kWeightWeak : confidence < 800 ? kWeightReliable : kWeightCertain;
  const auto measure = [&](EstimateBand band, int row) {
    LinkCopy(estimate->Head(band), Sample(row, chunk.box.left, chunk.box.right, weight));
  };
  if (showsTop) measure(top == PositionFlag::kTopTall ? kTopLine : kMeanLine, chunk.box.top);
  if (showsBottom) measure(bottom == PositionFlag::kDescends ? kDescenderLine : kBaseline, chunk.box.bottom);
  estimate->box = chunk.box;
  return estimate;
}

LineEstimate* Est_NewFromWordBox(const WordChunk& word) {
  LineEstimate* estimate = Est_New();
  if (!estimate) return nullptr;
  // Box edges stand in for the top line and the descenders with the lowest weight, so any real
  // measurement outweighs them.
  const Box& box = estimate->box = word.box;
  LinkCopy(estimate->Head(kTopLine), Sample(box.top, box.left, box.right, kWeightOfBox));
  LinkCopy(estimate->Head(kDescenderLine), Sample(box.bottom, box.left, box.right, kWeightOfBox));
  return estimate;
}

// The line's view is fetched first because its slope is needed to measure the word. If the two
// agree, the heavier entries win band by band. If they clash, the line wins only with a reliable
// baseline. The estimate that is not returned is freed on each path.
LineEstimate* Est_BuildForWord(const WordChunk& word, int x) {
  LineEstimate* fromLine = Est_CloneAt(word.line ? word.line->estimate : nullptr, x);
  LineEstimate* own = MeasureChunks(word, fromLine);
  if (!own) return fromLine ? fromLine : Est_NewFromWordBox(word);
  if (!fromLine) return own;

  const EstimateEntry* lineBaseline = fromLine->Head(kBaseline);
  if (Est_BandsAgree(*own, *fromLine)) {
    TakeHeavierHeads(*own, *fromLine);
  } else if (lineBaseline && lineBaseline->weight >= kWeightReliable) {
    Est_Free(own);
    return fromLine;
  }
  Est_Free(fromLine);
  return own;
}

LineEstimate* Est_CloneAt(const LineEstimate* estimate, int x) {
  LineEstimate* clone = estimate ? Est_New() : nullptr;
  if (!clone) return nullptr;
  CopySlope(*clone, *estimate);
  clone->box = estimate->box;
  for (EstimateBand band : kAllBands) {
    const EstimateEntry* entry = Est_EntryAt(estimate->Head(band), x);
    if (!entry) continue;
    // The new stretch starts at `x`, so the value is moved there too.
    EstimateEntry moved = Sample(ValueMovedTo(*estimate, *entry, band, x), x, std::max<int>(entry->x1, x),
                                 WeightAtDistance(*estimate, *entry, x));
    moved.count = entry->count;
    moved.sum = entry->count * entry->value;
    LinkCopy(clone->Head(band), moved);
  }
  Est_PruneBands(*clone);
  return clone;
}

void Est_AddChunk(const WordChunk& word, const Chunk& chunk, LineEstimate& estimate) {
  LineEstimate* measured = Est_NewFromChunk(chunk);
  if (!measured) return;
  Est_PruneBands(*measured);
  // Merging may already change the slope, so the state is noted before the bands are touched.
  // Lending to other lines then happens only on a rise.
  const SlopeState before = estimate.slopeState;
  Word_UnionBox(estimate.box, chunk.box);
  for (EstimateBand band : kAllBands) {
    // The measured estimate has at most one entry a band, and adding copies or merges it, so it
    // can be freed right after.
    if (measured->Head(band)) AddToBand(estimate, band, *measured->Head(band));
  }
  Est_Free(measured);
  if (!HasStrongSlope(estimate)) Est_DeriveSlope(estimate);
  if (estimate.slopeState > before) Est_PropagateSlope(estimate, word);
}

void Est_AddWordSlopeSample(const WordChunk& word, LineEstimate& estimate) {
  if (!word.chunks) return;
  const Box& dot = word.chunks->box;
  const Box& all = word.box;
  // If the word reaches above its first dot, the line climbs and the tops are compared, otherwise
  // the bottoms. With a first dot at rows 100 to 104 and a word at 95 to 104, the sample runs from
  // row 100 to 95 across the word's width.
  const bool rises = all.top < dot.top;
  const SlopeState before = estimate.slopeState;
  Est_AddSlopeSample(estimate, Sample(rises ? dot.top : dot.bottom, all.left, all.left, kWeightOfBox),
                     Sample(rises ? all.top : all.bottom, all.right, all.right, kWeightOfBox));
  if (estimate.slopeState > before) Est_PropagateSlope(estimate, word);
}

void Est_AddWordGaps(const WordChunk& word, LineEstimate& estimate) {
  if (word.prev) AddGap(estimate, *word.prev, word);
  if (word.next) AddGap(estimate, word, *word.next);
}

void Est_AddGuessStats(const Chunk& chunk, const Guess& guess, LineEstimate* estimate) {
  if (!estimate) return;
  const auto length = static_cast<uint16_t>(guess.Text().size());
  // What remains after subtracting the pieces that the characters need is surplus: 5 fragments for
  // characters that need 2 leave 3.
  int surplus = chunk.fragmentCount;
  for (char code : guess.Text()) surplus -= Cset_GetCellCount(code);
  estimate->charCount += length;
  estimate->confidenceSum += guess.confidence;
  if (surplus > 0) {
    estimate->oversizeCount += length;
    estimate->oversizeSum += static_cast<uint16_t>(surplus);
  }
  if (length > 1) {
    estimate->multiCount += length;
  } else if (chunk.flags.Has(ChunkFlag::kCutOnRight)) {
    // A cut counts for the characters on both sides of it. Only the right side is tested, so the
    // same cut is not counted again from its other side.
    estimate->multiCount += 2;
  }
}

// Rows grow downwards, and the baseline is the reference that is not dropped. Without one, nothing
// is checked.
void Est_PruneBands(LineEstimate& estimate) {
  const EstimateEntry* baseline = estimate.Head(kBaseline);
  if (!baseline) return;
  EstimateEntry*& top = estimate.Head(kTopLine);
  EstimateEntry*& mean = estimate.Head(kMeanLine);
  EstimateEntry*& descender = estimate.Head(kDescenderLine);
  if (top && mean && top->value > mean->value - 2) {
    // The standings are copied because dropping an entry makes the reference point at the next
    // one. The lower standing goes, by weight and then count; on a tie neither can be believed and
    // both go.
    const auto topStanding = std::pair(top->weight, top->count);
    const auto meanStanding = std::pair(mean->weight, mean->count);
    if (topStanding <= meanStanding) DropEntry(top);
    if (meanStanding <= topStanding) DropEntry(mean);
  } else if (top && !mean && top->value > baseline->value - 6) {
    DropEntry(top);
  }
  // Too close to the baseline to be letter tops: with the baseline at 100, a mean line at 97 is
  // dropped and one at 96 stays.
  if (mean && mean->value > baseline->value - 4) DropEntry(mean);
  if (descender && descender->value < baseline->value + 2) DropEntry(descender);
}

void Est_AddSlopeSample(LineEstimate& estimate, const EstimateEntry& a, const EstimateEntry& b) {
  const int dx = std::abs(b.x0 - a.x0);
  if (dx <= ShortestSlopeBase() || estimate.samples == INT16_MAX) return;
  ++estimate.samples;
  estimate.sumDx += dx;
  // The difference is taken from left to right whichever entry comes first, so a positive sum
  // means a descending line.
  estimate.sumDy += b.x0 < a.x0 ? a.value - b.value : b.value - a.value;
  // Dividing the sums, not averaging the slopes, gives long samples more say. At 300 dpi, two
  // samples of 600 columns and 3 rows give 200; the first leaves the slope weak, the second
  // reaches 1200 columns and makes it strong.
  const int slope = SlopeOf(estimate.sumDx, estimate.sumDy);
  estimate.slope = slope < 0 ? std::min(slope, -state.steepestSlope) : std::max(slope, state.steepestSlope);
  estimate.slopeState = estimate.sumDx >= state.longSpan ? SlopeState::kStrong : SlopeState::kWeak;
}

void Est_PropagateSlope(LineEstimate& estimate, const WordChunk& word) {
  if (!HasStrongSlope(estimate)) return;
  // Entries that disagreed before may lie on one line under the strong slope, so the bands are
  // merged again before lending.
  Est_MergeBands(estimate);
  for (TextLine* line = Line_FirstOfRegion(word.region); line; line = line->next) {
    if (!line->estimate || line->estimate->slopeState == SlopeState::kNone) Line_BorrowSlope(*line, estimate);
  }
}

void Line_BorrowSlope(TextLine& line, const LineEstimate& lender) {
  if (!line.estimate) line.estimate = Est_New();
  if (!line.estimate) return;
  // The sums are left alone on purpose: the line's first sample of its own recomputes the slope
  // from its own sums and replaces the borrowed one.
  line.estimate->slope = lender.slope;
  line.estimate->slopeState = SlopeState::kWeak;
}

}  // namespace lumorix
