// A document is put together in memory and stored when it is complete, so a run that fails leaves an older one alone.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "cli/job.h"
#include "cli/output_file.h"
#include "cli/routes/direct_route.h"
#include "cli/web_images.h"
#include "engine/core/scope_guard.h"
#include "engine/format/format_memory.h"
#include "engine/words/charset.h"
#include "engine/writers/html_writer.h"
#include "engine/writers/pdf_writer.h"
#include "engine/writers/picture_encoder.h"
#include "engine/zones/zone_layout.h"

namespace lumorix::cli {
namespace {

namespace fs = std::filesystem;

using Files = std::map<fs::path, std::string>;

void Require(bool succeeded, const fs::path& path) {
  if (!succeeded) throw RunFailure(path.string() + ": " + std::strerror(errno));
}

// No file is replaced until all have been written beside their places. A file that bears a temporary name already is
// not this run's: it stops the run, named in the message, and is neither overwritten nor removed. Each temporary file
// is noted for the signal handler once it has been made.
void ReplaceFiles(const Files& files) {
  struct Draft {
    std::string temporary;  // Empty once it has been given its place.
    std::unique_ptr<TemporaryFileNote> note;
  };
  std::vector<Draft> drafts;
  const ScopeGuard removeDrafts([&] {
    for (const Draft& draft : drafts) {
      if (!draft.temporary.empty()) std::remove(draft.temporary.c_str());
    }
  });
  for (const auto& [path, bytes] : files) {
    const std::string temporary = TemporaryNameFor(path);
    std::FILE* file = std::fopen(temporary.c_str(), "wbx");
    Require(file != nullptr, errno == EEXIST ? fs::path(temporary) : path);
    drafts.push_back({.temporary = temporary, .note = std::make_unique<TemporaryFileNote>(temporary)});
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    Require(std::fclose(file) == 0 && written, path);
  }
  size_t index = 0;
  for (const auto& [path, bytes] : files) {
    Draft& draft = drafts[index++];
    Require(std::rename(draft.temporary.c_str(), path.c_str()) == 0, path);
    draft.temporary.clear();
    draft.note.reset();
  }
}

void StoreDocument(const fs::path& path, const std::string& bytes) {
  OutputFile file(path);
  file.Write(bytes);
  file.Commit();
}

struct StringStream : CIoObj {
  int Write(const void* data, int itemSize, int count) override {
    bytes.append(static_cast<const char*>(data), static_cast<size_t>(itemSize) * count);
    return count;
  }

  std::string bytes;
};

class DocumentJob : public Job {
 public:
  DocumentJob(const Options& options, CancelTest isCancelled)
      : path_(options.outputPath),
        route_({.languages = options.languages,
                .captionsInPlace = false,
                .oneSession = true,
                .isCancelled = isCancelled}) {}

  bool AddPage(const PageOrigin& origin, host::CImage image) final {
    route_.Read(image);
    if (route_.WasShortOfMemory()) WarnOfShortMemory(origin.file, origin.number, route_.MoreMemory());
    // The writers count and link what they have written, so the document cannot go on without a page they have begun.
    try {
      WritePage();
    } catch (const Failure& failure) {
      throw RunFailure(failure.what());
    } catch (const std::bad_alloc&) {
      throw RunFailure("out of memory");
    }
    ++pageCount_;
    return route_.ReadAnyText();
  }

  void Finish() final {
    if (Eng_HasStatus(StatusFlag::kFatalError)) throw RunFailure("the document is lost after a fatal engine error");
    if (pageCount_ > 0) Store();
  }

 protected:
  const fs::path path_;
  DirectRoute route_;
  int pageCount_ = 0;

 private:
  virtual void WritePage() = 0;
  virtual void Store() = 0;
};

void RequireLatin1(const char* format) {
  if (Eng_ShapeCodePageMatches(kCodePageLatin1)) return;
  throw RunFailure(std::string("--format ") + format + " has letters only for Western European languages");
}

class PostScriptJob : public DocumentJob {
 public:
  PostScriptJob(const Options& options, CancelTest isCancelled) : DocumentJob(options, isCancelled) {
    RequireLatin1("ps");
    const PropRecord likeTheScan[] = {PropRecord::Int(EngineParam::kPostScriptDrawPictures, 1),
                                      PropRecord::Int(EngineParam::kPostScriptFitStrings, 1)};
    if (D_SetParameters(likeTheScan) < 0) throw RunFailure("cannot set the engine's parameters");
  }

 private:
  void WritePage() override { document_ += route_.Output(OutputFormat::kPostScript); }
  void Store() override { StoreDocument(path_, document_); }

  std::string document_;
};

class PdfJob : public DocumentJob {
 public:
  PdfJob(const Options& options, CancelTest isCancelled) : DocumentJob(options, isCancelled) { RequireLatin1("pdf"); }

 private:
  void WritePage() override {
    const int status =
        Pdf_BeginPage(document_.callbacks(), pageCount_ == 0 ? PdfPageKind::kFirst : PdfPageKind::kFurther);
    if (status < 0) throw Failure("cannot write the page: engine error " + std::to_string(status));
    document_.bytes += route_.Output(OutputFormat::kPdf);
    for (const DocPicture& picture : Doc_CurrentPage().pictures) AddPicture(picture.id);
    Pdf_EndPage(document_.callbacks());
  }

  // A picture that other zones cover entirely has no pixels, and is left out.
  void AddPicture(int region) {
    Rgn_Define(region, {PropRecord::Int(RegionAttr::kCoderType, PicCoderType::kT6),
                        PropRecord::Int(RegionAttr::kBandRows, kMaxImageSide)});
    const int status = Enc_PreparePicture(region);
    if (status == kErrOutOfMemory) throw std::bad_alloc();
    if (status < 0) return;
    const int size = Enc_EncodeNextBand(region);
    CIoBufferObj data;
    data.Attach(nullptr, 0, 0, std::max(size, 1));
    if (size < 1 || Enc_ReadEncoded(region, size, data.callbacks()) != size) throw std::bad_alloc();

    const PicInfo& info = *Enc_PictureInfo(region);
    const PdfImageDesc image = {.width = info.width,
                                .height = info.height,
                                .xDpi = info.xDpi,
                                .yDpi = info.yDpi,
                                .compression = PdfCompression::kT6,
                                .bottom = info.bottom,
                                .left = info.left};
    Pdf_AddImage(data.callbacks(), image, document_.callbacks());
  }

  void Store() override {
    Pdf_EndDocument(document_.callbacks());
    StoreDocument(path_, document_.bytes);
  }

  StringStream document_;
};

// Whether the text starts with a number from 1 followed by `rest`. The run writes no leading zeros, so that a name
// with them, page-01.html, is someone else's and never removed as stale.
bool IsNumberThen(std::string_view text, std::string_view rest) {
  const size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
  return digits > 0 && text[0] != '0' && text.substr(digits) == rest;
}

// page-N.html or page-N-picture-M.jpg, as HtmlJob names them.
bool IsPageOrPictureName(std::string_view name) {
  constexpr std::string_view kPrefix = "page-";
  constexpr std::string_view kPicture = "-picture-";
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  const size_t picture = name.find(kPicture);
  if (picture == std::string_view::npos) return IsNumberThen(name, ".html");
  return IsNumberThen(name.substr(0, picture), "") && IsNumberThen(name.substr(picture + kPicture.size()), ".jpg");
}

bool OverlapsAcross(const DocRect& a, const DocRect& b) { return a.left <= b.right && b.left <= a.right; }

// The engine reads a page's pictures after its text, and the HTML page has them where their order puts them among the
// zones: before the first zone in reading order that lies below the picture's middle and shares some of its width. A
// picture that has no such zone stays at the end.
void PlacePicturesInReadingOrder(PageDoc& page) {
  std::vector<DocPicture*> pictures;
  for (DocPicture& picture : page.pictures) {
    const int middle = (picture.box.top + picture.box.bottom) / 2;
    const DocZone* following = nullptr;
    for (const DocZone& zone : page.zones) {
      if (zone.flags.Has(ZoneLayoutFlag::kGroupMember) || zone.rect.top < middle) continue;
      if (!OverlapsAcross(zone.rect, picture.box)) continue;
      if (!following || zone.sequence < following->sequence) following = &zone;
    }
    if (following) picture.order = following->sequence - 1;
    pictures.push_back(&picture);
  }
  // The writer takes the pictures in the order of the list.
  std::ranges::stable_sort(pictures, {}, &DocPicture::order);
  page.pictures = {};
  for (DocPicture* picture : pictures) page.pictures.Append(picture);
}

class HtmlJob : public DocumentJob {
 public:
  using DocumentJob::DocumentJob;

  // Whether a run writes a file of this name in its folder, or removes it as left over from an earlier run.
  static bool OwnsFileNamed(std::string_view name) {
    if (name == kIndexName || name == kStyleSheetName || IsPageOrPictureName(name)) return true;
    return std::ranges::any_of(NavigationButtons(), [&](const auto& button) { return button.first == name; });
  }

 private:
  static constexpr char kIndexName[] = "index.html";
  static constexpr char kStyleSheetName[] = "style.css";

  static std::string PageStem(int number) { return "page-" + std::to_string(number); }
  static std::string PageName(int number) { return PageStem(number) + ".html"; }

  void WritePage() override {
    const int number = pageCount_ + 1;
    const std::string name = PageName(number);
    const std::string nextName = PageName(number + 1);
    const std::string title = "Page " + std::to_string(number);
    const PropRecord names[] = {PropRecord::Text(EngineParam::kHtmlFlowingName, name),
                                PropRecord::Text(EngineParam::kHtmlNextFlowingName, nextName),
                                PropRecord::Text(EngineParam::kHtmlTitle, title),
                                PropRecord::Text(EngineParam::kHtmlIndexName, kIndexName),
                                PropRecord::Text(EngineParam::kHtmlStyleSheetName, kStyleSheetName)};
    if (D_SetParameters(names) < 0) throw Failure("cannot name the page");
    AddPictures(PageStem(number));
    files_[path_ / name] = route_.Output(OutputFormat::kHtmlColumns);
  }

  // Pictures that the engine has found by itself have no names.
  void AddPictures(const std::string& pageStem) {
    PlacePicturesInReadingOrder(Doc_CurrentPage());
    int count = 0;
    for (DocPicture& picture : Doc_CurrentPage().pictures) {
      const std::string name = pageStem + "-picture-" + std::to_string(++count);
      auto* copy = static_cast<char*>(FA_AllocMisc(static_cast<PoolSize>(name.size()) + 1));
      if (!copy) throw std::bad_alloc();
      Doc_FreeBlock(std::exchange(picture.name, std::strcpy(copy, name.c_str())));
      files_[path_ / (name + ".jpg")] = PictureAsJpeg(picture.box);
    }
  }

  // While a page is written nobody knows whether another will follow.
  void LeadLastPageToIndex() {
    std::string& page = files_[path_ / PageName(pageCount_)];
    const auto linkTo = [](const std::string& name) { return "<A HREF=\"" + name + "\">"; };
    const std::string dangling = linkTo(PageName(pageCount_ + 1));
    for (size_t at; (at = page.find(dangling)) != std::string::npos;) {
      page.replace(at, dangling.size(), linkTo(kIndexName));
    }
  }

  void AddCompanion(const char* name, int (*write)(CIoCallbacks&)) {
    StringStream file;
    write(file.callbacks());
    files_[path_ / name] = std::move(file.bytes);
  }

  void Store() override {
    LeadLastPageToIndex();
    AddCompanion(kStyleSheetName, Html_WriteStyleSheet);
    AddCompanion(kIndexName, Html_WriteIndex);
    for (auto& [name, bytes] : NavigationButtons()) files_[path_ / name] = std::move(bytes);
    std::error_code error;
    const bool isNewFolder = fs::create_directories(path_, error);
    if (error) throw RunFailure(path_.string() + ": " + error.message());
    // A run that stores nothing leaves no folder of its own behind; removing it fails unless it is still empty.
    ScopeGuard removeNewFolder([&] {
      if (isNewFolder) fs::remove(path_, error);
    });
    ReplaceFiles(files_);
    removeNewFolder.Dismiss();
    RemoveStaleFiles();
  }

  // The pages and pictures that an earlier and longer run left in the folder would pass for this run's.
  void RemoveStaleFiles() const {
    std::set<fs::path> written;
    for (const auto& [path, bytes] : files_) written.insert(path.filename());
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(path_, error)) {
      const fs::path name = entry.path().filename();
      if (!written.contains(name) && IsPageOrPictureName(name.string())) fs::remove(entry.path(), error);
    }
  }

  Files files_;
};

}  // namespace

bool IsHtmlFolderFileName(std::string_view name) { return HtmlJob::OwnsFileNamed(name); }

std::unique_ptr<Job> StartDocumentJob(const Options& options, CancelTest isCancelled) {
  if (options.format == Format::kPdf) return std::make_unique<PdfJob>(options, isCancelled);
  if (options.format == Format::kPostScript) return std::make_unique<PostScriptJob>(options, isCancelled);
  if (options.outputPath.empty()) throw RunFailure("--format html needs -o FOLDER");
  return std::make_unique<HtmlJob>(options, isCancelled);
}

}  // namespace lumorix::cli
