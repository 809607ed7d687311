// The library's own tools for rows of words, working memory and runs. Not for use outside ipshared/.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "ipshared/src/i_utils.h"

namespace lumorix::ip {

inline constexpr int kWordBits = 32;
inline constexpr int kWordBytes = 4;
inline constexpr uint32_t kAllOnes = 0xFFFFFFFF;

constexpr int WordsFor(int bits) { return (bits + kWordBits - 1) / kWordBits; }
constexpr int WordOf(int position) { return position >> 5; }
constexpr int BitOf(int position) { return position & 31; }

// `count` is 0..32.
constexpr uint32_t LeftBits(int count) { return static_cast<uint32_t>(0xFFFFFFFF00000000 >> count); }
constexpr uint32_t BitsFrom(int position) { return kAllOnes >> BitOf(position); }
constexpr uint32_t BitsUpTo(int position) { return LeftBits(BitOf(position) + 1); }

// The low `bits` bits of every group of `period` bits.
constexpr uint32_t LowBitsOfGroups(int bits, int period) {
  uint32_t mask = 0;
  for (int shift = 0; shift < kWordBits; shift += period) mask |= ~LeftBits(kWordBits - bits) << shift;
  return mask;
}

// The 32 bits that begin `shift` (0..31) bits into `left`.
constexpr uint32_t Straddle(uint32_t left, uint32_t right, int shift) {
  return (left << shift) | (right >> 1 >> (kWordBits - 1 - shift));
}

constexpr uint32_t SwapBytes(uint32_t word) {
  return (word << 24) | ((word & 0xFF00) << 8) | ((word >> 8) & 0xFF00) | (word >> 24);
}

constexpr bool IsPackedDepth(int depth) { return depth == 1 || depth == 2 || depth == 4 || depth == 8; }

// A row of words, which need not be aligned.
template <typename Byte>
struct BasicRow {
  Byte* bytes = nullptr;

  operator BasicRow<const uint8_t>() const { return {bytes}; }
  BasicRow From(ptrdiff_t word) const { return {bytes + word * kWordBytes}; }

  uint32_t operator[](ptrdiff_t word) const {
    uint32_t value;
    std::memcpy(&value, bytes + word * kWordBytes, sizeof value);
    return value;
  }
  void Set(ptrdiff_t word, uint32_t value) const { std::memcpy(bytes + word * kWordBytes, &value, sizeof value); }
  void SetMasked(ptrdiff_t word, uint32_t value, uint32_t mask) const {
    Set(word, (value & mask) | ((*this)[word] & ~mask));
  }

  // Counted in pixel order, from the left.
  Byte& ByteAt(ptrdiff_t index) const { return bytes[std::endian::native == std::endian::little ? index ^ 3 : index]; }
};
using Row = BasicRow<uint8_t>;
using ConstRow = BasicRow<const uint8_t>;

inline ConstRow RowAt(const void* data) { return {static_cast<const uint8_t*>(data)}; }
inline Row RowAt(void* data) { return {static_cast<uint8_t*>(data)}; }

inline void CopyWords(Row to, ConstRow from, int count) {
  std::memmove(to.bytes, from.bytes, static_cast<size_t>(count) * kWordBytes);
}

template <typename Byte>
struct BasicImage {
  Byte* origin = nullptr;
  ptrdiff_t stride = 0;

  operator BasicImage<const uint8_t>() const { return {origin, stride}; }
  BasicRow<Byte> operator[](ptrdiff_t y) const { return {origin + y * stride}; }
  BasicImage From(ptrdiff_t word, ptrdiff_t y) const { return {origin + (y * stride + word * kWordBytes), stride}; }
  BasicImage Inner(int depth = 1) const { return From(kIpMargin * depth / kWordBits, kIpMargin); }
  BasicImage UpsideDown(int height) const { return {origin + (height - 1) * stride, -stride}; }
};
using Image = BasicImage<uint8_t>;
using ConstImage = BasicImage<const uint8_t>;

inline ConstImage ImageAt(const void* data, int stride) { return {static_cast<const uint8_t*>(data), stride}; }
inline Image ImageAt(void* data, int stride) { return {static_cast<uint8_t*>(data), stride}; }

enum class Contents { kUndefined, kZeroed };

// An array from the context's working memory, given back at the end of the scope. False when there is none.
template <typename Element>
class WorkBuffer {
 public:
  WorkBuffer(const IpContext* context, size_t count, Contents contents = Contents::kUndefined) : context_(context) {
    if (context == nullptr || count == 0) return;
    const IpAllocator& memory = context->workMemory;
    data_ =
        static_cast<Element*>(contents == Contents::kZeroed ? memory.calloc(count, sizeof(Element), 0, memory.user)
                                                            : memory.alloc(count * sizeof(Element), 0, memory.user));
  }
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  ~WorkBuffer() {
    if (data_ != nullptr) context_->workMemory.free(data_, 0, context_->workMemory.user);
  }

  explicit operator bool() const { return data_ != nullptr; }
  Element* data() const { return data_; }
  Element& operator[](size_t index) const { return data_[index]; }

 private:
  const IpContext* context_;
  Element* data_ = nullptr;
};

inline bool IsCancelled(const IpContext* context) {
  return context != nullptr && context->progress.callback != nullptr &&
         context->progress.callback(context->progress.user) != 0;
}

inline IpStatus Reported(const IpContext* context, const char* sourcePath, int line, IpStatus status) {
  ipReportError(context, sourcePath, line, status);
  return status;
}

// Clears the leftmost set bit and says where it was, counted from the left.
template <typename Bits>
int TakeLeftmost(Bits& bits) {
  constexpr int kTop = sizeof(Bits) * 8 - 1;
  const int index = std::countl_zero(bits);
  bits ^= Bits{1} << (kTop - index);
  return index;
}

// Hands the pixels first..last, XORed with `flip`, to `visit(position, bits)` 64 at a time for as long as it answers
// true. Pixels outside the range read as 0, and words outside it are not read.
template <typename Visit>
bool ForEachWordPair(ConstRow row, int first, int last, uint32_t flip, Visit visit) {
  if (first > last) return true;
  const int lastWord = WordOf(last);
  uint32_t leftMask = BitsFrom(first);
  for (int word = WordOf(first); word <= lastWord; word += 2, leftMask = kAllOnes) {
    uint32_t left = (row[word] ^ flip) & leftMask;
    uint32_t right = word < lastWord ? row[word + 1] ^ flip : 0;
    if (word + 1 >= lastWord) (word == lastWord ? left : right) &= BitsUpTo(last);
    if (!visit(word * kWordBits, uint64_t{left} << kWordBits | right)) return false;
  }
  return true;
}

// Calls `visit(first, last)` for each run of set bits (of clear bits, with a `flip` of all ones) in first..last, from
// the left, for as long as it answers true. Answers whether it came to the end.
template <typename Visit>
bool ForEachRun(ConstRow row, int first, int last, uint32_t flip, Visit visit) {
  uint64_t open = 0;  // The top bit says that a run comes in from the left.
  int openStart = 0;
  const bool finished = ForEachWordPair(row, first, last, flip, [&](int position, uint64_t bits) {
    if ((bits | open) == 0) return true;
    const uint64_t leftNeighbours = bits >> 1 | open;
    uint64_t starts = bits & ~leftNeighbours;
    uint64_t ends = ~bits & leftNeighbours;
    if (open != 0 && ends != 0 && !visit(openStart, position + TakeLeftmost(ends) - 1)) return false;
    while (ends != 0) {
      if (!visit(position + TakeLeftmost(starts), position + TakeLeftmost(ends) - 1)) return false;
    }
    if (starts != 0) openStart = position + std::countl_zero(starts);
    open = bits << 63;
    return true;
  });
  return finished && (open == 0 || visit(openStart, last));
}

}  // namespace lumorix::ip
