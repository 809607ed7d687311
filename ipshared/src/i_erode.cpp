// Erosion and dilation share one body: a pixel stays white under dilation exactly when all the reflected element's
// black cells see white, which is a hit-or-miss match too.
//
// The image is done in bands. A band is copied with a white border as wide as the element reaches, which makes it one
// long string of words in which every cell of the element is a fixed offset. The cells of a column are matched on
// unshifted words, and that match is shifted into place once; equal neighbouring columns, as in bricks, share it.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ipshared/src/i_internal.h"
#include "ipshared/src/i_morph.h"
#include "ipshared/src/i_rastop.h"

namespace lumorix {
namespace {

using namespace ip;

enum class Operation { kErode, kDilate };

constexpr int kBandWords = 1536;  // Small enough for a band and its two results to stay in the first-level cache.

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

 private:
  IpElement element_;
  bool reflected_;
};

struct Source {
  ConstImage rows;
  int width;
  int height;
};

// The first cell of a match is copied into the result, which saves filling it with ones; the others are joined in.
enum class Combine { kCopy, kJoin };

// How the cells' words are joined. A pattern whose cells are all white matches where none of them sees ink: the OR of
// the unflipped words is its complement, which spares flipping every word of every cell, and one flip of the result
// (none for dilation, whose own flip cancels it) gives the same bits.
enum class Join { kAnd, kOr };

template <Join join>
constexpr uint32_t kJoinIdentity = join == Join::kAnd ? kAllOnes : 0;

template <Join join>
uint32_t Joined(uint32_t a, uint32_t b) {
  return join == Join::kAnd ? a & b : a | b;
}

template <Combine combine, Join join>
void Put(uint32_t& result, uint32_t word) {
  if constexpr (combine == Combine::kCopy) {
    result = word;
  } else {
    result = Joined<join>(result, word);
  }
}

// `Flips` says whether `flip` may be other than 0; without it the loops have one operation fewer a word.
template <Combine combine, Join join, bool Flips>
void CombineWords(uint32_t* result, const uint32_t* words, size_t count, uint32_t flip) {
  for (size_t word = 0; word < count; ++word)
    Put<combine, join>(result[word], Flips ? words[word] ^ flip : words[word]);
}

template <Combine combine, Join join, bool Flips>
void CombineShiftedWords(uint32_t* result, const uint32_t* words, size_t count, int shift, uint32_t flip) {
  if (shift == 0) return CombineWords<combine, join, Flips>(result, words, count, flip);
  for (size_t word = 0; word < count; ++word) {
    const uint32_t shifted = words[word] << shift | words[word + 1] >> (kWordBits - shift);
    Put<combine, join>(result[word], Flips ? shifted ^ flip : shifted);
  }
}

template <Combine combine, Join join>
void CombineShiftedWords(uint32_t* result, const uint32_t* words, size_t count, int shift, uint32_t flip) {
  if (flip == 0) return CombineShiftedWords<combine, join, false>(result, words, count, shift, flip);
  CombineShiftedWords<combine, join, true>(result, words, count, shift, flip);
}

// A column's words from `offset` bits on; a shift of 0 reads no word beyond the one that it takes.
template <bool kShifts>
uint32_t ShiftedWord(const uint32_t* words, size_t word, int shift) {
  if constexpr (!kShifts) return words[word];
  return words[word] << shift | words[word + 1] >> (kWordBits - shift);
}

// Two columns joined in one pass: the copy of the first and the join of the second, without storing what lies
// between.
template <Join join, bool kFirstShifts, bool kSecondShifts>
void CombineTwoColumns(uint32_t* result, const uint32_t* first, int firstShift, uint32_t firstFlip,
                       const uint32_t* second, int secondShift, uint32_t secondFlip, size_t count) {
  for (size_t word = 0; word < count; ++word) {
    result[word] = Joined<join>(ShiftedWord<kFirstShifts>(first, word, firstShift) ^ firstFlip,
                                ShiftedWord<kSecondShifts>(second, word, secondShift) ^ secondFlip);
  }
}

template <Join join>
void CombineTwoColumns(uint32_t* result, const uint32_t* first, int firstShift, uint32_t firstFlip,
                       const uint32_t* second, int secondShift, uint32_t secondFlip, size_t count) {
  const auto combine = [&]<bool kFirstShifts, bool kSecondShifts>() {
    CombineTwoColumns<join, kFirstShifts, kSecondShifts>(result, first, firstShift, firstFlip, second, secondShift,
                                                         secondFlip, count);
  };
  if (firstShift != 0 && secondShift != 0) return combine.template operator()<true, true>();
  if (firstShift != 0) return combine.template operator()<true, false>();
  if (secondShift != 0) return combine.template operator()<false, true>();
  combine.template operator()<false, false>();
}

// Up to this many cells of a column are matched in one pass over the band, in blocks of words that compilers turn
// into vector operations. The cells are joined in another order than one pass each would, which gives the same bits.
constexpr size_t kCellsAtOnce = 4;
constexpr size_t kBlockWords = 4;

struct Block {
  uint32_t words[kBlockWords];
};

Block LoadBlock(const uint32_t* words, uint32_t flip) {
  Block block;
  std::memcpy(block.words, words, sizeof block.words);
  for (uint32_t& bits : block.words) bits ^= flip;
  return block;
}

Block LoadBlock(const uint32_t* words) {
  Block block;
  std::memcpy(block.words, words, sizeof block.words);
  return block;
}

template <Join join>
void JoinInto(Block& block, const Block& other) {
  for (size_t word = 0; word < kBlockWords; ++word)
    block.words[word] = Joined<join>(block.words[word], other.words[word]);
}

// result = (rows[0] ^ flips[0]) & (rows[1] ^ flips[1]) & ... (| for Join::kOr, whose flips are 0), joined into what
// it holds for Combine::kJoin.
template <Combine combine, Join join, size_t... kCell>
void CombineRows(uint32_t* result, const std::array<const uint32_t*, sizeof...(kCell)>& rows,
                 const std::array<uint32_t, sizeof...(kCell)>& flips, size_t count, std::index_sequence<kCell...>) {
  size_t word = 0;
  for (; word + kBlockWords <= count; word += kBlockWords) {
    Block block;
    if constexpr (combine == Combine::kCopy) {
      std::fill_n(block.words, kBlockWords, kJoinIdentity<join>);
    } else {
      block = LoadBlock(result + word);
    }
    if constexpr (join == Join::kAnd) {
      (JoinInto<join>(block, LoadBlock(rows[kCell] + word, flips[kCell])), ...);
    } else {
      (JoinInto<join>(block, LoadBlock(rows[kCell] + word)), ...);
    }
    std::memcpy(result + word, block.words, sizeof block.words);
  }
  for (; word < count; ++word) {
    if constexpr (join == Join::kAnd) {
      Put<combine, join>(result[word], ((rows[kCell][word] ^ flips[kCell]) & ...));
    } else {
      Put<combine, join>(result[word], (rows[kCell][word] | ...));
    }
  }
}

// The cells that matter in one column of the pattern.
struct PatternColumn {
  struct Cell {
    int row;
    uint32_t flip;  // Makes the pixels that match ones.
    bool operator==(const Cell&) const = default;
  };
  int offset;
  std::vector<Cell> cells;
};

std::vector<PatternColumn> ColumnsThatMatter(const Pattern& pattern) {
  std::vector<PatternColumn> columns;
  for (int x = 0; x < pattern.width(); ++x) {
    PatternColumn column = {pattern.OffsetX(x), {}};
    for (int row = 0; row < pattern.height(); ++row) {
      const uint8_t cell = pattern.Cell(x, row);
      if (cell != kIpCellAny) column.cells.push_back({row, cell == kIpCellWhite ? kAllOnes : 0});
    }
    if (!column.cells.empty()) columns.push_back(std::move(column));
  }
  return columns;
}

// When every cell is white, clears their flips and says that the columns are to be joined by OR into the complement.
bool ComplementIfAllWhite(std::vector<PatternColumn>& columns) {
  const auto white = [](const PatternColumn::Cell& cell) { return cell.flip == kAllOnes; };
  const bool allWhite = !columns.empty() && std::ranges::all_of(columns, [&](const PatternColumn& column) {
    return std::ranges::all_of(column.cells, white);
  });
  if (!allWhite) return false;
  for (PatternColumn& column : columns) {
    for (PatternColumn::Cell& cell : column.cells) cell.flip = 0;
  }
  return true;
}

// A gap between rows is a word or two, for which a call to memset costs more than the stores.
void ClearFewWords(uint32_t* words, size_t count) {
  // Written out, as the compiler turns a loop back into the call.
  switch (count) {
    case 3: words[2] = 0; [[fallthrough]];
    case 2: words[1] = 0; [[fallthrough]];
    case 1: words[0] = 0; [[fallthrough]];
    case 0: return;
    default: std::fill_n(words, count, 0);
  }
}

// The border after one row and the border before the next are one run of words.
void WhitenBorders(uint32_t* band, size_t bandWords, size_t leftBorder, size_t rowWords, size_t pitch) {
  std::fill_n(band, leftBorder, 0);
  for (size_t rowEnd = leftBorder + rowWords; rowEnd < bandWords; rowEnd += pitch) {
    ClearFewWords(band + rowEnd, std::min(pitch - rowWords, bandWords - rowEnd));
  }
}

class BandMatcher {
 public:
  BandMatcher(const IpContext* context, const Source& source, const Pattern& pattern)
      : source_(source),
        columns_(ColumnsThatMatter(pattern)),
        firstRowOffset_(pattern.OffsetY(0)),
        extraRows_(pattern.height() - 1),
        rowWords_(WordsFor(source.width)),
        leftBorder_(std::max(-WordOf(pattern.OffsetX(0)), 0)),
        pitch_(leftBorder_ + rowWords_ + WordsFor(std::max(pattern.OffsetX(pattern.width() - 1), 0))),
        bandRows_(std::min(std::max<int>(kBandWords / pitch_, pattern.height()), source.height)),
        band_(context, (bandRows_ + extraRows_) * pitch_),
        columnMatch_(context, bandRows_ * pitch_),
        result_(context, bandRows_ * pitch_),
        complemented_(ComplementIfAllWhite(columns_)) {
    if (HasMemory()) WhitenBandBorders();
  }

  bool HasMemory() const { return band_ && columnMatch_ && result_; }

  void MatchImage(uint32_t flip, Image destination) {
    for (int top = 0; top < source_.height; top += bandRows_) {
      const int rows = std::min(bandRows_, source_.height - top);
      LoadBand(top + firstRowOffset_, rows + extraRows_);
      if (complemented_) {
        MatchBand<Join::kOr>(rows);
      } else {
        MatchBand<Join::kAnd>(rows);
      }
      StoreResult(rows, complemented_ ? ~flip : flip, destination.From(0, top));
    }
  }

 private:
  void WhitenBandBorders() {
    WhitenBorders(band_.data(), (bandRows_ + extraRows_) * pitch_, leftBorder_, rowWords_, pitch_);
  }

  void LoadBand(int top, int rows) {
    const uint32_t lastPixels = BitsUpTo(source_.width - 1);
    uint32_t* words = band_.data() + leftBorder_;
    for (int y = top; y < top + rows; ++y, words += pitch_) {
      if (y < 0 || y >= source_.height) {
        std::fill_n(words, rowWords_, 0);
        continue;
      }
      const ConstRow row = source_.rows[y];
      CopyWords(RowAt(words), row, rowWords_ - 1);
      words[rowWords_ - 1] = row[rowWords_ - 1] & lastPixels;
    }
  }

  // The words of a band's result that hold its rows.
  size_t ResultWords(int rows) const { return (rows - 1) * pitch_ + rowWords_; }

  // The result has the band's pitch and no left border.
  template <Join join>
  void MatchBand(int rows) {
    const size_t count = ResultWords(rows);
    // An element of "any" cells matches everywhere.
    if (columns_.empty()) std::fill_n(result_.data(), count, kAllOnes);
    // A single column of cells on a word boundary, as in a vertical line, is matched straight into the result.
    if (columns_.size() == 1 && columns_[0].cells.size() > 1 && BitOf(columns_[0].offset) == 0) {
      MatchColumn<join>(columns_[0], result_.data(), leftBorder_ + WordOf(columns_[0].offset), count);
      return;
    }
    const PatternColumn* matched = nullptr;
    for (const PatternColumn& column : columns_) {
      const uint32_t* match = columnMatch_.data();
      uint32_t flip = 0;
      if (column.cells.size() == 1) {
        match = band_.data() + column.cells[0].row * pitch_;
        flip = column.cells[0].flip;
      } else if (matched == nullptr || matched->cells != column.cells) {
        MatchColumn<join>(column, columnMatch_.data(), 0, rows * pitch_);
        matched = &column;
      }
      const uint32_t* const from = match + (leftBorder_ + WordOf(column.offset));
      if (&column == &columns_.front()) {
        CombineShiftedWords<Combine::kCopy, join>(result_.data(), from, count, BitOf(column.offset), flip);
      } else {
        CombineShiftedWords<Combine::kJoin, join>(result_.data(), from, count, BitOf(column.offset), flip);
      }
    }
  }

  // A column has at least one cell. `into[i]` is the match at band word `start + i` of the column's first row.
  template <Join join>
  void MatchColumn(const PatternColumn& column, uint32_t* into, size_t start, size_t count) {
    const std::span<const PatternColumn::Cell> cells = column.cells;
    for (size_t first = 0; first < cells.size(); first += kCellsAtOnce) {
      const auto group = cells.subspan(first, std::min(kCellsAtOnce, cells.size() - first));
      if (first == 0) {
        MatchCells<Combine::kCopy, join>(group, into, start, count);
      } else {
        MatchCells<Combine::kJoin, join>(group, into, start, count);
      }
    }
  }

  template <Combine combine, Join join>
  void MatchCells(std::span<const PatternColumn::Cell> cells, uint32_t* into, size_t start, size_t count) {
    switch (cells.size()) {
      case 1: return MatchCells<combine, join>(cells, into, start, count, std::make_index_sequence<1>{});
      case 2: return MatchCells<combine, join>(cells, into, start, count, std::make_index_sequence<2>{});
      case 3: return MatchCells<combine, join>(cells, into, start, count, std::make_index_sequence<3>{});
      default: return MatchCells<combine, join>(cells, into, start, count, std::make_index_sequence<kCellsAtOnce>{});
    }
  }

  template <Combine combine, Join join, size_t... kCell>
  void MatchCells(std::span<const PatternColumn::Cell> cells, uint32_t* into, size_t start, size_t count,
                  std::index_sequence<kCell...> indices) {
    const std::array<const uint32_t*, sizeof...(kCell)> rows = {(band_.data() + cells[kCell].row * pitch_ + start)...};
    const std::array<uint32_t, sizeof...(kCell)> flips = {cells[kCell].flip...};
    CombineRows<combine, join>(into, rows, flips, count, indices);
  }

  // The flip is made as the rows are copied out.
  void StoreResult(int rows, uint32_t flip, Image destination) {
    const uint32_t lastPixels = BitsUpTo(source_.width - 1);
    // A last word that the image fills is copied too: the pixels that it would keep are none, and are not read.
    const bool fillsLastWord = lastPixels == kAllOnes;
    const int wholeWords = fillsLastWord ? rowWords_ : rowWords_ - 1;
    const uint32_t* words = result_.data();
    for (int y = 0; y < rows; ++y, words += pitch_) {
      const Row row = destination[y];
      if (flip == 0) {
        CopyWords(row, RowAt(words), wholeWords);
      } else {
        for (int word = 0; word < wholeWords; ++word) row.Set(word, words[word] ^ flip);
      }
      if (!fillsLastWord) row.SetMasked(rowWords_ - 1, words[rowWords_ - 1] ^ flip, lastPixels);
    }
  }

  const Source source_;
  std::vector<PatternColumn> columns_;  // Changed only by the constructor, when it complements an all-white pattern.
  const int firstRowOffset_;
  const int extraRows_;  // That a band needs beyond those of its result.
  const int rowWords_;
  const int leftBorder_;  // In words, like the pitch.
  const size_t pitch_;
  const int bandRows_;
  // Only the band's borders are white from the start; each band fills what it reads of the rest.
  const WorkBuffer<uint32_t> band_;
  const WorkBuffer<uint32_t> columnMatch_;
  const WorkBuffer<uint32_t> result_;
  const bool complemented_;  // Columns joined by OR: the result is the complement of the match.
};

// Elements of one row: each row of the result depends on that row of the source alone, so a band goes through every
// pass while it is loaded. Each result is laid out as a band itself, with the borders that all passes need, and
// becomes the next pass's band once its borders are white again and its pixels past the width are cleared.
class RowPassChain {
 public:
  struct Step {
    std::vector<PatternColumn> columns;
    bool complemented;
    uint32_t flip;  // Turns the joined columns into the pass's result.
  };

  RowPassChain(const IpContext* context, const Source& source, std::span<const IpRowPass> passes)
      : source_(source), rowWords_(WordsFor(source.width)), lastPixels_(BitsUpTo(source.width - 1)) {
    int rightBorder = 0;
    for (const IpRowPass& pass : passes) {
      const Pattern pattern(*pass.element, pass.dilates ? Operation::kDilate : Operation::kErode);
      leftBorder_ = std::max(leftBorder_, -WordOf(pattern.OffsetX(0)));
      rightBorder = std::max(rightBorder, WordsFor(std::max(pattern.OffsetX(pattern.width() - 1), 0)));
      Step step{ColumnsThatMatter(pattern), false, pass.dilates ? kAllOnes : 0};
      step.complemented = ComplementIfAllWhite(step.columns);
      if (step.complemented) step.flip = ~step.flip;
      steps_.push_back(std::move(step));
    }
    pitch_ = leftBorder_ + rowWords_ + rightBorder;
    bandRows_ = std::min(std::max<int>(kBandWords / pitch_, 1), source.height);
    const size_t bandWords = bandRows_ * pitch_;
    // The first band finds its borders white; each result is whitened before it is read as a band, all but the left
    // border of the first row, which nothing writes.
    first_.emplace(context, bandWords);
    second_.emplace(context, bandWords);
    if (!HasMemory()) return;
    from_ = first_->data();
    to_ = second_->data();
    WhitenBorders(from_, bandWords, leftBorder_, rowWords_, pitch_);
    std::fill_n(to_, leftBorder_, 0);
  }

  bool HasMemory() const { return *first_ && *second_; }

  void Run(Image destination) {
    for (int top = 0; top < source_.height; top += bandRows_) {
      const int rows = std::min(bandRows_, source_.height - top);
      LoadBand(top, rows);
      const size_t count = (rows - 1) * pitch_ + rowWords_;
      for (size_t step = 0; step < steps_.size(); ++step) {
        if (steps_[step].complemented) {
          Match<Join::kOr>(steps_[step], count);
        } else {
          Match<Join::kAnd>(steps_[step], count);
        }
        if (step + 1 == steps_.size()) break;
        Whiten(rows, steps_[step].flip);
        std::swap(from_, to_);
      }
      StoreResult(rows, steps_.back().flip, destination.From(0, top));
    }
  }

 private:
  void LoadBand(int top, int rows) {
    uint32_t* words = from_ + leftBorder_;
    for (int y = top; y < top + rows; ++y, words += pitch_) {
      const ConstRow row = source_.rows[y];
      CopyWords(RowAt(words), row, rowWords_ - 1);
      words[rowWords_ - 1] = row[rowWords_ - 1] & lastPixels_;
    }
  }

  template <Join join>
  void Match(const Step& step, size_t count) {
    uint32_t* const result = to_ + leftBorder_;
    if (step.columns.empty()) std::fill_n(result, count, kAllOnes);
    const auto columnWords = [&](const PatternColumn& column) { return from_ + (leftBorder_ + WordOf(column.offset)); };
    if (step.columns.size() == 2) {
      const PatternColumn& first = step.columns[0];
      const PatternColumn& second = step.columns[1];
      return CombineTwoColumns<join>(result, columnWords(first), BitOf(first.offset), first.cells[0].flip,
                                     columnWords(second), BitOf(second.offset), second.cells[0].flip, count);
    }
    bool written = false;
    for (const PatternColumn& column : step.columns) {
      const uint32_t* const from = from_ + (leftBorder_ + WordOf(column.offset));
      const uint32_t flip = column.cells[0].flip;
      if (written) {
        CombineShiftedWords<Combine::kJoin, join>(result, from, count, BitOf(column.offset), flip);
      } else {
        CombineShiftedWords<Combine::kCopy, join>(result, from, count, BitOf(column.offset), flip);
      }
      written = true;
    }
  }

  // Makes the result what a pass of its own would have stored, and what the next pass would have loaded.
  void Whiten(int rows, uint32_t flip) {
    const size_t gap = pitch_ - rowWords_;
    uint32_t* words = to_ + leftBorder_;
    for (int y = 0; y < rows; ++y, words += pitch_) {
      if (flip != 0) {
        for (int word = 0; word < rowWords_; ++word) words[word] ^= flip;
      }
      words[rowWords_ - 1] &= lastPixels_;
      ClearFewWords(words + rowWords_, y + 1 < rows ? gap : gap - leftBorder_);
    }
  }

  void StoreResult(int rows, uint32_t flip, Image destination) const {
    const bool fillsLastWord = lastPixels_ == kAllOnes;
    const int wholeWords = fillsLastWord ? rowWords_ : rowWords_ - 1;
    const uint32_t* words = to_ + leftBorder_;
    for (int y = 0; y < rows; ++y, words += pitch_) {
      const Row row = destination[y];
      if (flip == 0) {
        CopyWords(row, RowAt(words), wholeWords);
      } else {
        for (int word = 0; word < wholeWords; ++word) row.Set(word, words[word] ^ flip);
      }
      if (!fillsLastWord) row.SetMasked(rowWords_ - 1, words[rowWords_ - 1] ^ flip, lastPixels_);
    }
  }

  const Source source_;
  const int rowWords_;
  const uint32_t lastPixels_;
  std::vector<Step> steps_;
  int leftBorder_ = 0;  // In words, like the pitch.
  size_t pitch_ = 0;
  int bandRows_ = 0;
  std::optional<WorkBuffer<uint32_t>> first_;  // Sized once the borders are known.
  std::optional<WorkBuffer<uint32_t>> second_;
  uint32_t* from_ = nullptr;  // One of the two, the band that the next pass reads.
  uint32_t* to_ = nullptr;
};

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
  if (width == 0 || height == 0) return kIpOk;
  BandMatcher matcher(context, {ImageAt(source, sourceStride).Inner(), width, height}, Pattern(element, operation));
  if (!matcher.HasMemory()) return kIpOutOfMemory;
  matcher.MatchImage(dilates ? kAllOnes : 0, ImageAt(destination, destinationStride).Inner());
  return kIpOk;
}

}  // namespace

IpStatus i_ApplyRowPasses(const IpContext* context, void* destination, const void* source, int framedWidth,
                          int framedHeight, int sourceStride, int destinationStride,
                          std::span<const IpRowPass> passes) {
  if (passes.empty()) return kIpBadArgument;
  for (const IpRowPass& pass : passes) {
    if (pass.element == nullptr || pass.element->height != 1 || pass.element->width < 2) return kIpBadArgument;
  }
  if (sourceStride < 1 || destinationStride < 1) return kIpBadArgument;
  const int width = std::max(framedWidth - kIpFrame, 0);
  const int height = std::max(framedHeight - kIpFrame, 0);
  if (width == 0 || height == 0) return kIpOk;
  RowPassChain chain(context, {ImageAt(source, sourceStride).Inner(), width, height}, passes);
  if (!chain.HasMemory()) return kIpOutOfMemory;
  chain.Run(ImageAt(destination, destinationStride).Inner());
  return kIpOk;
}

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
