// The framing of the engine's data files, and the memory for what is read from them. A shape file (.shp) or a lexicon
// file (.lng) is a header followed by tagged sections in any order, whose bodies the stages read. Every header field
// and tag is a big-endian word of four bytes, of which the low two count.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/pool.h"
#include "engine/core/stream.h"

namespace lumorix {

// A header is: any word, version, signature, any word, code page; a lexicon file adds its language id.
// There is no header record (LngFileHeader, ShpFileHeader): the words are read and checked one by one.
constexpr int kShapeFileVersion = 124;
constexpr int kShapeFileSignature = 'V';
constexpr int kLanguageFileVersion = 125;
constexpr int kLanguageFileSignature = 'S';

// Reading stops with the last required section, so an optional one must come before it.
enum class DataSection : int {
  kConfusionPairs = 'c',    // Shapes; optional in a lexicon file.
  kTrialLetters = 'f',      // Lexicon files.
  kLexicons = 'm',          // Both.
  kNetworks = 'n',          // Shapes.
  kSearchParameters = 'q',  // Lexicon files.
  kCharacterSet = 's',      // Both.
  kPrototypes = 't',        // Shapes.
};

// 0, or kErrBadDataFile with `value` 0.
[[nodiscard]] int Eng_ReadBe16(CIoCallbacks& stream, int& value);
[[nodiscard]] int Eng_ReadShapeSections(CIoCallbacks& stream, int codePage);
[[nodiscard]] int Eng_ReadLanguageSections(CIoCallbacks& stream, int language, int codePage);

// Not cleared. Its owner frees it with Pool_Free when the languages are unloaded.
void* Pool_AllocLangData(PoolSize size);

}  // namespace lumorix
