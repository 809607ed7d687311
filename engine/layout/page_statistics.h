// Extents and averages over the regions of a layout page: the reference values of the passes.
//   SetPageSize: the constructor; ComputeMeanSizeX5: MeanSizeX5, which is computed at each call
//   HasBoldVotes, HasItalicVotes, HasFixedPitchVotes: HasVotes of boldVotes, italicVotes, fixedPitchVotes
#pragma once

#include <cstdint>
#include <optional>

#include "engine/layout/layout_region.h"

namespace lumorix {

using LABand = ColumnPair;

struct LAVoteCount {
  int votes = 0;
  int yes = 0;

  void Add(LAVote vote);
  bool HasVotes() const { return votes >= 1; }
  int YesPercent() const { return HasVotes() ? yes * 100 / votes : 0; }
  bool Majority() const { return HasVotes() && yes >= votes / 2; }
};

class LAPageStats {
 public:
  LAPageStats(int pageWidth, int pageHeight) : pageWidth_(pageWidth), pageHeight_(pageHeight) {}

  int PageWidth() const { return pageWidth_; }
  int PageHeight() const { return pageHeight_; }

  void ResetPictures() { pictures_ = {}; }
  void ResetText() { text_ = {}; }  // The style votes stay.
  void AddPicture(const LAPicRgn& picture) { pictures_.Add(picture); }
  void AddText(const LATextRgn& text);

  // All text. Without any, these and the body's are 0.
  int TextLeft() const { return text_.all.Left(); }
  int TextRight() const { return text_.all.box.right; }
  int TextTop() const { return text_.all.Top(); }
  int TextBottom() const { return text_.all.box.bottom; }
  int TextWidth() const { return text_.all.any ? text_.all.box.Width() : 0; }
  bool IsShortText() const { return text_.all.box.Height() < 850; }

  // Plain text only.
  bool HasBody() const { return text_.body.any; }
  int BodyLeft() const { return text_.body.Left(); }
  int BodyRight() const { return text_.body.box.right; }
  int BodyTop() const { return text_.body.Top(); }
  int BodyBottom() const { return text_.body.box.bottom; }

  // Text and pictures.
  int ContentLeft() const;
  int ContentRight() const { return std::max(TextRight(), pictures_.box.right); }
  int ContentWidth() const { return HasContent() ? ContentRight() - ContentLeft() + 1 : 0; }
  int ContentWidthLess150() const { return ContentRight() - 149 - ContentLeft(); }
  int ContentHeight() const;  // Of plain text and pictures.
  int ContentTop() const;

  bool HasFooter() const { return text_.footerTop != kLayoutUnset; }
  int FooterTop() const { return text_.footerTop; }
  LABand HeaderBandValues() const { return BandOf(text_.headers); }
  LABand FooterBandValues() const { return BandOf(text_.footers); }

  void RaiseMaxRight2(int right2) { text_.maxRight2 = std::max(text_.maxRight2, right2); }
  int MaxRight() const { return std::max(ContentRight(), text_.maxRight2); }

  // By the centre: the left 30 %, the middle 40 % or the right 30 % of the text.
  LAPosition PositionClass(int left, int right) const;

  bool HasSizes() const { return text_.sizeWeight >= 1; }
  int MeanSizeX5() const;  // Five times the line-weighted mean font size.

  LAVoteCount fixedPitchVotes;
  LAVoteCount italicVotes;
  LAVoteCount boldVotes;

 private:
  struct Hull {
    LABox box = {kLayoutUnset, kLayoutUnset, 0, 0};
    bool any = false;

    void Add(const LABox& other);
    int Left() const { return any ? box.left : 0; }
    int Top() const { return any ? box.top : 0; }
  };

  // How far out the headers or the footers at the left and at the right reach.
  struct OuterEdges {
    std::optional<int> left;
    std::optional<int> right;

    void Add(const LATextRgn& text);
  };

  struct TextStats {
    Hull all;
    Hull body;
    int footerTop = kLayoutUnset;
    int keptOutBottom = 0;
    int maxRight2 = 0;
    OuterEdges headers;
    OuterEdges footers;
    int64_t sizeSum = 0;
    int64_t sizeWeight = 0;
  };

  bool HasContent() const { return pictures_.any || text_.all.any; }
  LABand BandOf(const OuterEdges& edges) const;

  int pageWidth_;
  int pageHeight_;
  Hull pictures_;
  TextStats text_;
};

}  // namespace lumorix
