#include "engine/words/lexicon_registry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/data_files.h"
#include "engine/core/engine.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/pool_containers.h"
#include "engine/core/region.h"
#include "engine/core/status.h"
#include "engine/words/big_endian.h"
#include "engine/words/charset.h"
#include "engine/words/language_memory.h"
#include "engine/words/lexicon_automaton.h"

namespace lumorix {
namespace {

struct OpenLexicon {
  OpenLexicon* next = nullptr;  // Of a higher id.
  int id = 0;
  LexiconHandle handle;
};

// Kept by filter, because region ids are used again on every page.
struct CachedSet {
  CachedSet* next = nullptr;
  int filterId = 0;
  LexiconHandle** handles = nullptr;  // The array is owned, the handles are not.
  RegionLexiconSet set;
};

// The exception words of one lexicon file.
struct ExceptionWordList {
  ExceptionWordList* next = nullptr;
  std::span<char> text;
  std::span<std::string_view> words;  // Sorted.
};

struct Registry {
  OpenLexicon* lexicons = nullptr;
  CachedSet* cachedSets = nullptr;
  const RegionLexiconSet* currentSet = nullptr;
  ExceptionWordList* exceptionLists = nullptr;
  LexSearchParams searchParams;
} registry;

// The files hold counts and parameters as text in fields of fixed width.
template <size_t kWidth>
std::optional<int64_t> ReadDecimalField(const CIoCallbacks& stream) {
  std::array<char, kWidth> field;
  if (!Lang_ReadBytes(field.data(), field.size(), stream)) return std::nullopt;
  std::string_view text(field.data(), field.size());
  text.remove_prefix(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
  if (text.starts_with('+')) text.remove_prefix(1);
  int64_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// In pieces, so that a damaged count runs into the end of the stream before it claims much memory.
std::optional<PoolString> ReadText(size_t length, const CIoCallbacks& stream) {
  constexpr size_t kPiece = 65536;
  PoolString text;
  while (text.size() < length) {
    const size_t start = text.size();
    text.resize(std::min(length, start + kPiece));
    if (!Lang_ReadBytes(&text[start], text.size() - start, stream)) return std::nullopt;
  }
  return text;
}

void FreeExceptionList(ExceptionWordList* list) {
  Pool_Free(list->text.data());
  Pool_Free(list->words.data());
  Pool_Free(list);
}

bool AddExceptionList(std::string_view lines, size_t wordCount) {
  ExceptionWordList* list = Lang_New<ExceptionWordList>();
  if (list == nullptr) return false;
  list->text = Lang_NewArray<char>(lines.size());
  list->words = Lang_NewArray<std::string_view>(wordCount);
  if (list->text.empty() || list->words.empty()) {
    FreeExceptionList(list);
    return false;
  }
  std::string_view rest(list->text.data(), lines.copy(list->text.data(), lines.size()));
  for (std::string_view& word : list->words) {
    word = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(word.size() + 1);
  }
  // The words are searched by bisection, so a list that comes unsorted is sorted here.
  if (!std::ranges::is_sorted(list->words)) std::ranges::sort(list->words);
  list->next = std::exchange(registry.exceptionLists, list);
  return true;
}

void Lex_FreeRegionSets() {
  registry.currentSet = nullptr;
  while (CachedSet* cached = registry.cachedSets) {
    registry.cachedSets = cached->next;
    Pool_Free(cached->handles);
    Pool_Free(cached);
  }
}

void UnlinkAndClose(OpenLexicon*& link) {
  Lex_CloseHandle(link->handle);
  Pool_Free(std::exchange(link, link->next));
}

void Lex_FreeLexiconHandles() {
  while (registry.lexicons != nullptr) UnlinkAndClose(registry.lexicons);
}

void InsertLexicon(OpenLexicon& lexicon) {
  OpenLexicon** link = &registry.lexicons;
  while (*link != nullptr && (*link)->id < lexicon.id) link = &(*link)->next;
  if (*link != nullptr && (*link)->id == lexicon.id) UnlinkAndClose(*link);
  lexicon.next = std::exchange(*link, &lexicon);
}

int ReadLexicons(bool single, CIoCallbacks& stream) {
  for (int id = 0; id != kAddressLexiconId;) {
    if (const int status = Eng_ReadBe16(stream, id); status != kOk) return status;
    if (const int status = Lex_OpenLexicon(stream, id); status != kOk || single) return status;
  }
  return Lex_ReadExceptionWords(stream);
}

// The lexicons to search for these languages, in order.
PoolVector<LanguageId> Lex_FixRegionLexiconIds(std::span<const LanguageId> languages, LexiconMode mode) {
  if (mode == LexiconMode::kUserLexiconOnly) return {kUserLexiconId};
  if (mode != LexiconMode::kLanguagesAndUser) return {};

  PoolVector<LanguageId> ids(languages.begin(), languages.end());
  const auto appendIfAbsent = [&](LanguageId id) {
    if (std::ranges::find(ids, id) == ids.end()) ids.push_back(id);
  };
  appendIfAbsent(kUserLexiconId);
  // These ids stand for a language mixed with English.
  constexpr std::pair<LanguageId, LanguageId> kWithEnglish[] = {{84, 32}, {85, 33}, {86, 34}, {87, 13}, {88, 36}};
  for (const auto& [mixed, language] : kWithEnglish) {
    if (std::ranges::find(ids, mixed) == ids.end()) continue;
    std::ranges::replace(ids, mixed, language);
    appendIfAbsent(kAsciiEnglishId);
  }
  return ids;
}

const CachedSet* BuildSet(int regionId, int filterId) {
  const CharFilter* filter = Flt_Find(filterId);
  std::span<const LanguageId> languages;
  if (filter == nullptr || Rgn_GetLanguages(regionId, languages) < 0) return nullptr;
  const PoolVector<LanguageId> ids = Lex_FixRegionLexiconIds(languages, filter->lexiconMode);

  CachedSet* cached = Lang_New<CachedSet>();
  if (cached == nullptr) return nullptr;
  const std::span<LexiconHandle*> handles = Lang_NewArray<LexiconHandle*>(ids.size());
  if (handles.size() != ids.size()) {
    Pool_Free(cached);
    return nullptr;
  }
  size_t count = 0;
  for (LanguageId id : ids) {
    if (LexiconHandle* handle = Lex_GetLexicon(static_cast<int>(id))) handles[count++] = handle;
  }
  WordCategories regionMask;
  for (uint32_t categories : filter->lexiconCategories) regionMask.Set(WordCategories::FromBits(categories));
  *cached = {registry.cachedSets, filterId, handles.data(), {regionMask, filter->lexiconMode, handles.first(count)}};
  return registry.cachedSets = cached;
}

}  // namespace

int Lex_CreateMaps() {
  registry = {};
  return kOk;
}

void Lex_DestroyMaps() { Lex_ClearMaps(); }

void Lex_ClearMaps() {
  Lex_FreeRegionSets();
  Lex_FreeLexiconHandles();
}

void Lex_UnloadAll() {
  Lex_DiscardUserWords();
  Lex_ClearMaps();
  while (registry.exceptionLists != nullptr) {
    FreeExceptionList(std::exchange(registry.exceptionLists, registry.exceptionLists->next));
  }
  registry.searchParams = {};
  Prop_SetStatus(StatusField::kLexiconsUsable, 0);
}

int Lex_ReadLexiconSection(bool single, CIoCallbacks& stream) {
  Prop_SetStatus(StatusField::kLexiconsUsable, 1);
  const int status = ReadLexicons(single, stream);
  if (status != kOk) Lex_UnloadAll();
  return status;
}

int Lex_OpenLexicon(const CIoCallbacks& stream, int lexiconId) {
  LexiconHandle handle;
  handle.file = Lex_OpenFile(stream);
  OpenLexicon* lexicon = Lex_OpenHandle(handle) ? Lang_New<OpenLexicon>() : nullptr;
  if (lexicon == nullptr) {
    Lex_CloseHandle(handle);
    return kErrBadDataFile;
  }
  *lexicon = {nullptr, lexiconId, handle};
  // The cached sets hold handles of the lexicons open so far; a new lexicon makes them stale.
  Lex_FreeRegionSets();
  InsertLexicon(*lexicon);
  // The shape file's lexicon alone knows no words.
  if (lexiconId == kUserLexiconId) Prop_SetStatus(StatusField::kLexiconsUsable, 0);
  return kOk;
}

int Lex_ReadExceptionWords(const CIoCallbacks& stream) {
  const int64_t byteCount = ReadDecimalField<9>(stream).value_or(-1);
  const int64_t wordCount = ReadDecimalField<9>(stream).value_or(-1);
  if (byteCount < 0 || wordCount < 0) return kErrBadDataFile;
  const std::optional<PoolString> lines = ReadText(static_cast<size_t>(byteCount), stream);
  if (!lines || std::ranges::count(*lines, '\n') != wordCount) return kErrBadDataFile;
  return wordCount == 0 || AddExceptionList(*lines, static_cast<size_t>(wordCount)) ? kOk : kErrBadDataFile;
}

int Lex_ReadSearchParameters(const CIoCallbacks& stream) {
  std::array<int64_t, 23> values;
  for (int64_t& value : values) {
    const std::optional<int64_t> field = ReadDecimalField<16>(stream);
    if (!field) return kErrBadDataFile;
    value = *field;
  }
  const auto character = [&](size_t index) { return static_cast<uint8_t>(values[index]); };
  registry.searchParams = {.thousandsSeparator = character(0),
                           .decimalSeparator = character(1),
                           .openingSingleQuote = character(2),
                           .closingSingleQuote = character(3),
                           .openingDoubleQuote = character(4),
                           .closingDoubleQuote = character(5),
                           .commaBeforeLowerCase = values[7] != 0};
  return kOk;
}

const LexSearchParams& Lex_SearchParameters() { return registry.searchParams; }

bool Lex_SelectForRegion(int regionId) {
  const int filterId = Rgn_GetAttr(regionId, RegionAttr::kFilter);
  // Sets are cached by filter, not by region: region ids come round again on every page.
  const CachedSet* cached = registry.cachedSets;
  while (cached != nullptr && cached->filterId != filterId) cached = cached->next;
  if (cached == nullptr) cached = BuildSet(regionId, filterId);
  registry.currentSet = cached != nullptr ? &cached->set : nullptr;
  return cached != nullptr;
}

const RegionLexiconSet* Lex_CurrentSet() { return registry.currentSet; }

LexiconHandle* Lex_GetLexicon(int lexiconId) {
  for (OpenLexicon* lexicon = registry.lexicons; lexicon != nullptr; lexicon = lexicon->next) {
    if (lexicon->id == lexiconId) return &lexicon->handle;
  }
  return nullptr;
}

int32_t Lex_LookupAnyLexicon(std::string_view text) {
  for (const OpenLexicon* lexicon = registry.lexicons; lexicon != nullptr; lexicon = lexicon->next) {
    if (lexicon->handle.file == nullptr) return 0;
    if (const int32_t answer = Lex_LookupWord(text, lexicon->handle.root); answer != 0) return answer;
  }
  return 0;
}

bool Lex_FindExceptionWord(std::string_view word) {
  for (const ExceptionWordList* list = registry.exceptionLists; list != nullptr; list = list->next) {
    if (Lex_BinarySearch(word, std::span<const std::string_view>(list->words), Lex_CompareText)) return true;
  }
  return false;
}

int Lex_CompareText(std::string_view text, std::string_view other) { return std::clamp(text.compare(other), -1, 1); }

int Lex_AddToUserLexicon(std::string_view text, WordCategories categories) {
  LexiconHandle* lexicon = Lex_GetLexicon(kUserLexiconId);
  return lexicon != nullptr ? Lex_AddWord(*lexicon, text, categories) : kErrNoLexicon;
}

int Lex_DiscardUserWords() {
  LexiconHandle* lexicon = Lex_GetLexicon(kUserLexiconId);
  return lexicon != nullptr ? Lex_DiscardAddedWords(*lexicon) : kOk;
}

// The flags are the word's category bits.
int D_AddUserWord(const char* text, uint32_t flags) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kAddUserWord); refusal != kOk) return refusal;
  if (text == nullptr) return kErrBadArgument;
  const int status = Lex_AddToUserLexicon(text, WordCategories::FromBits(flags));
  if (status == kOk) Prop_SetStatus(StatusField::kLexiconsUsable, 1);
  return status;
}

}  // namespace lumorix
