#include "engine/core/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/pool.h"

namespace lumorix {
namespace {

CIoObj& Stream(void* context) { return *static_cast<CIoObj*>(context); }

// Only the low five bits choose; anything else reads.
const char* ModeText(FileMode mode) {
  switch (static_cast<FileMode>(static_cast<int>(mode) & 31)) {
    case FileMode::kWriteText: return "w";
    // Reading and writing an existing file: "r+", since "rw" is no C mode.
    case FileMode::kUpdate: return "r+";
    case FileMode::kAppendText: return "a";
    case FileMode::kWrite: return "wb";
    default: return "rb";
  }
}

}  // namespace

CIoObj::CIoObj()
    : callbacks_{
          [](void* self) { return Stream(self).Getc(); },
          [](void* buffer, int size, int count, void* self) { return Stream(self).Read(buffer, size, count); },
          [](const void* buffer, int size, int count, void* self) { return Stream(self).Write(buffer, size, count); },
          [](void* self) { return Stream(self).Eof(); },
          [](void* self) { return Stream(self).Full(); },
          this,
      } {}

int CIoObj::Getc() { return 0; }

int CIoObj::Read(void* /*buffer*/, int /*itemSize*/, int /*count*/) { return 0; }

int CIoObj::Write(const void* /*buffer*/, int /*itemSize*/, int /*count*/) { return 0; }

int CIoObj::Eof() { return 0; }

int CIoObj::Full() { return 0; }

CIoFileObj::~CIoFileObj() { Close(); }

void CIoFileObj::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

int CIoFileObj::Open(const char* path, FileMode mode) {
  Close();
  file_ = opener_ != nullptr ? opener_(path, ModeText(mode)) : std::fopen(path, ModeText(mode));
  return file_ != nullptr ? 0 : 1;
}

int CIoFileObj::Getc() { return file_ != nullptr ? std::fgetc(file_) : -1; }

// A size or count below 1 reads and writes nothing and answers 0, never a negative count.
int CIoFileObj::Read(void* buffer, int itemSize, int count) {
  if (file_ == nullptr || itemSize < 1 || count < 1) return 0;
  return static_cast<int>(std::fread(buffer, itemSize, count, file_));
}

int CIoFileObj::Write(const void* buffer, int itemSize, int count) {
  if (file_ == nullptr || itemSize < 1 || count < 1) return 0;
  return static_cast<int>(std::fwrite(buffer, itemSize, count, file_));
}

int CIoFileObj::Eof() { return file_ == nullptr || std::feof(file_) != 0; }

CIoBufferObj::~CIoBufferObj() {
  if (ownsBuffer_) Util_Free(buffer_);
}

// A buffer that this stream allocated itself is freed before the new one is borrowed; it would leak otherwise.
void CIoBufferObj::Attach(void* buffer, int capacity, int dataLength, int growthStep) {
  if (ownsBuffer_) Util_Free(buffer_);
  ownsBuffer_ = false;
  buffer_ = static_cast<uint8_t*>(buffer);
  capacity_ = capacity;
  growthStep_ = growthStep;
  position_ = 0;
  end_ = dataLength;
}

int CIoBufferObj::Getc() { return BytesLeft() > 0 ? buffer_[position_++] : -1; }

int CIoBufferObj::Read(void* buffer, int itemSize, int count) {
  if (itemSize < 1 || count < 1) return 0;
  const int bytes = static_cast<int>(std::min<int64_t>(int64_t{itemSize} * count, BytesLeft()));
  std::copy_n(buffer_ + position_, bytes, static_cast<uint8_t*>(buffer));
  position_ += bytes;
  return bytes / itemSize;
}

// Grows by the step and the shortfall; the bytes already read are left behind. Without memory, nothing changes.
// Nothing past the written bytes is ever read, so the larger buffer is not zero-filled. The stream's own buffer is
// resized where it lies when the heap allows, which spares copying it at each step.
void CIoBufferObj::Grow(int64_t shortfall) {
  const int64_t capacity = int64_t{capacity_} + growthStep_ + shortfall;
  if (capacity > std::numeric_limits<int>::max()) return;
  const int unread = BytesLeft();
  uint8_t* grown = nullptr;
  if (ownsBuffer_) {
    grown = static_cast<uint8_t*>(Util_Realloc(buffer_, static_cast<uint32_t>(capacity)));
    if (grown == nullptr) return;
    std::memmove(grown, grown + position_, unread);
  } else {
    grown = static_cast<uint8_t*>(Util_Malloc(capacity));
    if (grown == nullptr) return;
    std::copy_n(buffer_ + position_, unread, grown);
  }
  buffer_ = grown;
  ownsBuffer_ = true;
  capacity_ = static_cast<int>(capacity);
  position_ = 0;
  end_ = unread;
}

int CIoBufferObj::Write(const void* buffer, int itemSize, int count) {
  if (itemSize < 1 || count < 1) return 0;
  const int64_t wanted = int64_t{itemSize} * count;
  if (const int64_t shortfall = wanted - (capacity_ - end_); shortfall > 0 && growthStep_ > 0) Grow(shortfall);
  const int bytes = static_cast<int>(std::min<int64_t>(wanted, capacity_ - end_));
  std::copy_n(static_cast<const uint8_t*>(buffer), bytes, buffer_ + end_);
  end_ += bytes;
  return bytes / itemSize;
}

int CIoBufferObj::Eof() { return BytesLeft() == 0; }

int CIoBufferObj::Full() { return BytesLeft() == capacity_ && growthStep_ == 0; }

}  // namespace lumorix
