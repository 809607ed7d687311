/*
 * Turns a shape or language stream into the engine's recognition data and takes that data down
 * again. D_LoadShapes and D_LoadLanguage check the call state and the header, then ReadSections
 * passes tagged bodies to the modules that keep them. Two memory pools sit behind
 * Pool_AllocLangData, so Eng_CreateLanguageStores has to run before the first allocation.
 * D_UnloadLanguages drops the loaded data but keeps the maps and pools for another load, while
 * Eng_FreeLanguageData dismantles those too.
 */
#include "engine/core/data_files.h"

#include <algorithm>
#include <vector>

#include "engine/chars/cyrillic_check.h"
#include "engine/chars/glyph_normalizer.h"
#include "engine/chars/network.h"
#include "engine/chars/prototypes.h"
#include "engine/core/engine.h"
#include "engine/core/lifecycle_internal.h"
#include "engine/core/pattern_weights.h"
#include "engine/words/charset.h"
#include "engine/words/confusion_pairs.h"
#include "engine/words/lexicon_registry.h"

namespace lumorix {
namespace {

using enum DataSection;

// Both the element size of the small pool and the size at which requests move to the large one.
constexpr int kSmallElementBytes = 16;

struct LanguagePools {
  PoolId large = kNoPool;
  PoolId small = kNoPool;
};
LanguagePools pools;

// A word that cannot be read counts as 0.
int ReadWord(CIoCallbacks& stream) {
  // Eng_ReadBe16 leaves 0 here when the stream runs short. As 0 matches neither file version, a
  // header cut off that early fails in HasSignature.
  int value = 0;
  static_cast<void>(Eng_ReadBe16(stream, value));
  return value;
}

// Reads the four words with which both kinds of file begin.
bool HasSignature(CIoCallbacks& stream, int version, int signature) {
  ReadWord(stream);
  if (ReadWord(stream) != version || ReadWord(stream) != signature) return false;
  ReadWord(stream);
  return true;
}

template <typename SectionReader>
int ReadSections(CIoCallbacks& stream, std::vector<DataSection> missing, SectionReader readSection) {
  // Ends when the required tags have been met, not at the end of the stream. A tag that is not in
  // `missing` still goes to the reader, which accepts or refuses it.
  while (!missing.empty()) {
    int tag = 0;
    if (stream.Eof() || Eng_ReadBe16(stream, tag) != kOk) return kErrBadDataFile;
    const auto section = static_cast<DataSection>(tag);
    // Struck off before its body is read, so that an empty list below means that no other required
    // section is outstanding.
    std::erase(missing, section);
    if (const int status = readSection(section); status != kOk) {
      // With 'm', 's' and 'q' done, a failure of -360 in 'f' is returned as -360; if 'q' fails
      // while 'f' is outstanding, the caller gets -320. A positive status counts as a failure too
      // and becomes -320.
      return missing.empty() && status < 0 ? status : kErrBadDataFile;
    }
  }
  return kOk;
}

// Stops at the first step that fails; the caller then discards what the earlier steps built.
int LoadShapeData(CIoCallbacks& stream, int codePage) {
  int status = Eng_ReadShapeSections(stream, codePage);
  if (status == kOk) status = Util_BuildPatternWeights();
  if (status == kOk) status = Cls_InitGlyphNormalizer();
  return status;
}

// Also runs after a load that broke off, so these calls must cope with data that is partly there
// or was not loaded at all.
void UnloadLanguageData() {
  Lex_UnloadAll();
  Cls_FreePrototypes();
  Cset_FreeAll();
  Util_FreePatternWeights();
  Cls_FreeGlyphNormalizerTables();
  Cls_FreeGlyphNormalizer();
  Cls_FreeNetworks();
  Cls_FreeCyrillicNetwork();
  Lex_ClearConfusionPairs();
}

}  // namespace

// The upper two bytes are ignored: 00 00 00 7C gives 124, and so would 12 34 00 7C. Results lie
// between 0 and 65535.
int Eng_ReadBe16(CIoCallbacks& stream, int& value) {
  uint8_t word[4] = {};
  const bool complete = stream.Read(word, sizeof(word), 1) == 1;
  value = complete ? word[2] << 8 | word[3] : 0;
  return complete ? kOk : kErrBadDataFile;
}

// All five sections are required, and a tag that belongs to lexicon files alone ends the load. The
// character set is stored under kBaseCharsetId rather than a language id.
int Eng_ReadShapeSections(CIoCallbacks& stream, int codePage) {
  const auto readSection = [&](DataSection section) {
    switch (section) {
      case kLexicons: return Lex_ReadLexiconSection(true, stream);
      case kCharacterSet: return Cset_ReadSection(kBaseCharsetId, codePage, stream);
      case kPrototypes: return Cls_LoadPrototypes(stream);
      case kNetworks: return Cls_LoadNetworks(stream);
      case kConfusionPairs: return Lex_LoadConfusionPairs(stream);
      default: return kErrBadDataFile;
    }
  };
  return ReadSections(stream, {kLexicons, kCharacterSet, kPrototypes, kNetworks, kConfusionPairs}, readSection);
}

// Confusion pairs have a case here but are not in the required list, so a file without them still
// loads.
int Eng_ReadLanguageSections(CIoCallbacks& stream, int language, int codePage) {
  const auto readSection = [&](DataSection section) {
    switch (section) {
      case kLexicons: return Lex_ReadLexiconSection(false, stream);
      case kCharacterSet: return Cset_ReadSection(language, codePage, stream);
      case kSearchParameters: return Lex_ReadSearchParameters(stream);
      case kTrialLetters: return Lang_ReadTrialLetters(language, stream);
      case kConfusionPairs: return Lex_LoadConfusionPairs(stream);
      default: return kErrBadDataFile;
    }
  };
  return ReadSections(stream, {kLexicons, kCharacterSet, kSearchParameters, kTrialLetters}, readSection);
}

int D_LoadShapes(CIoCallbacks& stream) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kLoadData)) return refusal;
  if (Eng_HasStatus(StatusFlag::kShapesLoaded)) return kErrShapesAlreadyLoaded;
  if (!HasSignature(stream, kShapeFileVersion, kShapeFileSignature)) return kErrBadDataFile;
  const int codePage = ReadWord(stream);
  if (!Eng_ShapeCodePageMatches(codePage)) return kErrCodePageMismatch;

  // The checks above come first, so a refused header or code page leaves the data in memory
  // untouched.
  if (const int status = LoadShapeData(stream, codePage); status != kOk) {
    UnloadLanguageData();  // Half of one file would get in the way of the next.
    return status;
  }
  // Published after everything has loaded, so a failed load does not set the code page or the
  // flag.
  Prop_SetStatus(StatusField::kCodePage, codePage);
  Eng_SetStatusFlags(StatusFlag::kShapesLoaded);
  return codePage;
}

int D_LoadLanguage(CIoCallbacks& stream) {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kLoadData)) return refusal;
  if (!HasSignature(stream, kLanguageFileVersion, kLanguageFileSignature)) return kErrBadDataFile;
  const int codePage = ReadWord(stream);
  const int language = ReadWord(stream);
  const int status = Eng_ReadLanguageSections(stream, language, codePage);
  return status == kOk ? language : status;
}

int D_UnloadLanguages() {
  if (const int refusal = Eng_CheckCallState(InterfaceId::kUnloadLanguages)) return refusal;
  UnloadLanguageData();
  Prop_SetStatus(StatusField::kCodePage, 0);
  // Without this, the next D_LoadShapes would return kErrShapesAlreadyLoaded.
  Eng_ClearStatusFlags(StatusFlag::kShapesLoaded);
  return kOk;
}

// A request for 15 bytes takes a whole 16-byte element of the small pool; one for 16 goes to the
// large pool.
void* Pool_AllocLangData(PoolSize size) {
  return size >= kSmallElementBytes ? Pool_AllocSize(pools.large, size) : Pool_AllocElem(pools.small);
}

int Eng_CreateLanguageStores() {
  constexpr PoolFlags kFlags{PoolFlag::kArena, PoolFlag::kLanguageData};
  pools.large = Pool_CreateVariable("languages large", kFlags);
  pools.small = Pool_Create("languages small", kFlags, PoolRetention::kFreeEmptyChunks, kSmallElementBytes, 120);
  if (const int status = Lex_CreateMaps(); status != kOk) return status;
  if (const int status = Lex_CreateConfusionPairs(); status != kOk) return status;
  Flt_CreateStores();
  return kOk;
}

// Contents go first, then the maps and stores that held them.
void Eng_FreeLanguageData() {
  UnloadLanguageData();
  Lex_DestroyMaps();
  Lex_FreeConfusionPairs();
  Eng_FreeCharsetTable();
  Flt_FreeStores();
  pools = {};
}

}  // namespace lumorix
