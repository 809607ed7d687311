// Growable arrays of 16-bit codes and of code pairs, with which page segmentation merges component labels into
// classes. They live in the general pools; whoever makes one frees it. A list that cannot grow keeps its contents.
#pragma once

#include <cstdint>
#include <span>

namespace lumorix {

// The failure status of this module; success is 0.
constexpr int kCodeListOutOfMemory = 3;

struct CodeList {
  uint16_t capacity = 0;
  uint16_t count = 0;
  uint16_t* codes = nullptr;

  std::span<uint16_t> Codes() const { return {codes, count}; }
};

struct CodePair {
  static constexpr uint16_t kNoPartner = 4096;

  uint16_t first = 0;
  uint16_t partner = kNoPartner;
};

struct CodePairList {
  uint16_t capacity = 0;
  uint16_t count = 0;
  uint16_t firstCount = 0;    // Pairs appended with a first code other than 0.
  uint16_t partnerCount = 0;  // Pairs appended with a partner.
  CodePair* pairs = nullptr;

  std::span<CodePair> Pairs() const { return {pairs, count}; }
};

// Null for a capacity below 1 or when memory runs out.
CodeList* Code_ListNew(int capacity);
// Clears the pointer, which may be null.
void Code_ListFree(CodeList*& list);
[[nodiscard]] int Code_ListAppend(CodeList& list, uint16_t code);
// A null list counts as empty in these three.
bool Code_ListContains(const CodeList* list, uint16_t code);
[[nodiscard]] int Code_ListCopy(const CodeList* source, CodeList& destination);
[[nodiscard]] int Code_ListMerge(const CodeList* source, CodeList& destination);

CodePairList* Code_PairListNew(int capacity);
void Code_PairListFree(CodePairList*& list);
[[nodiscard]] int Code_PairListAppend(CodePairList& list, CodePair pair);
// The first pair with that first code, or null.
CodePair* Code_PairListFind(const CodePairList* list, uint16_t first);
// A new list of the first codes other than 0, or of the partners; null when there are none or memory runs out.
CodeList* Code_PairListFirsts(const CodePairList* list);
CodeList* Code_PairListPartners(const CodePairList* list);

}  // namespace lumorix
