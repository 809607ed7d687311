// Which of a page's texts lie over a rectangle. The column repair asks, for every pair of side-by-side members, whether
// any other text lies over the pair's hull, and the stacking of loose text asks it of every region that joins a stack;
// on a page of specks that is a walk over every text for each question. The page keeps a grid of square cells
// instead, each text filed under the cells its box touches, so that a question looks only at the texts near the
// rectangle. The grid only saves time: where the budget cannot take it, every text is walked.
//
// Boxes change all through layout analysis. While a repair pass runs (LATextCoverScope) it tells the grid of every
// text box it changes (LA_TextBoxChanged), and the text is filed under its new cells as well, staying under the old.
// Between passes nobody tells it: at the first question of a pass the grid compares every text with the box it was
// filed at and refiles those that differ. So the grid may list a text that no longer lies there, never misses one
// that does, and every text it lists is tested on its real box.
//
// The page owns the grid; it lives on the pools.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/pool_allocator.h"
#include "engine/layout/layout_page.h"

namespace lumorix {

class LATextCover {
 public:
  explicit LATextCover(const LAPage& page);
  // About what a grid of the page's texts takes from the pools, its cells and a few filings of each text.
  static int64_t BytesFor(const LAPage& page);

  // Whether it holds every text of the page: one made since calls for a new grid. Deleted texts are passed over.
  bool Matches(const LAPage& page) const { return page.regions.TextsRegistered() == textsRegistered_; }
  // Refiles every text whose box differs from the one it was filed at.
  void Refresh(const LAPage& page);
  void Refile(const LATextRgn& text);  // After its box has changed.
  bool current = true;                 // Refreshed during the running pass: it follows the pass's changes.

  // Whether `test` holds for some text of the page that shares area with `rect`. The texts near it are offered once
  // each, in no particular order, and may include some that no longer lie there; deleted texts are not offered.
  template <typename Test>
  bool Any(const LABox& rect, Test&& test) {
    const CellRange range = RangeOf(rect);
    ++stamp_;
    for (const LATextRgn* text : wide_) {
      if (Offer(*text) && test(*text)) return true;
    }
    if (range.Cells() > static_cast<int64_t>(nodes_.size())) {
      for (const Node& node : nodes_) {
        if (Offer(*node.text) && test(*node.text)) return true;
      }
      return false;
    }
    for (int row = range.top; row <= range.bottom; ++row) {
      for (int column = range.left; column <= range.right; ++column) {
        for (int at = heads_[row * columns_ + column]; at >= 0; at = nodes_[at].next) {
          if (Offer(*nodes_[at].text) && test(*nodes_[at].text)) return true;
        }
      }
    }
    return false;
  }

 private:
  struct CellRange {
    int top = 0;
    int left = 0;
    int bottom = -1;  // Empty until filed.
    int right = -1;
    int64_t Cells() const { return int64_t{bottom - top + 1} * (right - left + 1); }
    bool Holds(int row, int column) const { return row >= top && row <= bottom && column >= left && column <= right; }
  };
  struct Node {
    const LATextRgn* text;
    int next;  // In the same cell, or -1.
  };
  struct Filing {
    const LATextRgn* text = nullptr;  // Ids of deleted texts come back, and a table may share one with a text.
    LABox box;                        // As it was when last filed.
    CellRange range;
    uint32_t stamp = 0;  // The question that last offered it.
    bool wide = false;   // In wide_ rather than in the cells.
  };

  CellRange RangeOf(const LABox& box) const;
  int CellOf(int position, int origin, int count) const;
  // Null for a text that has no filing of its own: one without an id, or one whose id a live text holds. Those are
  // filed only in wide_, once each, and need no stamp.
  Filing* FilingOf(const LATextRgn& text);
  bool Offer(const LATextRgn& text) {
    if (text.deleted) return false;
    Filing* filing = text.id > 0 && text.id < std::ssize(filings_) ? &filings_[text.id] : nullptr;
    return filing == nullptr || filing->text != &text || std::exchange(filing->stamp, stamp_) != stamp_;
  }

  int textsRegistered_ = 0;
  int originX_ = 0;
  int originY_ = 0;
  int cellSize_ = 1;
  int columns_ = 1;
  int rows_ = 1;
  uint32_t stamp_ = 0;
  PoolVector<int> heads_;  // The first node of each cell, row by row, or -1.
  PoolVector<Node> nodes_;
  PoolVector<const LATextRgn*> wide_;  // Texts over too many cells to file in each: offered to every question.
  PoolVector<Filing> filings_;         // By text id, for the texts that have one.
};

// Marks a column repair pass as running for as long as it lives; nested ones change nothing.
class LATextCoverScope {
 public:
  explicit LATextCoverScope(LAPage& page);
  ~LATextCoverScope();
  LATextCoverScope(const LATextCoverScope&) = delete;
  LATextCoverScope& operator=(const LATextCoverScope&) = delete;

 private:
  LAPage* page_;  // Null when an outer scope marks the page.
};

// The page's grid, built or brought up to date. Only while a pass is running.
LATextCover& LA_TextCover(LAPage& page);
// The same, or null when the grid would have to be built and the budget is down to its reserve or cannot take it:
// the grid only saves time, and the caller walks every text instead.
LATextCover* LA_TextCoverWithinBudget(LAPage& page);
// Refiles the text in the page's grid, while a pass is running that the grid follows.
void LA_TextBoxChanged(LAPage& page, const LATextRgn& text);

}  // namespace lumorix
