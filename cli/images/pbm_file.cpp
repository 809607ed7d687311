/*
 * Reads a bitmap of one page, either packed eight pixels to a byte or written as digits. The
 * header's two numbers size a blank page, which one of two readers then fills from the same file
 * position, so the order of reads matters. Input that ends early throws, and no partial page is
 * returned.
 */
#include <cctype>
#include <utility>

#include "cli/images/formats_internal.h"
#include "module/engine_calls.h"

namespace lumorix::cli {
namespace {

class PbmFile : public ImageFile {
 public:
  explicit PbmFile(File file) : file_(std::move(file)) {}

  host::CImage ReadPage(int /*index*/) override {
    // Skips the first magic byte; seeking from the start lets the page be read again.
    std::fseek(file_.get(), 1, SEEK_SET);
    const bool isPacked = std::fgetc(file_.get()) == '4';
    const int64_t width = ReadNumber();
    const int64_t height = ReadNumber();
    host::CImage page = BlankPage(width, height);
    isPacked ? ReadPackedRows(page) : ReadDigits(page);
    return page;
  }

 private:
  static void Require(bool succeeded) {
    if (!succeeded) throw Failure("damaged or cut PBM");
  }

  // A comment counts as the line end that closes it.
  int NextCharacter() {
    int character = std::fgetc(file_.get());
    if (character != '#') return character;
    while (character != '\n' && character != EOF) character = std::fgetc(file_.get());
    return character;
  }

  int NextVisibleCharacter() {
    int character = NextCharacter();
    while (std::isspace(character)) character = NextCharacter();
    return character;
  }

  // Takes the one blank after the number too.
  int64_t ReadNumber() {
    int64_t number = 0;
    int character = NextVisibleCharacter();
    // Stopping past INT32_MAX keeps the sum within 64 bits: 2147483648 and a blank still return,
    // and BlankPage refuses that size.
    for (; std::isdigit(character) && number <= INT32_MAX; character = NextCharacter())
      number = number * 10 + character - '0';
    Require(std::isspace(character));
    return number;
  }

  void ReadPackedRows(host::CImage& page) {
    // Rows fill whole bytes: a width of 10 takes (10 + 7) / 8 = 2.
    for (int y = 0; y < page.info.height; ++y)
      Require(std::fread(page.Row(y), (page.info.width + 7) / 8, 1, file_.get()) == 1);
    ClearRowPadding(page.info, page.bits.data());
  }

  void ReadDigits(host::CImage& page) {
    for (int y = 0; y < page.info.height; ++y) {
      for (int x = 0; x < page.info.width; ++x) {
        // Digits need no blanks between them: "101" is three pixels.
        const int digit = NextVisibleCharacter();
        Require(digit == '0' || digit == '1');
        if (digit == '1') page.SetInk(x, y);
      }
    }
  }

  File file_;
};

}  // namespace

std::unique_ptr<ImageFile> OpenPbm(File file) { return std::make_unique<PbmFile>(std::move(file)); }

}  // namespace lumorix::cli
