/*
 * Labels each black pixel of a framed 1-bit image with the length of its horizontal or vertical
 * run, as an 8-bit tag; white pixels get 0 and lengths stop at 255. The horizontal operation finds
 * whole runs and fills their tags. The vertical one works on four pixels, one tag word, at a time:
 * it counts down the rows, then carries the counts back up. Both clear a row's tags before they
 * write its ink.
 */
#include <array>

#include "ipshared/src/i_internal.h"
#include "ipshared/src/i_runs.h"

namespace lumorix {
namespace {

using namespace ip;

constexpr int kTagDepth = 8;
constexpr int kTagsPerWord = kWordBits / kTagDepth;
constexpr int kLongestTag = 255;
constexpr uint32_t kOneInEachTag = 0x01010101;

// Four pixels, each widened to the byte of its tag.
constexpr auto nibmask = [] {
  std::array<uint32_t, 16> masks{};
  for (uint32_t pixels = 0; pixels < masks.size(); ++pixels) {
    // Bit 0 is the rightmost pixel and fills the lowest byte, so 0101 gives 0x00FF00FF.
    for (int bit = 0; bit < kTagsPerWord; ++bit) masks[pixels] |= (pixels >> bit & 1) * 0xFF << (bit * kTagDepth);
  }
  return masks;
}();

void FillTags(Row tags, int first, int last, int tag) {
  const uint32_t value = static_cast<uint32_t>(tag) * kOneInEachTag;
  const int lastWord = last / kTagsPerWord;
  uint32_t mask = BitsFrom(first * kTagDepth);
  int word = first / kTagsPerWord;
  if (word < lastWord) {
    tags.SetMasked(word++, value, mask);
    for (; word < lastWord; ++word) tags.Set(word, value);
    // The left limit belongs to the first word only. A run within one word skips this, and both
    // limits cut that word.
    mask = kAllOnes;
  }
  tags.SetMasked(lastWord, value, mask & BitsUpTo(last * kTagDepth + kTagDepth - 1));
}

uint32_t IncrementTags(uint32_t tags) {
  // A tag is 255 when its low seven bits carry into the top bit and its own top bit is set. It
  // then gets 0 added, so nothing spills into its neighbour: 0x03FF0000 becomes 0x04FF0101.
  const uint32_t saturated = ((tags & 0x7F7F7F7F) + kOneInEachTag) & tags & 0x80808080;
  return tags + (kOneInEachTag ^ saturated >> 7);
}

// Calls `visit(tag word, mask of its tags)` for each group of four pixels of which one is black in both rows.
template <typename Visit>
void ForEachInkedGroup(ConstRow row, ConstRow other, int width, Visit visit) {
  const int lastWord = WordOf(width - 1);
  for (int word = 0; word <= lastWord; ++word) {
    // Ink right of the last pixel is dropped, so the margin gets no tags.
    uint32_t ink = row[word] & other[word] & (word == lastWord ? BitsUpTo(width - 1) : kAllOnes);
    for (int group = word * kTagDepth; ink != 0; ++group, ink <<= kTagsPerWord) {
      visit(group, nibmask[ink >> (kWordBits - kTagsPerWord)]);
    }
  }
}

}  // namespace

IpStatus i_TagRunsH(const IpContext*, const void* source, int sourceStride, int framedWidth, int framedHeight,
                    void* tags, int tagStride) {
  const int width = framedWidth - kIpFrame;
  if (width < 1) return kIpOk;
  const ConstImage pixels = ImageAt(source, sourceStride).Inner();
  const Image tagRows = ImageAt(tags, tagStride).Inner(kTagDepth);
  for (int y = 0; y < framedHeight - kIpFrame; ++y) {
    const Row row = tagRows[y];
    FillTags(row, 0, width - 1, 0);
    ForEachRun(pixels[y], 0, width - 1, 0, [row](int first, int last) {
      FillTags(row, first, last, std::min(last - first + 1, kLongestTag));
      return true;
    });
  }
  return kIpOk;
}

// On the way down a pixel learns its distance from the top of its run; on the way up it takes the bottom pixel's.
IpStatus i_TagRunsV(const IpContext*, const void* source, int sourceStride, int framedWidth, int framedHeight,
                    void* tags, int tagStride) {
  const int width = framedWidth - kIpFrame;
  const int height = framedHeight - kIpFrame;
  if (width < 1) return kIpOk;
  const ConstImage pixels = ImageAt(source, sourceStride).Inner();
  const Image tagRows = ImageAt(tags, tagStride).Inner(kTagDepth);
  for (int y = 0; y < height; ++y) {
    FillTags(tagRows[y], 0, width - 1, 0);
    ForEachInkedGroup(pixels[y], pixels[y], width, [&](int group, uint32_t mask) {
      tagRows[y].SetMasked(group, IncrementTags(y > 0 ? tagRows[y - 1][group] : 0), mask);
    });
  }
  // A run's bottom pixel has no ink below it within the image and keeps its count. Going upwards,
  // the row below is already final: 1, 2, 3 becomes 3, 3, 3.
  for (int y = height - 2; y >= 0; --y) {
    ForEachInkedGroup(pixels[y], pixels[y + 1], width,
                      [&](int group, uint32_t mask) { tagRows[y].SetMasked(group, tagRows[y + 1][group], mask); });
  }
  return kIpOk;
}

}  // namespace lumorix
