// Page images: coded strips for the decoders, and pages for the whole engine.
#include <algorithm>
#include <random>
#include <tuple>

#include "tests/fuzz/harness.h"
#include "tests/support/reading.h"

namespace lumorix::fuzz {
namespace {

using test::Picture;

// The first bytes describe the image and say in what pieces the rest arrives.
void Decode(Choices& choices, Compression compression) {
  // The order of these draws is the layout of an input: moving one changes what every stored input
  // means.
  ImageDescription image = {.compression = compression, .xDpi = 200, .yDpi = choices.Flag() ? 100 : 200};
  image.height = 1 + choices.Below(64);
  // A limit above 256 makes Below take two bytes here, where the height took one.
  image.width = 1 + choices.Below(6000);
  // The least whole number of bytes for a row, and up to 4 to spare.
  image.stride = (image.width + 7) / 8 + choices.Below(5);
  image.bandRows = choices.Below(image.height + 1);
  image.reverseBits = choices.Flag();
  // From 1 byte to 32768, in powers of two.
  const size_t piece = size_t{1} << choices.Below(16);

  struct PausingStream : InputStream {
    using InputStream::InputStream;
    // The end of a piece is not the end of the data: until the last piece, a decoder that has run
    // dry is told that more will come.
    int Eof() override { return isLast && InputStream::Eof(); }
    bool isLast = false;
  };
  WithEngine([&] {
    Eng_EnableSquareResolution();
    if (D_ResetPage() != kOk || D_SetImage(image) != kOk) return;
    ImageDataFlags flags;
    // The flags outlive each call, so that what one piece sets is seen by the next and ends the
    // loop.
    for (std::string_view rest = choices.rest(); !flags.Has(ImageDataFlag::kEnded);) {
      PausingStream stream(rest.substr(0, piece));
      stream.isLast = rest.size() <= piece;
      const int offered = stream.BytesLeft();
      if (D_PutImageData(stream.callbacks(), flags) < 0) return;
      // Only what was taken is removed, and the remainder leads the next piece: if 5 of 8 bytes
      // are taken, the other 3 are offered again.
      const int taken = offered - stream.BytesLeft();
      // Nothing taken and nothing flagged before the last piece would repeat the same call for
      // ever.
      if (taken == 0 && !stream.isLast && flags.IsEmpty()) return;
      rest.remove_prefix(taken);
    }
  });
}

void RunFax(std::string_view input) {
  using enum Compression;
  Choices choices(input);
  Decode(choices, choices.OneOf({kModifiedHuffman, kT4TwoDimensional, kT4, kT4AlignedEol, kT6}));
}

void RunPackBits(std::string_view input) {
  using enum Compression;
  Choices choices(input);
  // PackBits stands three times among the seven, so that it gets about three runs in seven.
  Decode(choices, choices.OneOf({kPackBits, kPackBits, kPackBits, kInvertedRuns, kRawBottomUp, kRaw, kFixedSizeBlock}));
}

Inputs RandomInputs(int count, int bytes) {
  // The fixed seed gives the same inputs on every run; the generator carries on from one input to
  // the next, so they differ from each other.
  std::mt19937 random(1);
  Inputs inputs(count);
  for (std::string& input : inputs) {
    for (int i = 0; i < bytes; ++i) input += static_cast<char>(random());
  }
  return inputs;
}

// Loose pixels would never look like print, so an input is a list of things to draw.
class Collage {
 public:
  explicit Collage(Choices& choices) : choices_(choices) {
    // Width and height are drawn in separate statements, because two draws among the arguments of
    // one call could happen in either order.
    page_.width = 1 + choices.Below(kWidest);
    page_ = Picture(page_.width, 1 + choices.Below(kTallest));
    for (int things = 0; things < kMostThings && !choices.rest().empty(); ++things) DrawOne();
  }

  const Picture& page() const { return page_; }

 private:
  // A4 at 300 dpi, and so as many as 3 m at the lowest resolutions.
  static constexpr int kWidest = 2480;
  static constexpr int kTallest = 3508;
  static constexpr int kMostThings = 24;
  // kMorePrint has no case of its own and only makes plain print twice as likely. The last name
  // counts the others, so a new kind goes before it.
  enum Thing { kPrint, kMorePrint, kScaledPrint, kTurnedPrint, kBlock, kRule, kGrid, kNoise, kInversion, kThingCount };

  // Takes seven bytes whatever the kind, and scaled print three more, so changing one thing's kind
  // mostly leaves the things after it as they were.
  void DrawOne() {
    const int thing = choices_.Below(kThingCount);
    const Box box = ChooseBox();
    const int first = choices_.Byte();
    const int second = choices_.Byte();
    const int width = box.right - box.left + 1;
    switch (thing) {
      case kBlock: return page_.Fill(box.left, box.top, width, box.bottom - box.top + 1, first % 2 != 0);
      case kRule:
        if (first % 2 != 0) return page_.Fill(box.left, box.top, width, 1 + second % 12);
        return page_.Fill(box.left, box.top, 1 + second % 12, box.bottom - box.top + 1);
      case kGrid:
        return Paint(box, [&](int x, int y) {
          // The remainder of first by 5 never exceeds first, so each period of 2 + first columns
          // keeps at least one blank; rows work alike. An odd first leaves ink only at the
          // crossings.
          const bool inColumn = x % (2 + first) <= first % 5;
          const bool inRow = y % (2 + second) <= second % 7;
          return first % 2 != 0 ? inColumn && inRow : inColumn || inRow;
        });
      case kNoise: {
        std::minstd_rand random(1 + second);
        // The square favours thin noise: 64 inks about one pixel in 32, and 255 just under half.
        return Paint(box, [&](int, int) { return static_cast<int>(random() % 16384) < first * first / 8; });
      }
      case kInversion: return ForEachPixel(box, [&](int x, int y) { page_.Set(x, y, !page_.At(x, y)); });
      // An even first byte starts at the sample's left edge, an odd one 4 pixels further in for
      // each unit: 50 gives 0 and 51 gives 204.
      default: return DrawPrint(thing, box, first * 4 * (first % 2), second * 2);
    }
  }

  void DrawPrint(int thing, const Box& box, int left, int top) {
    // Steps are in 64ths of a sample pixel for each page pixel: 128 halves the print and 32
    // doubles it.
    constexpr int kOne = 64;
    const int xStep = thing == kScaledPrint ? 4 + choices_.Byte() : kOne;
    // Stays within 16 of the horizontal step, for slightly stretched print, and at least 1, as a
    // step of 4 less 16 would be negative.
    const int yStep = thing == kScaledPrint ? std::max(1, xStep + choices_.Below(33) - 16) : kOne;
    const int skew = thing == kScaledPrint ? choices_.Below(17) - 8 : 0;
    const Picture& sample = SamplePage();
    Paint(box, [&](int x, int y) {
      // A quarter turn clockwise: going down the page reads along a line of the sample, and going
      // right climbs towards its top.
      if (thing == kTurnedPrint) return sample.At(left + y, sample.height - 1 - top - x);
      return sample.At(left + (x * xStep - y * skew) / kOne, top + (y * yStep + x * skew) / kOne);
    });
  }

  // Half of all boxes reach the page's edges.
  Box ChooseBox() {
    // Bytes up to 64 give the near edge, those from 192 the far one, and 128 the middle.
    const auto place = [&](int side) { return std::clamp((choices_.Byte() - 64) * side / 128, 0, side - 1); };
    // Sorting the two places lets them come in either order; equal ones make a box one pixel wide.
    const auto [left, right] = std::minmax({place(page_.width), place(page_.width)});
    const auto [top, bottom] = std::minmax({place(page_.height), place(page_.height)});
    Box box;
    box.left = left;
    box.right = right;
    box.top = top;
    box.bottom = bottom;
    return box;
  }

  template <typename Visit>
  void ForEachPixel(const Box& box, Visit visit) {
    for (int y = box.top; y <= box.bottom; ++y) {
      for (int x = box.left; x <= box.right; ++x) visit(x, y);
    }
  }

  template <typename InkTest>
  void Paint(const Box& box, InkTest isInk) {
    // The test sees coordinates counted from the box's corner. Where it says no, the pixel keeps
    // what was drawn there before.
    ForEachPixel(box, [&](int x, int y) {
      if (isInk(x - box.left, y - box.top)) page_.Set(x, y);
    });
  }

  Choices& choices_;
  Picture page_;
};

std::vector<host::CZone> ChooseZones(Choices& choices) {
  const auto rectangle = [&] {
    // From -40 to 1235 in steps of 5, with 8 giving 0. Edges are not sorted, so a rectangle may be
    // inverted or lie off the page.
    const auto edge = [&] { return choices.Byte() * 5 - 40; };
    return host::HostRect{edge(), edge(), edge(), edge()};
  };
  std::vector<host::CZone> zones;
  for (int count = choices.Below(4); count > 0; --count) {
    zones.emplace_back(rectangle());
    if (choices.Below(4) == 0) zones.back().rectangles.push_back(rectangle());
  }
  return zones;
}

void ReadAsHost(Choices& choices, const host::CImage& image, const char* language) {
  host::CPage page(image);
  page.languages = cli::EnableLanguages(std::vector<std::string>{language});
  page.zones.zones = ChooseZones(choices);
  if (page.zones.zones.empty())
    page.zones.zones.emplace_back(host::HostRect{0, 0, image.info.width, image.info.height});
  host::CLetterCont letters;
  std::ignore = ReadThroughModule(page, letters);
}

void ReadDirectly(Choices& choices, const host::CImage& image, const char* language) {
  // All bits up to and including kSparePictures, which has to be the highest mode bit for this to
  // hold.
  constexpr uint32_t kEveryModeBit = (static_cast<uint32_t>(ModeBit::kSparePictures) << 1) - 1;
  cli::DirectSettings settings = {.languages = {language}};
  if (choices.Flag()) {
    // Drawn apart from the low half, to fix which comes first.
    const uint32_t high = choices.Word();
    settings.mode = ModeBits::FromBits((high << 16 | choices.Word()) & kEveryModeBit);
  }
  cli::DirectRoute route(settings);
  try {
    route.Read(image);
    WriteInEveryFormat();
  } catch (const cli::Failure&) {
  } catch (const EngineFatalError&) {
  }
}

constexpr size_t kSettingBytes = 16;  // Of a page's input, before the drawing.

// Settings and drawing read separate stretches of the input, so bytes added to the drawing leave
// the settings alone. Settings that run out of their 16 bytes become zeros.
void RunPage(std::string_view input) {
  Choices settings(input.substr(0, kSettingBytes));
  Choices drawing(input.substr(std::min(input.size(), kSettingBytes)));
  host::CImage image = test::HostImage(Collage(drawing).page());
  // Below 72 dpi, the page is a poster, and every gap between two words a column of tab stops.
  constexpr int kResolutions[] = {300, 300, 300, 200, 200, 150, 100, 72, 240, 400, 600, 10, 12, 16, 25, 40};
  image.info.xDpi = image.info.yDpi = settings.OneOf(kResolutions);
  if (settings.Below(8) == 0) image.info.yDpi /= 2;
  const char* language = settings.OneOf<const char*>({"eng", "eng", "fra", "fin", "por", "rus", "ell", "lit"});
  (settings.Below(3) == 0 ? ReadAsHost : ReadDirectly)(settings, image, language);
}

// Small pages, so that the search runs fast and the seeds replay soon, half of them at the lowest resolutions, where a
// page reaches format analysis with every gap a channel; the search makes them larger.
Inputs PageSeeds() {
  constexpr int kLowResolutionsFrom = 11;  // In kResolutions.
  constexpr std::pair<int, int> kSizes[] = {{1100, 900}, {800, 1100}, {1240, 600}, {400, 1754}};
  Inputs seeds = RandomInputs(8, 400);
  for (size_t index = 0; index < seeds.size(); ++index) {
    std::string& seed = seeds[index];
    // Odd seeds get 10, 12, 16 and 25 dpi, even ones 300, 300, 200 and 100.
    seed[0] = static_cast<char>(index % 2 != 0 ? kLowResolutionsFrom + index / 2 : index);
    seed[1] = 1;                             // The same resolution across and down.
    seed[2] = 0;                             // English.
    seed[3] = static_cast<char>(index % 3);  // One in three through the module.
    const auto [width, height] = kSizes[index % std::size(kSizes)];
    // Collage adds 1 to what it draws and reads the high byte first: a width of 1100 is stored as
    // 1099, the bytes 4 and 75.
    for (const auto& [at, value] : {std::pair{0, width - 1}, {2, height - 1}}) {
      seed[kSettingBytes + at] = static_cast<char>(value >> 8);
      seed[kSettingBytes + at + 1] = static_cast<char>(value);
    }
  }
  return seeds;
}

}  // namespace

const Target kFaxTarget = {"fax", RunFax, [] { return RandomInputs(20, 200); }};
const Target kPackBitsTarget = {"packbits", RunPackBits, [] { return RandomInputs(20, 200); }};
const Target kPageTarget = {"page", RunPage, PageSeeds};

}  // namespace lumorix::fuzz
