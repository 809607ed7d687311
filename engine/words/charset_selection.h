// Derives the character set that a zone is read with from its languages and its character filter, and makes it the
// active one. Derived tables are kept with the others (charset.h) until the languages are unloaded. Whatever is
// missing leaves the active table as it is.
#pragma once

namespace lumorix {

// Gives every language in use that has no lexicon file a table made from its letter lists in charsettable.chr.
void Cset_BuildLanguageSetCharsets();

// With substitutions enabled, a filter that allows one reading of a glyph also allows its expansions.
void Cset_SelectForRegion(int regionId);

// Activate the region's table, or the base table, and list its valid codes in ascending order. The text is
// overwritten by the next call.
const char* Cset_ListCharacters(int regionId);
const char* Cset_ListBaseCharacters();

}  // namespace lumorix
