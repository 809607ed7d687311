#include "tools/shapes/glyph_networks.h"

#include <functional>
#include <set>

#include "engine/chars/cyrillic_check.h"
#include "engine/chars/network.h"
#include "engine/chars/rescoring.h"
#include "tools/common/parallel.h"

namespace lumorix::tools {
namespace {

// Even odds score about 480, and odds of 8 to 1 pass the 700 above which a glyph is never cut.
constexpr ScoreScale kGlyphScale = {250, 100};
constexpr int kEpochs = 24;
constexpr int kClassHiddenUnits = 127;
constexpr int kCheckHiddenUnits = 47;

// A sample also trains the network of a rival that comes this close, since on a real page the rival may lead.
constexpr float kCloseRival = 90;
constexpr float kLowestHit = 120;
constexpr int kLeastStrays = 8;

void AddExample(TrainingSet& examples, const GlyphFeatures& features, int label) {
  examples.inputCount = kGlyphFeatureCount;
  for (const uint8_t feature : features) examples.inputs.push_back(static_cast<int16_t>(2 * feature));
  examples.labels.push_back(label);
}

using CodeTest = std::function<bool(const Character&)>;

// The samples that the prototypes may send to a network which judges the characters that pass `isMember`.
std::vector<const Sample*> SamplesReaching(const JudgedSamples& judged, const CharacterSet& set,
                                           const CodeTest& isMember) {
  const std::vector<float> usualOwnConfidence = UsualOwnConfidences(judged.samples, judged.trained.verdicts);
  std::vector<const Sample*> reaching;
  for (size_t i = 0; i < judged.samples.size(); ++i) {
    const Sample& sample = judged.samples[i];
    const Verdict& verdict = judged.trained.verdicts[i];
    const int rivalCode = verdict.rival >= 0 ? judged.trained.prototypes[verdict.rival].code : 0;
    const bool byOwn = sample.IsCharacter() && isMember(set.characters().at(sample.code));
    const bool byRival = verdict.rivalConfidence > std::max(kLowestHit, verdict.ownConfidence - kCloseRival) &&
                         isMember(set.characters().at(rivalCode));
    const bool looksLikeLetter = sample.LooksLikeLetter(verdict.rivalConfidence, usualOwnConfidence[rivalCode]);
    if (sample.features && (byOwn || byRival) && !looksLikeLetter) reaching.push_back(&sample);
  }
  return reaching;
}

// Its outputs are the members, whatever else reaches it often enough, and the twins of both.
QuantisedNetwork TrainCodeNetwork(const JudgedSamples& judged, const CharacterSet& set, const CodeTest& isMember,
                                  int hiddenUnits, bool knowsNonCharacters) {
  const std::vector<const Sample*> reaching = SamplesReaching(judged, set, isMember);
  const auto twinClassOf = [&](int code) {
    return code == kNoCharacterClass ? code : set.characters().at(code).twinClass;
  };
  std::array<int, kCharCodeCount> counts{};
  for (const Sample* sample : reaching) ++counts[twinClassOf(sample->code)];
  std::vector<uint16_t> codes(knowsNonCharacters, kNoCharacterClass);
  for (const auto& [code, character] : set.characters()) {
    if (character.trained && counts[character.twinClass] >= (isMember(character) ? 1 : kLeastStrays)) {
      codes.push_back(static_cast<uint16_t>(code));
    }
  }

  TrainingSet examples{kGlyphFeatureCount, {}, {}, std::vector(kCharCodeCount, std::vector<float>(codes.size()))};
  std::set<int> known;
  for (size_t output = 0; output < codes.size(); ++output) {
    examples.targets[twinClassOf(codes[output])][output] = 1;
    known.insert(twinClassOf(codes[output]));
  }
  for (const Sample* sample : reaching) {
    if (known.contains(twinClassOf(sample->code))) AddExample(examples, *sample->features, twinClassOf(sample->code));
  }
  QuantisedNetwork network = TrainNetwork(examples, hiddenUnits, kEpochs, kGlyphScale);
  network.classMap = codes;
  return network;
}

QuantisedNetwork TrainClassNetwork(const JudgedSamples& general, const CharacterSet& set, int group) {
  const auto isMember = [&](const Character& character) { return character.networkGroup == group; };
  QuantisedNetwork network = TrainCodeNetwork(general, set, isMember, kClassHiddenUnits, true);
  for (uint16_t& entry : network.classMap) {
    if (entry != kNoCharacterClass && isMember(set.characters().at(entry))) entry |= kSelectsNetworkBit;
  }
  return network;
}

// The variant slot that the top of this character shows, 0 for no accent, or -1 when it would teach nothing.
int AccentSlotOf(const Character& character, const CharacterSet& set) {
  const CharInfo& info = character.info;
  if (!character.Is(CharClass::kLetterOrDigit) || character.text.size() > 1) return -1;
  if (info.variantIndex == 0) return info.shapeFlags.Has(ShapeFlag::kMarkAbove) ? -1 : 0;
  const bool accentStandsInFront = set.characters().at(info.baseLetter).Is(CharClass::kTakesTonos);
  return accentStandsInFront ? -1 : info.variantIndex;
}

QuantisedNetwork TrainAccentNetwork(const CharacterSet& set, std::initializer_list<const JudgedSamples*> sources) {
  std::set<int> used = {0};
  for (const auto& [code, character] : set.characters()) used.insert(character.info.variantIndex);
  const std::vector<uint16_t> slots(used.begin(), used.end());

  TrainingSet examples{kGlyphFeatureCount, {}, {}, std::vector(kAccentPositions, std::vector<float>(slots.size()))};
  for (size_t output = 0; output < slots.size(); ++output) examples.targets[slots[output]][output] = 1;
  for (const JudgedSamples* source : sources) {
    for (const Sample& sample : source->samples) {
      const int slot = sample.topFeatures ? AccentSlotOf(set.characters().at(sample.code), set) : -1;
      if (slot >= 0) AddExample(examples, *sample.topFeatures, slot);
    }
  }
  QuantisedNetwork network = TrainNetwork(examples, kCheckHiddenUnits, kEpochs / 2, kGlyphScale);
  network.classMap = slots;
  return network;
}

std::string SourceList(const std::vector<int8_t>& values) {
  constexpr size_t kValuesPerLine = 27;
  std::string text = "    {";
  for (size_t i = 0; i < values.size(); ++i) {
    text += std::to_string(values[i]) + (i + 1 == values.size() ? "},\n" : (i + 1) % kValuesPerLine ? "," : ",\n     ");
  }
  return text;
}

}  // namespace

GlyphNetworks TrainGlyphNetworks(const CharacterSet& set, const JudgedSamples& general, const JudgedSamples& small,
                                 const JudgedSamples& coarse) {
  GlyphNetworks networks;
  networks.classes.resize(set.networkGroupCount());
  std::vector<std::function<void()>> jobs;
  for (int group = 0; group < set.networkGroupCount(); ++group) {
    jobs.emplace_back([&, group] { networks.classes[group] = TrainClassNetwork(general, set, group); });
  }
  const auto any = [](const Character&) { return true; };
  const auto isDigit = [](const Character& character) { return character.Is(CharClass::kDigit); };
  jobs.emplace_back([&] { networks.smallGlyph = TrainCodeNetwork(small, set, any, kCheckHiddenUnits, true); });
  jobs.emplace_back([&] { networks.digit = TrainCodeNetwork(general, set, isDigit, kCheckHiddenUnits, false); });
  jobs.emplace_back([&] { networks.accent = TrainAccentNetwork(set, {&general, &coarse}); });
  ParallelFor(jobs.size(), [&](size_t job) { jobs[job](); });
  return networks;
}

void WriteNetworkSection(ByteWriter& out, const GlyphNetworks& networks,
                         const std::array<QuantisedNetwork, 2>& context) {
  constexpr int kWithAccentAndDigitNetworks = 3, kWithSmallGlyphNetwork = 1, kSelectedByCode = 0;
  out.U32('n');
  out.U16(kWithAccentAndDigitNetworks);
  out.U32(0);
  out.U16(kWithSmallGlyphNetwork);
  out.U16(std::ssize(networks.classes));
  const auto write = [&](const QuantisedNetwork& network, const std::string& name) {
    CheckUnitSums(network, name);
    network.Write(out);
  };
  write(context[0], "the context network");
  write(context[1], "the context network for coarse print");
  write(networks.accent, "the accent network");
  write(networks.digit, "the digit network");
  out.U8(kSelectedByCode);
  write(networks.smallGlyph, "the small-glyph network");
  for (size_t index = 0; index < networks.classes.size(); ++index) {
    out.U8(kSelectedByCode);
    write(networks.classes[index], "class network " + std::to_string(index + 1));
  }
}

std::string TrainCyrillicWeights(const CharacterSet& set, const std::vector<FontEntry>& fonts, int samplesPerLetter) {
  // The letters of each output. Where Latin u wins the check changes nothing, so that output is always given fair
  // odds: the network then overrules the classifier only when it is sure.
  constexpr std::u32string_view kLetters[kCyrillicOutputs] = {U"ииИ", U"ннН", U"ппП", U"u", U"n", U"лкмцдя"};
  constexpr int kAbstains = 3;
  constexpr float kSureEnough = 0.9f;

  TrainingSet examples{kCyrillicInputs, {}, {}, {}};
  GlyphPress press(set, fonts, PrintKind::kGeneral, 1);
  for (int output = 0; output < kCyrillicOutputs; ++output) {
    std::vector<float>& target = examples.targets.emplace_back(kCyrillicOutputs);
    target[kAbstains] = kSureEnough;
    target[output] = 1;
    const std::u32string_view letters = kLetters[output];
    for (size_t i = 0; i < samplesPerLetter * std::min<size_t>(letters.size(), 3); ++i) {
      const auto printed = press.Print(set.characters().at(set.codePage().Code(letters[i % letters.size()])));
      if (!printed) continue;
      ScratchGlyph glyph = ToGlyph(printed->image);
      Cls_UnslantGlyph(glyph);
      for (const int32_t density : Cls_ComputeDensityGrid(glyph))
        examples.inputs.push_back(static_cast<int16_t>(density));
      examples.labels.push_back(output);
    }
  }

  std::string source =
      "// Written by lumorix-train; do not edit.\n#include \"engine/chars/cyrillic_check.h\"\n\nnamespace lumorix {\n\n"
      "// clang-format off\nconst CyrillicWeights kCyrillicWeights = {\n";
  const QuantisedNetwork network = TrainNetwork(examples, kCyrillicHiddenUnits, 2 * kEpochs, kProbabilityScale);
  CheckUnitSums(network, "the Cyrillic network");
  for (const QuantisedLayer& layer : network.layers) {
    source += "    " + std::to_string(layer.scale) + ",\n" + SourceList(layer.biases) + SourceList(layer.weights);
  }
  return source + "};\n// clang-format on\n\n}  // namespace lumorix\n";
}

}  // namespace lumorix::tools
