// The networks of the loaded shape file. Every size that their users rely on is checked here.
#include <algorithm>
#include <string_view>

#include "engine/chars/context_rescoring.h"
#include "engine/chars/glyph_features.h"
#include "engine/chars/network.h"
#include "engine/chars/prototypes.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool_containers.h"
#include "engine/words/big_endian.h"
#include "engine/words/char_info.h"

namespace lumorix {
namespace {

// Of the section's first word.
constexpr int kFirstVersionWithAccents = 2;
constexpr int kVersionWithDigits = 3;
constexpr int kLastExtendedVersion = 100;  // Above it there are only the context networks.

constexpr int kSmallGlyphGroup = 1;

// The position in `loaded.classes` is the network's number less one. An unnamed entry is found
// through the codes in its class map and may get a `groupCode`; a named one is found by number,
// through its prototypes, and keeps `groupCode` 0.
struct ClassNetwork {
  MlpNetwork* network = nullptr;
  int groupCode = 0;
  PoolString name;
};

// Owns the networks through plain pointers, so they have to be freed before this is overwritten,
// unless the pools have gone already. `context` also serves as the mark that a section has been
// loaded.
struct LoadedNetworks {
  MlpNetwork* context = nullptr;
  MlpNetwork* coarseContext = nullptr;
  MlpNetwork* accent = nullptr;
  MlpNetwork* digit = nullptr;
  MlpNetwork* smallGlyph = nullptr;
  PoolVector<ClassNetwork> classes;
  std::array<uint16_t, kCharCodeCount> classNumberOfCode = {};  // From 1; 0 for none.
};
LoadedNetworks loaded;

struct SectionHeader {
  uint16_t version = 0;
  uint16_t hasSmallGlyphNetwork = 0;
  uint16_t classNetworkCount = 0;

  bool IsExtended() const { return version <= kLastExtendedVersion; }
};

bool ReadHeader(const CIoCallbacks& stream, SectionHeader& header) {
  if (!Lang_ReadU16BE(header.version, stream)) return false;
  uint32_t reserved = 0;
  // Above version 100 the header is the version word alone. Both other fields then stay 0, which
  // makes ReadSection skip the small-glyph and class networks. The reserved word is read only to
  // move the stream on.
  return !header.IsExtended() ||
         (Lang_ReadU32BE(reserved, stream) && Lang_ReadU16BE(header.hasSmallGlyphNetwork, stream) &&
          Lang_ReadU16BE(header.classNetworkCount, stream));
}

int ReadContextNetwork(const CIoCallbacks& stream, MlpNetwork*& network, int mostInputs) {
  if (const int status = Cls_ReadNetwork(stream, network, false); status != kOk) return status;
  // Both the guess inputs and the word inputs, which start at `contextOffset`, must lie within the
  // network's input vector.
  const int leastInputs = std::max(kGuessInputCount, network->contextOffset + kWordInputCount);
  return network->Inputs() >= leastInputs && network->Inputs() <= mostInputs ? kOk : kErrMalformedData;
}

int ReadGlyphNetwork(const CIoCallbacks& stream, MlpNetwork*& network, int classLimit, bool keepSelectionBits = false) {
  if (const int status = Cls_ReadNetwork(stream, network, keepSelectionBits); status != kOk) return status;
  const auto isKnown = [&](uint16_t entry) { return (entry & ~kSelectsNetworkBit) < classLimit; };
  // The whole map is checked, not just the first Outputs() entries. The selection bit is masked
  // out first, so that a marked code is compared by its plain value.
  const bool fits = network->Inputs() == kGlyphFeatureCount &&
                    std::all_of(network->classMap.begin(), network->classMap.end(), isKnown);
  return fits ? kOk : kErrMalformedData;
}

int ReadSmallGlyphNetwork(const CIoCallbacks& stream) {
  uint8_t unusedMode = 0;
  if (!Lang_ReadU8(unusedMode, stream)) return kErrMalformedData;
  return ReadGlyphNetwork(stream, loaded.smallGlyph, kCharCodeCount);
}

// A named network marks the prototypes that choose it, so it needs the prototype section read before it; a number
// beyond the set, as when that section came later, makes the section malformed.
bool ReadNameAndPrototypes(const CIoCallbacks& stream, PoolString& name, uint16_t networkNumber) {
  uint8_t nameLength = 0;
  if (!Lang_ReadU8(nameLength, stream)) return false;
  name.resize(nameLength);
  uint8_t set = 0;
  uint16_t count = 0;
  if (!Lang_ReadBytes(name.data(), nameLength, stream) || !Lang_ReadU8(set, stream) || set >= kPrototypeSetCount ||
      !Lang_ReadU16BE(count, stream)) {
    return false;
  }
  // Numbers count within the chosen set. A prototype listed by several networks keeps the last
  // one's number.
  const std::span<Prototype> prototypes = Cls_PrototypeSet(set).prototypes;
  for (int index = 0; index < count; ++index) {
    uint16_t number = 0;
    if (!Lang_ReadU16BE(number, stream) || number >= prototypes.size()) return false;
    prototypes[number].network = networkNumber;
  }
  return true;
}

// Must run after ReadGlyphNetwork has checked the codes, since they index `classNumberOfCode`
// here. An entry 0x8041 in the third network becomes 0x0041 and sets `classNumberOfCode[0x41]` to
// 3. The first marked code that is not 0 names the group; a code marked in two networks selects
// the later one.
void TakeSelectionBits(ClassNetwork& entry, uint16_t number, bool isNamed) {
  for (uint16_t& code : entry.network->classMap) {
    if ((code & kSelectsNetworkBit) == 0) continue;
    code ^= kSelectsNetworkBit;
    if (isNamed) continue;
    loaded.classNumberOfCode[code] = number;
    if (entry.groupCode == 0) entry.groupCode = code;
  }
}

// A file's class networks are either all named or all selected by code.
int ReadClassNetworks(const CIoCallbacks& stream, int count) {
  bool areNamed = false;
  for (int index = 0; index < count; ++index) {
    // `count` comes from a 16-bit field, so the highest number is 65535: the cast loses nothing,
    // and 0 stays free to mean none.
    const auto number = static_cast<uint16_t>(index + 1);
    uint8_t mode = 0;
    if (!Lang_ReadU8(mode, stream) || (index > 0 && areNamed != (mode != 0))) return kErrMalformedData;
    areNamed = mode != 0;

    // The entry joins the list before its network is read, so that Cls_FreeNetworks reaches the
    // network if a later check refuses it.
    ClassNetwork& entry = loaded.classes.emplace_back();
    if (areNamed && !ReadNameAndPrototypes(stream, entry.name, number)) return kErrMalformedData;
    const int status = ReadGlyphNetwork(stream, entry.network, kCharCodeCount, /*keepSelectionBits=*/true);
    if (status != kOk) return status;
    TakeSelectionBits(entry, number, areNamed);
  }
  return kOk;
}

int ReadSection(const CIoCallbacks& stream) {
  SectionHeader header;
  if (!ReadHeader(stream, header)) return kErrMalformedData;
  int status = ReadContextNetwork(stream, loaded.context, kMaxLayerUnits);
  // The coarse network may take no more inputs than the first one, so a vector long enough for the
  // first serves both. The status test also keeps `loaded.context` from being used after a failed
  // read.
  if (status == kOk) status = ReadContextNetwork(stream, loaded.coarseContext, loaded.context->Inputs());
  // Version 1 has neither an accent nor a digit network, version 2 has accents, version 3 has
  // both, and 4 to 100 have accents only. The networks follow one another in the stream, so this
  // order is fixed.
  if (status == kOk && header.IsExtended() && header.version >= kFirstVersionWithAccents) {
    status = ReadGlyphNetwork(stream, loaded.accent, kAccentPositions);
  }
  if (status == kOk && header.version == kVersionWithDigits) {
    status = ReadGlyphNetwork(stream, loaded.digit, kCharCodeCount);
  }
  if (status == kOk && header.hasSmallGlyphNetwork) status = ReadSmallGlyphNetwork(stream);
  return status == kOk ? ReadClassNetworks(stream, header.classNetworkCount) : status;
}

}  // namespace

int Cls_LoadNetworks(const CIoCallbacks& stream) {
  // A repeated section returns before anything is read, which leaves the stream at the start of
  // the body.
  if (loaded.context) return kOk;
  const int status = ReadSection(stream);
  // A refused section frees every network: a half-loaded set would stay in use and block the next section.
  if (status != kOk) Cls_FreeNetworks();
  return status;
}

void Cls_FreeNetworks() {
  // The list holds copies of the pointers, so the fields of `loaded` itself are cleared only by
  // the reset at the end.
  for (MlpNetwork* network : {loaded.context, loaded.coarseContext, loaded.accent, loaded.digit, loaded.smallGlyph}) {
    Cls_FreeNetwork(network);
  }
  for (ClassNetwork& entry : loaded.classes) Cls_FreeNetwork(entry.network);
  Cls_ResetNetworks();
}

void Cls_ResetNetworks() { loaded = {}; }

MlpNetwork* Cls_ContextNetwork(bool coarsePrint) { return coarsePrint ? loaded.coarseContext : loaded.context; }

MlpNetwork* Cls_AccentNetwork() { return loaded.accent; }

MlpNetwork* Cls_DigitNetwork() { return loaded.digit; }

// For a small glyph `code` is ignored, and `groupCode` is set even when there is no such network.
// Otherwise `groupCode` is left untouched when null is returned, so callers must test the result
// first.
MlpNetwork* Cls_NetworkForCode(int code, bool smallGlyph, int& groupCode) {
  if (smallGlyph) {
    groupCode = kSmallGlyphGroup;
    return loaded.smallGlyph;
  }
  const int number = code >= 0 && code < kCharCodeCount ? loaded.classNumberOfCode[code] : 0;
  if (number == 0) return nullptr;
  groupCode = loaded.classes[number - 1].groupCode;
  return loaded.classes[number - 1].network;
}

MlpNetwork* Cls_NetworkByNumber(int number, std::string_view& name) {
  if (number < 1 || number > std::ssize(loaded.classes)) return nullptr;
  // The view points into the loaded entry and is valid only until the networks are freed or reset.
  // For a number out of range `name` is not written.
  name = loaded.classes[number - 1].name;
  return loaded.classes[number - 1].network;
}

}  // namespace lumorix
