/*
 * Merges text regions that continue one another and puts the page's regions into reading order.
 * Both jobs share one recursive walk, which starts at the regions with nothing above them and
 * follows the links to the regions below. The walk counts off the links as it goes, so it relies
 * on fresh ones each time. Plain text that it does not reach is added at the end of its section,
 * and other leftovers at the end of the page.
 */
#include "engine/layout/reading_order.h"

#include <algorithm>
#include <optional>

#include "engine/core/pool_allocator.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/stacking.h"
#include "engine/layout/text_merging.h"

namespace lumorix {
namespace {

enum class Walk { kMergeOnly, kMergeAndPlace };

int CountAbove(const LATextRgn& text) { return text.neighbours ? text.neighbours->AboveCount() : 0; }

// The regions with nothing stacked above them, section by section.
RgnIdList LA_CollectHeads(const LAPage& page) {
  // The list is sorted by section first and by left edge within a section. LA_MarkSectionStarts
  // and LA_OrderSections both depend on that order.
  RgnIdList heads(page.regions);
  for (int section = 0; section < page.sectionCount; ++section) {
    RgnIdList sectionHeads = LA_CollectTexts(page, [&](const LATextRgn& text) {
      return text.IsPlainText() && text.sectionIndex == section && CountAbove(text) == 0;
    });
    LA_OrderByLeftEdge(sectionHeads);
    heads.AppendAll(sectionHeads);
  }
  return heads;
}

bool IsInChainOf(const LAPage& page, const LATextRgn& text, const LATextRgn& head) {
  const PoolVector<LATextRgn*> chain = page.regions.ChainAfter(head);
  return std::find(chain.begin(), chain.end(), &text) != chain.end();
}

// The two stand side by side, or their union would swallow text to the left of an indented upper region.
bool LA_JoinBlocked(const LAPage& page, const LATextRgn& upper, const LATextRgn& lower) {
  constexpr int kSharedRows = 35;
  constexpr int kIndent = 107;
  // With `upper` further left, an overlap of at least 35 rows means columns, not a flow: an upper
  // region ending at 500 and a lower one starting at 460 share 40 rows and stay apart.
  if (upper.left < lower.left && upper.top + kSharedRows <= lower.bottom && upper.bottom >= lower.top + kSharedRows) {
    return true;
  }
  if (upper.left - lower.left < kIndent) return false;
  const auto& texts = page.regions.Texts();
  // With `lower` starting at 100 and `upper` at 220, a text from 100 to 200 on the rows of `upper`
  // would fall inside the union. It is no obstacle if it belongs to the chain of `upper`.
  return std::any_of(texts.begin(), texts.end(), [&](const LATextRgn* other) {
    if (other == &upper || other == &lower || !other->IsTextLike()) return false;
    const bool beside = other->bottom >= upper.top && other->top <= upper.bottom && other->left < upper.left &&
                        other->right >= lower.left;
    return beside && !IsInChainOf(page, upper, *other);
  });
}

// The flow forks only in appearance: `middle` is too narrow to hide a third region from `upper`.
bool LA_IsJoinOfTwo(const LATextRgn& upper, const LATextRgn& middle, const RgnIdList& below) {
  // `upper` has links to both `middle` and `lowest`, and `middle` has one to `lowest`. The real
  // sequence is therefore upper, middle, lowest, and the second link does not count as a fork.
  const PoolVector<LATextRgn*> both = below.Regions();
  if (both.size() != 2) return false;
  const LATextRgn& lowest = both[0] == &middle ? *both[1] : *both[0];
  if (lowest.TwiceCentreY() <= middle.TwiceCentreY() || CountAbove(lowest) != 2) return false;
  const RgnIdList& aboveLowest = lowest.neighbours->aboveList;
  return aboveLowest.Contains(upper.id) && aboveLowest.Contains(middle.id) &&
         LA_IsStackedSimple(upper, lowest, false) && LA_IsStackedSimple(upper, middle, false);
}

bool LA_ShouldMergeChain(const LAPage& page, const LATextRgn& upper, const LATextRgn& lower, const RgnIdList& below) {
  if (!page.options.mergeFlows) return false;
  const bool typesAgree =
      upper.textType == lower.textType || (lower.IsBodyOrHeadline() && !page.options.separateHeadlines);
  const bool upperFlows = upper.IsBodyOrHeadline() || upper.textType == LATextType::kFrameText;
  // A lower region with several regions above it is where flows meet, so joining it to one of them
  // would cut off the others.
  if (!typesAgree || !upperFlows || CountAbove(lower) != 1 || upper.LinkedId() != 0) return false;
  if (LA_JoinBlocked(page, upper, lower)) return false;
  return below.CountResolvable() <= 1 || LA_IsJoinOfTwo(upper, lower, below);
}

// Depth first, merging on the way back up. A region is entered from the last of those above it.
void LA_WalkChain(LAPage& page, LATextRgn& region, Walk walk) {
  if (walk == Walk::kMergeAndPlace) page.regions.AppendToOrder(region);
  if (!region.neighbours) return;
  // A copy, so that sorting leaves the stored links alone and merging cannot disturb the loop. Ids
  // merged away in the meantime are skipped by NextRegion.
  RgnIdList below = region.neighbours->belowList;
  LA_OrderByLeftEdge(below);
  int cursor = 0;
  while (LATextRgn* lower = below.NextRegion(cursor)) {
    page.regions.PlaceAbove(*lower, region);
    const LANeighbours& links = *lower->neighbours;
    // Another region above is still to be walked, and the last of them will enter `lower`. This
    // keeps it from being placed too early or twice.
    if (links.AboveCount() != links.PlacedAboveCount()) continue;
    LA_WalkChain(page, *lower, walk);
    // The walk below `lower` is finished, so `lower` already contains its own continuation: in a
    // chain A, B, C, first C joins B, then B joins A.
    if (LA_ShouldMergeChain(page, region, *lower, below)) LA_MergeTextPair(page, region, *lower);
  }
}

void LA_MarkSectionStarts(const RgnIdList& heads) {
  std::optional<int> section;
  for (LATextRgn* head : heads.Regions()) {
    // The empty optional differs from any index, so the first head is marked too.
    if (head->sectionIndex != section) head->columnStart = true;
    section = head->sectionIndex;
  }
}

void AppendIfUnordered(LAPage& page, LATextRgn& text) {
  if (!page.regions.ReadingOrder().Contains(&text)) page.regions.AppendToOrder(text);
}

void LA_AppendSectionRest(LAPage& page, int section) {
  for (LATextRgn* text : page.regions.Texts()) {
    if (text->IsPlainText() && text->sectionIndex == section) AppendIfUnordered(page, *text);
  }
}

void LA_AppendUnordered(LAPage& page) {
  for (LATextRgn* text : page.regions.Texts()) {
    if (text->neighbours && !text->IsAbsorbed()) AppendIfUnordered(page, *text);
  }
}

void LA_AppendTypes(LAPage& page, LATextType type, LATextType otherType = LATextType::kNone) {
  for (LATextRgn* text : LA_CollectTypes(page, type, otherType).Regions()) {
    if (!text->IsAbsorbed()) page.regions.AppendToOrder(*text);
  }
}

}  // namespace

void LA_BuildFlowsAndOrder(LAPage& page, bool appendRest) {
  // The first round of merges can bring regions together that only a second one sees as a flow.
  for (int round = 0; page.options.mergeFlows && round < 2; ++round) {
    // The first round uses the links that the caller has made; each round then renews them for the
    // next walk.
    LA_MergeChains(page);
    LA_LinkNeighbours(page);
  }
  LA_ComputeSecondBoxes(page);
  // With mergeFlows off the loop above does nothing, and this call alone supplies the links for
  // LA_OrderSections.
  LA_LinkNeighbours(page);
  LA_AppendLeading(page);
  LA_OrderSections(page);
  if (appendRest) LA_AppendTrailing(page);
}

void LA_MergeChains(LAPage& page) {
  const RgnIdList heads = LA_CollectHeads(page);
  int cursor = 0;
  while (LATextRgn* head = heads.NextRegion(cursor)) LA_WalkChain(page, *head, Walk::kMergeOnly);
  page.RecomputeTextStats();
}

void LA_OrderSections(LAPage& page) {
  const RgnIdList heads = LA_CollectHeads(page);
  LA_MarkSectionStarts(heads);
  int section = 0;
  int cursor = 0;
  while (LATextRgn* head = heads.NextRegion(cursor)) {
    while (section < head->sectionIndex) LA_AppendSectionRest(page, section++);
    LA_WalkChain(page, *head, Walk::kMergeAndPlace);
  }
  while (section < page.sectionCount) LA_AppendSectionRest(page, section++);
  page.RecomputeTextStats();
}

void LA_OrderPage(LAPage& page) {
  LA_AppendLeading(page);
  LA_OrderSections(page);
  LA_AppendTrailing(page);
}

void LA_AppendLeading(LAPage& page) {
  LA_AppendTypes(page, LATextType::kKeptOut);
  LA_AppendTypes(page, LATextType::kHeader);
}

void LA_AppendTrailing(LAPage& page) {
  // One call for both types, so that captions and non-body text mix by position instead of forming
  // two blocks.
  LA_AppendTypes(page, LATextType::kCaption, LATextType::kNonBody);
  LA_AppendTypes(page, LATextType::kFooter);
  // Must stay last: whatever is placed here would otherwise come ahead of the captions and
  // footers.
  LA_AppendUnordered(page);
}

LATextRgn* LA_OrderedOrAppend(LAPage& page, int id) {
  LATextRgn* text = page.regions.FindText(id);
  if (text != nullptr) AppendIfUnordered(page, *text);
  return text;
}

RgnIdList LA_CollectTypes(LAPage& page, LATextType type, LATextType otherType) {
  RgnIdList list =
      LA_CollectTexts(page, [&](const LATextRgn& text) { return text.textType == type || text.textType == otherType; });
  for (LATextRgn* text : list.Regions()) text->columnStart = true;
  if (type == LATextType::kCaption || type == LATextType::kNonBody) {
    LA_OrderByPosition(list);
  } else {
    LA_OrderByLeft(list);
  }
  return list;
}

}  // namespace lumorix
