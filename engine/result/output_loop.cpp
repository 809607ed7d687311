/*
 * Turns the words that a source hands over into the event stream of a page: page start, fonts,
 * lines, spaces, words, characters and rules. Trov_RunOutputLoop pulls answers and passes words
 * through ConsumeWord, which picks the region or table cell, to EmitInRegion, which opens a line
 * or adds a space and emits the word. All of it shares the one `output` state, with a record per
 * region, so a single page can be in progress at a time. The page end event comes from
 * Trov_ResetOutputState, not from the loop.
 */
#include "engine/result/output_loop.h"

#include <algorithm>
#include <bitset>
#include <optional>
#include <utility>

#include "engine/chars/chunk.h"
#include "engine/chars/line_estimate.h"
#include "engine/chars/text_line.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/parameters.h"
#include "engine/core/pool_containers.h"
#include "engine/core/pull_codes.h"
#include "engine/core/region.h"
#include "engine/core/scope_guard.h"
#include "engine/core/status.h"
#include "engine/format/font_table.h"
#include "engine/result/baseline_fit.h"
#include "engine/result/document.h"
#include "engine/result/event_emitter.h"
#include "engine/result/page_events.h"
#include "engine/words/char_info.h"

namespace lumorix {
namespace {

constexpr int kSlopeScale = 10000;    // Slopes are averaged as rises per this many columns.
constexpr int kFontBeforeText = 500;  // No font of the table; the region's first line sets font 0.

// In pixels.
struct RegionOutputState {
  bool hasText = false;  // A line has started with a recognised character; until then its words are dropped.
  // Decides whether the next word is preceded by a space or by a line start.
  bool lineOpen = false;
  int font = kFontBeforeText;
  // Outlives the line, so a region is announced once until the output state is reset.
  bool zoneAnnounced = false;
  // The next line's baseline is kept at least one pixel below this.
  std::optional<int> previousBaseline;
  // The last word and its line are gone when the line ends, so what is needed of them is kept here.
  int lastWordRight = 0;
  int lineBottom = 0;
  std::optional<int> estimatedBaseline;
};

struct OutputState {
  PoolVector<std::optional<RegionOutputState>> regions;  // By id, as far as needed; empty until a word comes.
  int region = 0;                                        // The one whose words are being emitted, or 0.
  // The underline event is the same for on and off, so this is what tells which of the two the
  // next one means.
  bool underlined = false;
  int wordNumber = 0;
  int ruleNumber = 0;
  // Starts as the page's size; line ends raise it when text reaches further.
  int pageRight = 0;  // Pixels.
  int pageBottom = 0;
  int64_t slopeSum = 0;
  int slopeCount = 0;
  BaselineSamples baselineSamples;  // Of the current line.
  std::bitset<kDocFontCount> usedFonts;

  bool markEveryQuestionable = false;
  bool wordBoxesInPixels = false;
  int questionableBelow = 0;
};

OutputState output;

// Null for an id out of range and for a region that has had no word. The pointer goes into the
// vector, so it may not be held across Trov_NewRegionState, whose resize can move the records.
RegionOutputState* FindState(int region) {
  if (region < 0 || region >= std::ssize(output.regions) || !output.regions[region]) return nullptr;
  return &*output.regions[region];
}

// Kept when the region has one already.
RegionOutputState& Trov_NewRegionState() {
  if (output.region >= std::ssize(output.regions)) output.regions.resize(output.region + 1);
  std::optional<RegionOutputState>& state = output.regions[output.region];
  if (!state) state.emplace();
  return *state;
}

// Only once the current region has had a word.
RegionOutputState& CurrentState() { return *FindState(output.region); }

// Line starts, spaces and leaders draw from the same count. A line of three plain words takes one
// number with its line start and two with its spaces; a leader takes a further one of its own.
int NextWordNumber() { return output.wordNumber++; }

void SetUnderline(bool underlined) {
  if (std::exchange(output.underlined, underlined) != underlined) Trov_Emit(TrovTag::kUnderline);
}

// The page

void Trov_EmitPageStart() {
  // Reached at the start of the loop, and again from Trov_BeginRegionText if no page is open by
  // then.
  output.slopeSum = output.slopeCount = 0;
  if (!Doc_Document().headerApplied) Trov_EmitHeader();
  output.pageRight = Img_State().page.width;
  output.pageBottom = Img_State().height;
  Trov_EmitPageRecords(output.pageRight, output.pageBottom);
}

void Trov_EmitPageEnd() {
  // Back from rises to columns per row: lines of slope 100 and 50 were added as 100 and 200, their
  // mean is 150, and the page gets 10000 / 150 = 66. A mean of 0 would divide by zero, so it is
  // answered with the level slope.
  const int meanRise = output.slopeCount == 0 ? 0 : static_cast<int>(output.slopeSum / output.slopeCount);
  const int slope =
      meanRise == 0 ? kLevelPageSlope : std::clamp(kSlopeScale / meanRise, -kLevelPageSlope, kLevelPageSlope);
  Trov_Emit(TrovTag::kPageEnd, slope, 0, 0, Trov_XToTenthMm(output.pageRight), Trov_YToTenthMm(output.pageBottom));
}

void Trov_EmitFonts() {
  Font_FinishPage();
  // Font 0 is skipped. The set is not cleared here, so a font once used is passed on again at each
  // later call until the output state is reset.
  for (int index = 1; index < kDocFontCount; ++index) {
    if (output.usedFonts[index]) Trov_EmitFont(index);
  }
}

// Lines

int TakeBaseline(const RegionOutputState& state, const Region& region) {
  // Asked for even when the estimate below takes precedence, so the samples are handed over at
  // each line end.
  const std::optional<int> fitted = Trov_TakeFittedBaseline(output.baselineSamples, region.shape.box.left);
  // The line's estimate comes first, then the fit through the samples, then the bottom of the
  // line. With a previous baseline of 120, a result of 118 is raised to 121, so baselines keep
  // descending within the region.
  const int baseline = state.estimatedBaseline.value_or(fitted.value_or(state.lineBottom));
  return state.previousBaseline ? std::max(baseline, *state.previousBaseline + 1) : baseline;
}

// Does nothing unless a line of the current region is open.
void Trov_EmitLineEnd() {
  RegionOutputState* current = FindState(output.region);
  // The flag is cleared before the region is looked up: if the region no longer exists, the line
  // is closed without an event.
  if (!current || !std::exchange(current->lineOpen, false)) return;
  RegionOutputState& state = *current;
  const Region* region = Rgn_Find(output.region);
  if (!region) return;

  // Switched off before the line end goes out, so that the underline does not run into the next
  // line.
  SetUnderline(false);
  const int right = region->shape.box.right;
  const int baseline = TakeBaseline(state, *region);
  // The second value is the gap at the right: a region ending at 1000 with its last word ending at
  // 940 gives 60 pixels, converted to tenths of a millimetre.
  Trov_Emit(TrovTag::kLineEnd, Trov_XToTenthMm(right), Trov_XToTenthMm(right - state.lastWordRight),
            Trov_YToTenthMm(baseline));
  state.previousBaseline = baseline;
  output.pageRight = std::max(output.pageRight, state.lastWordRight);
  output.pageBottom = std::max(output.pageBottom, baseline);
}

// Called at each attempted line start until a chunk with guesses turns up. A word without one
// leaves hasText false, so no line opens and the next word tries again.
void Trov_BeginRegionText(const WordChunk& word) {
  if (!Doc_Document().pageOpen) Trov_EmitPageStart();
  RegionOutputState& state = CurrentState();
  state.previousBaseline.reset();
  state.font = 0;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) state.hasText |= chunk->guesses != nullptr;
}

// The arguments run top, left, right, bottom, unlike those of the word box.
void EmitInitial(const WordChunk& word) {
  const LineRectKind kind =
      word.flags.Has(WordFlag::kAfterDropCap) ? LineRectKind::kStartsWord : LineRectKind::kWholeWord;
  Trov_Emit(TrovTag::kInitial, Trov_YToTenthMm(word.box.top), Trov_XToTenthMm(word.box.left),
            Trov_XToTenthMm(word.box.right), Trov_YToTenthMm(word.box.bottom), static_cast<int>(kind), kUnset);
}

// Takes the reciprocal of the slope, because a nearly level line has a huge slope of either sign
// that would swamp a plain mean. Slopes of 5000 and -5000 become 2 and -2 and cancel out.
void CountLineSlope(const TextLine* line) {
  constexpr int kSamplesForASlope = 3;
  const LineEstimate* estimate = line ? line->estimate : nullptr;
  if (!estimate || estimate->samples < kSamplesForASlope) return;
  output.slopeSum += estimate->slope == 0 ? kLevelPageSlope : kSlopeScale / estimate->slope;
  ++output.slopeCount;
}

void Trov_EmitLineStart(const WordChunk& word, const Region& region) {
  if (!CurrentState().hasText) Trov_BeginRegionText(word);
  if (CurrentState().hasText) {
    const int left = region.shape.box.left;
    // The third value is the first word's indent from the region's left edge.
    Trov_Emit(TrovTag::kLineStart, region.id, Trov_XToTenthMm(left), Trov_XToTenthMm(word.box.left - left),
              NextWordNumber());
    CurrentState().lineOpen = true;
    if (word.flags.Has(WordFlag::kDropCap)) EmitInitial(word);
  }
  CountLineSlope(word.line);
}

// Overwritten by each emitted word, so the line end sees the values of the last one.
void RememberWord(const WordChunk& word, const Region& region) {
  RegionOutputState& state = CurrentState();
  state.lastWordRight = word.box.right;
  state.lineBottom = (word.line ? word.line->box : word.box).bottom;
  // Cleared first, so that a word without a usable estimate does not inherit the baseline of the
  // word before it.
  state.estimatedBaseline.reset();
  if (!word.line || !word.line->estimate) return;
  int weight = 0;
  const int baseline = Est_ValueAt(EstimateBand::kBaseline, *word.line->estimate, region.shape.box.left, weight);
  // A weight of 0 means that the estimate has no value for this band; the baseline then falls back
  // in TakeBaseline.
  if (weight != 0) state.estimatedBaseline = baseline;
}

// Words

void Trov_EmitSpace(const WordChunk& word) {
  const int start = CurrentState().lastWordRight;
  // Measured from the end of the last word and at least one pixel wide: if that word ends at 300
  // and this one starts at 296, the width is 1, not -4.
  Trov_Emit(TrovTag::kSpace, Trov_XToTenthMm(start), Trov_XToTenthMm(std::max(word.box.left - start, 1)),
            NextWordNumber());
}

// Does nothing for the current font, or for one that the statistics table does not hold.
void Trov_EmitFontChange(int font) {
  RegionOutputState& state = CurrentState();
  if (font == state.font || font < 0 || font >= kDocFontCount || !Font_Record(font)) return;
  // The range check above has to come first, as std::bitset::set throws for an index beyond its
  // size. Trov_EmitFonts later reads this set.
  output.usedFonts.set(font);
  state.font = font;
  Trov_Emit(TrovTag::kFontChange, font);
}

void EmitWordBox(const WordChunk& word) {
  const auto x = [](int pixels) { return output.wordBoxesInPixels ? pixels : Trov_XToTenthMm(pixels); };
  const auto y = [](int pixels) { return output.wordBoxesInPixels ? pixels : Trov_YToTenthMm(pixels); };
  // A drop cap reaches down over several lines, so its own bottom serves as its baseline.
  const int baseline = word.flags.Has(WordFlag::kDropCap) ? word.box.bottom : word.baselineRow;
  Trov_Emit(TrovTag::kWordBox, x(word.box.left), y(word.box.top), x(word.box.right), y(word.box.bottom), y(baseline),
            word.marks.Has(WordMark::kLeader));
}

void Trov_EmitLeader(const WordChunk& word) {
  // A leader whose character was not read is written as a row of full stops.
  const uint8_t code = Chunk_BestCode(word.chunks);
  const char characters[] = {code != 0 ? static_cast<char>(code) : '.', '\0'};
  Trov_Emit(TrovTag::kLeader, characters, Trov_XToTenthMm(word.box.left),
            Trov_XToTenthMm(word.box.right - word.box.left), NextWordNumber());
}

void Trov_EmitZoneSwitch(const Region& region) {
  // Leaders return from Trov_EmitWord before this, so it is the region's first ordinary word that
  // announces it.
  if (std::exchange(CurrentState().zoneAnnounced, true)) return;
  Trov_Emit(TrovTag::kZoneText, region.id);
  // Without a table record there is no group to join, and the cell stays an ordinary zone.
  if (region.kind == RegionKind::kTableCell && !Doc_CurrentPage().flowGroups.IsEmpty()) {
    Trov_Emit(TrovTag::kTableCell, region.parentTable);
  }
}

// In pixels whatever the word box option says.
void Trov_EmitCharBox(const Chunk& chunk, int confidence) {
  Trov_Emit(TrovTag::kCharBox, chunk.box.left, chunk.box.top, chunk.box.right, chunk.box.bottom);
  Trov_Emit(TrovTag::kCharConfidence, confidence);
}

// The chunk must have guesses. If the best guess has several characters, each gets the whole
// chunk's box and confidence; a reject code gets these too but adds no character.
void EmitCharacters(const Chunk& chunk, bool markQuestionable) {
  const Guess& best = *chunk.guesses;
  for (const uint8_t code : best.Text()) {
    if (markQuestionable && best.confidence < output.questionableBelow) Trov_Emit(TrovTag::kQuestionable);
    Trov_EmitCharBox(chunk, best.confidence);
    if (code == kCharSoftHyphen) {
      Trov_Emit(TrovTag::kSoftHyphen);
    } else if (code != kRejectCode) {
      Doc_AddChar(code);
    }
  }
}

// Whether the characters being emitted are subscripts or superscripts.
struct ScriptState {
  // Both events are toggles, and at most one of the two states is on. Going from raised to lowered
  // emits kRaised to end the one, then kLowered to start the other.
  bool lowered = false;
  bool raised = false;

  void SetLowered(bool on) {
    if (on == lowered) return;
    if (on) SetRaised(false);
    Trov_Emit(TrovTag::kLowered);
    lowered = on;
  }

  void SetRaised(bool on) {
    if (on == raised) return;
    if (on) SetLowered(false);
    Trov_Emit(TrovTag::kRaised);
    raised = on;
  }

  void Set(GuessMarks marks) {
    SetLowered(marks.Has(GuessMark::kLowered));
    SetRaised(marks.Has(GuessMark::kRaised));
  }
};

void EmitChunks(const WordChunk& word, bool markQuestionable) {
  // The font in force as the word begins, to which chunks without misplaced marks return.
  const int plainFont = CurrentState().font;
  ScriptState script;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    if (!chunk->guesses) {
      // An unread chunk has no marks to go by, so script and font stay as they are.
      Trov_EmitCharBox(*chunk, 0);
      Trov_Emit(TrovTag::kUnrecognised);
      continue;
    }
    script.Set(chunk->guesses->marks);
    Trov_EmitFontChange(chunk->guesses->marks.HasAny(kMisplacedMarks) ? static_cast<int>(word.styleId) : plainFont);
    EmitCharacters(*chunk, markQuestionable);
  }
  // Ends a script still open. The next word starts with a fresh ScriptState, for which the toggles
  // would otherwise mean the opposite.
  script.Set({});
}

void Trov_EmitWord(const WordChunk& word, const Region& region) {
  EmitWordBox(word);
  if (word.marks.Has(WordMark::kLeader)) {
    // A leader without a font of its own keeps that of the text around it.
    if (word.styleId != 0) Trov_EmitFontChange(static_cast<int>(word.styleId));
    Trov_EmitLeader(word);
    return;
  }

  Trov_EmitZoneSwitch(region);
  Trov_EmitFontChange(static_cast<int>(word.styleId));
  if (WordCategories::FromBits(word.lexiconCategory).Has(WordCategory::kAnyAddress)) Trov_Emit(TrovTag::kWordMark);
  // In a strict region a word of no lexicon category is reported with confidence 0, whatever its
  // own. Its characters then go without questionable marks unless the option asks for them.
  const bool refused = region.strictness == kStrictLexicon && word.lexiconCategory == 0;
  Trov_Emit(TrovTag::kWordConfidence, refused ? 0 : word.confidence);
  EmitChunks(word, !refused || output.markEveryQuestionable);
}

// A word that is mostly unread goes on as a single unrecognised character.
void Trov_CollapseUnreadableWord(WordChunk& word) {
  if (!word.checkFlags.Has(CheckFlag::kUnsearchable)) return;
  int chunks = 0;
  int unread = 0;
  int specks = 0;
  for (const Chunk* chunk = word.chunks; chunk; chunk = chunk->next) {
    ++chunks;
    unread += chunk->guesses == nullptr;
    specks += Chunk_BestCode(chunk) == '.' || Chunk_BestCode(chunk) == ',';
  }
  // Fewer than two unread chunks keep the word and five or more collapse it. Between these, unread
  // chunks and specks must exceed half: of 9 chunks with 3 unread, 1 speck gives 4 and keeps the
  // word, 2 give 5 and collapse it.
  if (unread < 2 || (unread < 5 && unread + specks <= chunks / 2)) return;
  // The first chunk stays but loses its guesses, which makes EmitChunks write it as unrecognised.
  // In a region without text so far, such a word is dropped.
  Chunk_FreeChain(std::exchange(word.chunks->next, nullptr));
  Chunk_FreeGuesses(*word.chunks);
}

// Tests the word's centre, not its whole box, so a word may stick out over a ruling. From 100 to
// 121 the centre is 121 - 11 = 110. The comparisons are strict: a centre right on the cell's edge
// is outside.
bool Trov_InCellBox(const Box& word, const Rect& cell) {
  const int x = word.right - ((word.right - word.left) * 5 + 5) / 10;
  const int y = word.bottom - ((word.bottom - word.top) * 5 + 5) / 10;
  return cell.left < x && x < cell.right && cell.top < y && y < cell.bottom;
}

bool IsTable(const Region& region) { return region.parentTable <= 0 && region.chain >= 1; }

// The first match in chain order wins; a word in no cell gets null and is dropped by ConsumeWord.
const Region* CellHolding(const WordChunk& word, const Region& table) {
  for (const Region* cell : Trov_ChainOf(table)) {
    if (Trov_InCellBox(word.box, cell->shape.box)) return cell;
  }
  return nullptr;
}

bool IsFramed(int regionId) {
  const Region* region = Rgn_Find(regionId);
  return region && (region->kind == RegionKind::kFrame || region->kind == RegionKind::kCaption);
}

// Among rulings, an underline is more likely to be one of them.
void EmitInRegion(const WordChunk& word, const Region& region, bool amongRulings) {
  // Must precede the change of output.region, since the line end works on the current region. It
  // also has to take the old line's samples before this word adds its own.
  if (region.id != output.region) Trov_EmitLineEnd();
  output.region = region.id;
  Trov_NewRegionState();
  Trov_CollectSamples(output.baselineSamples, word);

  const bool isLeader = word.marks.Has(WordMark::kLeader);
  const bool setsUnderline = !amongRulings && !isLeader;
  const bool underlined = word.marks.Has(WordMark::kUnderlined);
  // Off before the space and on after it, so a space is underlined only between two underlined
  // words.
  if (setsUnderline && !underlined) SetUnderline(false);
  if (CurrentState().lineOpen) {
    Trov_EmitSpace(word);
  } else {
    // Fonts go out between lines, before the new one starts.
    Trov_EmitFonts();
    Trov_EmitLineStart(word, region);
  }
  // Still closed while the region has no recognised character; the word is then dropped and not
  // remembered.
  if (!CurrentState().lineOpen) return;

  if (setsUnderline && underlined) SetUnderline(true);
  Trov_EmitWord(word, region);
  RememberWord(word, region);
}

// Emits the word, unless it is to be dropped, and frees it.
void ConsumeWord(WordChunk& word, int reportedRegion) {
  // Runs at whichever return is taken, so dropped words are freed as well.
  const ScopeGuard freeWord([&] {
    Chunk_ForgetWordChunk(&word);
    Chunk_FreeWordChunk(&word);
  });
  const Region* region = word.region >= 1 && word.region <= kMaxDocZoneNumber ? Rgn_Find(word.region) : nullptr;
  if (!region || Eng_IsCancelRequested()) return;
  Trov_CollapseUnreadableWord(word);

  // Worked out before `region` is replaced by the cell, which would no longer pass as the table.
  const bool amongRulings = IsFramed(reportedRegion) || IsTable(*region);
  if (IsTable(*region)) {
    Trov_EmitTableStart(*region);
    region = CellHolding(word, *region);
  }
  // An underscore among rulings is taken for part of a line and dropped.
  const bool isPieceOfRuling = amongRulings && Chunk_BestCode(word.chunks) == '_';
  if (region && !isPieceOfRuling) EmitInRegion(word, *region, amongRulings);
}

void EndRegion(int region) {
  const RegionOutputState* state = FindState(region);
  if (region >= 1 && region <= kMaxDocZoneNumber && state && state->hasText) SetUnderline(false);
  // With region 0 Trov_EmitLineEnd finds no state, so the end of the line has to be reported
  // before the end of the region.
  output.region = 0;
}

// Read as the loop starts, because Trov_ResetOutputState clears them with the rest; a change
// during the page has no effect on it.
void ReadOptions() {
  output.markEveryQuestionable = Prop_IsOn(EngineParam::kWriteWordConfidences);
  output.wordBoxesInPixels = Prop_IsOn(EngineParam::kWordBoxesInPixels);
  output.questionableBelow = Prop_GetEngineParam(EngineParam::kQuestionableThreshold);
}

}  // namespace

int Trov_StartPageOutput() {
  Doc_ResetForPage();
  Trov_ResetOutputState();
  Trov_EmitHeader();
  return 0;
}

void Trov_ResetOutputState() {
  // The page end needs the slope sums and extents that are wiped below.
  if (Doc_Document().pageOpen) Trov_EmitPageEnd();
  Eng_ClearStatusFlags(StatusFlag::kTextFinalised);
  output = {};
}

int Trov_RunOutputLoop() { return Trov_RunOutputLoop(Line_NextWordChunk); }

// `nextWord` hands over ownership of the word it returns with kPullItem. `region` keeps its value
// between calls, so the source may leave it unchanged.
int Trov_RunOutputLoop(int (*nextWord)(WordChunk*& word, int& region)) {
  ReadOptions();
  Trov_EmitPageStart();
  int region = 0;
  while (true) {
    WordChunk* word = nullptr;
    const int answer = nextWord(word, region);
    // After a cancel an item still goes to ConsumeWord, which frees it without output; the first
    // other answer ends the loop, with no rules or fonts written.
    if (answer != kPullItem && Eng_IsCancelRequested()) return kPullEndOfPage;
    switch (answer) {
      case kPullItem:
        if (word) ConsumeWord(*word, region);
        break;
      case kPullEndOfLine: Trov_EmitLineEnd(); break;
      case kPullEndOfRegion: EndRegion(region); break;
      case kPullEndOfPage:
      case kPullRowSourceEnded:
      case kPullEndOfStrip:
        // The three endings are finished alike, and the answer is returned so that the caller can
        // tell them apart.
        Trov_EmitRules(output.pageRight, output.pageBottom, output.ruleNumber);
        Trov_EmitFonts();
        return answer;
      default: break;
    }
  }
}

int Trov_EndOutput() {
  Trov_ResetOutputState();
  return 0;
}

// Swapped out, not cleared: a cleared vector keeps its block, which would outlive the pools that gave it.
void Trov_FreeRegionStates() { decltype(output.regions)().swap(output.regions); }

// With the flag down, a later Trov_ResetOutputState emits no page end.
void Trov_ClearPageOpenFlag() { Doc_Document().pageOpen = false; }

void Trov_FreePageData() {}

}  // namespace lumorix
