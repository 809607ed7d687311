// The data files. The shape and lexicon files are too long to be inputs, so there an input says how to damage the
// real file. A file that the engine accepts is then used to read a few lines.
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <tuple>

#include "module/engine_calls.h"
#include "tests/fuzz/harness.h"

namespace lumorix::fuzz {
namespace {

constexpr int kEnglish = 1;
constexpr int kCatalan = 37;  // It has no lexicon file, so its letters come from the charset table.

using Loader = int (*)(CIoCallbacks&);

std::string ReadDataFile(const std::string& name) {
  std::ostringstream bytes;
  bytes << std::ifstream(LUMORIX_DATA_DIR "/" + name, std::ios::binary).rdbuf();
  return bytes.str();
}

int Load(Loader load, std::string_view bytes) {
  InputStream stream(bytes);
  return load(stream.callbacks());
}

// Counts and sizes are a tiny share of a file. They are found by watching where the loader's reads begin.
class DamageableFile {
 public:
  // Needs a running engine, which it leaves with the file loaded.
  DamageableFile(const std::string& name, Loader load) : bytes_(ReadDataFile(name)) {
    struct WatchedStream : InputStream {
      using InputStream::InputStream;
      int Read(void* buffer, int itemSize, int count) override {
        fromEnd.push_back(BytesLeft());
        return InputStream::Read(buffer, itemSize, count);
      }
      std::vector<size_t> fromEnd;
    } stream(bytes_);
    load(stream.callbacks());
    for (const size_t left : stream.fromEnd) fields_.push_back(bytes_.size() - left);
  }

  std::string Damaged(std::string_view input) const {
    std::string bytes = bytes_;
    size_t length = bytes.size();
    for (Choices choices(input); !choices.rest().empty();) {
      const size_t place = ChoosePlace(choices);
      const int kind = choices.Below(32);
      const auto value = static_cast<char>(choices.Byte());
      if (kind == 0) length = place;
      const size_t count = kind < 24 ? 1 : size_t{2} << (kind - 24);
      std::fill_n(&bytes[place], std::min(count, bytes.size() - place), value);
    }
    bytes.resize(length);
    return bytes;
  }

 private:
  // Small numbers are as likely as large ones.
  static size_t AnyMagnitude(Choices& choices) {
    const int shift = choices.Below(20);
    return static_cast<size_t>(choices.Word()) << 4 >> shift;
  }

  size_t ChoosePlace(Choices& choices) const {
    const bool fromEnd = choices.Flag();
    const size_t field = AnyMagnitude(choices) % fields_.size();
    const size_t start = fields_[fromEnd ? fields_.size() - 1 - field : field];
    const int near = choices.Byte();
    return (start + (near < 160 ? near % 4 : AnyMagnitude(choices))) % bytes_.size();
  }

  std::string bytes_;
  std::vector<size_t> fields_;
};

const DamageableFile& Survey(std::unique_ptr<DamageableFile>& file, const char* name, Loader load) {
  if (!file) {
    WithEngine([&] {
      if (load != D_LoadShapes) std::ignore = LoadDataFile("latin1.shp", D_LoadShapes);
      file = std::make_unique<DamageableFile>(name, load);
    });
  }
  return *file;
}

void ReadWith(int language) {
  if (language >= 0 && D_ResetPage() == kOk && RecognizeSampleLines(language) && D_FinishPageText() == kOk) {
    PageText(OutputFormat::kTrov);
  }
}

void RunCharsetTable(std::string_view input) {
  WithEngine([&] {
    if (Load(Eng_LoadCharsetFile, input) != kOk) return;
    Eng_ResetCharsetEnum();
    for (NamedCharset entry; Eng_NextCharsetEntry(entry) >= 0;) continue;
    if (LoadDataFile("latin1.shp", D_LoadShapes) > 0) ReadWith(kCatalan);
  });
}

void RunShapeFile(std::string_view input) {
  static std::unique_ptr<DamageableFile> file;
  const std::string shapes = Survey(file, "latin1.shp", D_LoadShapes).Damaged(input);
  WithEngine([&] {
    if (Load(D_LoadShapes, shapes) >= 0) ReadWith(std::max(kEnglish, LoadDataFile("asciieng.lng", D_LoadLanguage)));
  });
}

void RunLexiconFile(std::string_view input) {
  static std::unique_ptr<DamageableFile> file;
  const std::string lexicon = Survey(file, "english.lng", D_LoadLanguage).Damaged(input);
  WithEngine([&] {
    if (LoadDataFile("latin1.shp", D_LoadShapes) > 0) ReadWith(Load(D_LoadLanguage, lexicon));
  });
}

Inputs DamageSeeds() { return {"", "some bytes of damage", "01234567890123456789012345678901234567890123456789"}; }

}  // namespace

const Target kCharsetTableTarget = {"charset-table", RunCharsetTable,
                                    [] { return Inputs{ReadDataFile("charsettable.chr")}; }};
const Target kShapeFileTarget = {"shape-file", RunShapeFile, DamageSeeds};
const Target kLexiconFileTarget = {"lexicon-file", RunLexiconFile, DamageSeeds};

}  // namespace lumorix::fuzz
