// The mechanism behind parameters, status fields and region attributes: a table of descriptors that gives each id its
// type, its default and the engine states in which it is locked. The values live in a block of the table's owner.
#pragma once

#include <span>

#include "engine/core/error_codes.h"
#include "engine/core/property.h"
#include "engine/core/status.h"

namespace lumorix {

// The three kinds of pointer behave alike; they only let Prop_FreeByType release one kind at a time.
enum class PropType { kInteger = 2, kString = 3, kPointer = 4, kStagePointer = 5, kCoderPointer = 6 };

struct PropDesc {
  template <typename Id>
  constexpr PropDesc(Id id, PropType type, int defaultValue = 0, StatusFlags lock = {})
      : id(static_cast<uint32_t>(id)), type(type), defaultValue(defaultValue), lock(lock) {}

  uint32_t id;
  PropType type;
  int defaultValue;
  StatusFlags lock;  // A set is refused while the engine has any of these flags.
  PropFreeFn free = nullptr;
};

struct PropTable {
  std::span<PropDesc> rows;
  // Where a block keeps a row's value: 32 bits for an integer, otherwise a pointer. Strings are owned copies.
  void* (*locate)(void* block, const PropDesc& row);
};

// A block for a table with nothing but integers and strings, whose ids are below kIdLimit.
template <uint32_t kIdLimit>
struct PropValues {
  static void* Locate(void* block, const PropDesc& row) {
    auto& values = *static_cast<PropValues*>(block);
    if (row.type == PropType::kString) return &values.strings[row.id];
    return &values.integers[row.id];
  }

  int integers[kIdLimit] = {};
  char* strings[kIdLimit] = {};
};

PropDesc* Prop_Find(uint32_t id, const PropTable& table);

// These return 0 or kErrNoSuchParameter; a set also kErrWrongState or kErrOutOfMemory.
[[nodiscard]] int Prop_Set(const PropRecord& record, const PropTable& table, void* block);
[[nodiscard]] int Prop_Get(PropRecord& record, const PropTable& table, void* block);
// As Prop_Get, but of a string or a pointer it delivers the address of the stored pointer.
[[nodiscard]] int Prop_GetRef(PropRecord& record, const PropTable& table, void* block);
// In order, up to the first failure.
[[nodiscard]] int Prop_SetAll(std::span<const PropRecord> records, const PropTable& table, void* block);
[[nodiscard]] int Prop_GetAll(std::span<PropRecord> records, const PropTable& table, void* block);

// A string or a pointer as it is stored; null for any other id.
void* Prop_GetRaw(uint32_t id, const PropTable& table, void* block);
// False for an unknown id. A string is duplicated, a pointer shared.
bool Prop_Copy(uint32_t id, const PropTable& table, void* source, void* target);

// Forgets strings and pointers without freeing them.
void Prop_LoadDefaults(const PropTable& table, void* block);
void Prop_FreeStrings(const PropTable& table, void* block);
void Prop_FreeByType(const PropTable& table, PropType type, void* block);

int Prop_SetFreeFn(uint32_t id, const PropTable& table, PropFreeFn free);
int Prop_SetDefault(const PropRecord& record, const PropTable& table);

}  // namespace lumorix
