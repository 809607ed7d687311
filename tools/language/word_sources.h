// Reads the installed word lists. Every reader hands each word to `take` and throws BuildError for a missing file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace lumorix::tools {

using WordSink = std::function<void(std::u32string_view)>;

void ReadWordList(const std::filesystem::path& path, const std::string& encoding, const WordSink& take);
void ReadDictdHeadwords(const std::filesystem::path& index, const WordSink& take);

// The words outside the tags that occur in small letters at least twice.
void ReadHtmlWords(const std::filesystem::path& folder, const WordSink& take);

// Each stem with its `endingLimit` shortest endings, and the first few of these forms with prefixes.
void ReadHunspellWords(const std::string& name, size_t endingLimit, const WordSink& take);

}  // namespace lumorix::tools
