/*
 * Implements the regions that the passes work on: their boxes, text attributes, neighbour lists
 * and frame contents. Box changes of a region go through LARgn::SetBox, which logs them under a
 * rising revision, so that a reader can ask what changed since it last looked. Type changes go
 * through SetTextType, which keeps the extra type data in step. Merging two texts joins the boxes
 * first and then the font, type and alignment.
 */
#include "engine/layout/layout_region.h"

#include <array>
#include <cstdlib>
#include <numeric>

namespace lumorix {
namespace {

constexpr int kWideFrom = 191;
constexpr int kFrameSlack = 30;
constexpr int kEdgeTolerance = 35;

int CountWide(const RgnIdList& list) {
  int count = 0;
  int cursor = 0;
  while (const LATextRgn* text = list.NextRegion(cursor)) count += text->wide;
  return count;
}

struct CommonEdge {
  int position = 0;
  int lineCount = 0;  // The lines that keep to it.
};

// The mean of the edges, taken again without those that stray from it.
CommonEdge FindCommonEdge(std::span<const int> edges) {
  const int count = static_cast<int>(edges.size());
  const int mean = (std::accumulate(edges.begin(), edges.end(), 0) + count / 2) / count;
  int sum = 0;
  int near = 0;
  for (const int edge : edges) {
    if (std::abs(edge - mean) > kEdgeTolerance) continue;
    sum += edge;
    ++near;
  }
  return {near > 0 ? (sum + near / 2) / near : mean, near};
}

// The latest changes, by revision modulo the size: the region whose box was written, or null for any other change.
struct LoggedChange {
  const LARgn* region = nullptr;
  uint64_t revision = 0;
};
uint64_t regionsRevision = 0;
std::array<LoggedChange, kLoggedBoxChanges> changeLog;

void LogChange(const LARgn* region) {
  ++regionsRevision;
  changeLog[regionsRevision % kLoggedBoxChanges] = {region, regionsRevision};
}

}  // namespace

uint64_t LA_RegionsRevision() { return regionsRevision; }

void LA_NoteRegionsChanged() { LogChange(nullptr); }

// Null also when the entry has been overwritten by a later one, so a caller must take null as a
// change it cannot pin down.
const LARgn* LA_BoxChangedAt(uint64_t revision) {
  const LoggedChange& change = changeLog[revision % kLoggedBoxChanges];
  return change.revision == revision ? change.region : nullptr;
}

void LABox::ExtendBox(const LABox& other) {
  *this = {std::min(top, other.top), std::min(left, other.left), std::max(bottom, other.bottom),
           std::max(right, other.right)};
}

LARgn::LARgn(LARgnKind regionKind, int regionId, const LABox& box)
    : LABox(box), kind(regionKind), id(regionId), left2(left), right2(right), top2(top), bottom2(bottom) {
  LA_NoteRegionsChanged();
}

void LARgn::SetBox(const LABox& box) {
  // An unchanged box leaves the revision alone, so nothing derived from the boxes looks outdated.
  if (box == *this) return;
  LABox::SetBox(box);
  LogChange(this);
}

void LARgn::ExtendBox(const LABox& other) {
  // Works on a plain copy, as LABox::ExtendBox would write the box without logging it.
  LABox hull = *this;
  hull.ExtendBox(other);
  SetBox(hull);
}

void LARgn::Union(const LARgn& other) {
  ExtendBox(other);
  // `left` is already that of the joined box, so the second box always encloses the first.
  left2 = std::min({left2, other.left2, left});
  right2 = std::max({right2, other.right2, right});
  top2 = std::min({top2, other.top2, top});
  bottom2 = std::max({bottom2, other.bottom2, bottom});
}

LAPicRgn::LAPicRgn(int regionId, const LABox& box)
    : LARgn(LARgnKind::kPicture, regionId, box), saved(box), savedLeft2(box.left), savedRight2(box.right) {}

void LAPicRgn::SaveBox() {
  saved.SetBox(*this);
  savedLeft2 = left2;
  savedRight2 = right2;
}

// Keeps linkedId, which only Forget clears here, and only on request.
void LANeighbours::Clear() {
  mark = 0;
  aboveList.Clear();
  placedAbove.Clear();
  belowList.Clear();
}

void LANeighbours::Forget(int id, bool clearLink) {
  aboveList.Remove(id);
  placedAbove.Remove(id);
  belowList.Remove(id);
  if (clearLink && linkedId == id) linkedId = 0;
}

int LANeighbours::CountWideAbove() const { return CountWide(aboveList); }

int LANeighbours::CountWideBelow() const { return CountWide(belowList); }

LATextRgn* LANeighbours::RightmostAbove() const {
  LATextRgn* rightmost = nullptr;
  for (LATextRgn* text : aboveList.Regions()) {
    // Of equal right edges the first in the list wins.
    if (rightmost == nullptr || text->right > rightmost->right) rightmost = text;
  }
  return rightmost;
}

bool LANeighbours::SoleBelowIsHeadline() const {
  const LATextRgn* sole = BelowCount() == 1 ? belowList.LastRegion() : nullptr;
  return sole != nullptr && sole->textType == LATextType::kHeadline;
}

LATextRgn::LATextRgn(int regionId, const LARgnList& owner, const LABox& box, const LATextOrigin& origin)
    : LARgn(LARgnKind::kText, regionId, box),
      pictureKindZone(origin.headlineZone),
      maskedZone(origin.maskedZone),
      wide(box.Width() >= kWideFrom) {
  SetFontAttributes(origin.font);
  if (origin.keptOutZone) {
    SetImportedType(LATextType::kKeptOut);
  } else {
    // Kept-out text gets no neighbours, so they must be tested before use.
    neighbours.emplace(owner);
  }
}

void LATextRgn::SetTextType(LATextType type) {
  textType = type;
  // typeInfo exists only for captions and non-body text. A change between those two keeps what it
  // holds.
  if (!IsCaptionOrNonBody()) {
    typeInfo.reset();
  } else if (!typeInfo) {
    typeInfo.emplace();
  }
}

void LATextRgn::SetNonBody(LANonBodyKind subType) {
  SetTextType(LATextType::kNonBody);
  // Relies on SetTextType having created typeInfo.
  typeInfo->subType = subType;
}

void LATextRgn::SetImportedType(LATextType type) {
  // Later calls of SetTextType leave this as it is, so the imported type can be restored.
  importedType = type;
  SetTextType(type);
}

void LATextRgn::SetFontAttributes(const LAFontAttributes& font) {
  boldVote = font.boldVote;
  italicVote = font.italicVote;
  fixedPitchVote = font.fixedPitchVote;
  // Keeps the low 16 bits and does not clamp: 40000 is stored as -25536.
  fontSize = static_cast<int16_t>(static_cast<uint16_t>(font.fontSize));
  SetLineCount(font.lineCount);
}

bool LATextRgn::IsBodySized(int meanSizeX5) const {
  const bool continued = LinkedId() != 0;
  if (lineCount < 2 && !continued) return false;
  const bool styled = boldVote == LAVote::kYes || italicVote == LAVote::kYes;
  // With a meanSizeX5 of 50, three plain lines may have size 15, two plain ones 14 and two bold
  // ones 13. A linked text counts like one of two lines, however long it is.
  const int percent = (lineCount == 2 || continued ? 27 : 29) - (styled ? 1 : 0);
  return fontSize <= (percent * meanSizeX5 + 50) / 100;
}

bool LATextRgn::IsHeadingLike(int meanSizeX5) const {
  // Only a clear no rules out bold or italic here, while IsBodySized asks for a clear yes. By size
  // alone, a meanSizeX5 of 50 requires more than 15.
  return boldVote != LAVote::kNo || italicVote != LAVote::kNo || maskedZone || fontSize * 50 > meanSizeX5 * 15;
}

void LATextRgn::SetAlignmentFromLines(std::span<const int> lefts, std::span<const int> rights) {
  const int count = static_cast<int>(lefts.size());
  if (count < 2) return;
  // The last line is left out, as it may end early. Two lines therefore leave one edge, which
  // cannot meet the minimum of 2, and get a no.
  const CommonEdge leftEdge = FindCommonEdge(lefts.first(count - 1));
  const CommonEdge rightEdge = FindCommonEdge(rights.first(count - 1));
  // Of ten lines, nine are compared; 6 must keep to the left edge and 7 to the right.
  if (leftEdge.lineCount < std::max((62 * count - 12) / 100, 2) ||
      rightEdge.lineCount < std::max((80 * count - 30) / 100, 2)) {
    edgesAlignedVote = LAVote::kNo;
    return;
  }
  edgesAlignedVote = LAVote::kYes;
  // Between edges at 100 and 1099 the last line counts as full from a width of 940.
  const int fullWidth = 94 * (rightEdge.position - leftEdge.position + 1) / 100;
  lastLineFullVote = rights.back() - lefts.back() + 1 < fullWidth ? LAVote::kNo : LAVote::kYes;
}

void LATextRgn::MergeAttributes(const LATextRgn& other) {
  Union(other);
  wide = wide || other.wide;

  // Equal line counts favour this text. Three lines of size 10 and one of 14 give size 11; the sum
  // of the lines is a divisor, so one text at least must have some.
  const LATextRgn& longer = lineCount >= other.lineCount ? *this : other;
  const int lines = lineCount + other.lineCount;
  const int64_t sizeSum = int64_t{fontSize} * lineCount + int64_t{other.fontSize} * other.lineCount;
  SetFontAttributes(
      {longer.boldVote, longer.italicVote, longer.fixedPitchVote, static_cast<int>(sizeSum / lines), lines});

  if (textType != other.textType) {
    // The first type in this list that either text has wins, so body text absorbs a headline. If
    // neither has one of them, this text keeps its type.
    for (const LATextType winner :
         {LATextType::kBody, LATextType::kHeadline, LATextType::kHeader, LATextType::kFooter}) {
      if (textType != winner && other.textType != winner) continue;
      SetTextType(winner);
      break;
    }
  }
  // Taken from `other` even if it is shorter, so the order of the two matters: the last line is
  // now that of `other`.
  edgesAlignedVote = other.edgesAlignedVote;
  lastLineFullVote = other.lastLineFullVote;
}

LATableRgn::LATableRgn(int regionId, const LARgnList& owner, const LABox& box) : LATextRgn(regionId, owner, box) {
  SetTextType(LATextType::kTable);
}

void LAFrameRgn::AddPicture(const LAPicRgn& picture) {
  pictures.Append(picture.id);
  // Of equally large pictures the first stays the largest.
  if (picture.Area() <= largestPictureArea) return;
  largestPictureArea = picture.Area();
  largestPictureId = picture.id;
}

void LAFrameRgn::AccumulateText(const LATextRgn& text) {
  textAreaSum += text.Area();
  lineSum += text.lineCount;
}

bool LAFrameRgn::Contains(const LABox& box) const {
  // The slack lets a box stick out by 30, but its centre must lie strictly inside. In a frame from
  // 100 to 500, a box from 72 to 120 passes the slack and fails with its centre at 96.
  const int centreX = (box.TwiceCentreX() + 1) / 2;
  const int centreY = (box.TwiceCentreY() + 1) / 2;
  return box.left >= left - kFrameSlack && box.top >= top - kFrameSlack && box.right <= right + kFrameSlack &&
         box.bottom <= bottom + kFrameSlack && top < centreY && centreY < bottom && left < centreX && centreX < right;
}

}  // namespace lumorix
