/*
 * Decides for the text regions of a section's columns whether they are body text, headlines or
 * neither. LASection_ClassifyText takes the section's median line pitch as the model and runs
 * ColumnTyping on each column, which settles regions by pitch first and puts the others in a
 * doubtful list. Later passes settle doubtful regions by their settled neighbours; what is left
 * over moves to the section's rest. The columns share one BodyModel by reference, so its falling
 * line minimum carries over from one column to the next.
 */
#include "engine/layout/section_typing.h"

#include <algorithm>

#include "engine/core/pool_allocator.h"
#include "engine/layout/column_consistency.h"
#include "engine/layout/column_repair.h"
#include "engine/layout/line_pitch.h"
#include "engine/layout/region_relations.h"

namespace lumorix {
namespace {

constexpr float kPitchTolerance = 0.1f;
constexpr float kLoosePitchTolerance = 0.2f;
constexpr float kEdgeTolerance = 0.1f;
constexpr int kMaxShortLines = 10;

// What the body text of the section looks like.
struct BodyModel {
  float pitch = 0;
  int sectionIndex = kNoSection;
  int height = 0;    // Of all columns together.
  int minLines = 0;  // Shorter regions say too little about their pitch. Falls as they are accepted.
};

bool ShareAnEdge(const LABox& a, const LABox& b) { return LA_EdgesAligned(a, b, kEdgeTolerance, kEdgeTolerance); }

int VerticalGap(const LABox& a, const LABox& b) { return std::max({a.top - b.bottom, b.top - a.bottom, 0}); }

// The closest region on one side of another.
struct Nearest {
  LATextRgn* region = nullptr;
  int gap = kLayoutUnset;
  bool inRest = false;

  // A negative gap means the candidate is not wholly on this side, so it is ignored. On equal gaps
  // the earlier offer stays.
  void Offer(const Nearest& candidate) {
    if (candidate.gap >= 0 && candidate.gap < gap) *this = candidate;
  }
};

// Types the members of one column. Those in doubt wait in a list until the regions around them are decided.
class ColumnTyping {
 public:
  ColumnTyping(LASection& section, LAColumn& column, BodyModel& body)
      : section_(section), column_(column), body_(body) {}

  // The order of the passes matters: the flow pass needs the regions that pitch has settled, and
  // headlines come into doubt only after it, once the body text is known. The last two passes may
  // still keep a region in the column as a headline.
  void Run() {
    LAColumn_EnsureAllNeighbours(column_);
    const int columnWidth = column_.right - column_.left;
    for (LATextRgn* member : column_.regions) {
      if (!SettleByPitch(*member, columnWidth)) doubtful_.push_back(member);
    }
    SettleRepeatedly([&](LATextRgn& text) { return SettleByFlow(text); });
    if (section_.columns.size() >= 2) DoubtStrayHeadlines();
    SettleRepeatedly([&](LATextRgn& text) { return MakeHeadlineIf(LAColumn_NextToSideText(text), text); });
    SettleRepeatedly([&](LATextRgn& text) { return MakeHeadlineIf(LAColumn_SingleLineBetween(text), text); });
    // The loop walks the doubtful list and not the column's own regions, because each step removes
    // a region from the column.
    for (LATextRgn* text : doubtful_) {
      text->SetNonBody(LANonBodyKind::kOddColumn);
      LAColumn_Remove(column_, *text);
      LAColumn_Add(section_.rest, *text);
    }
  }

 private:
  bool IsDoubtful(const LARgn* region) const {
    return std::find(doubtful_.begin(), doubtful_.end(), region) != doubtful_.end();
  }
  bool IsSettledBody(const LATextRgn* text) const {
    return text != nullptr && text->textType == LATextType::kBody && !IsDoubtful(text);
  }
  LATextRgn* AsMember(LARgn* region) const {
    LATextRgn* text = LA_AsText(region);
    return text != nullptr && LAColumn_Contains(column_, *text) ? text : nullptr;
  }
  float PitchOf(LATextRgn& member) const { return LAColumn_MemberPitch(column_, member, false); }
  bool SimilarPitch(LATextRgn& a, LATextRgn& b) const {
    return LAColumn_SimilarPitch(column_, &a, &b, kPitchTolerance, false);
  }
  float DeviationFromBody(LATextRgn& member, bool remeasure) const {
    return LAColumn_PitchDeviation(column_, member, body_.pitch, remeasure);
  }

  static bool MakeHeadlineIf(bool condition, LATextRgn& text) {
    if (condition) text.SetTextType(LATextType::kHeadline);
    return condition;
  }

  // Each region that is settled may settle others, so the list is gone through until nothing changes.
  template <typename Settle>
  void SettleRepeatedly(Settle settle) {
    // Starting from zero skips an empty list. The list only shrinks here, so the loop ends: with
    // five in doubt, passes that settle two, one and none leave two and stop.
    for (size_t before = 0; before != doubtful_.size();) {
      before = doubtful_.size();
      // The pass runs over a copy because settled regions are erased at once, which lets texts
      // later in the same pass already rely on them.
      for (LATextRgn* text : PoolVector<LATextRgn*>(doubtful_)) {
        if (settle(*text)) std::erase(doubtful_, text);
      }
    }
  }

  // Returns true when the region keeps its place without further tests, false when it must wait in
  // doubt. Headlines and other special types pass as they are, but a region with another section's
  // index is put in doubt before its type is looked at.
  bool SettleByPitch(LATextRgn& text, int columnWidth) {
    if (text.sectionIndex >= 0 && text.sectionIndex != body_.sectionIndex) return false;
    if (text.textType != LATextType::kBody && text.textType != LATextType::kNonBody) return true;
    if (text.maskedZone) {
      LAColumn_MeasureMember(column_, text, false);
      return false;
    }
    // In a column 1000 wide, three lines that are 190 wide are a speck, while four such lines are
    // not.
    const bool isSpeck = text.lineCount < 4 && LA_Ratio(text.Width(), columnWidth) < 0.2f;
    if (text.lineCount < body_.minLines || isSpeck) return false;
    float deviation = DeviationFromBody(text, /*remeasure=*/false);
    if (deviation > 0.08f && deviation != kPitchTolerance) deviation = DeviationFromBody(text, /*remeasure=*/true);
    if (deviation <= kPitchTolerance) {
      text.SetTextType(LATextType::kBody);
      return true;
    }
    // A long region that is already body text gets twice the tolerance: 11 lines at a deviation of
    // 0.15 stay, while 10 lines at 0.15 fall into doubt.
    return text.textType == LATextType::kBody && text.lineCount > kMaxShortLines && deviation < kLoosePitchTolerance;
  }

  // A region in the flow becomes body text; an aligned block is settled with the type it already
  // has. Both can lower the line minimum, so once a one-line region is accepted, other one-line
  // body regions can serve as the block that a neighbour continues.
  bool SettleByFlow(LATextRgn& text) {
    if (LAColumn_InFlow(text)) {
      text.SetTextType(LATextType::kBody);
    } else if (!IsAlignedBlock(text)) {
      return false;
    }
    body_.minLines = std::min(body_.minLines, text.lineCount);
    return true;
  }

  bool IsAlignedBlock(LATextRgn& text) const {
    return text.lineCount >= 6 && DeviationFromBody(text, /*remeasure=*/true) < kLoosePitchTolerance &&
           LAColumn_EdgesAgree(column_, text, doubtful_);
  }

  // The members nearest above and below a region, and the nearest regions of any kind.
  struct Surroundings {
    LAAboveBelow members;
    LARgn* above;
    LARgn* below;
  };

  // A region that stands much closer to one side belongs to that side alone.
  void ForgetFarSide(LATextRgn& text, Surroundings& around) const {
    if (!around.members.above || !around.members.below || !around.above || !around.below) return;
    if (IsDoubtful(around.above) || IsDoubtful(around.below)) return;
    const int gapAbove = text.top - around.above->bottom;
    const int gapBelow = around.below->top - text.bottom;
    // With a pitch of 40, gaps of 90 above and 30 below drop the upper side, since 90 is more than
    // twice 30. Gaps of 50 and 30 keep both, and so do 38 and 10, as neither exceeds the pitch.
    if (std::max(gapAbove, gapBelow) <= static_cast<int>(PitchOf(text))) return;
    if (gapAbove > 2 * gapBelow) {
      around.above = around.members.above = nullptr;
    } else if (gapBelow > 2 * gapAbove) {
      around.below = around.members.below = nullptr;
    }
  }

  // Tries the nearest members and the direct neighbours that belong to the column, and accepts the
  // text if it continues one of them. Failing that, it must fill the gap between two settled body
  // members; a side dropped by ForgetFarSide is null and rules that out.
  bool LAColumn_InFlow(LATextRgn& text) const {
    if (text.lineCount > kMaxShortLines) return false;
    LAColumn_EnsureNeighbours(column_, text);
    Surroundings around = {LAColumn_NearestAboveBelow(column_, text), text.above, text.below};
    ForgetFarSide(text, around);
    const auto [above, below] = around.members;
    for (LATextRgn* block : {above, below, AsMember(around.above), AsMember(around.below)}) {
      if (LA_ContinuesBlock(text, block, LATextType::kBody, body_.minLines, /*followStack=*/true)) return true;
    }
    return IsSettledBody(above) && IsSettledBody(below) && FillsGap(text, *above, *below);
  }

  bool FillsGap(LATextRgn& text, LATextRgn& above, LATextRgn& below) const {
    if (text.lineCount > 2 && PitchOf(above) > static_cast<float>(text.top - above.bottom) &&
        PitchOf(below) > static_cast<float>(below.top - text.bottom)) {
      return true;
    }
    // Otherwise the pitches must agree and the text must lie across the middle of a small gap.
    // With the gap from row 100 to 280 and a pitch of 40, the room of 180 is below 200, and a text
    // from 150 to 230 spans the middle at 190.
    const int middle = (above.bottom + below.top) / 2;
    return SimilarPitch(text, below) && SimilarPitch(text, above) &&
           below.top - above.bottom < 5 * static_cast<int>(PitchOf(text)) && text.top < middle && text.bottom > middle;
  }

  // The more lines lie between the two, the more alike they must be.
  bool LA_ContinuesBlock(LATextRgn& text, LATextRgn* block, LATextType type, int minLines, bool followStack) const {
    // Only settled blocks of the wanted type can be continued, or regions in doubt would confirm
    // one another.
    if (block == nullptr || block->textType != type || block->lineCount < minLines || IsDoubtful(block) ||
        block->maskedZone != text.maskedZone) {
      return false;
    }
    const float pitch = LA_LinePitch(*block, false);
    if (pitch <= 0) return false;
    const float deviation = LA_PitchDeviation(text, pitch, false);
    // The ratio is cut down to whole lines: at a pitch of 40, a gap of 55 is one line and a gap of
    // 90 is two.
    const int linesApart = static_cast<int>(LA_Ratio(VerticalGap(text, *block), pitch));
    if (linesApart <= 1) {
      if (deviation >= (linesApart == 0 ? 6.0f : 3.0f)) return false;
      return ShareAnEdge(text, *block) || LA_CentredWithin(text, *block, kEdgeTolerance) ||
             LA_CentredWithin(*block, text, kEdgeTolerance) || (followStack && LA_AlignedInStack(text, *block));
    }
    // From two lines apart, being centred no longer suffices: the style and an edge must match.
    const bool sameStyle = text.boldVote == block->boldVote && text.italicVote == block->italicVote;
    if (!sameStyle || !ShareAnEdge(text, *block)) return false;
    if (linesApart == 2) return deviation < 2 * kPitchTolerance;
    if (linesApart == 3) return deviation < kPitchTolerance;
    return linesApart == 4 && deviation < kPitchTolerance / 2 && LA_HOverlapRatio(text, *block, 0.25f);
  }

  // Some settled member of the stack to which `block` belongs shares an edge with the text.
  bool LA_AlignedInStack(const LATextRgn& text, LATextRgn& block) const {
    if (!text.neighboursDone || !block.neighboursDone) return false;
    if (text.above != &block && text.below != &block && block.above != &text && block.below != &text) return false;
    for (LARgn* LATextRgn::*link : {&LATextRgn::above, &LATextRgn::below}) {
      const LATextRgn* member = AsMember(&block);
      // Links older than a measurement can form a ring, hence the bound.
      for (size_t step = 0; member != nullptr && step < column_.regions.size(); ++step) {
        // The text under test is itself in doubt, so a walk that reaches it stops here and does
        // not compare it with itself.
        if (LA_HOverlapLen(*member, text) < 1 || IsDoubtful(member)) break;
        if (ShareAnEdge(text, *member)) return true;
        member = member->neighboursDone ? AsMember(member->*link) : nullptr;
      }
    }
    return false;
  }

  // Each headline put in doubt counts as stray for those tested after it, so the order of the
  // column's regions has an effect. A sole region that covers more than 0.8 of the section's
  // height is left alone.
  void DoubtStrayHeadlines() {
    for (LATextRgn* text : column_.regions) {
      if (text->sectionIndex != body_.sectionIndex || text->textType != LATextType::kHeadline) continue;
      const bool fillsColumn = column_.regions.size() == 1 && LA_Ratio(text->bottom - text->top, body_.height) > 0.8f;
      if (!fillsColumn && LAColumn_SideTextRun(*text)) doubtful_.push_back(text);
    }
  }

  // A headline heads no body text, or goes with another that has no place in the column.
  bool LAColumn_SideTextRun(LATextRgn& headline) const {
    if (headline.lineCount >= kMaxShortLines) return false;
    const auto isBodyBelow = [&](const LATextRgn* text) { return text->top > headline.bottom && IsSettledBody(text); };
    // Without body text below it, a short headline is in doubt like a stray one, and leaves the column unless a later
    // rule settles it.
    if (std::none_of(column_.regions.begin(), column_.regions.end(), isBodyBelow)) return true;

    Nearest above;
    Nearest below;
    // Each region is offered to both sides and the sign of the gap picks one. For a headline from
    // row 200 to 240, a text from 100 to 190 gives 10 above and -140 below, which is ignored.
    const auto offer = [&](LATextRgn* text, bool inRest) {
      above.Offer({text, headline.top - text->bottom, inRest});
      below.Offer({text, text->top - headline.bottom, inRest});
    };
    for (LATextRgn* text : column_.regions) {
      if (text != &headline) offer(text, false);
    }
    for (LATextRgn* text : section_.rest.regions) {
      if (!text->deleted && LA_HOverlapLen(*text, headline) > 0) offer(text, true);
    }

    const auto isStray = [&](const Nearest& other) {
      return other.region != nullptr && other.region->textType == LATextType::kHeadline &&
             (other.inRest || IsDoubtful(other.region));
    };
    const auto goesWith = [&](const Nearest& other) {
      return PitchOf(headline) > static_cast<float>(other.gap) || SimilarPitch(headline, *other.region);
    };
    // The stray test comes first because it rules out the null region that goesWith would
    // dereference.
    if (isStray(above) && goesWith(above)) return true;
    return isStray(below) && (goesWith(below) || LAColumn_MemberPitch(section_.rest, *below.region, false) >
                                                     static_cast<float>(below.gap));
  }

  // Only text typed as body can join a headline here, so headlines put in doubt by
  // DoubtStrayHeadlines stay in doubt. A headline of a single line is enough to join.
  bool LAColumn_NextToSideText(LATextRgn& text) const {
    if (text.textType != LATextType::kBody || text.lineCount > kMaxShortLines) return false;
    const auto [above, below] = LAColumn_NearestAboveBelow(column_, text);
    for (LATextRgn* other : {above, below}) {
      if (other != nullptr && LA_OverlapV(*other, text)) return true;
      if (LA_ContinuesBlock(text, other, LATextType::kHeadline, 1, /*followStack=*/false)) return true;
    }
    return false;
  }

  // An inverse line directly next to a settled member.
  bool LAColumn_SingleLineBetween(LATextRgn& text) const {
    if (!text.IsBodyOrHeadline() || !text.maskedZone || text.lineCount > 1) return false;
    LAColumn_EnsureNeighbours(column_, text);
    const auto [above, below] = LAColumn_NearestAboveBelow(column_, text);
    // The nearest member must also be the direct neighbour, so that nothing outside the column
    // stands between.
    const auto isSettledLink = [&](const LATextRgn* member, const LARgn* link) {
      return member != nullptr && member == link && !IsDoubtful(member);
    };
    return isSettledLink(above, text.above) || isSettledLink(below, text.below);
  }

  LASection& section_;
  LAColumn& column_;
  BodyModel& body_;
  PoolVector<LATextRgn*> doubtful_;
};

}  // namespace

void LASection_ClassifyText(LASection& section, int seedLines) {
  LASection_MergeFragments(section);
  const LASectionMedians medians = LASection_Medians(section, 2);
  const LABox bounds = LASection_Bounds(section);
  BodyModel body = {.pitch = medians.linePitch,
                    .sectionIndex = medians.sectionIndex,
                    .height = bounds.bottom - bounds.top,
                    .minLines = std::min(seedLines, 2)};
  // Without a pitch there is no model: no column is typed, and all body text and headlines in the
  // rest become spanning headings whatever their section.
  const bool hasBody = body.pitch > 0;
  if (hasBody) {
    for (const auto& column : section.columns) ColumnTyping(section, *column, body).Run();
  }
  LASection_ResolveOverlaps(section, /*remeasure=*/true);
  for (LATextRgn* text : section.rest.regions) {
    if (text->IsBodyOrHeadline() && (!hasBody || text->sectionIndex == body.sectionIndex)) {
      text->SetNonBody(LANonBodyKind::kSpanningHeading);
    }
  }
}

}  // namespace lumorix
