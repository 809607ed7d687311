#include "engine/layout/text_cover.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/pool.h"
#include "engine/core/pool_containers.h"

namespace lumorix {
namespace {

// A text over more cells than this is offered to every question instead: a page of full-width lines would otherwise
// file each line in a whole row of cells.
constexpr int64_t kMostCellsPerText = 64;

// The extent of a box that either order of its edges gives, as the overlap tests read it.
LABox Normalized(const LABox& box) {
  return {std::min(box.top, box.bottom), std::min(box.left, box.right), std::max(box.top, box.bottom),
          std::max(box.left, box.right)};
}

}  // namespace

LATextCover::LATextCover(const LAPage& page) : textsRegistered_(page.regions.TextsRegistered()) {
  LABox hull = {};
  int largestId = 0;
  bool first = true;
  for (const LATextRgn* text : page.regions.Texts()) {
    const LABox box = Normalized(*text);
    if (first) hull = box;
    hull.ExtendBox(box);
    first = false;
    largestId = std::max(largestId, text->id);
  }
  originX_ = hull.left;
  originY_ = hull.top;
  // About one cell for each text, so that a speck's neighbourhood holds a few texts; a long strip of a page gets no
  // more cells than a few for each text either.
  const int64_t width = int64_t{hull.right} - hull.left + 1;
  const int64_t height = int64_t{hull.bottom} - hull.top + 1;
  const int64_t texts = std::max(page.regions.Texts().Count(), 1);
  int64_t cellSize = std::max<int64_t>(
      1, static_cast<int64_t>(std::ceil(
             std::sqrt(static_cast<double>(width) * static_cast<double>(height) / static_cast<double>(texts)))));
  const auto cellsAcross = [&](int64_t length) { return (length - 1) / cellSize + 1; };
  while (cellsAcross(width) * cellsAcross(height) > 4 * texts + 64) cellSize *= 2;
  cellSize_ = static_cast<int>(std::min<int64_t>(cellSize, std::numeric_limits<int>::max()));
  columns_ = static_cast<int>(cellsAcross(width));
  rows_ = static_cast<int>(cellsAcross(height));
  heads_.assign(static_cast<size_t>(columns_) * rows_, -1);
  filings_.resize(static_cast<size_t>(largestId) + 1);
  for (const LATextRgn* text : page.regions.Texts()) Refile(*text);
}

int64_t LATextCover::BytesFor(const LAPage& page) {
  constexpr int64_t kFilingsPerText = 4;
  const int64_t texts = page.regions.Texts().Count();
  const int64_t cells = 4 * texts + 64;
  return cells * static_cast<int64_t>(sizeof(int)) +
         texts * (kFilingsPerText * static_cast<int64_t>(sizeof(Node)) + static_cast<int64_t>(sizeof(Filing)));
}

int LATextCover::CellOf(int position, int origin, int count) const {
  if (position <= origin) return 0;
  return static_cast<int>(std::min<int64_t>((int64_t{position} - origin) / cellSize_, count - 1));
}

LATextCover::CellRange LATextCover::RangeOf(const LABox& box) const {
  const LABox extent = Normalized(box);
  return {CellOf(extent.top, originY_, rows_), CellOf(extent.left, originX_, columns_),
          CellOf(extent.bottom, originY_, rows_), CellOf(extent.right, originX_, columns_)};
}

LATextCover::Filing* LATextCover::FilingOf(const LATextRgn& text) {
  if (text.id <= 0) return nullptr;
  if (text.id >= std::ssize(filings_)) filings_.resize(static_cast<size_t>(text.id) + 1);
  Filing& filing = filings_[text.id];
  if (filing.text == &text) return &filing;
  if (filing.text != nullptr && !filing.text->deleted) return nullptr;
  filing = Filing{};
  filing.text = &text;  // What the deleted text left in the cells is passed over.
  return &filing;
}

// Files the text under every cell of its box that it is not filed under yet; its cells become the hull of both.
void LATextCover::Refile(const LATextRgn& text) {
  if (text.deleted) return;
  Filing* const filing = FilingOf(text);
  if (filing == nullptr) {
    if (std::find(wide_.begin(), wide_.end(), &text) == wide_.end()) wide_.push_back(&text);
    return;
  }
  filing->box = text;
  if (filing->wide) return;
  const CellRange old = filing->range;
  const CellRange range = RangeOf(text);
  CellRange hull = range;
  if (old.Cells() > 0) {
    hull = {std::min(old.top, range.top), std::min(old.left, range.left), std::max(old.bottom, range.bottom),
            std::max(old.right, range.right)};
  }
  if (hull.Cells() > kMostCellsPerText) {
    filing->wide = true;
    wide_.push_back(&text);
    return;
  }
  filing->range = hull;
  for (int row = hull.top; row <= hull.bottom; ++row) {
    for (int column = hull.left; column <= hull.right; ++column) {
      if (old.Holds(row, column)) continue;
      int& head = heads_[row * columns_ + column];
      nodes_.push_back({&text, head});
      head = static_cast<int>(nodes_.size()) - 1;
    }
  }
}

void LATextCover::Refresh(const LAPage& page) {
  for (const LATextRgn* text : page.regions.Texts()) {
    const Filing* filing = FilingOf(*text);
    if (filing == nullptr || filing->box != static_cast<const LABox&>(*text) || filing->range.Cells() == 0) {
      Refile(*text);
    }
  }
  current = true;
}

LATextCoverScope::LATextCoverScope(LAPage& page) : page_(page.textCoverOpen ? nullptr : &page) {
  if (page_ != nullptr) page_->textCoverOpen = true;
}

LATextCoverScope::~LATextCoverScope() {
  if (page_ == nullptr) return;
  page_->textCoverOpen = false;
  if (page_->textCover) page_->textCover->current = false;
}

LATextCover& LA_TextCover(LAPage& page) {
  if (!page.textCover || !page.textCover->Matches(page)) {
    page.textCover = Pool_MakeUnique<LATextCover>(page);
  } else if (!page.textCover->current) {
    page.textCover->Refresh(page);
  }
  return *page.textCover;
}

LATextCover* LA_TextCoverWithinBudget(LAPage& page) {
  const bool built = page.textCover && page.textCover->Matches(page);
  // Without a running engine the grid lives on the system heap, outside any budget.
  const bool withinBudget =
      !Pool_ServesContainers() || (!Pool_IsMemoryLow() && Pool_CanAllocate(LATextCover::BytesFor(page)));
  if (!built && !withinBudget) return nullptr;
  return &LA_TextCover(page);
}

void LA_TextBoxChanged(LAPage& page, const LATextRgn& text) {
  if (page.textCoverOpen && page.textCover && page.textCover->current) page.textCover->Refile(text);
}

}  // namespace lumorix
