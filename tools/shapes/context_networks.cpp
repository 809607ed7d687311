/*
 * Draws practice pages, has the engine read them, and trains one network per print mode on which
 * readings were right. The pages are drawn in parallel but read one after another, because a
 * single observer and a single current page serve the whole run. While the engine recognises a
 * page, the observer compares each reading with the glyphs that were set there and files the
 * example under the engine's current mode.
 */
#include "tools/shapes/context_networks.h"

#include <algorithm>

#include "engine/chars/chunk.h"
#include "engine/chars/context_rescoring.h"
#include "engine/core/parameters.h"
#include "engine/core/scope_guard.h"
#include "tools/common/parallel.h"
#include "tools/language/data_files.h"
#include "tools/shapes/practice_page.h"
#include "tools/shapes/trial_engine.h"

namespace lumorix::tools {
namespace {

constexpr int kInputCount = kGuessInputCount + kWordInputCount;
constexpr int kHiddenUnits = 15;
constexpr int kEpochs = 30;
constexpr int kWordsPerPage = 110;
// With 3000 samples per letter the plan gives 3000 / 30 + 1 = 101 pages; the 1 added keeps a small
// plan from having none.
constexpr int kSamplesPerPage = 30;  // Of the plan's samples per letter.

struct ScannedPage {
  Image scan;
  int xDpi = 0;
  int yDpi = 0;
  std::vector<SetGlyph> glyphs;
};

// Worse than most real pages, so that there are errors to learn from.
ScannedPage DrawPage(const ProseWriter& writer, const TrainingPlan& plan, size_t number) {
  constexpr std::array<std::pair<int, int>, 6> kResolutions = {
      {{300, 300}, {300, 300}, {300, 300}, {400, 400}, {200, 200}, {204, 98}}};
  // Seeding by page number makes a page the same whichever thread draws it, and in whatever order.
  Random random(number);
  const auto [xDpi, yDpi] = random.Pick(kResolutions);
  const TextStyle style{.font = random.Pick(plan.fonts).fileName,
                        .points = random.Between(xDpi < 300 ? 9 : 7, 13),
                        .tracking = random.Between(-0.025f, 0.02f)};
  // Blur is in proportion to the vertical resolution: at 98 dpi the range 0.5 to 1.1 shrinks to
  // about 0.16 to 0.36.
  const Scanner scanner{.blur = random.Between(0.5f, 1.1f) * yDpi / 300,
                        .grain = random.Between(0.02f, 0.12f),
                        .mottle = random.Between(0, 0.2f),
                        .threshold = random.Between(0.35f, 0.6f)};
  const Sheet sheet = SetPracticePage(writer.Write(kWordsPerPage, random), style, xDpi, yDpi);
  return {sheet.Scan(scanner, number), xDpi, yDpi, sheet.glyphs()};
}

// Collects the network's inputs for each reading that the engine reports, labelled by whether it is right.
struct Examiner {
  const CharacterSet& set;
  const ScannedPage* page = nullptr;
  std::array<TrainingSet, 2> examples;

  static void Observe(const Chunk& chunk, std::span<const int32_t> inputs, void* context) {
    auto& self = *static_cast<Examiner*>(context);
    // The mode flag is the index: 0 for ordinary print, 1 for coarse.
    TrainingSet& examples = self.examples[Eng_IsLowResolutionMode()];
    examples.inputs.insert(examples.inputs.end(), inputs.begin(), inputs.begin() + kInputCount);
    examples.labels.push_back(self.TextWithin(chunk.box) == chunk.guesses->Text());
  }

  std::string TextWithin(const Box& box) const {
    std::u32string text;
    for (const SetGlyph& glyph : page->glyphs) {
      const int x = (glyph.left + glyph.right) / 2, y = (glyph.top + glyph.bottom) / 2;
      // Two letters whose centres lie 10 pixels either side of the middle of a box 40 wide are
      // both within 13, so a one-letter reading of them counts as wrong. Half a letter usually
      // finds no centre and counts as wrong too.
      const bool isCentred = std::abs(x - (box.left + box.right) / 2) <= std::max(2, box.Width() / 3);
      if (isCentred && y >= box.top - 1 && y <= box.bottom + 1) text += glyph.text;
    }
    return set.codePage().Encode(text);
  }
};

}  // namespace

ContextNetworks PassThroughContextNetworks() {
  QuantisedLayer layer{kInputCount, 1500, {-64}, {127}};
  // Resizing keeps the one weight given and fills the rest with zeros, so only the first input
  // moves the output.
  layer.weights.resize(kInputCount);
  const QuantisedNetwork network{{layer}, {0}, kGuessInputCount};
  return {network, network};
}

ContextNetworks TrainContextNetworks(const ScriptGroup& group, const CharacterSet& set, const TrainingPlan& plan,
                                     const std::string& shapeFile) {
  const ProseWriter writer(plan.dataFolder, group.practiceLexicon, set);
  std::vector<ScannedPage> pages(plan.samplesPerLetter / kSamplesPerPage + 1);
  ParallelFor(pages.size(), [&](size_t number) { pages[number] = DrawPage(writer, plan, number); });

  const TrainingSet noExamples{kInputCount, {}, {}, {{0}, {1}}};
  Examiner examiner{set, nullptr, {noExamples, noExamples}};
  TrialEngine engine(shapeFile);
  Cls_SetContextObserver(Examiner::Observe, &examiner);
  // Declared after the examiner and the engine, so it runs before either is destroyed, also when a
  // page throws; the observer never keeps a pointer to a dead examiner.
  const ScopeGuard stopObserving([] { Cls_SetContextObserver(nullptr, nullptr); });
  for (size_t number = 0; number < pages.size(); ++number) {
    // Many languages have no lexicon, so the first quarter is read without.
    if (number == pages.size() / 4) engine.LoadLexicon(BuildLexiconFile(plan.dataFolder, group.practiceLexicon));
    examiner.page = &pages[number];
    engine.Prepare(pages[number].scan, pages[number].xDpi, pages[number].yDpi);
    engine.Recognize();
  }

  ContextNetworks networks;
  ParallelFor(networks.size(), [&](size_t coarse) {
    networks[coarse] = TrainNetwork(examiner.examples[coarse], kHiddenUnits, kEpochs, kProbabilityScale);
    networks[coarse].contextOffset = kGuessInputCount;
  });
  return networks;
}

}  // namespace lumorix::tools
