/*
 * Keeps a list of the pages that are alive and checks each handle against it before a page is
 * used. The constructor enters a page and the destructor removes it, so a stale handle leads to an
 * error or an empty answer. Images and character sets are reached through that check, while zones
 * and reports work on their own data.
 */
#include "host/page.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

namespace host {
namespace {

std::vector<PageHandle> livingPages;

std::u16string_view EnabledCharacters(PageHandle handle, int32_t filterCode) {
  const CPage* page = CPage::CheckHandle(handle);
  if (!page || !page->filterCharacters.contains(filterCode)) return {};
  // The cut keeps the length within the uint16_t that reports it. Count and copy both come through
  // here, so they agree as long as the set is not changed between the two calls.
  return std::u16string_view(page->filterCharacters.at(filterCode)).substr(0, UINT16_MAX);
}

}  // namespace

int CZone::PntInZone(HostPoint point) const {
  const auto found =
      std::ranges::find_if(rectangles, [&](const HostRect& rectangle) { return rectangle.Contains(point); });
  return found == rectangles.end() ? -1 : static_cast<int>(found - rectangles.begin());
}

namespace {

// The setters are noexcept, so a failed allocation must end here; clearing needs no memory.
void Keep(std::string& text, std::string_view value) noexcept {
  try {
    text.assign(value);
  } catch (const std::bad_alloc&) {
    text.clear();
  }
}

}  // namespace

void ReadingReport::Clear() { *this = {}; }

void ReadingReport::SetFailureCause(std::string_view cause) noexcept { Keep(failureCause, cause); }

void ReadingReport::SetUnsavedTrov(std::string_view why) noexcept { Keep(unsavedTrov, why); }

void ReadingReport::SetUnwrittenDebugLog(std::string_view why) noexcept { Keep(unwrittenDebugLog, why); }

CPage::CPage(CImage image) : image_(std::move(image)) { livingPages.push_back(handle()); }

CPage::~CPage() { std::erase(livingPages, handle()); }

CPage* CPage::CheckHandle(PageHandle handle) {
  // The handle is only compared, and is cast once it is known to belong to a living page.
  return std::ranges::count(livingPages, handle) != 0 ? static_cast<CPage*>(handle) : nullptr;
}

const CImage* CPage::GetImage(int index) const {
  return index == kOcrImageIndex && !image_.bits.empty() ? &image_ : nullptr;
}

HostResult ImgGetImg(PageHandle handle, int index, const CImage*& image) {
  const CPage* page = CPage::CheckHandle(handle);
  if (!page) return kErrInvalidPage;
  image = page->GetImage(index);
  return image ? kSuccess : kErrNoImage;
}

uint16_t ChrPageGetNumberOfEnabledInSet(PageHandle handle, int32_t filterCode) {
  return static_cast<uint16_t>(EnabledCharacters(handle, filterCode).size());
}

void ChrPageUGetEnabledInSet(PageHandle handle, int32_t filterCode, char16_t* characters) {
  std::ranges::copy(EnabledCharacters(handle, filterCode), characters);
}

}  // namespace host
