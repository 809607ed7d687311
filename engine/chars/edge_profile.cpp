#include "engine/chars/edge_profile.h"

#include <algorithm>
#include <numeric>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/fragments/span.h"

namespace lumorix {
namespace {

enum class Side { kLeft, kRight };

void ProfileFragment(const SpanFragment& fragment, const Box& box, Side side, PoolVector<int>& profile) {
  for (const Span& span : fragment.Spans()) {
    const int first = std::max(span.first, box.left);
    const int last = std::min(span.last, box.right);
    if (span.row < box.top || span.row > box.bottom || first > last) continue;
    int& edge = profile[span.row - box.top];
    if (side == Side::kRight) {
      edge = std::max(edge, last);
    } else if (edge == kNoInk || first < edge) {
      edge = first;
    }
  }
}

void ProfileGlyph(const ByteBitmap& glyph, const Box& box, Side side, PoolVector<int>& profile) {
  const int width = std::min<int>(glyph.width, box.Width());
  for (int y = 0; y < std::min<int>(glyph.height, box.Height()); ++y) {
    for (int inwards = 0; inwards < width && profile[y] == kNoInk; ++inwards) {
      const int x = side == Side::kLeft ? inwards : width - 1 - inwards;
      if (glyph.At(x, y)) profile[y] = box.left + x;
    }
  }
}

KeptVector<int> Profile(const Chunk& chunk, Side side) {
  KeptVector<int> profile(std::max(0, chunk.box.Height()), kNoInk);
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    if (!comb->fragment->flags.Has(SpanFragmentFlag::kExcluded))
      ProfileFragment(*comb->fragment, chunk.box, side, profile);
  }
  if (!chunk.combs && chunk.glyph) ProfileGlyph(*chunk.glyph, chunk.box, side, profile);
  return profile;
}

}  // namespace

KeptVector<int> Cut_LeftProfile(const Chunk& chunk) { return Profile(chunk, Side::kLeft); }

KeptVector<int> Cut_RightProfile(const Chunk& chunk) { return Profile(chunk, Side::kRight); }

void Cut_ReduceRatio(int64_t& numerator, int64_t& denominator) {
  const int64_t divisor = std::gcd(numerator, denominator);
  if (divisor <= 1) return;
  numerator /= divisor;
  denominator /= divisor;
}

}  // namespace lumorix
