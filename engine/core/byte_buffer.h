// A growable queue of bytes with a write end and a read end. It carries the page writers' output, the format-analysis
// text and the picture encoders' rows. The storage moves when it grows, so a pointer into it lasts until the next
// write. Every operation accepts a null buffer and then fails.
#pragma once

#include <cstdint>

#include "engine/core/pool.h"

namespace lumorix {

using ByteBufferAlloc = void* (*)(PoolSize size);
using ByteBufferFree = void (*)(void* block);

struct ByteBuffer {
  uint8_t* base = nullptr;
  uint8_t* write = nullptr;
  uint8_t* read = nullptr;
  ByteBufferAlloc alloc = nullptr;
  ByteBufferFree free = nullptr;
  int capacity = 0;
  int growStep = 0;  // Above 0: grows in multiples of it; 0: fixed storage; negative: borrowed storage.
  int error = 0;     // kInnerOutOfMemory once a growth has failed.

  int Unread() const { return static_cast<int>(write - read); }
  int RoomAtEnd() const { return static_cast<int>(base + capacity - write); }
};

// The sizes with which the text queues are created.
constexpr int kTextQueueSize = 2000;
constexpr int kTextQueueGrowStep = 1000;

enum class BufferEnd { kRead = 0, kWrite = 1 };
enum class SeekFrom { kStart = 0, kCurrent = 1, kCapacity = 2 };

// Null for a size below 1, a missing function or a failed allocation.
ByteBuffer* Util_BufCreate(int initialSize, int growStep, ByteBufferAlloc alloc, ByteBufferFree free);
void Util_BufDestroy(ByteBuffer* buffer);
// Turns a record of the caller's into a reader over the caller's memory. 0 or -1.
int Util_BufAttach(ByteBuffer* buffer, void* memory, int capacity, int filled);

int Util_BufWrite(ByteBuffer* buffer, const void* data, int itemSize, int count);  // The items written, or -1.
int Util_BufRead(ByteBuffer* buffer, void* out, int itemSize, int count);          // The items read, or -1.

// 0, or -1 when the byte was not written.
inline int Util_BufPutByte(ByteBuffer* buffer, uint8_t byte) {
  if (buffer == nullptr || buffer->RoomAtEnd() == 0) return Util_BufWrite(buffer, &byte, 1, 1) == 1 ? 0 : -1;
  *buffer->write++ = byte;
  return 0;
}

// The next unread byte, or -1.
inline int Util_BufGetByte(ByteBuffer* buffer) {
  return buffer != nullptr && buffer->Unread() > 0 ? *buffer->read++ : -1;
}

// The new position, counted from the start and clamped to the capacity; or -1.
int Util_BufSeek(ByteBuffer* buffer, BufferEnd end, int offset, SeekFrom from);
uint8_t* Util_BufPointer(const ByteBuffer* buffer, BufferEnd end);
bool Util_BufCanWrite(const ByteBuffer* buffer);
int Util_BufGetError(const ByteBuffer* buffer);
void Util_BufClearError(ByteBuffer* buffer);

}  // namespace lumorix
