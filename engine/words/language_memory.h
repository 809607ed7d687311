// Records in the language-data pools. Whoever makes one frees it with Pool_Free when the languages are unloaded.
#pragma once

#include <cstddef>
#include <span>

#include "engine/core/data_files.h"
#include "engine/core/pool.h"

namespace lumorix {

// Value-initialised; empty when memory runs out.
template <typename Record>
std::span<Record> Lang_NewArray(size_t count) {
  if (count == 0) return {};
  const auto records = static_cast<PoolSize>(count);
  Record* first = Pool_Construct<Record>(Pool_AllocLangData(records * PoolSize{sizeof(Record)}), records);
  return {first, first != nullptr ? count : 0};
}

template <typename Record>
Record* Lang_New() {
  return Lang_NewArray<Record>(1).data();
}

}  // namespace lumorix
