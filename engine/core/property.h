// The record in which a parameter, a status field or a region attribute crosses the engine's interface.
#pragma once

#include <cstdint>
#include <string_view>

namespace lumorix {

// What the single-value readers answer for an id that does not exist.
constexpr int kNoSuchProperty = -9876;

struct PropRecord {
  uint32_t id = 0;  // 0 makes the record a no-op.
  int value = 0;
  int length = 0;           // Texts. Set: the characters to take. Get: the buffer's size, then the bytes copied.
  void* pointer = nullptr;  // The text, the buffer for it, or the value of a pointer property.

  // Sets an integer or an enumerator: `PropRecord::Int(RegionAttr::kKind, RegionKind::kFrame)`.
  template <typename Id, typename Value>
  static constexpr PropRecord Int(Id id, Value value) {
    return {static_cast<uint32_t>(id), static_cast<int>(value)};
  }

  // Sets a text, which is copied.
  template <typename Id>
  static constexpr PropRecord Text(Id id, std::string_view text) {
    return {static_cast<uint32_t>(id), 0, static_cast<int>(text.size()), const_cast<char*>(text.data())};
  }

  template <typename Id>
  static constexpr PropRecord Pointer(Id id, void* pointer) {
    return {static_cast<uint32_t>(id), 0, 0, pointer};
  }

  // Reads a property; a text needs a buffer.
  template <typename Id>
  static constexpr PropRecord Query(Id id, char* buffer = nullptr, int bufferSize = 0) {
    return {static_cast<uint32_t>(id), kNoSuchProperty, bufferSize, buffer};
  }

  template <typename Id>
  constexpr bool Names(Id property) const {
    return id == static_cast<uint32_t>(property);
  }
};

// Releases what a pointer property points to, when the value is replaced or its owner goes.
using PropFreeFn = void (*)(void* value);

}  // namespace lumorix
