// Erosion and dilation share one body: a pixel stays white under dilation exactly when all the reflected element's
// black cells see white, which is a hit-or-miss match too.
//
// A result row is made column by column of the element. The cells of a column are matched on unshifted source words,
// and that match is shifted into place once; equal neighbouring columns, as in lines and bricks, share it.
#include "ipshared/src/i_internal.h"
#include "ipshared/src/i_morph.h"
#include "ipshared/src/i_rastop.h"

namespace lumorix {
namespace {

using namespace ip;

enum class Operation { kErode, kDilate };

constexpr int kStretchWords = 256;  // Wider rows are done in several stretches, so that the scratch fits the stack.
constexpr int kShiftSlack = 2;      // Words beyond the stretch that shifts by 0..63 bits read.

// The element as a pattern that the source must match.
class Pattern {
 public:
  Pattern(const IpElement& element, Operation operation)
      : element_(element), reflected_(operation == Operation::kDilate) {}

  int width() const { return element_.width; }
  int height() const { return element_.height; }
  int OffsetX(int column) const { return column - (reflected_ ? width() - 1 - element_.originX : element_.originX); }
  int OffsetY(int row) const { return row - (reflected_ ? height() - 1 - element_.originY : element_.originY); }

  uint8_t Cell(int column, int row) const {
    const int index = row * width() + column;
    if (reflected_) return element_.cells[width() * height() - 1 - index] == kIpCellBlack ? kIpCellWhite : kIpCellAny;
    return element_.cells[index] <= kIpCellWhite ? element_.cells[index] : kIpCellAny;
  }

  bool ColumnsAreEqual(int a, int b) const {
    for (int row = 0; row < height(); ++row) {
      if (Cell(a, row) != Cell(b, row)) return false;
    }
    return true;
  }

 private:
  IpElement element_;
  bool reflected_;
};

struct Source {
  ConstImage rows;
  int width;
  int height;
};

enum class ColumnMatch { kEverywhere, kNowhere, kInWords };

// Where one column of the pattern matches around row `y`, for `count` source words from `firstWord` on.
ColumnMatch MatchColumn(const Source& source, const Pattern& pattern, int column, int y, int firstWord, int count,
                        uint32_t* match) {
  const int sourceWords = WordsFor(source.width);
  const int begin = std::clamp(-firstWord, 0, count);
  const int end = std::clamp(sourceWords - firstWord, begin, count);
  uint32_t outside = kAllOnes;
  bool started = false;
  for (int row = 0; row < pattern.height(); ++row) {
    const uint8_t cell = pattern.Cell(column, row);
    if (cell == kIpCellAny) continue;
    const int sourceY = y + pattern.OffsetY(row);
    if (sourceY < 0 || sourceY >= source.height) {
      if (cell == kIpCellBlack) return ColumnMatch::kNowhere;
      continue;
    }
    const uint32_t flip = cell == kIpCellWhite ? kAllOnes : 0;
    const ConstRow words = source.rows[sourceY].From(firstWord + begin);
    uint32_t* const inside = match + begin;
    if (started) {
      for (int word = 0; word < end - begin; ++word) inside[word] &= words[word] ^ flip;
    } else {
      for (int word = 0; word < end - begin; ++word) inside[word] = words[word] ^ flip;
    }
    started = true;
    outside &= flip;
  }
  if (!started) return ColumnMatch::kEverywhere;

  std::fill(match, match + begin, outside);
  std::fill(match + end, match + count, outside);
  if (begin < end && firstWord + end == sourceWords) {
    const uint32_t pixels = BitsUpTo(source.width - 1);
    match[end - 1] = (match[end - 1] & pixels) | (outside & ~pixels);
  }
  return ColumnMatch::kInWords;
}

// Answers whether any bit of the result is left.
bool AndShifted(uint32_t* result, const uint32_t* match, int count, int shift) {
  uint32_t left = 0;
  if (shift == 0) {
    for (int word = 0; word < count; ++word) left |= result[word] &= match[word];
  } else {
    for (int word = 0; word < count; ++word) {
      left |= result[word] &= match[word] << shift | match[word + 1] >> (kWordBits - shift);
    }
  }
  return left != 0;
}

// Where the whole pattern matches in `count` words of row `y`. False stands for nowhere.
bool MatchStretch(const Source& source, const Pattern& pattern, int y, int firstWord, int count, uint32_t* result) {
  uint32_t match[kStretchWords + kShiftSlack];
  ColumnMatch kind = ColumnMatch::kEverywhere;
  int matchLead = 0;
  std::fill_n(result, count, kAllOnes);
  for (int column = 0; column < pattern.width(); ++column) {
    const int offset = pattern.OffsetX(column);
    if (column == 0 || WordOf(offset) - matchLead >= kShiftSlack || !pattern.ColumnsAreEqual(column, column - 1)) {
      matchLead = WordOf(offset);
      kind = MatchColumn(source, pattern, column, y, firstWord + matchLead, count + kShiftSlack, match);
    }
    if (kind == ColumnMatch::kEverywhere) continue;
    if (kind == ColumnMatch::kNowhere) return false;
    if (!AndShifted(result, match + (WordOf(offset) - matchLead), count, BitOf(offset))) return false;
  }
  return true;
}

void MatchImage(const Source& source, const Pattern& pattern, uint32_t flip, Image destination) {
  const int rowWords = WordsFor(source.width);
  uint32_t result[kStretchWords];
  for (int y = 0; y < source.height; ++y) {
    for (int firstWord = 0; firstWord < rowWords; firstWord += kStretchWords) {
      const int count = std::min(kStretchWords, rowWords - firstWord);
      if (!MatchStretch(source, pattern, y, firstWord, count, result)) std::fill_n(result, count, 0);
      const Row row = destination[y].From(firstWord);
      for (int word = 0; word < count - 1; ++word) row.Set(word, result[word] ^ flip);
      const bool endsRow = firstWord + count == rowWords;
      row.SetMasked(count - 1, result[count - 1] ^ flip, endsRow ? BitsUpTo(source.width - 1) : kAllOnes);
    }
  }
}

IpStatus Apply(const IpContext* context, Operation operation, void* destination, const void* source, int framedWidth,
               int framedHeight, int sourceStride, int destinationStride, const IpElement& element) {
  const bool dilates = operation == Operation::kDilate;
  const int width = std::max(framedWidth - kIpFrame, 0);
  const int height = std::max(framedHeight - kIpFrame, 0);
  if (element.width == 1 && element.height == 1) {
    const bool inverts = element.cells[0] == kIpCellWhite && !dilates;
    if (element.cells[0] != kIpCellBlack && !inverts) return kIpOk;
    return i_RasterOp(context, {destination, destinationStride, kIpMargin, kIpMargin}, width, height,
                      (inverts ? kIpNotSource : kIpCopy) | kIpNoClip, {source, sourceStride, kIpMargin, kIpMargin});
  }
  if (element.width < 1 || element.height < 1) return kIpBadArgument;
  if (dilates && (sourceStride < 1 || destinationStride < 1)) return kIpBadArgument;
  MatchImage({ImageAt(source, sourceStride).Inner(), width, height}, Pattern(element, operation),
             dilates ? kAllOnes : 0, ImageAt(destination, destinationStride).Inner());
  return kIpOk;
}

}  // namespace

IpStatus i_Erode(const IpContext* context, void* destination, const void* source, int framedWidth, int framedHeight,
                 int sourceStride, int destinationStride, const IpElement& element) {
  return Apply(context, Operation::kErode, destination, source, framedWidth, framedHeight, sourceStride,
               destinationStride, element);
}

IpStatus i_Dilate(const IpContext* context, void* destination, const void* source, int framedWidth, int framedHeight,
                  int sourceStride, int destinationStride, const IpElement& element) {
  return Apply(context, Operation::kDilate, destination, source, framedWidth, framedHeight, sourceStride,
               destinationStride, element);
}

}  // namespace lumorix
