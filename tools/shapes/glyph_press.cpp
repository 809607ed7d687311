/*
 * A glyph takes three steps here: NewJob draws a face, a size and a condition, Ink draws the
 * character with that job's pen, and Scan makes it black and white and drops it when it is ruined
 * or of the wrong height. Touching pairs, halves and broken-off pieces take the same path with a
 * step of their own added. One random generator feeds all the draws, so a draw that is added,
 * removed or moved changes what follows for the same seed. An empty image stands for failure and
 * is passed along until a public method turns it into no result.
 */
#include "tools/shapes/glyph_press.h"

#include <algorithm>
#include <numeric>

#include "engine/chars/glyph_bits.h"
#include "engine/words/charset.h"

namespace lumorix::tools {
namespace {

// An em in pixels: 10 points of 1/72 inch at 300 dpi make 41.7.
constexpr float kTenPointEm = 10 * 300 / 72.0f;
constexpr float kHeadlineEm = 90;
constexpr int kFaintInk = 80;
constexpr int kScanMargin = 3;

// Even over ratios, not over differences: a draw of 0.5 between 30 and 120 gives 60, not 75, so
// large sizes do not crowd out small ones.
float LogBetween(Random& random, float low, float high) { return low * std::pow(high / low, random.Between(0, 1)); }

bool IsLowMark(const Character& character) {
  return character.info.positionClass.HasAny({PositionFlag::kSmallMark, PositionFlag::kTopAtBaseline});
}

bool IsFixedPitch(const Face& face) { return face.Shape(U"i")[0].advance == face.Shape(U"m")[0].advance; }

// The white between two glyphs that stand side by side, in each row in which both have ink.
std::vector<int> ChannelWidths(const Image& left, const Image& right) {
  constexpr int kInked = 128;
  std::vector<int> widths;
  for (int y = std::max(left.top, right.top); y < std::min(left.top + left.height, right.top + right.height); ++y) {
    int last = left.width - 1, first = 0;
    while (last >= 0 && left.Row(y - left.top)[last] < kInked) --last;
    while (first < right.width && right.Row(y - right.top)[first] < kInked) ++first;
    // When the left ink ends at column 9 and the right ink starts at 12, the width is 12 - 9 - 1 =
    // 2. Ink that touches gives 0 and ink that overlaps gives less than 0.
    if (last >= 0 && first < right.width) widths.push_back(right.left + first - left.left - last - 1);
  }
  return widths;
}

// The width of the narrowest white channel between two glyphs that stand side by side.
int Clearance(const Image& left, const Image& right) {
  const std::vector<int> widths = ChannelWidths(left, right);
  // This also limits how far the second glyph can slide in: when the boxes meet and the left one
  // is 30 wide it is 10, so even a deep hollow admits the next glyph by only about a third of the
  // width.
  const int apart = right.left - (left.left + left.width) + left.width / 3;  // When they share no row.
  return widths.empty() ? apart : std::min(apart, std::ranges::min(widths));
}

// Whether so much is lost that a reader would no longer know the character.
bool IsRuined(const Image& scan, const Image& ink) {
  // Ink runs up to 255 a pixel, while the scan's sum is taken as a count of black pixels, so only
  // the ink's is divided. The 2 added to the scan's sides is slack for small glyphs: of 10 rows of
  // ink, 6 are enough, as 6 + 2 is not under 8, but 5 are not.
  const Image nominal = ink.Trimmed(kFaintInk);
  const int inked = std::accumulate(ink.pixels.begin(), ink.pixels.end(), 0) / 255;
  const int black = std::accumulate(scan.pixels.begin(), scan.pixels.end(), 0);
  return black < 0.45 * inked || scan.height + 2 < 0.8 * nominal.height || scan.width + 2 < 0.7 * nominal.width;
}

// The glyph's shapes, with those that lie over each other joined as the engine would join them.
std::vector<Image> SideBySidePieces(const Image& glyph) {
  std::vector<Image> pieces;
  for (const Image& shape : glyph.Shapes()) {
    const int overlap = pieces.empty() ? 0 : pieces.back().left + pieces.back().width - shape.left;
    // Joined when the overlap is at least three eighths of the narrower width: for widths of 16
    // and 40, 6 columns join them (48 >= 48) and 5 do not. Only the last piece is compared, so the
    // shapes need to come from left to right.
    if (overlap > 0 && 8 * overlap >= 3 * std::min(shape.width, pieces.back().width)) {
      pieces.back() = Unite(pieces.back(), shape);
    } else {
      pieces.push_back(shape);
    }
  }
  return pieces;
}

// Gives a scan made at half the vertical resolution its proper height again.
Image WithRowsDoubled(const Image& image) {
  Image doubled(0, 0, image.width, 2 * image.height);
  for (int y = 0; y < doubled.height; ++y) std::copy_n(image.Row(y / 2), image.width, doubled.Row(y));
  return doubled;
}

}  // namespace

bool AreFused(const Image& left, const Image& right) {
  constexpr int kBlurredShut = 1;
  // More than half of the shared rows must be shut: of 20 rows, 11 are enough and 10 are not.
  // Glyphs that share no row are not fused, as 0 > 0 is false.
  const std::vector<int> widths = ChannelWidths(left, right);
  const auto shut = std::ranges::count_if(widths, [](int width) { return width <= kBlurredShut; });
  return 2 * shut > std::ssize(widths);
}

// Keeps a reference to the set and pointers into the fonts, so both must outlive the press.
GlyphPress::GlyphPress(const CharacterSet& set, const std::vector<FontEntry>& fonts, PrintKind kind, uint64_t seed)
    : set_(set), kind_(kind), random_(seed) {
  for (const FontEntry& font : fonts) fontUrn_.insert(fontUrn_.end(), font.weight, &font);
  for (const auto& [code, character] : set.characters()) {
    if (!character.trained || character.text.size() > 1 || character.plainForm != 0) continue;
    const bool isStop = character.text == U"." || character.text == U",";
    // Lower case and stops weigh 8, capitals and digits 1, and the rest 0, which keeps them out.
    // With a share of 20 a small letter goes in 8 times and a capital once; with a smaller share
    // the capital's count is cut down to 0.
    const int weight = character.Is(CharClass::kLower) || isStop ? 8 : character.Is(CharClass::kLetterOrDigit);
    letterUrn_.insert(letterUrn_.end(), weight * character.share / 20, &character);
  }
}

std::optional<PrintedGlyph> GlyphPress::Print(const Character& character) {
  const Job job = NewJob(character);
  return Scan(job, Ink(job, character));
}

std::optional<PrintedGlyph> GlyphPress::PrintTouchingPair() {
  const Character& first = *random_.Pick(letterUrn_);
  const Character& second = *random_.Pick(letterUrn_);
  // Two letters whose joint text is itself a character of the set, as f and i are where the set
  // has fi, would be a right reading and not a bad one.
  const bool isLigature = std::ranges::any_of(
      set_.characters(), [&](const auto& entry) { return entry.second.text == first.text + second.text; });
  if (isLigature || IsLowMark(first)) return {};
  // Both glyphs use one job, and so one face, size and pen; the size is chosen to suit the first.
  const Job job = NewJob(first);
  return Scan(job, SetAgainst(Ink(job, first), Ink(job, second)));
}

std::optional<PrintedGlyph> GlyphPress::PrintHalf() {
  const Character& letter = *random_.Pick(letterUrn_);
  if (IsLowMark(letter) || letter.info.shapeFlags.Has(ShapeFlag::kNarrow)) return {};
  const Job job = NewJob(letter);
  const Image ink = Ink(job, letter);
  // Of a glyph 40 wide, 14 to 24 columns stay, on the left or on the right.
  const auto kept = static_cast<int>(ink.width * random_.Between(0.35f, 0.6f));
  return Scan(job, ink.Cut(random_.Chance(0.5f) ? ink.left : ink.left + ink.width - kept, ink.top, kept, ink.height));
}

std::optional<PrintedGlyph> GlyphPress::PrintBrokenOffPiece() {
  const Character& letter = *random_.Pick(letterUrn_);
  if (letter.info.cellCount > 1 || IsLowMark(letter) || letter.info.shapeFlags.Has(ShapeFlag::kNarrow)) return {};
  Job job = NewJob(letter);
  // A piece has to be under twelve rows in this set, not the letter it comes from, so the letter
  // is drawn at a larger size than NewJob picks. This must precede Starve, which takes its blur
  // from the em height.
  if (kind_ == PrintKind::kSmall) job.pen.emWidth = job.pen.emHeight = LogBetween(random_, 30, 58);
  Starve(job);
  // ScanWhole and not Scan, since the size test is for the piece and not for the whole letter.
  const std::vector<Image> pieces = SideBySidePieces(ScanWhole(job, Ink(job, letter)));
  if (pieces.size() < 2) return {};
  const Image& piece = random_.Chance(0.5f) ? pieces.front() : pieces.back();
  if (!HasWantedSize(piece)) return {};
  return PrintedGlyph{piece, job.italic};
}

GlyphPress::Job GlyphPress::NewJob(const Character& character) {
  const FontEntry& font = *random_.Pick(fontUrn_);
  const float em = PickEmSize(character);
  Job job{&Face::Open(font.fileName), font.italic, {.emWidth = em, .emHeight = em}, {}, false};
  if (kind_ == PrintKind::kOrdinary) {
    job.scanner = {.blur = 0.7f, .grain = 0.06f, .threshold = random_.Between(0.42f, 0.56f)};
  } else {
    Roughen(job);
  }
  // Only the em's height is halved, so the glyph is drawn and scanned squashed, and ScanWhole
  // doubles its rows afterwards. The blur is capped because its size in pixels now covers twice
  // the height.
  job.halfRows = kind_ == PrintKind::kCoarse && em > 26 && random_.Chance(0.4f);
  if (job.halfRows) {
    job.pen.emHeight /= 2;
    job.scanner.blur = std::min(job.scanner.blur, 0.5f);
  }
  return job;
}

// Punctuation belongs in every set: the small set takes marks at text sizes, since on an ordinary line a full stop
// or hyphen is under twelve rows; the other sets draw them larger, so that they reach twelve rows.
float GlyphPress::PickEmSize(const Character& character) {
  const bool isMark = IsLowMark(character);
  switch (kind_) {
    case PrintKind::kSmall: return isMark ? LogBetween(random_, 25, 70) : LogBetween(random_, 15, 27);
    case PrintKind::kCoarse: return LogBetween(random_, 20, isMark ? 70 : 36);
    case PrintKind::kOrdinary: return kTenPointEm;
    case PrintKind::kGeneral: break;
  }
  if (isMark) return LogBetween(random_, 36, 130);
  // At 300 dpi, 30 to 58 pixels are about 7 to 14 points, where four glyphs in five fall; the
  // others spread from about 5 to 31 points.
  return random_.Chance(0.8f) ? LogBetween(random_, 30, 58) : LogBetween(random_, 22, 130);
}

void GlyphPress::Roughen(Job& job) {
  Pen& pen = job.pen;
  // Blur grows with the square root of the size, so a glyph four times as large gets only twice
  // the blur.
  const float size = std::sqrt(pen.emHeight / kTenPointEm);
  pen.emWidth *= 1 + random_.Spread(0.055f);
  pen.slant = random_.Spread(job.italic ? 0.04f : 0.01f);
  pen.rotation = random_.Spread(0.011f);
  pen.weight = 0.002f + random_.Spread(0.007f);
  for (float& amplitude : pen.warp) amplitude = random_.Spread(0.009f);
  job.scanner = {.blur = random_.Between(0.35f, 1.05f) * size,
                 .grain = random_.Between(0, 0.1f),
                 .mottle = random_.Chance(0.35f) ? random_.Between(0, 0.22f) : 0,
                 .threshold = 0.48f + random_.Spread(0.075f)};
  // Last, because it replaces the weight, blur and threshold set above; grain and mottle stay as
  // they are.
  if (random_.Chance(0.33f)) Starve(job);
}

// Old letterpress with fine hairlines, scanned light: the stems stay and the hairlines go.
void GlyphPress::Starve(Job& job) {
  // Here the blur grows in full proportion to the size, so that it thins hairlines equally at
  // every size: blurred, they turn grey and fall short of the raised threshold.
  const float size = job.pen.emHeight / kTenPointEm;
  job.pen.weight = random_.Spread(0.004f);
  job.scanner.blur = random_.Between(0.7f, 1.25f) * size;
  job.scanner.threshold = random_.Between(0.5f, 0.64f);
}

Image GlyphPress::Ink(const Job& job, const Character& character) {
  const std::u32string& text = character.text;
  if (text.size() > 1) {
    // A fixed-pitch face sets each letter in a cell of its own, so it gives no example of joined
    // letters.
    if (IsFixedPitch(*job.face)) return {};
    Image joined = random_.Chance(0.75f) ? InkGlyph(job, text) : Image();
    if (!joined.IsEmpty()) return joined;
    joined = InkGlyph(job, text.substr(0, 1));
    // One letter that the face lacks, or one fused pair, leaves the result empty, since SetAgainst
    // passes emptiness on.
    for (const char32_t letter : text.substr(1)) joined = SetAgainst(joined, InkGlyph(job, {&letter, 1}));
    return joined;
  }
  const bool takesVariants = kind_ != PrintKind::kOrdinary;
  if (character.Is(CharClass::kDigit))
    return InkGlyph(job, text, takesVariants && random_.Chance(0.35f) ? "onum" : "lnum");
  if (character.Is(CharClass::kUpper) && takesVariants && random_.Chance(0.15f)) {
    const std::u32string small{set_.Lower(text[0])};
    // A face without small capitals shapes the text to the same glyph with or without the feature;
    // the plain capital is then drawn below.
    if (job.face->Shape(small, "smcp")[0].index != job.face->Shape(small)[0].index) return InkGlyph(job, small, "smcp");
  }
  return InkGlyph(job, std::u32string{random_.Pick(character.drawnAs)});
}

// Empty unless the face has one glyph for the text.
Image GlyphPress::InkGlyph(const Job& job, std::u32string_view text, const char* feature) {
  const std::vector<PlacedGlyph> glyphs = job.face->Shape(text, feature);
  // Glyph 0 is the font's sign for a missing character. More than one glyph means that the face
  // has no ligature for the text.
  if (glyphs.size() != 1 || glyphs[0].index == 0) return {};
  return job.face->Draw(glyphs[0].index, job.pen, random_.Between(0, 1), random_.Between(0, 1));
}

Image GlyphPress::SetAgainst(const Image& first, Image second) {
  if (first.IsEmpty() || second.IsEmpty()) return {};
  // Clearance expects the boxes side by side, so the second is first moved to the right edge of
  // the first. The random part then shifts it by -1, 0 or 1 pixel from just touching.
  second.left = first.left + first.width;
  second.left -= Clearance(first, second) + random_.Below(3) - 1;
  if (AreFused(first, second)) return {};
  return Unite(first, second);
}

// Empty when the glyph is ruined.
Image GlyphPress::ScanWhole(const Job& job, const Image& ink) {
  if (ink.IsEmpty()) return {};
  // The margin gives the blur room to spread beyond the ink's own box.
  const Image paper =
      ink.Cut(ink.left - kScanMargin, ink.top - kScanMargin, ink.width + 2 * kScanMargin, ink.height + 2 * kScanMargin);
  Image scan = job.scanner.Scan(paper, random_).Trimmed();
  // Judged before the rows are doubled, while scan and ink still have the same vertical scale.
  if (scan.IsEmpty() || IsRuined(scan, ink)) return {};
  return job.halfRows ? WithRowsDoubled(scan) : scan;
}

std::optional<PrintedGlyph> GlyphPress::Scan(const Job& job, const Image& ink) {
  Image scan = ScanWhole(job, ink);
  if (scan.IsEmpty() || !HasWantedSize(scan)) return {};
  // Only the general kind draws ems above 90 pixels; half of those are marked.
  return PrintedGlyph{std::move(scan), job.italic, job.pen.emHeight > kHeadlineEm && random_.Chance(0.5f)};
}

bool GlyphPress::HasWantedSize(const Image& scan) const {
  // Ordinary print takes any height. Otherwise both sides must agree: a glyph below the limit
  // suits only the small kind, and one at or above it only the others.
  return kind_ == PrintKind::kOrdinary || (scan.height < kSmallGlyphRows) == (kind_ == PrintKind::kSmall);
}

}  // namespace lumorix::tools
