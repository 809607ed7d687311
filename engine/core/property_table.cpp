#include "engine/core/property_table.h"

#include <algorithm>
#include <cstring>

#include "engine/core/pool.h"

namespace lumorix {
namespace {

// One value of a block. The fields have their owners' types (enumerations, flag sets, typed pointers), hence memcpy.
class Field {
 public:
  Field(const PropTable& table, const PropDesc& row, void* block) : row_(row), address_(table.locate(block, row)) {}

  void* address() const { return address_; }

  template <typename Value>
  Value Load() const {
    Value value;
    std::memcpy(&value, address_, sizeof(value));
    return value;
  }

  template <typename Value>
  void Store(Value value) const {
    std::memcpy(address_, &value, sizeof(value));
  }

  // The field is empty before the old value is released, so that a callback may look at the block.
  void Replace(void* pointer) const {
    void* old = Load<void*>();
    if (old == pointer) return;
    Store<void*>(nullptr);
    const PropFreeFn free = row_.type == PropType::kString ? Pool_FreeAlt : row_.free;
    if (old != nullptr && free != nullptr) free(old);
    Store(pointer);
  }

 private:
  const PropDesc& row_;
  void* address_;
};

int StoreCopyOfString(const Field& field, const char* text, int maxLength) {
  char* copy = nullptr;
  if (text != nullptr && maxLength >= 1) {
    int length = 0;
    while (length < maxLength && text[length] != '\0') ++length;
    copy = static_cast<char*>(Pool_AllocArena(PoolSize{length} + 1));
    if (copy == nullptr) return kErrOutOfMemory;
    *std::copy_n(text, length, copy) = '\0';
  }
  field.Replace(copy);
  return kOk;
}

int BytesWithTerminator(const char* text) { return text != nullptr ? static_cast<int>(std::strlen(text)) + 1 : 0; }

// A text that does not fit is cut without a terminator.
void CopyStringOut(const char* text, PropRecord& record) {
  const int room = record.pointer != nullptr ? std::max(record.length, 0) : 0;
  record.length = std::min(BytesWithTerminator(text), room);
  std::copy_n(text, record.length, static_cast<char*>(record.pointer));
}

}  // namespace

PropDesc* Prop_Find(uint32_t id, const PropTable& table) {
  // Most tables list their ids from 1 without gaps.
  if (id - 1 < table.rows.size() && table.rows[id - 1].id == id) return &table.rows[id - 1];
  const auto row = std::ranges::find(table.rows, id, &PropDesc::id);
  return row != table.rows.end() ? &*row : nullptr;
}

int Prop_Set(const PropRecord& record, const PropTable& table, void* block) {
  if (record.id == 0) return kOk;
  const PropDesc* row = Prop_Find(record.id, table);
  if (row == nullptr) return kErrNoSuchParameter;
  if (Eng_StatusFlags().HasAny(row->lock)) return kErrWrongState;

  const Field field(table, *row, block);
  if (row->type == PropType::kString) {
    return StoreCopyOfString(field, static_cast<const char*>(record.pointer), record.length);
  }
  if (row->type == PropType::kInteger) {
    field.Store(record.value);
  } else {
    field.Replace(record.pointer);
  }
  return kOk;
}

int Prop_Get(PropRecord& record, const PropTable& table, void* block) {
  if (record.id == 0) return kOk;
  const PropDesc* row = Prop_Find(record.id, table);
  if (row == nullptr) return kErrNoSuchParameter;

  const Field field(table, *row, block);
  if (row->type == PropType::kInteger) {
    record.value = field.Load<int>();
  } else if (row->type == PropType::kString) {
    CopyStringOut(field.Load<char*>(), record);
  } else {
    record.pointer = field.Load<void*>();
  }
  return kOk;
}

int Prop_GetRef(PropRecord& record, const PropTable& table, void* block) {
  const PropDesc* row = Prop_Find(record.id, table);
  if (row == nullptr || row->type == PropType::kInteger) return Prop_Get(record, table, block);
  record.pointer = Field(table, *row, block).address();
  return kOk;
}

int Prop_SetAll(std::span<const PropRecord> records, const PropTable& table, void* block) {
  for (const PropRecord& record : records) {
    if (const int status = Prop_Set(record, table, block); status != kOk) return status;
  }
  return kOk;
}

int Prop_GetAll(std::span<PropRecord> records, const PropTable& table, void* block) {
  for (PropRecord& record : records) {
    if (const int status = Prop_Get(record, table, block); status != kOk) return status;
  }
  return kOk;
}

void* Prop_GetRaw(uint32_t id, const PropTable& table, void* block) {
  const PropDesc* row = Prop_Find(id, table);
  return row != nullptr && row->type != PropType::kInteger ? Field(table, *row, block).Load<void*>() : nullptr;
}

bool Prop_Copy(uint32_t id, const PropTable& table, void* source, void* target) {
  if (id == 0 || source == nullptr || target == nullptr) return true;
  const PropDesc* row = Prop_Find(id, table);
  if (row == nullptr) return false;

  const Field from(table, *row, source);
  const Field to(table, *row, target);
  if (row->type == PropType::kInteger) {
    to.Store(from.Load<int>());
  } else if (row->type == PropType::kString) {
    const char* text = from.Load<char*>();
    StoreCopyOfString(to, text, BytesWithTerminator(text));
  } else {
    to.Store(from.Load<void*>());
  }
  return true;
}

void Prop_LoadDefaults(const PropTable& table, void* block) {
  for (const PropDesc& row : table.rows) {
    const Field field(table, row, block);
    row.type == PropType::kInteger ? field.Store(row.defaultValue) : field.Store<void*>(nullptr);
  }
}

void Prop_FreeStrings(const PropTable& table, void* block) { Prop_FreeByType(table, PropType::kString, block); }

void Prop_FreeByType(const PropTable& table, PropType type, void* block) {
  for (const PropDesc& row : table.rows) {
    if (row.type == type && type != PropType::kInteger) Field(table, row, block).Replace(nullptr);
  }
}

int Prop_SetFreeFn(uint32_t id, const PropTable& table, PropFreeFn free) {
  PropDesc* row = Prop_Find(id, table);
  if (row == nullptr) return kErrNoSuchParameter;
  row->free = free;
  return kOk;
}

int Prop_SetDefault(const PropRecord& record, const PropTable& table) {
  PropDesc* row = Prop_Find(record.id, table);
  if (row == nullptr) return kErrNoSuchParameter;
  if (row->type == PropType::kInteger) row->defaultValue = record.value;
  return kOk;
}

}  // namespace lumorix
