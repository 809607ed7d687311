// The letter sequences that recognition tends to confuse, as the data files list them, and the spelling suggestions
// built on them. No stage of a page uses either. The one list lives from start-up to shut-down.
#pragma once

#include <string_view>

#include "engine/words/charset.h"
#include "engine/words/lexicon_category.h"

namespace lumorix {

struct CIoCallbacks;

// Returns kOk, also when the list exists, or kErrOutOfMemory.
[[nodiscard]] int Lex_CreateConfusionPairs();

// Appends the pairs in the body of a 'c' section, all or none. Returns kOk, kErrNoLexicon without a list, or
// kErrShortData.
[[nodiscard]] int Lex_LoadConfusionPairs(const CIoCallbacks& stream);

// Empties the list; kErrNoLexicon when there is none.
int Lex_ClearConfusionPairs();
void Lex_FreeConfusionPairs();
// For the hard reset, when the pools are gone.
void Lex_ForgetConfusionPairs();

// Writes the words of the language that `text` may be a misreading of, likeliest first and one a line. Returns kOk,
// kInnerFailure when a write failed, or kErrNoLexicon.
[[nodiscard]] int Lex_SuggestForText(std::string_view text, LanguageId language, const CIoCallbacks& output);

// Whether a word of these categories can be written with these capitals.
bool Lex_IsPlausibleCase(std::string_view text, WordCategories categories);

}  // namespace lumorix
