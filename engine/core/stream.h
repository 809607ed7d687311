// Streams. The engine never opens a file or owns an output buffer: data files, the page image and the page text all
// pass through a table of callbacks that the caller lends it for one call. The classes here put a file or a memory
// buffer behind such a table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

namespace lumorix {

struct CIoCallbacks {
  int (*getc)(void* context);                                                // The next byte, or -1 at the end.
  int (*read)(void* buffer, int itemSize, int count, void* context);         // Returns the whole items copied.
  int (*write)(const void* buffer, int itemSize, int count, void* context);  // Returns the whole items taken.
  int (*eof)(void* context);                                                 // Non-zero: nothing is left to read.
  int (*full)(void* context);                                                // Non-zero: nothing more can be written.
  void* context;

  int Getc() const { return (*getc)(context); }
  int Read(void* buffer, int itemSize, int count) const { return read(buffer, itemSize, count, context); }
  int Write(const void* buffer, int itemSize, int count) const { return write(buffer, itemSize, count, context); }
  bool Eof() const { return eof(context) != 0; }
  bool Full() const { return full(context) != 0; }
};

// The base of the streams; its operations do nothing and return 0.
class CIoObj {
 public:
  CIoObj();
  CIoObj(const CIoObj&) = delete;
  CIoObj& operator=(const CIoObj&) = delete;
  virtual ~CIoObj() = default;

  // What the engine is handed.
  CIoCallbacks& callbacks() { return callbacks_; }

  virtual int Getc();
  virtual int Read(void* buffer, int itemSize, int count);
  virtual int Write(const void* buffer, int itemSize, int count);
  virtual int Eof();
  virtual int Full();

 private:
  CIoCallbacks callbacks_;
};

enum class FileMode { kRead = 1, kWriteText = 2, kUpdate = 4, kAppendText = 8, kWrite = 16 };

class CIoFileObj : public CIoObj {
 public:
  // Opens a path given in UTF-8. The module passes its host's function.
  using Opener = std::FILE* (*)(const char* path, const char* mode);

  explicit CIoFileObj(Opener opener = nullptr) : opener_(opener) {}
  ~CIoFileObj() override;

  // 0, or 1 when the file cannot be opened. A stream without a file is empty and takes nothing.
  [[nodiscard]] int Open(const char* path, FileMode mode);

  int Getc() override;
  int Read(void* buffer, int itemSize, int count) override;
  int Write(const void* buffer, int itemSize, int count) override;
  int Eof() override;

 private:
  void Close();

  Opener opener_;
  std::FILE* file_ = nullptr;
};

// A queue of bytes in memory: writes append, reads consume. It serves wherever a memory stream (MemStream) is asked
// for.
class CIoBufferObj : public CIoObj {
 public:
  ~CIoBufferObj() override;

  // Borrows `buffer` (null with capacity 0), whose first `dataLength` bytes are there to be read. With a growth step
  // above 0, a write that does not fit moves the unread bytes to a larger buffer of the stream's own.
  void Attach(void* buffer, int capacity, int dataLength, int growthStep);

  int BytesLeft() const { return end_ - position_; }
  int Capacity() const { return capacity_; }
  std::span<const uint8_t> Unread() const { return {buffer_ + position_, buffer_ + end_}; }

  int Getc() override;
  int Read(void* buffer, int itemSize, int count) override;
  int Write(const void* buffer, int itemSize, int count) override;
  int Eof() override;
  int Full() override;

 private:
  void Grow(int64_t shortfall);

  uint8_t* buffer_ = nullptr;
  bool ownsBuffer_ = false;
  int capacity_ = 0;
  int growthStep_ = 0;
  int position_ = 0;  // Offset of the next byte to read.
  int end_ = 0;       // Offset of the next byte to write.
};

}  // namespace lumorix
