// Whether a rectangle is free of foreign text, asked through the page's grid of texts, against the walk over every
// text, while boxes change under the grid: told of inside a repair pass, untold between passes.
#include "engine/layout/text_cover.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "engine/layout/columns.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/region_relations.h"

namespace lumorix {
namespace {

class Crowd {
 public:
  Crowd(uint32_t seed, int width, int height) : width_(width), height_(height), random_(seed) {
    LASection_Init(section_, page, 0);
    for (int index = 0; index < 200; ++index) AddText();
  }
  ~Crowd() { LASection_Clear(section_); }

  int Pick(int below) { return static_cast<int>(random_() % static_cast<uint32_t>(below)); }

  // Under a new id unless given one: a deleted text's comes back.
  LATextRgn& AddText(int id = 0) {
    const int top = Pick(height_);
    const int left = Pick(width_);
    return page.regions.AddText(id != 0 ? id : nextId_++,
                                {top, left, top + 5 + Pick(kLargest), left + 5 + Pick(kLargest)});
  }

  LATextRgn& AnyText() {
    const auto& texts = page.regions.Texts();
    return *texts.begin()[Pick(texts.Count())];
  }

  // Moves, grows, shrinks or turns a box inside out; now and then far off the page.
  void Reshape(LATextRgn& text) {
    const int dx = Pick(301) - 150;
    const int dy = Pick(301) - 150;
    switch (Pick(5)) {
      case 0: text.SetBox({text.top + dy, text.left + dx, text.bottom + dy, text.right + dx}); break;
      case 1: text.ExtendBox({text.top + dy, text.left + dx, text.top + dy + 2, text.left + dx + 2}); break;
      case 2: text.SetBox({text.top, text.left, text.top + Pick(20), text.left + Pick(20)}); break;
      case 3: text.SetBox({text.bottom, text.right, text.top, text.left}); break;
      default: text.SetBox({-5000 + dy, width_ + 3000 + dx, -4000 + dy, width_ + 4000 + dx}); break;
    }
  }

  // Asks the same question both ways, about a rectangle near `near` (a member of the group unless given), and counts
  // the free answers.
  void Ask(const LATextRgn* near = nullptr) {
    LAColumn pair = {.owner = &section_};
    LAColumn other = {.owner = &section_};
    LATextRgn& member = AnyText();
    if (&member != near) LAColumn_Add(pair, member);
    LAColumn_Add(pair, AnyText());
    if (near == nullptr) near = &member;
    if (Pick(4) == 0) LAColumn_Add(other, AnyText());
    const int top = std::min(near->top, near->bottom) + Pick(kLargest) - kLargest / 2;
    const int left = std::min(near->left, near->right) + Pick(kLargest) - kLargest / 2;
    LABox rect = {top, left, top + Pick(kLargest), left + Pick(2 * kLargest)};
    if (Pick(8) == 0) rect = LAColumn_Box(pair);
    if (Pick(2) == 0) rect = *near;  // What lies over the text itself.
    const float share = std::array{0.1f, 0.0f, 0.5f, -0.1f}[Pick(4)];
    const LAColumn* otherGroup = other.regions.empty() ? nullptr : &other;
    const LATextRgn* exclude = Pick(4) == 0 ? &AnyText() : nullptr;

    const bool open = page.textCoverOpen;
    const bool indexed = LA_RectFree(pair, rect, share, otherGroup, exclude);
    page.textCoverOpen = false;
    const bool walked = LA_RectFree(pair, rect, share, otherGroup, exclude);
    page.textCoverOpen = open;
    ASSERT_EQ(indexed, walked) << "question " << questions << ", rect " << rect.top << " " << rect.left << " "
                               << rect.bottom << " " << rect.right << ", share " << share;
    ++questions;
    free += indexed;
  }

  static constexpr int kLargest = 300;
  const int width_;  // Of the page, in 0.1 mm.
  const int height_;
  LAPage page{width_, height_, nullptr};
  int questions = 0;
  int free = 0;

 private:
  std::mt19937 random_;
  LASection section_;
  int nextId_ = 1;
};

TEST(TextCover, AnswersAsTheWalkOverEveryTextWhileBoxesChangeToldAndUntold) {
  struct Page {
    uint32_t seed;
    int width;
    int height;
  };
  // The last: a strip 200 m long, which would take one cell per speck's width.
  for (const Page& shape : {Page{1, 3000, 4000}, Page{2, 3000, 4000}, Page{3, 3000, 4000}, Page{4, 2000000, 40}}) {
    const uint32_t seed = shape.seed;
    Crowd crowd(seed, shape.width, shape.height);
    for (int pass = 0; pass < 30; ++pass) {
      // Between passes: boxes change, texts are made and deleted, and nobody tells the grid.
      std::vector<const LATextRgn*> untold;
      for (int change = crowd.Pick(40); change > 0; --change) {
        LATextRgn& text = crowd.AnyText();
        crowd.Reshape(text);
        untold.push_back(&text);
      }
      if (crowd.Pick(3) == 0) untold.push_back(&crowd.AddText());
      if (crowd.Pick(3) == 0) {
        const int id = crowd.AnyText().id;
        crowd.page.regions.DeleteText(id);
        if (crowd.Pick(2) == 0) untold.push_back(&crowd.AddText(id));
      }
      if (crowd.Pick(3) == 0) {  // A table inside the text whose id it shares.
        const LATextRgn& text = crowd.AnyText();
        const LABox inside = {text.top + 1, text.left + 1, text.top + 3, text.left + 3};
        untold.push_back(&crowd.page.regions.AddTable(text.id, inside));
      }

      const LATextCoverScope scope(crowd.page);
      const LATextCoverScope nested(crowd.page);
      for (const LATextRgn* text : untold) {
        if (!text->deleted) crowd.Ask(text);
      }
      for (int question = 0; question < 60; ++question) {
        crowd.Ask();
        if (crowd.Pick(3) != 0) continue;
        // Inside a pass every change is told, as measuring a member does.
        LATextRgn& text = crowd.AnyText();
        crowd.Reshape(text);
        LA_TextBoxChanged(crowd.page, text);
        crowd.Ask(&text);
      }
    }
    EXPECT_NE(crowd.page.textCover, nullptr);
    EXPECT_GT(crowd.free, crowd.questions / 10) << seed;
    EXPECT_LT(crowd.free, crowd.questions * 9 / 10) << seed;
  }
}

}  // namespace
}  // namespace lumorix
