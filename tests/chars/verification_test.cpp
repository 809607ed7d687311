#include "engine/chars/verification.h"

#include <gmock/gmock.h>

#include <map>
#include <random>

#include "engine/chars/context_rescoring.h"
#include "engine/chars/glyph_features.h"
#include "engine/core/error_codes.h"
#include "engine/words/charset.h"
#include "tests/chars/reading_fixture.h"

namespace lumorix::test {
namespace {

// Latin-1 codes of the accented letters below.
constexpr int kAAcute = 0xE1, kAGrave = 0xE0, kARing = 0xE5;
constexpr int kEAcute = 0xE9, kEGrave = 0xE8, kEDiaeresis = 0xEB, kECircumflex = 0xEA;
constexpr int kIAcute = 0xED, kIGrave = 0xEC, kIDiaeresis = 0xEF;
constexpr int kUDiaeresis = 0xFC;
// Stand-ins for letters of the slots 2, 3, 9 and 13, which no Western letter uses.
constexpr int kEBreve = 0xC0, kESlot3 = 0xC1, kESlot9 = 0xC2, kETonos = 0xC3;

// Every letter of a group has that group's base letter; the other codes have none.
struct CharacterSet {
  std::vector<std::array<int, VariantGroup::kSlots>> groups;
  std::vector<int> otherCodes;
  std::vector<int> foreignLetters;
};

// Slots 1, 5, 7, 8 and 12 are used; the only u with an accent is foreign.
const CharacterSet kWestern = {
    .groups = {{'a', kAAcute, 0, 0, 0, kAGrave, 0, 0, 0, 0, 0, 0, kARing},
               {'e', kEAcute, 0, 0, 0, kEGrave, 0, kEDiaeresis, kECircumflex},
               {'i', kIAcute, 0, 0, 0, kIGrave, 0, kIDiaeresis},
               {'u', 0, 0, 0, 0, 0, 0, kUDiaeresis}},
    .otherCodes = {'o', '/', '.'},
    .foreignLetters = {kUDiaeresis},
};

// Slots 2, 3, 9 and 13 are used, 1 is not.
const CharacterSet kWithTonos = {
    .groups = {{'e', 0, kEBreve, kESlot3, 0, 0, 0, 0, 0, kESlot9, 0, 0, 0, kETonos}},
    .otherCodes = {'i'},
    .foreignLetters = {},
};

void PutRecord(Section& section, int code, int baseLetter, bool isForeign) {
  CharClasses classes = code == '/' || code == '.' ? CharClasses(CharClass::kPunctuation) : CharClass::kLower;
  classes.Set(CharClass::kDefined);
  if (isForeign) classes.Set(CharClass::kForeign);
  section.Put(2, {code, 0, 0}).Put(1, {0, 0, 0, baseLetter});
  section.bytes.resize(section.bytes.size() + CharInfo::kMaxNameLength);
  section.Put(2, {0, 0, 0, 0}).Put(4, {classes.bits()}).Put(1, {0});
  section.Put(1, {0, code, 1});
}

Section SectionOf(const CharacterSet& set) {
  Section section;
  section.Put(1, {2, 0, std::ssize(set.groups)});
  int records = std::ssize(set.otherCodes);
  for (const auto& group : set.groups) {
    for (int code : group) section.Put(1, {code});
    records += static_cast<int>(std::ranges::count_if(group, [](int code) { return code != 0; }));
  }
  section.Put(2, {records});
  for (const auto& group : set.groups) {
    for (int code : group) {
      if (code != 0) PutRecord(section, code, group[0], std::ranges::count(set.foreignLetters, code) > 0);
    }
  }
  for (int code : set.otherCodes) PutRecord(section, code, 0, false);
  return section;
}

void LoadCharacterSet(const CharacterSet& set, int codePage = kCodePageLatin1) {
  Cset_FreeAll();
  EXPECT_EQ(SectionOf(set).Feed([&](auto& stream) { return Cset_ReadSection(kBaseCharsetId, codePage, stream); }), kOk);
}

// Output `o` of the accent network stands for slot 15 - o, so that a check which took outputs for slots would fail.
int SlotOfOutput(int output) { return kAccentPositions - 1 - output; }

constexpr int kRawPerBias = 10;  // With no weights at all, a scale of 3840 makes an output's raw score 10 x its bias.

// The confidence that a raw network score stands for.
int ScoreOfRaw(int raw) {
  if (raw <= -1000) return 0;
  if (raw < 0) return 200 + raw / 5;
  if (raw <= 450) return 200 + raw * 500 / 450;
  return raw < 2000 ? 700 + raw * 300 / 2000 : 1000;
}

int BiasFor(int score) {
  for (int bias = -128; bias < 128; ++bias) {
    if (ScoreOfRaw(bias * kRawPerBias) == score) return bias;
  }
  ADD_FAILURE() << "no bias scores " << score;
  return 0;
}

void PutNetwork(Section& section, int inputs, const std::vector<int>& biases, const std::vector<int>& weights,
                int scale, const std::vector<int>& classMap) {
  section.Put(1, {100, 1, kGuessInputCount}).Put(1, {0, inputs, std::ssize(biases)});
  for (int bias : biases) section.Put(1, {bias});
  for (int weight : weights) section.Put(1, {weight});
  section.Put(2, {scale});
  for (int entry : classMap) section.Put(2, {entry});
}

// Two context networks that nothing here runs, and the accent network.
void LoadAccentNetwork(const std::vector<int>& biases, const std::vector<int>& weights, int scale) {
  Section section;
  section.Put(2, {2}).Put(4, {0}).Put(2, {0, 0});
  constexpr int kContextInputs = kGuessInputCount + kWordInputCount;
  for (int context = 0; context < 2; ++context) {
    PutNetwork(section, kContextInputs, {0}, std::vector<int>(kContextInputs), 1500, {0});
  }
  std::vector<int> classMap;
  for (int output = 0; output < kAccentPositions; ++output) classMap.push_back(SlotOfOutput(output));
  PutNetwork(section, kGlyphFeatureCount, biases, weights, scale, classMap);
  Cls_FreeNetworks();
  ASSERT_EQ(section.Feed(Cls_LoadNetworks), kOk);
}

// Scores by slot; slots left out score 0.
void LoadAccentScores(const std::map<int, int>& scores) {
  std::vector<int> biases;
  for (int output = 0; output < kAccentPositions; ++output) {
    const auto found = scores.find(SlotOfOutput(output));
    biases.push_back(BiasFor(found == scores.end() ? 0 : found->second));
  }
  LoadAccentNetwork(biases, std::vector<int>(kAccentPositions * kGlyphFeatureCount), 3840);
}

const Picture kAccent = Picture::FromRows({".#", "#."});
const Picture kLetterBody = Picture::FromRows({".##.", "#..#", "####", "#...", ".###"});

// An accent over a letter, with a white row between them.
Picture AccentedLetter() {
  Picture letter(4, 8);
  letter.Stamp(kAccent, 1, 0);
  letter.Stamp(kLetterBody, 0, 3);
  return Enlarged(letter, 4);
}

// Such as "i800 /700 e600"; a trailing '*' marks a guess that the accent check has set already.
void AddGuesses(Chunk& chunk, std::string_view list) {
  for (size_t start = 0; start < list.size();) {
    const size_t end = std::min(list.find(' ', start), list.size());
    const std::string_view item = list.substr(start, end - start);
    const bool isChecked = item.ends_with('*');
    const int confidence = std::stoi(std::string(item.substr(1)));
    ASSERT_NE(Guess_Add(chunk, item.substr(0, 1), {}, confidence,
                        isChecked ? GuessFlags(GuessFlag::kAccentChecked) : GuessFlags{}),
              nullptr)
        << item;
    start = end + 1;
  }
}

std::string CheckedGuessesOf(const Chunk& chunk) {
  std::string checked;
  for (const Guess* guess = chunk.guesses; guess; guess = guess->next) {
    if (guess->flags.Has(GuessFlag::kAccentChecked)) checked += guess->Text();
  }
  return checked;
}

class AccentTest : public ReadingTest {
 protected:
  AccentTest() { LoadCharacterSet(kWestern); }
};

TEST_F(AccentTest, LooksAtAccentsOnlyWhenALikelyReadingHasNativeVariants) {
  const struct {
    bool isOnePiece;
    std::string_view guesses;
    bool expected;
  } cases[] = {
      {true, "e800", true},
      {true, "o800 e500", true},        // 300 behind the best
      {true, "o800 e490", false},       // further behind
      {true, "e800*", false},           // checked already
      {true, "u800", false},            // its only variant is foreign
      {true, ".800 e700", false},       // the best is punctuation
      {true, "i800 /700 e600", false},  // in one piece, an i is passed over and a slash ends the search
      {false, "i800 /700 e600", true},  // in two pieces, the i may carry another accent
      {true, "i800 e600", true},
  };
  LoadAccentScores({});
  for (const auto& [isOnePiece, guesses, expected] : cases) {
    Chunk& chunk = ChunkOf(isOnePiece ? Enlarged(kLetterBody, 4) : AccentedLetter());
    AddGuesses(chunk, guesses);
    EXPECT_EQ(Cls_NeedsAccentCheck(chunk), expected) << guesses;
  }
  Cls_FreeNetworks();
  Chunk& chunk = ChunkOf(Enlarged(kLetterBody, 4));
  AddGuesses(chunk, "e800");
  EXPECT_FALSE(Cls_NeedsAccentCheck(chunk));
}

TEST_F(AccentTest, RunsTheAccentNetworkOnWhatStandsAboveTheLetter) {
  std::mt19937 random(7);
  std::vector<int> weights(kAccentPositions * kGlyphFeatureCount);
  for (int& weight : weights) weight = static_cast<int>(random() % 61) - 30;
  LoadAccentNetwork(std::vector<int>(kAccentPositions), weights, 300);
  MlpNetwork& network = *Cls_AccentNetwork();

  Chunk& chunk = ChunkOf(AccentedLetter());
  AddGuesses(chunk,
             "e800 \xE9"
             "700");
  Cls_VerifyAccent(chunk);
  const std::vector<int32_t> seen(network.RawScores().begin(), network.RawScores().end());

  ASSERT_TRUE(Cls_RunOnGlyph(GlyphOf(Enlarged(kAccent, 4)), network));
  EXPECT_EQ(seen, std::vector<int32_t>(network.RawScores().begin(), network.RawScores().end()));
  ASSERT_TRUE(Cls_RunOnGlyph(GlyphOf(AccentedLetter()), network));
  EXPECT_NE(seen, std::vector<int32_t>(network.RawScores().begin(), network.RawScores().end()));
}

TEST_F(AccentTest, FoldsTheScoresOfAccentsThatLookAlikeIntoTheOnesTheSetHas) {
  // Each score differs from the one it may be folded into, and slot 3 beats slot 4, so that a fold shows.
  const AccentScores western = {10, 500, 600, 700, 50, 0, 150, 0, 0, 400, 0, 0, 100, 450, 0, 80};
  const AccentScores withTonos = {10, 300, 600, 700, 50, 0, 450, 0, 0, 400, 0, 0, 100, 150, 0, 80};
  const struct {
    const CharacterSet* set;
    int codePage;
    AccentScores scores;
    int baseLetter;
    std::map<int, int> changes;
  } cases[] = {
      // No tonos: it stands for a dot. Without a breve or slot 9, they stand for a caron and a ring.
      {&kWestern, kCodePageLatin1, western, 'e', {{6, 450}, {15, 600}, {12, 400}}},
      // A tonos takes the dot and the acute; slot 3 is read from slot 4.
      {&kWithTonos, kCodePageLatin1, withTonos, 'e', {{13, 450}, {3, 50}}},
      // A native i keeps its dot apart from a tonos.
      {&kWithTonos, kCodePageLatin1, withTonos, 'i', {{13, 300}, {3, 50}}},
      // Under the Greek code page the Latin i is foreign.
      {&kWithTonos, kCodePageGreek, withTonos, 'i', {{13, 450}, {3, 50}}},
  };
  for (const auto& [set, codePage, scores, baseLetter, changes] : cases) {
    LoadCharacterSet(*set, codePage);
    AccentScores expected = scores;
    for (const auto& [slot, score] : changes) expected[slot] = score;
    AccentScores merged = scores;
    Cls_MergeAccentScores(merged, baseLetter);
    EXPECT_EQ(merged, expected) << static_cast<char>(baseLetter) << " " << codePage;
  }
}

TEST_F(AccentTest, TheWinningAccentRaisesItsLetterAndZeroesUnlikelyOnes) {
  const struct {
    std::string_view guesses;
    std::map<int, int> scores;
    std::string expected;
    std::string checked;
  } cases[] = {
      // Within 250 of the winner a reading stays; the winner gets 800 + 800 * 400 / 6000.
      {"e800 \xE9"
       "700 \xE8"
       "600",
       {{0, 148}, {1, 400}, {5, 150}},
       "\xE9"
       "853 \xE8"
       "600 e0",
       "\xE9"
       "e"},
      // Below 100 a reading goes even near a weak winner, which is added at 800 + 2.
      {"e800 \xE9"
       "700 \xE8"
       "600",
       {{0, 200}, {1, 98}, {5, 100}, {8, 300}},
       "\xEA"
       "802 e800 \xE8"
       "600 \xE9"
       "0",
       "\xEA\xE9"},
      // No confidence passes 1000.
      {"e990 \xE9"
       "700",
       {{1, 700}},
       "\xE9"
       "1000 e0",
       "\xE9"
       "e"},
      // A winner needs 200.
      {"e800 \xE9"
       "700",
       {{0, 150}, {1, 190}},
       "e800 \xE9"
       "700",
       ""},
      {"e800 \xE9"
       "700",
       {{0, 150}, {1, 200}},
       "\xE9"
       "826 e800",
       "\xE9"},
      // No letter of the set has a caron.
      {"e800 \xE9"
       "700",
       {{0, 150}, {1, 190}, {15, 700}},
       "e800 \xE9"
       "700",
       ""},
      // No accent at all wins.
      {"e800 \xE9"
       "700",
       {{0, 600}, {1, 300}},
       "e800 \xE9"
       "700",
       ""},
      // Another base letter with the winning accent gains by its own confidence: 650 + 650 * 500 / 10000.
      {"e800 \xEB"
       "700 \xEF"
       "650",
       {{0, 255}, {7, 500}},
       "\xEB"
       "866 e800 \xEF"
       "682",
       "\xEB\xEF"},
      // A ring over an i is its dot, and a dot spares the others.
      {"i800 \xEC"
       "700",
       {{0, 200}, {5, 300}, {12, 600}},
       "i800 \xEC"
       "700",
       ""},
      {"e800 \xE8"
       "700",
       {{0, 200}, {5, 300}, {12, 600}},
       "e0 \xE8"
       "0",
       "e\xE8"},
  };
  for (const auto& [guesses, scores, expected, checked] : cases) {
    LoadAccentScores(scores);
    Chunk& chunk = ChunkOf(AccentedLetter());
    AddGuesses(chunk, guesses);
    Cls_VerifyAccent(chunk);
    EXPECT_EQ(GuessesOf(chunk), expected) << guesses;
    EXPECT_EQ(CheckedGuessesOf(chunk), checked) << guesses;
  }
}

TEST_F(AccentTest, AnAcuteCountsForATonos) {
  LoadCharacterSet(kWithTonos);
  LoadAccentScores({{0, 400}, {1, 600}, {13, 150}});
  Chunk& chunk = ChunkOf(AccentedLetter());
  AddGuesses(chunk,
             "e800 \xC3"
             "700");
  Cls_VerifyAccent(chunk);
  EXPECT_EQ(GuessesOf(chunk),
            "\xC3"
            "880 e800");
}

}  // namespace
}  // namespace lumorix::test
