// A page that is handed to a module: its image, its zones and the languages to read. A module sees only a handle,
// which is valid while the page lives.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/image.h"
#include "host/languages.h"

namespace host {

enum class ZoneType : int32_t { kFlowingText = 0, kTable = 1, kGraphic = 2 };
enum class ZoneSubKind : int32_t { kPlain = 0, kIgnored = 16 };
enum class ZoneKind : int32_t { kOtherModule = 0, kMachinePrint = 12 };

// The filter code of a zone that may hold any character of the page's languages.
constexpr int32_t kLanguageFilterCode = 1;

struct CZone {
  HostRect bounds;
  ZoneType type = ZoneType::kFlowingText;
  ZoneSubKind subKind = ZoneSubKind::kPlain;
  ZoneKind kind = ZoneKind::kMachinePrint;
  std::vector<HostRect> rectangles;
  int32_t filterCode = kLanguageFilterCode;

  explicit CZone(HostRect rectangle) : bounds(rectangle), rectangles{rectangle} {}

  // The index of the first rectangle that holds the point, or -1.
  int PntInZone(HostPoint point) const;
};

struct CZoneContainer {
  std::vector<CZone> zones;  // In reading order.

  int OCRZoneCount() const { return static_cast<int>(zones.size()); }
  const CZone& OCRZone(int index) const { return zones.at(index); }
};

struct HostPageStruct {};
using PageHandle = HostPageStruct*;

constexpr int kOcrImageIndex = 4;  // The binary image: the only one that these pages have.
constexpr int kOrdinaryPageType = 0;

// What a module says of its reading beyond its result code. It fills this in during the call; the host reads it after.
struct ReadingReport {
  // Out of line, as every call that changes the letters: the strings' storage belongs to the host's heap, never the
  // module's. Where the host has no memory for a text, it is left empty.
  void Clear();
  void SetFailureCause(std::string_view cause) noexcept;
  void SetUnsavedTrov(std::string_view why) noexcept;
  void SetUnwrittenDebugLog(std::string_view why) noexcept;

  bool shortOfMemory = false;  // The page was read, but with more memory its text might have been another.
  std::string failureCause;    // Why the page could not be read, where the module knows: "out of memory".
  std::string unsavedTrov;     // Why the page's TROV text is missing from the file that the module was to save it in.
  std::string unwrittenDebugLog;  // Why the parser's warnings are missing from the module's debug file.
};

class CPage : private HostPageStruct {
 public:
  explicit CPage(CImage image);
  CPage(const CPage&) = delete;
  CPage& operator=(const CPage&) = delete;
  ~CPage();

  PageHandle handle() { return this; }
  static CPage* CheckHandle(PageHandle handle);  // Null unless the handle is that of a living page.

  const CImage* GetImage(int index) const;
  const LANG_ENA& GetEnabledLanguages() const { return languages; }

  CZoneContainer zones;
  LANG_ENA languages = {};
  std::map<int32_t, std::u16string> filterCharacters;  // What a zone with that filter code may hold.
  ReadingReport report;

 private:
  CImage image_;
};

// A module's hold on a page for the length of a call.
class CPageRef {
 public:
  CPageRef(PageHandle handle, int pageType)
      : page_(pageType == kOrdinaryPageType ? CPage::CheckHandle(handle) : nullptr) {}

  CPage* get() const { return page_; }

 private:
  CPage* page_;
};

[[nodiscard]] HostResult ImgGetImg(PageHandle handle, int index, const CImage*& image);

uint16_t ChrPageGetNumberOfEnabledInSet(PageHandle handle, int32_t filterCode);
// `characters` has room for that number.
void ChrPageUGetEnabledInSet(PageHandle handle, int32_t filterCode, char16_t* characters);

}  // namespace host
