/*
 * Builds a script group's shape sections in stages that depend on each other. Prototypes come
 * first, one set per kind of print, and the samples judged by them train the glyph networks. The
 * context networks come last, because their training takes a complete shape file, which is first
 * put together with pass-through context networks in their place.
 */
#include "tools/shapes/shape_training.h"

#include <cstdio>

#include "engine/chars/glyph_normalizer.h"
#include "engine/chars/prototypes.h"
#include "tools/language/data_files.h"
#include "tools/shapes/context_networks.h"
#include "tools/shapes/glyph_networks.h"
#include "tools/shapes/prototype_section.h"

namespace lumorix::tools {
namespace {

struct SetPlan {
  const char* name;
  PrintKind kind;
  int samplePercent;
  int samplesPerPrototype;
};

// The order matters: TrainShapes appends its results in this order and then picks them out by
// kGeneralSet, kSmallGlyphSet and kCoarsePrintSet.
constexpr SetPlan kSetPlans[kPrototypeSetCount] = {{"general", PrintKind::kGeneral, 100, 50},
                                                   {"small", PrintKind::kSmall, 8, 30},
                                                   {"coarse", PrintKind::kCoarse, 30, 40}};

// Verdicts run parallel to samples, so both are read with the same index, and samples that are not
// characters are skipped.
void ReportProgress(const ScriptGroup& group, const SetPlan& plan, const JudgedSamples& judged) {
  int characters = 0, right = 0;
  double confidences = 0;
  for (size_t i = 0; i < judged.samples.size(); ++i) {
    if (!judged.samples[i].IsCharacter()) continue;
    const Verdict& verdict = judged.trained.verdicts[i];
    ++characters;
    // A tie with the best rival counts as a miss.
    right += verdict.ownConfidence > verdict.rivalConfidence;
    confidences += verdict.ownConfidence;
  }
  std::fprintf(stderr, "%s: %zu %s prototypes fit %.2f %% of %d samples, mean confidence %.0f\n", group.name,
               judged.trained.prototypes.size(), plan.name, 100.0 * right / characters, characters,
               confidences / characters);
}

}  // namespace

std::string TrainShapes(const ScriptGroup& group, const TrainingPlan& plan) {
  const CharacterSet set(plan.dataFolder, group.codePage);
  Cls_InitGlyphNormalizer();

  ByteWriter sections;
  WritePrototypeSectionHeader(sections, kPrototypeSetCount);
  std::vector<JudgedSamples> sets;
  for (const SetPlan& setPlan : kSetPlans) {
    JudgedSamples& judged = sets.emplace_back();
    // Multiplying before dividing keeps the integer percentage exact enough: 6000 samples per
    // letter give 6000 * 8 / 100 = 480 for the small set, while 8 / 100 alone would be 0.
    judged.samples = DrawSamples(set, plan.fonts, setPlan.kind, plan.samplesPerLetter * setPlan.samplePercent / 100);
    judged.trained = TrainPrototypes(judged.samples, set, setPlan.kind, setPlan.samplesPerPrototype);
    WritePrototypeSet(sections, setPlan.kind, judged.trained, judged.samples, set);
    ReportProgress(group, setPlan, judged);
  }

  const GlyphNetworks networks =
      TrainGlyphNetworks(set, sets[kGeneralSet], sets[kSmallGlyphSet], sets[kCoarsePrintSet]);
  std::fprintf(stderr, "%s: glyph networks trained\n", group.name);
  // The samples are no longer needed once the glyph networks exist, so they are released before
  // the context training starts.
  sets.clear();

  // A copy, so that the pass-through networks never reach the result. The real network section is
  // appended to the untouched prototype sections, after the training has returned.
  ByteWriter provisional = sections;
  WriteNetworkSection(provisional, networks, PassThroughContextNetworks());
  WriteNetworkSection(sections, networks,
                      TrainContextNetworks(group, set, plan, BuildShapeFile(set, provisional.bytes())));
  std::fprintf(stderr, "%s: context networks trained\n", group.name);
  return sections.bytes();
}

}  // namespace lumorix::tools
