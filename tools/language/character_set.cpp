/*
 * Builds the table of characters for one code page from characters.txt, and the list of languages
 * from languages.txt. The constructor applies the rows in file order and then lets `Complete` fill
 * in what no row has set. Rows for letters, accents, ligatures and properties can add characters;
 * the others change only those already present and silently pass over the rest, so their order in
 * the file matters. Code 0 means that the code page lacks a character, which lets one file serve
 * all code pages. `ReadLanguages` builds each set once and uses it to check and encode the letters
 * of every language.
 */
#include "tools/language/character_set.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "engine/words/charset.h"

namespace lumorix::tools {
namespace {

// One row keyword and the flags it sets. Fields left empty change nothing, because `ApplyProperty`
// only adds flags.
struct Property {
  std::string_view name;
  CharClasses classes = {};
  PositionFlags position = {};
  ShapeFlags shape = {};
  StrokeFlags strokes = {};
  AliasFlags aliases = {};
};

// "unplaced" has no flags, yet such a row still has an effect: `ApplyProperty` adds its characters
// to the set.
constexpr Property kProperties[] = {
    {.name = "top-tall", .position = PositionFlag::kTopTall},
    {.name = "top-x-height", .position = PositionFlag::kTopXHeight},
    {.name = "top-low", .position = PositionFlag::kTopLow},
    {.name = "top-baseline", .position = PositionFlag::kTopAtBaseline},
    {.name = "on-baseline", .position = PositionFlag::kOnBaseline},
    {.name = "descends", .position = PositionFlag::kDescends},
    {.name = "raised", .position = PositionFlag::kAboveBaseline},
    {.name = "unplaced"},
    {.name = "mark-above", .shape = ShapeFlag::kMarkAbove},
    {.name = "x-height-body", .shape = ShapeFlag::kXHeightBody},
    {.name = "tiny", .shape = ShapeFlag::kTiny},
    {.name = "narrow", .shape = ShapeFlag::kNarrow},
    {.name = "medium", .shape = ShapeFlag::kMedium},
    {.name = "wide", .shape = ShapeFlag::kWide},
    {.name = "reversible", .shape = ShapeFlag::kReadsUpsideDown},
    {.name = "overhangs", .shape = ShapeFlag::kOverhangsRight},
    {.name = "upright-bar", .shape = ShapeFlag::kUprightBar},
    {.name = "stroke-slant", .strokes = StrokeFlag::kStrokeSlant},
    {.name = "centre-slant", .strokes = StrokeFlag::kCentreSlant},
    {.name = "stem-tops", .strokes = StrokeFlag::kTopEnds},
    {.name = "stem-feet", .strokes = StrokeFlag::kBottomEnds},
    {.name = "digit", .classes = CharClass::kDigit},
    {.name = "punctuation", .classes = CharClass::kPunctuation},
    {.name = "opens", .classes = CharClass::kOpensWord},
    {.name = "closes", .classes = CharClass::kClosesWord},
    {.name = "inside", .classes = CharClass::kInsideWord},
    {.name = "hyphen", .classes = CharClass::kHyphen},
    {.name = "symbol", .classes = CharClass::kSymbol},
    {.name = "joins-digits", .classes = CharClass::kJoinsDigits},
    {.name = "numeric", .classes = CharClass::kNumeric},
    {.name = "ends-sentence", .classes = CharClass::kEndsSentence},
    {.name = "bullet", .classes = CharClass::kBullet},
    {.name = "raisable", .classes = CharClass::kRaisable},
    {.name = "leader", .classes = CharClass::kLeader},
    {.name = "takes-tonos", .classes = CharClass::kTakesTonos},
    {.name = "same-shape-case", .aliases = AliasFlag::kSameShapeCase},
};

const std::map<std::string, AliasFlag> kReadingKinds = {
    {"cache", AliasFlag::kAfterCacheMatch},   {"classifier", AliasFlag::kAfterClassifier},
    {"split-off", AliasFlag::kPieceSplitOff}, {"digraph", AliasFlag::kDigraph},
    {"digit", AliasFlag::kDigitLookAlike},
};

// Makes case mapping independent of the locale the process runs in. The locale is created on first
// use and kept until exit.
locale_t UnicodeLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return locale;
}

// Joins the characters of all fields from `firstField` on. The soft hyphen is written as a word,
// which is recognised only after the first of these fields.
std::u32string CharactersFrom(const TableRow& row, size_t firstField) {
  std::u32string characters = row.Characters(firstField);
  for (size_t field = firstField + 1; field < row.fields.size(); ++field) {
    characters += row.Text(field) == "SOFT-HYPHEN" ? U"\u00AD" : row.Characters(field);
  }
  return characters;
}

// Each text is kept once: adding it again merges the kinds. The character's own flags collect the
// kinds of all its readings.
void AddReading(Character& character, const std::string& text, AliasFlags kinds) {
  character.info.aliasFlags.Set(kinds);
  const auto known = std::ranges::find(character.readings, text, &Reading::text);
  if (known != character.readings.end()) return known->kinds.Set(kinds);
  character.readings.push_back({text, kinds});
}

// Used when no row sets a share. A ligature gets 30 and a mark 15; a small letter gets 100 and
// other letters and digits 60, halved when there is a plain form, so é gets 50 and É 30.
int DefaultShare(const Character& character) {
  if (character.text.size() > 1) return 30;
  if (!character.Is(CharClass::kLetterOrDigit)) return 15;
  const int share = character.Is(CharClass::kLower) ? 100 : 60;
  return character.plainForm != 0 ? share / 2 : share;
}

// Encodes each letter followed by its capital, without repeats and in the order given: "ab"
// becomes "aAbB". A lone "-" stands for no letters. A letter missing from the set fails the row,
// while a capital missing from the code page is just left out.
std::string BothCases(const TableRow& row, std::u32string_view letters, const CharacterSet& set) {
  std::string codes;
  for (const char32_t letter : letters == U"-" ? U"" : letters) {
    if (!set.characters().contains(set.codePage().Code(letter))) row.Fail("no character " + ToUtf8({&letter, 1}));
    for (const char32_t form : {letter, set.Upper(letter)}) {
      const auto code = static_cast<char>(set.codePage().Code(form));
      if (code != 0 && codes.find(code) == codes.npos) codes += code;
    }
  }
  return codes;
}

}  // namespace

CharacterSet::CharacterSet(const std::filesystem::path& dataFolder, int codePage) : codePage_(codePage) {
  for (const TableRow& row : ReadTable(dataFolder / "characters.txt")) Apply(row);
  // Runs after all rows, since a character may take values from its plain form or from the h,
  // which later rows can still change.
  for (auto& [code, character] : characters_) Complete(character);
}

// Turkish pairs i with İ and ı with I, which the general mapping does not. A letter without a
// capital comes back unchanged, and `AddLetter` relies on that.
char32_t CharacterSet::Upper(char32_t letter) const {
  if (codePage_.number() == kCodePageTurkish && letter == 'i') return U'İ';
  return towupper_l(letter, UnicodeLocale());
}

char32_t CharacterSet::Lower(char32_t letter) const {
  if (codePage_.number() == kCodePageTurkish && letter == 'I') return U'ı';
  return towlower_l(letter, UnicodeLocale());
}

// Null both when the code page lacks the character and when no row has added it yet.
Character* CharacterSet::Find(char32_t character) {
  const auto found = characters_.find(codePage_.Code(character));
  return found == characters_.end() ? nullptr : &found->second;
}

// Returns the existing entry untouched if there is one, and null if the code page lacks the
// character. A new character starts as its own twin class, numbered by its code, which is never 0.
Character* CharacterSet::Add(char32_t character) {
  const int code = codePage_.Code(character);
  if (code == 0) return nullptr;
  const auto [entry, isNew] = characters_.try_emplace(code);
  Character& added = entry->second;
  if (isNew) {
    added.text = added.drawnAs = character;
    added.info.code = static_cast<uint16_t>(added.twinClass = code);
    added.info.cellCount = 1;
  }
  return &added;
}

void CharacterSet::Apply(const TableRow& row) {
  const std::string& keyword = row.Text(0);
  // Changes the named characters that are in the set and skips the others.
  const auto forEach = [&](size_t firstField, auto change) {
    for (const char32_t named : CharactersFrom(row, firstField)) {
      if (Character* character = Find(named)) change(*character);
    }
  };
  if (keyword == "letters") {
    for (const char32_t letter : CharactersFrom(row, 1)) AddLetter(letter);
  } else if (keyword == "accent") {
    AddMarkedLetters(row, 2, row.Number(1));
  } else if (keyword == "marked") {
    AddMarkedLetters(row, 1, 0);
  } else if (keyword == "reads") {
    AddReadings(row);
  } else if (keyword == "ligature") {
    AddLigature(row);
  } else if (keyword == "twins") {
    // Each field is a separate group of twins.
    for (size_t field = 1; field < row.fields.size(); ++field) JoinTwins(row.Characters(field));
  } else if (keyword == "drawn-as") {
    // `drawnAs` starts with the character itself, so this adds further forms.
    if (Character* character = Find(row.Characters(1)[0])) character->drawnAs += row.Characters(2);
  } else if (keyword == "pieces") {
    forEach(2, [&](Character& character) { character.info.cellCount = static_cast<uint8_t>(row.Number(1)); });
  } else if (keyword == "handler") {
    forEach(2, [&](Character& character) { character.info.shapeHandler = static_cast<uint8_t>(row.Number(1)); });
  } else if (keyword == "share") {
    forEach(2, [&](Character& character) { character.share = row.Number(1); });
  } else if (keyword == "untrained") {
    forEach(1, [](Character& character) { character.trained = false; });
  } else if (keyword == "piece-like") {
    forEach(1, [](Character& character) { character.pieceLike = true; });
  } else if (keyword == "group") {
    forEach(1, [&](Character& character) { character.networkGroup = networkGroupCount_; });
    // Counts up even if the code page has none of the row's characters, so a row's group number is
    // the same in every code page.
    ++networkGroupCount_;
  } else if (!ApplyProperty(row)) {
    row.Fail("unknown property \"" + keyword + "\"");
  }
}

bool CharacterSet::ApplyProperty(const TableRow& row) {
  const auto property = std::ranges::find(kProperties, row.Text(0), &Property::name);
  if (property == std::end(kProperties)) return false;
  for (const char32_t named : CharactersFrom(row, 1)) {
    Character* character = Add(named);
    if (character == nullptr) continue;
    CharInfo& info = character->info;
    info.classFlags.Set(property->classes);
    info.positionClass.Set(property->position);
    info.shapeFlags.Set(property->shape);
    info.strokeClass.Set(property->strokes);
    info.aliasFlags.Set(property->aliases);
    // Needs the case partner, so the letter must have been added as a letter before. The flag goes
    // to both cases, and the two become twins. The row should name the small letter, because
    // `Upper` of a capital is that capital and would join nothing.
    if (property->aliases.Has(AliasFlag::kSameShapeCase) && info.casePartner != 0) {
      characters_.at(info.casePartner).info.aliasFlags.Set(AliasFlag::kSameShapeCase);
      JoinTwins(std::u32string{named, Upper(named)});
    }
  }
  return true;
}

// Adds a small letter and its capital and links them. If there is no capital, or the code page
// lacks it, the small letter stays without a partner. Repeating the call for a known letter does
// no harm.
void CharacterSet::AddLetter(char32_t small) {
  Character* lower = Add(small);
  if (lower == nullptr) return;
  lower->info.classFlags.Set(CharClass::kLower);
  // `lower` is still used after this second `Add`, so the container must not move its entries when
  // it grows.
  Character* upper = Upper(small) == small ? nullptr : Add(Upper(small));
  if (upper == nullptr) return;
  upper->info.classFlags.Set(CharClass::kUpper);
  upper->info.positionClass.Set({PositionFlag::kTopTall, PositionFlag::kOnBaseline});
  lower->info.casePartner = static_cast<uint8_t>(upper->info.code);
  // The capital points to its regular small form, not always to `small`: the Greek final ς points
  // to Σ, but Σ points to σ.
  upper->info.casePartner = codePage_.Code(Lower(upper->text[0]));
}

// With slot 0 the letters are known already and only learn their plain form.
void CharacterSet::AddMarkedLetters(const TableRow& row, size_t firstField, int accentSlot) {
  const std::u32string marked = row.Characters(firstField), plain = row.Characters(firstField + 1);
  if (marked.size() != plain.size()) row.Fail("the two lists of letters differ in length");
  if (accentSlot < 0 || accentSlot >= VariantGroup::kSlots) row.Fail("no such slot");
  for (size_t i = 0; i < marked.size(); ++i) {
    if (codePage_.Code(marked[i]) == 0) continue;
    // Checked only for marked letters that the code page has. The plain letters must come earlier
    // in the file.
    if (Find(plain[i]) == nullptr) row.Fail("the plain letter of " + ToUtf8(marked.substr(i, 1)) + " is unknown");
    AddLetter(marked[i]);
    // Bypasses `Upper` on purpose: in Turkish that would turn the plain i into İ, but the plain
    // form of Î is I.
    const char32_t plainCapital = towupper_l(plain[i], UnicodeLocale());
    for (const auto& [letter, plainLetter] : {std::pair{marked[i], plain[i]}, {Upper(marked[i]), plainCapital}}) {
      Character* character = Find(letter);
      // The first plain form given to a letter stands. The last test matters for ı with plain i:
      // its capital is I, which would otherwise become its own plain form.
      if (character == nullptr || character->plainForm != 0 || letter == plainLetter) continue;
      character->plainForm = codePage_.Code(plainLetter);
      // The plain capital must be in the set by now, as the result of `Find` is used unchecked.
      if (accentSlot != 0) AddAccentedLetter(letter, *Find(plainLetter), accentSlot);
    }
  }
}

// Derives the shape of an accented letter from its plain one, copying the flags as they are at
// this moment. Properties of the plain letter must therefore come before the accent row. Only the
// width flags are carried over, so other shape traits of the plain letter are lost on purpose of
// the assignment.
void CharacterSet::AddAccentedLetter(char32_t letter, Character& plain, int slot) {
  Character& accented = *Find(letter);
  CharInfo& info = accented.info;
  const bool onXHeightBody = plain.info.positionClass.Has(PositionFlag::kTopXHeight);
  info.positionClass = plain.info.positionClass | PositionFlag::kTopTall;
  info.shapeFlags = (plain.info.shapeFlags & ShapeFlags{ShapeFlag::kNarrow, ShapeFlag::kMedium, ShapeFlag::kWide}) |
                    ShapeFlag::kMarkAbove;
  // Keeps the body of é known as x-height although its top now counts as tall.
  info.shapeFlags.Assign(ShapeFlag::kXHeightBody, onXHeightBody);
  // The letter and its accent make 2 pieces; ö and ő have two separate marks and make 3.
  info.cellCount = slot == VariantGroup::kDiaeresis || slot == VariantGroup::kDoubleAcute ? 3 : 2;
  AddToVariantGroup(accented, plain, slot);
}

// Files a letter under its plain letter's code. Slot 0 holds the plain letter itself, and
// `variantIndex` records the slot, so group and letter point at each other.
void CharacterSet::AddToVariantGroup(Character& letter, Character& plain, int slot) {
  const auto base = static_cast<uint8_t>(plain.info.code);
  VariantGroup& group = variantGroups_[base];
  group.codes[0] = letter.info.baseLetter = plain.info.baseLetter = base;
  group.codes[slot] = static_cast<uint8_t>(letter.info.code);
  letter.info.variantIndex = static_cast<uint8_t>(slot);

  // The dot of an i is its accent, and so is that of the Turkish capital.
  const bool dotted = plain.info.shapeFlags.Has(ShapeFlag::kMarkAbove);
  Character* withDot = dotted ? &plain : plain.text == U"I" ? Find(U'İ') : nullptr;
  // This also ends the recursion, because both calls below come back with the slot kDotAbove.
  if (withDot == nullptr || slot == VariantGroup::kDotAbove) return;
  // For Í the plain letter is I, which has no dot, so İ is entered as its accented form if the set
  // has it. For í the plain i carries the dot itself and takes two places in its own group: slot 0
  // and kDotAbove. Later accents on the same letter repeat this without changing the result.
  if (!dotted) {
    withDot->plainForm = base;
    return AddAccentedLetter(withDot->text[0], plain, VariantGroup::kDotAbove);
  }
  AddToVariantGroup(plain, plain, VariantGroup::kDotAbove);
}

void CharacterSet::AddReadings(const TableRow& row) {
  const auto kind = kReadingKinds.find(row.Text(1));
  // Tested before the character is looked up, so a wrong kind fails in every code page, even one
  // without the character.
  if (kind == kReadingKinds.end()) row.Fail("unknown kind of reading");
  Character* character = Find(row.Characters(2)[0]);
  for (size_t field = 3; character != nullptr && field < row.fields.size(); ++field) {
    const std::string text = codePage_.Encode(row.Characters(field));
    // A reading whose encoding comes back empty is skipped.
    if (!text.empty()) AddReading(*character, text, kind->second);
  }
}

// Ligatures take codes of their own, counted up from row to row until kCharCodeCount, and are
// added whatever the code page. They count as small letters.
void CharacterSet::AddLigature(const TableRow& row) {
  if (nextLigatureCode_ == kCharCodeCount) row.Fail("too many ligatures");
  Character& ligature = characters_[nextLigatureCode_];
  ligature.text = row.Characters(1);
  ligature.info.code = static_cast<uint16_t>(ligature.twinClass = nextLigatureCode_++);
  ligature.info.classFlags = CharClass::kLower;
  ligature.info.positionClass = {PositionFlag::kTopTall, PositionFlag::kFullBottom};
  ligature.info.shapeHandler = static_cast<uint8_t>(row.Number(2));
  ligature.info.cellCount = 1;
  // A ligature gives text only through its classifier reading, so that reading and its name are its letters.
  row.Text(1).copy(ligature.info.name, CharInfo::kMaxNameLength);
  AddReading(ligature, row.Text(1), AliasFlag::kAfterClassifier);
}

// Merges whole classes, not just the named characters: if c has class 99 and C has 67, joining
// them moves every character of class 67 to 99. Twins of twins thus end up together, whatever the
// order of the rows. Characters not in the set are skipped, and the first one present gives the
// class.
void CharacterSet::JoinTwins(std::u32string_view twins) {
  int joinedClass = 0;
  for (const char32_t twin : twins) {
    if (Find(twin) == nullptr) continue;
    const int oldClass = Find(twin)->twinClass;
    if (joinedClass == 0) joinedClass = oldClass;
    for (auto& [code, character] : characters_) {
      if (character.twinClass == oldClass) character.twinClass = joinedClass;
    }
  }
}

void CharacterSet::Complete(Character& character) {
  const Character& plain = character.plainForm != 0 ? characters_.at(character.plainForm) : character;
  const bool isLigature = character.info.code >= kFirstLigatureCode;
  // All forms of a letter get one key: É has the plain form E, whose small letter is e, so e, E, é
  // and É agree. Ligatures get 0.
  character.info.matchKey = isLigature ? 0 : codePage_.Code(Lower(plain.text[0]));
  // In Cyrillic text an I is mostly the right half of a letter of x-height.
  if (codePage_.number() == kCodePageCyrillic && character.text == U"I")
    character.info.positionClass.Set(PositionFlag::kTopXHeight);
  // 0 counts as unset, so a share row cannot ask for 0.
  if (character.share == 0) character.share = DefaultShare(character);
  // A negative group means that no row named the character. An accented letter then joins the
  // group of its plain letter and a ligature that of the h, which must be in the set.
  if (character.networkGroup < 0) character.networkGroup = isLigature ? Find('h')->networkGroup : plain.networkGroup;
}

std::vector<Language> ReadLanguages(const std::filesystem::path& dataFolder) {
  std::map<int, CharacterSet> sets;
  std::vector<Language> languages;
  for (const TableRow& row : ReadTable(dataFolder / "languages.txt")) {
    const int codePage = row.Number(3);
    // Builds the set only for the first language of a code page; later ones reuse it without
    // reading characters.txt again.
    const CharacterSet& set = sets.try_emplace(codePage, dataFolder, codePage).first->second;
    Language language{row.Number(0),
                      row.Text(1),
                      row.Text(2),
                      codePage,
                      BothCases(row, row.Characters(4), set),
                      BothCases(row, row.Characters(5), set)};
    if (codePage == kCodePageCyrillic || codePage == kCodePageGreek) {
      language.borrowedLetters += "IVX";  // For Roman numerals.
    } else {
      // The row's own letters stay in front. Repeats are dropped only within one call of
      // `BothCases`, so letters that the row lists already occur again here.
      language.letters += BothCases(row, U"abcdefghijklmnopqrstuvwxyz", set);
      if (language.letters.find('I') == std::string::npos) language.letters += 'I';
    }
    languages.push_back(std::move(language));
  }
  return languages;
}

}  // namespace lumorix::tools
