#include "engine/chars/edge_profile.h"

#include <algorithm>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/fragments/span.h"

namespace lumorix {
namespace {

enum class Side { kLeft, kRight };

void TraceFragment(std::vector<int>& profile, const SpanFragment& fragment, const Box& box, Side side) {
  for (const Span& span : fragment.Spans()) {
    const int first = std::max(span.first, box.left);
    const int last = std::min(span.last, box.right);
    if (span.row < box.top || span.row > box.bottom || first > last) continue;
    int& edge = profile[span.row - box.top];
    edge = side == Side::kRight ? std::max(edge, last) : edge == kNoInk ? first : std::min(edge, first);
  }
}

void TraceGlyph(std::vector<int>& profile, const ByteBitmap& glyph, const Box& box, Side side) {
  for (int y = 0; y < std::min<int>(glyph.height, box.Height()); ++y) {
    for (int step = 0; step < glyph.width && profile[y] == kNoInk; ++step) {
      const int x = side == Side::kLeft ? step : glyph.width - 1 - step;
      if (glyph.At(x, y)) profile[y] = box.left + x;
    }
  }
}

std::vector<int> Profile(const Chunk& chunk, Side side) {
  std::vector<int> profile(std::max(chunk.box.Height(), 0), kNoInk);
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    const SpanFragment& fragment = *comb->fragment;
    if (!fragment.flags.Has(SpanFragmentFlag::kExcluded)) TraceFragment(profile, fragment, chunk.box, side);
  }
  if (!chunk.combs && chunk.glyph) TraceGlyph(profile, *chunk.glyph, chunk.box, side);
  return profile;
}

}  // namespace

std::vector<int> Cut_LeftProfile(const Chunk& chunk) { return Profile(chunk, Side::kLeft); }

std::vector<int> Cut_RightProfile(const Chunk& chunk) { return Profile(chunk, Side::kRight); }

}  // namespace lumorix
