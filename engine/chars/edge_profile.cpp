/*
 * Finds, for each pixel row of a chunk's box, the outermost inked column on the left, the right or
 * both sides. Ink comes from the spans of the chunk's fragments, or from its glyph bitmap when it
 * has no combs. Rows without ink hold kNoInk, so callers must test for it before using a column. A
 * separate helper reduces ratios.
 */
#include "engine/chars/edge_profile.h"

#include <algorithm>
#include <numeric>

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/chunk.h"
#include "engine/fragments/span.h"

namespace lumorix {
namespace {

enum class Side { kLeft, kRight };

// Either profile may be null.
void ProfileFragment(const SpanFragment& fragment, const Box& box, PoolVector<int>* left, PoolVector<int>* right) {
  for (const Span& span : fragment.Spans()) {
    // Clipped to the box, whose edges are inclusive: with columns 10 to 20, a span 5 to 12 counts
    // as 10 to 12.
    const int first = std::max(span.first, box.left);
    const int last = std::min(span.last, box.right);
    if (span.row < box.top || span.row > box.bottom || first > last) continue;
    const int row = span.row - box.top;
    // Needs no test for kNoInk as the left side does, but relies on it being below every column.
    if (right) (*right)[row] = std::max((*right)[row], last);
    if (left && ((*left)[row] == kNoInk || first < (*left)[row])) (*left)[row] = first;
  }
}

void ProfileGlyph(const ByteBitmap& glyph, const Box& box, Side side, PoolVector<int>& profile) {
  const int width = std::min<int>(glyph.width, box.Width());
  for (int y = 0; y < std::min<int>(glyph.height, box.Height()); ++y) {
    // Walks inwards from the chosen side and stops at the row's first ink.
    for (int inwards = 0; inwards < width && profile[y] == kNoInk; ++inwards) {
      const int x = side == Side::kLeft ? inwards : width - 1 - inwards;
      if (glyph.At(x, y)) profile[y] = box.left + x;
    }
  }
}

// Both sides from one walk over the spans; either profile may be null.
void Profile(const Chunk& chunk, PoolVector<int>* left, PoolVector<int>* right) {
  for (PoolVector<int>* profile : {left, right}) {
    if (profile) profile->assign(std::max(0, chunk.box.Height()), kNoInk);
  }
  for (const Comb* comb = chunk.combs; comb; comb = comb->next) {
    if (!comb->fragment->flags.Has(SpanFragmentFlag::kExcluded))
      ProfileFragment(*comb->fragment, chunk.box, left, right);
  }
  // A chunk whose fragments are all excluded still has combs, so it keeps empty rows and doesn't
  // fall back to its glyph.
  if (chunk.combs || !chunk.glyph) return;
  if (left) ProfileGlyph(*chunk.glyph, chunk.box, Side::kLeft, *left);
  if (right) ProfileGlyph(*chunk.glyph, chunk.box, Side::kRight, *right);
}

}  // namespace

KeptVector<int> Cut_LeftProfile(const Chunk& chunk) {
  KeptVector<int> profile;
  Profile(chunk, &profile, nullptr);
  return profile;
}

KeptVector<int> Cut_RightProfile(const Chunk& chunk) {
  KeptVector<int> profile;
  Profile(chunk, nullptr, &profile);
  return profile;
}

ChunkOutline Cut_ChunkOutline(const Chunk& chunk) {
  ChunkOutline outline;
  Profile(chunk, &outline.left, &outline.right);
  return outline;
}

void Cut_ReduceRatio(int64_t& numerator, int64_t& denominator) {
  const int64_t divisor = std::gcd(numerator, denominator);
  // The divisor is 0 only for 0/0, which must not be divided; 6/-4 becomes 3/-2, signs kept.
  if (divisor <= 1) return;
  numerator /= divisor;
  denominator /= divisor;
}

}  // namespace lumorix
