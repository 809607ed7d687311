/*
 * Draws words out of plain lists, dictd indexes, HTML pages and Hunspell dictionaries and hands
 * them one at a time to the caller's sink. The HTML reader gathers a whole folder first, because
 * it must know how often a word occurs; the others pass words on as they come, so the sink can get
 * the same word twice. For Hunspell the affix file is parsed before the stems are decoded, since
 * it names their encoding, and each stem is then expanded by the rules that its flags select.
 */
#include "tools/language/word_sources.h"

#include <algorithm>
#include <map>
#include <set>

#include "tools/common/text.h"

namespace lumorix::tools {
namespace {

// Prefixes multiply a stem's forms; past this many, a stem's further prefixed forms are left out.
constexpr size_t kMostPrefixedForms = 60;

bool IsLatinLetter(char32_t character) {
  return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
         (character >= U'À' && character <= U'ž');
}

void CountHtmlWords(const std::u32string& page, std::map<std::u32string, int>& counts) {
  std::u32string word;
  bool inTag = false;
  for (const char32_t character : page) {
    if (!inTag && IsLatinLetter(character)) {
      word += character;
      continue;
    }
    // A word is booked by the character after it, before that character is tested as a bracket: in
    // "cat<b>" the '<' first counts "cat" and then opens the tag, whose letters never reach
    // `word`.
    if (!word.empty() && word[0] >= 'a') ++counts[word];
    word.clear();
    if (character == '<' || character == '>') inTag = character == '<';
  }
}

struct Affix {
  struct Choice {
    std::u32string letters;
    bool excluded = false;
  };

  bool isPrefix = false;
  std::u32string stripped;
  std::u32string added;
  std::vector<Choice> condition;  // One choice for each letter at that end of the stem.

  // At least one letter must be left after stripping. Each choice tests one stem letter: for
  // "carry" and the condition "[^aeiou]y", `at` starts at 5 - 2 = 3, 'r' passes as not in the
  // excluded set and 'y' as in the allowed one.
  bool Fits(std::u32string_view stem) const {
    if (stem.size() < condition.size() || stem.size() <= stripped.size()) return false;
    if (isPrefix ? !stem.starts_with(stripped) : !stem.ends_with(stripped)) return false;
    size_t at = isPrefix ? 0 : stem.size() - condition.size();
    return std::ranges::all_of(condition, [&](const Choice& choice) {
      return (choice.letters.find(stem[at++]) == std::u32string::npos) == choice.excluded;
    });
  }

  std::u32string Applied(std::u32string_view stem) const {
    if (isPrefix) return added + std::u32string(stem.substr(stripped.size()));
    return std::u32string(stem.substr(0, stem.size() - stripped.size())) + added;
  }
};

std::vector<Affix::Choice> ParseCondition(std::u32string_view text) {
  std::vector<Affix::Choice> choices;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '[') {
      choices.push_back(text[at] == '.' ? Affix::Choice{U"", true} : Affix::Choice{{text[at]}});
      continue;
    }
    // A group without its closing bracket runs to the end of the text. In "[^ae]y" `end` is 4,
    // "ae" is kept as an excluded set, and the loop goes on at 'y'.
    const size_t end = std::min(text.find(']', at), text.size());
    const bool excluded = text.substr(at + 1).starts_with('^');
    choices.push_back({std::u32string(text.substr(at + 1 + excluded, end - at - 1 - excluded)), excluded});
    at = end;
  }
  return choices;
}

// As much of Hunspell's affix file as is needed to list words: one prefix and one suffix, no compounds.
class AffixFile {
 public:
  // Rules are decoded as they are met, so the SET line has to come before the PFX and SFX lines
  // for its encoding to reach them.
  explicit AffixFile(const std::string& text) {
    for (const std::string_view line : Split(text, "\r\n")) {
      const std::vector<std::string_view> fields = Split(line, " \t");
      if (fields.size() >= 2) ParseLine(fields);
    }
  }

  const std::string& encoding() const { return encoding_; }

  void Expand(std::u32string_view stem, std::string_view flagText, size_t endingLimit, const WordSink& take) const {
    std::vector<const Affix*> prefixes, suffixes;
    bool standsAlone = true;
    for (const std::string& flag : ParseFlags(Unaliased(flagText))) {
      if (unusableFlags_.contains(flag)) return;
      if (flag == needsAffixFlag_) standsAlone = false;
      const auto rules = affixes_.find(flag);
      if (rules == affixes_.end()) continue;
      for (const Affix& affix : rules->second) {
        if (affix.Fits(stem)) (affix.isPrefix ? prefixes : suffixes).push_back(&affix);
      }
    }
    // Beyond the limit, the endings that lengthen the stem least are kept.
    std::ranges::stable_sort(suffixes, {},
                             [](const Affix* affix) { return affix->added.size() - 0.9 * affix->stripped.size(); });
    // The weight of 0.9 settles equal growth in favour of the ending that strips less: adding "ed"
    // scores 2, turning "y" into "ied" scores 3 - 0.9 = 2.1. The min keeps resize from growing the
    // list with null pointers.
    suffixes.resize(std::min(suffixes.size(), endingLimit));

    std::vector<std::u32string> forms(standsAlone, std::u32string(stem));
    for (const Affix* suffix : suffixes) forms.push_back(suffix->Applied(stem));
    // One allowance for the whole stem, used up in the order of the forms: with 8 prefixes, the
    // first 7 forms get all of them, the eighth gets 4, and later ones are taken without a prefix.
    size_t prefixedLeft = kMostPrefixedForms;
    for (const std::u32string& form : forms) {
      take(form);
      for (size_t i = 0; i < prefixes.size() && prefixedLeft > 0; ++i, --prefixedLeft) take(prefixes[i]->Applied(form));
    }
  }

 private:
  void ParseLine(const std::vector<std::string_view>& fields) {
    const std::string_view keyword = fields[0];
    if (keyword == "SET") encoding_ = fields[1];
    if (keyword == "FLAG") flagStyle_ = fields[1];
    if (keyword == "AF") aliases_.emplace_back(fields[1]);  // The first row holds the count, so numbers start at 1.
    if (keyword == "NEEDAFFIX") needsAffixFlag_ = fields[1];
    if (keyword == "FORBIDDENWORD" || keyword == "ONLYINCOMPOUND") unusableFlags_.emplace(fields[1]);
    // A header row such as "SFX A Y 1" has only four fields, or a comment as its fifth, and ends
    // here; rule rows go on to be stored.
    if ((keyword != "PFX" && keyword != "SFX") || fields.size() < 5 || fields[4][0] == '#') return;

    const auto letters = [&](std::string_view field) { return field == "0" ? U"" : Decode(field, encoding_); };
    const std::u32string added = letters(fields[3].substr(0, fields[3].find('/')));
    if (added.find_first_of(U"'’-") != added.npos) return;  // The grammar joins these.
    affixes_[std::string(fields[1])].push_back(
        {keyword == "PFX", letters(fields[2]), added, ParseCondition(Decode(fields[4], encoding_))});
  }

  // With aliases in the file, the flag text is a row number. An empty text returns first because
  // stoul would throw on it, and at() throws on a number past the table.
  std::string_view Unaliased(std::string_view flags) const {
    return aliases_.empty() || flags.empty() ? flags : aliases_.at(std::stoul(std::string(flags)));
  }

  std::vector<std::string> ParseFlags(std::string_view text) const {
    std::vector<std::string> flags;
    if (flagStyle_ == "num") {
      for (const std::string_view flag : Split(text, ",")) flags.emplace_back(flag);
    } else if (flagStyle_ == "UTF-8") {
      for (const char32_t flag : FromUtf8(text)) flags.push_back(ToUtf8({&flag, 1}));
    } else {
      const size_t length = flagStyle_ == "long" ? 2 : 1;
      // The units must be those in which the affix file names its flags, or the lookups in Expand
      // miss: "AaBb" is "Aa" and "Bb" in the long style, but four flags by default.
      for (size_t at = 0; at < text.size(); at += length) flags.emplace_back(text.substr(at, length));
    }
    return flags;
  }

  std::string encoding_ = "ISO-8859-1";
  std::string flagStyle_;
  std::string needsAffixFlag_;
  std::set<std::string> unusableFlags_;
  std::vector<std::string> aliases_;
  std::map<std::string, std::vector<Affix>> affixes_;
};

std::string ReadAsUtf8(const std::filesystem::path& path, const std::string& encoding) {
  return encoding == "UTF-8" ? ReadFile(path) : ToUtf8(Decode(ReadFile(path), encoding));
}

}  // namespace

void ReadWordList(const std::filesystem::path& path, const std::string& encoding, const WordSink& take) {
  const std::string text = ReadAsUtf8(path, encoding);
  for (const std::string_view word : Split(text, "\r\n")) take(FromUtf8(word));
}

void ReadDictdHeadwords(const std::filesystem::path& index, const WordSink& take) {
  const std::string text = ReadFile(index);
  for (const std::string_view line : Split(text, "\n")) {
    for (const std::string_view word : Split(line.substr(0, line.find('\t')), " ")) take(FromUtf8(word));
  }
}

void ReadHtmlWords(const std::filesystem::path& folder, const WordSink& take) {
  if (!std::filesystem::is_directory(folder)) throw BuildError("cannot read " + folder.string());
  // Shared by all pages, so a word that occurs once in each of two files reaches the count of 2.
  std::map<std::u32string, int> counts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".html") CountHtmlWords(FromUtf8(ReadFile(entry.path())), counts);
  }
  // Words met only once are left out, as CountHtmlWords leaves out those with a capital first: most are names or slips.
  for (const auto& [word, count] : counts) {
    if (count >= 2) take(word);
  }
}

void ReadHunspellWords(const std::string& name, size_t endingLimit, const WordSink& take) {
  const std::string path = "/usr/share/hunspell/" + name;
  const AffixFile affixes(ReadFile(path + ".aff"));
  const std::string stems = ReadAsUtf8(path + ".dic", affixes.encoding());
  for (std::string_view line : Split(stems, "\r\n")) {
    // The line is cut at the first blank before the slash is looked for, so a slash in the fields
    // behind the word is not taken for the start of the flags.
    line = line.substr(0, line.find_first_of(" \t"));
    const size_t slash = line.find('/');
    affixes.Expand(FromUtf8(line.substr(0, slash)), slash == line.npos ? "" : line.substr(slash + 1), endingLimit,
                   take);
  }
}

}  // namespace lumorix::tools
