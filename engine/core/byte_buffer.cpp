#include "engine/core/byte_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/error_codes.h"

namespace lumorix {
namespace {

int FreeRoom(const ByteBuffer& buffer) { return buffer.capacity - buffer.Unread(); }

void MoveUnreadTo(ByteBuffer& buffer, uint8_t* storage) {
  const int unread = std::max(buffer.Unread(), 0);
  if (unread > 0) std::memmove(storage, buffer.read, unread);
  buffer.base = buffer.read = storage;
  buffer.write = storage + unread;
}

// The new storage holds the unread bytes and the new ones, rounded up to a multiple of the grow step.
bool Grow(ByteBuffer& buffer, int64_t needed) {
  const int64_t wanted = buffer.Unread() + needed;
  const int64_t capacity = (wanted + buffer.growStep - 1) / buffer.growStep * buffer.growStep;
  void* storage = capacity <= std::numeric_limits<int>::max() ? buffer.alloc(capacity) : nullptr;
  if (storage == nullptr) {
    buffer.error = kInnerOutOfMemory;
    return false;
  }
  uint8_t* const old = buffer.base;
  MoveUnreadTo(buffer, static_cast<uint8_t*>(storage));
  buffer.capacity = static_cast<int>(capacity);
  buffer.free(old);
  return true;
}

}  // namespace

ByteBuffer* Util_BufCreate(int initialSize, int growStep, ByteBufferAlloc alloc, ByteBufferFree free) {
  if (initialSize < 1 || alloc == nullptr || free == nullptr) return nullptr;
  auto* buffer = Pool_Construct<ByteBuffer>(alloc(sizeof(ByteBuffer)));
  if (buffer == nullptr) return nullptr;
  auto* storage = static_cast<uint8_t*>(alloc(initialSize));
  if (storage == nullptr) {
    free(buffer);
    return nullptr;
  }
  *buffer = {storage, storage, storage, alloc, free, initialSize, growStep};
  return buffer;
}

void Util_BufDestroy(ByteBuffer* buffer) {
  if (buffer == nullptr) return;
  const ByteBufferFree free = buffer->free;
  if (buffer->growStep >= 0) free(buffer->base);
  free(buffer);
}

int Util_BufAttach(ByteBuffer* buffer, void* memory, int capacity, int filled) {
  if (buffer == nullptr) return -1;
  auto* storage = static_cast<uint8_t*>(memory);
  *buffer = {storage, storage + std::min(filled, capacity), storage, nullptr, nullptr, capacity, -1};
  return 0;
}

int Util_BufWrite(ByteBuffer* buffer, const void* data, int itemSize, int count) {
  if (buffer == nullptr) return -1;
  if (itemSize < 1 || count < 1) return 0;
  const int64_t needed = int64_t{itemSize} * count;
  if (buffer->RoomAtEnd() < needed) {
    if (FreeRoom(*buffer) >= needed || buffer->growStep <= 0) {
      MoveUnreadTo(*buffer, buffer->base);
    } else if (!Grow(*buffer, needed)) {
      return 0;
    }
  }
  const int items = std::min(count, buffer->RoomAtEnd() / itemSize);
  buffer->write = std::copy_n(static_cast<const uint8_t*>(data), items * itemSize, buffer->write);
  return items;
}

int Util_BufRead(ByteBuffer* buffer, void* out, int itemSize, int count) {
  if (buffer == nullptr) return -1;
  if (itemSize < 1) return count;
  const int items = std::max(0, std::min(count, buffer->Unread() / itemSize));
  const int bytes = items * itemSize;
  std::copy_n(buffer->read, bytes, static_cast<uint8_t*>(out));
  buffer->read += bytes;
  return items;
}

int Util_BufSeek(ByteBuffer* buffer, BufferEnd end, int offset, SeekFrom from) {
  if (buffer == nullptr) return -1;
  uint8_t*& pointer = end == BufferEnd::kRead ? buffer->read : buffer->write;
  int64_t position = offset;
  if (from == SeekFrom::kCurrent) position += pointer - buffer->base;
  if (from == SeekFrom::kCapacity) position += buffer->capacity;
  position = std::clamp<int64_t>(position, 0, buffer->capacity);
  pointer = buffer->base + position;
  return static_cast<int>(position);
}

uint8_t* Util_BufPointer(const ByteBuffer* buffer, BufferEnd end) {
  if (buffer == nullptr) return nullptr;
  return end == BufferEnd::kRead ? buffer->read : buffer->write;
}

bool Util_BufCanWrite(const ByteBuffer* buffer) {
  return buffer != nullptr && (FreeRoom(*buffer) > 0 || buffer->growStep > 0);
}

int Util_BufGetError(const ByteBuffer* buffer) { return buffer != nullptr ? buffer->error : -1; }

void Util_BufClearError(ByteBuffer* buffer) {
  if (buffer != nullptr) buffer->error = 0;
}

}  // namespace lumorix
