/*
 * Prints single glyphs and touching pairs, passes them straight to the engine's classifier without
 * any page layout, and counts the answers. Each glyph is judged three times: after all the
 * networks, by the prototype trees, and by a scan of the whole prototype set. Answers are compared
 * by shape, not by code, because characters printed alike cannot be told apart in isolation. The
 * engine must be prepared with a page before the first glyph is read.
 */
#include "tools/shapes/glyph_accuracy.h"

#include <algorithm>

#include "engine/chars/chunk.h"
#include "engine/chars/prototype_classifier.h"
#include "engine/chars/prototypes.h"
#include "engine/chars/rescoring.h"
#include "engine/chars/verification.h"
#include "tools/shapes/samples.h"

namespace lumorix::tools {
namespace {

constexpr int kNeverCutAbove = 700;
constexpr int kPairsPerLetter = 20;
constexpr size_t kErrorsShown = 12;

struct Answer {
  std::string text;
  int confidence = 0;
};

Answer ReadGlyph(ScratchGlyph& glyph, int pieces) {
  Chunk chunk;
  chunk.box = Box::FromEdges(0, glyph.height - 1, 0, glyph.width - 1);
  chunk.glyph = &glyph;
  chunk.fragmentCount = static_cast<int16_t>(pieces);
  CandidateList candidates;
  Cls_ClassifyAndCheck(candidates, chunk, nullptr, WordMode::kFirst);
  Cls_ApplyCandidates(chunk, candidates, 0, {}, true);
  if (Cls_NeedsAccentCheck(chunk)) Cls_VerifyAccent(chunk);
  // The text and the confidence must be taken before the guesses are freed in the next step.
  Answer answer{chunk.guesses ? chunk.guesses->text : "", Chunk_BestConfidence(&chunk)};
  Chunk_FreeGuesses(chunk);
  return answer;
}

// The first pass, with the slack of an ordinary line; `byTree` false compares the glyph with the whole set.
int BestPrototypeCode(const ScratchGlyph& glyph, bool byTree) {
  QueryGlyph query;
  // 0 stands for no answer, here and when no candidate is left.
  if (!Cls_PrepareQueryGlyph(query, glyph, false)) return 0;
  const int set = query.isSmall ? kSmallGlyphSet : kGeneralSet;
  PrototypeClass& prototypes = Cls_PrototypeSet(set);
  ProtoTreeNode* const tree = prototypes.root;
  // Without a root the search goes through the whole set. The set belongs to the engine, so the
  // root is put back straight after the search; otherwise every later reading would scan as well.
  if (!byTree) prototypes.root = nullptr;
  CandidateList candidates;
  Cls_SearchPass(candidates, query, set, {.pass = 0});
  prototypes.root = tree;
  Cls_FinishCandidates(candidates, query, glyph.height, false, false);
  return candidates.items.empty() ? 0 : candidates.items[0].Code();
}

// Bars, and the marks that only their place on the line tells apart, are one shape too.
bool HaveSameShape(const Character& truth, int code, const CharacterSet& set) {
  const auto read = set.characters().find(code);
  // A code outside the set, such as the 0 for no answer, counts as wrong.
  if (read == set.characters().end()) return false;
  const auto isPlainBar = [](const Character& character) {
    return character.info.shapeFlags.Has(ShapeFlag::kUprightBar) && character.info.cellCount == 1;
  };
  // A reading of one that is printed like the other, as p is read as P, which is printed like Cyrillic Er.
  const auto readsAs = [&](const Character& shape, const Character& other) {
    return std::ranges::any_of(shape.readings, [&](const Reading& reading) {
      if (!reading.kinds.Has(AliasFlag::kAfterClassifier) || reading.text.size() != 1) return false;
      // The cast keeps bytes above 127 from becoming negative codes where char is signed.
      const auto read = set.characters().find(static_cast<uint8_t>(reading.text[0]));
      return read != set.characters().end() && read->second.twinClass == other.twinClass;
    });
  };
  // Marks that the classifier also reads as each other (a full stop and a bullet) are one shape, whichever was drawn.
  return truth.twinClass == read->second.twinClass || (isPlainBar(truth) && isPlainBar(read->second)) ||
         readsAs(truth, read->second) || readsAs(read->second, truth);
}

std::string Commonest(const std::map<std::u32string, int>& errors) {
  std::vector<std::pair<std::u32string, int>> sorted(errors.begin(), errors.end());
  // The stable sort leaves equal counts in the order of the map, so the same errors are always
  // listed alike.
  std::ranges::stable_sort(sorted, std::greater(), [](const auto& error) { return error.second; });
  sorted.resize(std::min(sorted.size(), kErrorsShown));
  std::string text;
  for (const auto& [pair, count] : sorted) text += ToUtf8(pair) + " " + std::to_string(count) + "  ";
  return text;
}

}  // namespace

GlyphAccuracy MeasureGlyphAccuracy(TrialEngine& engine, const CharacterSet& set, const std::vector<FontEntry>& fonts,
                                   int glyphsPerLetter) {
  engine.Prepare(Image(0, 0, 600, 600), 300, 300);  // The classifier takes its size limits from the page.
  GlyphPress press(set, fonts, PrintKind::kOrdinary, 1);
  GlyphAccuracy counts;
  std::map<std::u32string, int> errors;
  int glyphs = 0, pairs = 0;
  for (const auto& [code, character] : set.characters()) {
    // A share of 40 with 300 glyphs per letter gives 120 attempts; an untrained character gets
    // none.
    for (int i = 0; character.trained && i < glyphsPerLetter * character.share / 100; ++i) {
      const auto printed = press.Print(character);
      // A glyph that could not be printed is left out of the total and so does not count as an
      // error.
      if (!printed) continue;
      ScratchGlyph glyph = ToGlyph(printed->image);
      const std::string text = ReadGlyph(glyph, character.info.cellCount).text;
      // A reading of several bytes must match exactly; only a single byte may pass as a character
      // of the same shape.
      const bool right = text == set.codePage().Encode(character.text) ||
                         (text.size() == 1 && HaveSameShape(character, static_cast<uint8_t>(text[0]), set));
      if (!right) ++errors[character.text + U">" + Decode(text, "CP" + std::to_string(set.codePage().number()))];
      ++glyphs;
      counts.right += right;
      // Tree and scan judge the same glyph, so any difference between their figures comes from the
      // search alone.
      counts.rightByTree += HaveSameShape(character, BestPrototypeCode(glyph, true), set);
      counts.rightByScan += HaveSameShape(character, BestPrototypeCode(glyph, false), set);
    }
  }
  for (int i = 0; i < kPairsPerLetter * glyphsPerLetter; ++i) {
    const auto printed = press.PrintTouchingPair();
    if (!printed) continue;
    ScratchGlyph glyph = ToGlyph(printed->image);
    const Answer answer = ReadGlyph(glyph, 1);
    ++pairs;
    // Only one character with a confidence above 700 counts: 701 does, 700 does not.
    counts.pairsTakenAsOne += answer.text.size() == 1 && answer.confidence > kNeverCutAbove;
  }
  // The counts are doubles, so 299 right of 300 gives 99.67 and not 99.
  return {100 * counts.right / glyphs, 100 * counts.rightByTree / glyphs, 100 * counts.rightByScan / glyphs,
          100 * counts.pairsTakenAsOne / pairs, Commonest(errors)};
}

}  // namespace lumorix::tools
