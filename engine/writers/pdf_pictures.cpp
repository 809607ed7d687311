// Pictures in a PDF page: doubtful words shown as pieces of the page image, and image objects that the caller supplies.
#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/pool_containers.h"
#include "engine/writers/pdf_internal.h"
#include "engine/writers/picture_encoder.h"
#include "engine/zones/zone_access.h"

namespace lumorix {
namespace {

// Of DocWord::mark.
constexpr int32_t kWordConfirmed = 1;
constexpr int32_t kWordSuspect = 1 << 23;

int PixelsToTenthMm(int pixels, int dpi) { return dpi < 1 ? 0 : Zat_PxTo01mmSym(dpi, pixels); }

std::string ScaleMatrix(int width, int height, int xDpi, int yDpi) {
  return Concat(PixelsToPoints(width, xDpi), " 0 0 ", PixelsToPoints(height, yDpi), " 0 0 cm\n");
}

// Picture words

// Breaks the data into lines, so it is only for data in text form.
void Pdf_PutDataBytes(std::span<const uint8_t> bytes) {
  PoolString text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    text += static_cast<char>(bytes[i]);
    if (EndsDataLine(static_cast<int>(i))) text += '\n';
  }
  Pdf_PutString(text);
}

// The write callback of the stream that takes an inline image's data from the encoder.
int Pdf_PutEncodedBytes(const void* bytes, int count) {
  Pdf_PutDataBytes({static_cast<const uint8_t*>(bytes), static_cast<size_t>(std::max(count, 0))});
  return count;
}

class InlineImageData : public CIoObj {
 public:
  int Write(const void* bytes, int /*itemSize*/, int count) override { return Pdf_PutEncodedBytes(bytes, count); }
};

// Leaves the text object for an image of `box` whose lower left corner is at `corner`.
void Pdf_BeginInlineImage(PagePoint corner, const Rect& box) {
  Pdf_Put("ET\nq\n1 0 0 1 ", corner, " cm\n",
          ScaleMatrix(box.Width(), box.Height(), Img_State().xDpi, Img_State().yDpi));
  Pdf_Put("BI\n/W ", box.Width(), "\n/H ", box.Height(), "\n/BPC 1\n/CS /G\n/F /A85\nID\n");
}

// And returns to the text object.
void Pdf_EndInlineImage() { Pdf_Put("\nEI\nQ\nBT\n"); }

// Image objects

// Null for data that are not compressed.
const char* FilterName(PdfCompression compression) {
  switch (compression) {
    case PdfCompression::kModifiedHuffman:
    case PdfCompression::kT6: return "/CCITTFaxDecode";
    case PdfCompression::kDct: return "/DCTDecode";
    case PdfCompression::kLzw: return "/LZWDecode";
    case PdfCompression::kRunLength: return "/RunLengthDecode";
    case PdfCompression::kFlate: return "/FlateDecode";
    default: return nullptr;
  }
}

void WriteFilter(const PdfOutput& out, const PdfImageDesc& image) {
  const char* filter = FilterName(image.compression);
  // Bytes without a known compression still need their ASCII85 decoding named.
  if (!filter) return out.Put(image.ascii85 ? "/Filter /ASCII85Decode\n" : "");
  out.Put("/Filter ", image.ascii85 ? Concat("[ /ASCII85Decode ", filter, " ]") : filter, "\n");

  const bool twoDimensional = image.compression == PdfCompression::kT6;
  if (!twoDimensional && image.compression != PdfCompression::kModifiedHuffman) return;
  // The rows of Modified Huffman each start on a new byte, which the decoder must be told.
  const std::string parameters =
      Concat("<< /K ", twoDimensional ? -1 : 0, " /Columns ", image.width, " /Rows ", image.height,
             " /EndOfBlock false", twoDimensional ? "" : " /EncodedByteAlign true", " >>");
  // One entry for each filter: the ASCII85 decoder has no parameters, and a reader draws nothing when they are missing.
  out.Put("/DecodeParms ", image.ascii85 ? Concat("[null ", parameters, "]") : parameters, "\n");
}

// Leaves the dictionary open and returns the object's number.
int Pdf_BeginImageObject(const PdfOutput& out, const PdfImageDesc& image) {
  const int number = out.BeginNewObject(PdfObjectKind::kImage);
  out.Put("<<\n/Type /XObject\n/Subtype /Image\n/Name /im", number, "\n");
  out.Put("/Width ", image.width, "\n/Height ", image.height, "\n/BitsPerComponent ", image.bitsPerSample, "\n");
  return number;
}

int Pdf_CopyStream(CIoCallbacks& source, const PdfOutput& out) {
  constexpr int kBlockBytes = 20000;
  PoolVector<uint8_t> block(kBlockBytes);
  int total = 0;
  for (int count; (count = source.Read(block.data(), 1, kBlockBytes)) > 0; total += count) {
    out.PutBytes(std::span(block).first(count));
  }
  return total;
}

void WritePlacement(const PdfOutput& out, int imageNumber, const PdfImageDesc& image, bool translate) {
  const PagePoint corner =
      Pdf_Grid().At(PixelsToTenthMm(image.left, image.xDpi), PixelsToTenthMm(image.bottom, image.yDpi));
  const std::string content =
      Concat("q\n", translate ? Concat("1 0 0 1 ", corner, " cm\n") : "",
             ScaleMatrix(image.width, image.height, image.xDpi, image.yDpi), "/im", imageNumber, " Do\nQ\n");
  const int number = out.BeginNewObject(image.bitsPerSample > 1 ? PdfObjectKind::kGreyImagePlacement
                                                                : PdfObjectKind::kBinaryImagePlacement);
  out.Put("<</Length ", number + 1, " 0 R\n>>\nstream\n", content);
  out.EndStream(static_cast<int>(content.size()));
}

// Ends the image's data, which `length` counts, and places the image on the page. Without `translate` it lies in the
// page's bottom-left corner.
void Pdf_EndImageObject(const PdfOutput& out, int imageNumber, int length, const PdfImageDesc& image, bool translate) {
  out.Put("\n");
  out.EndStream(length);
  WritePlacement(out, imageNumber, image, translate);
}

}  // namespace

bool Pdf_IsPictureWord(const DocWord& word) {
  if (static_cast<PdfMode>(Prop_GetEngineParam(EngineParam::kPdfMode)) != PdfMode::kPictureWords) return false;
  const int threshold = Prop_GetEngineParam(EngineParam::kPdfPictureWordThreshold);
  // A threshold of 0 takes no word: a value of 65535, which reads as -1, would pass it.
  if (threshold != 0 && word.confidence < threshold) return true;
  // A mark counts only when it came: where none did the document holds 0, which would read as unconfirmed.
  if (word.markPending || word.mark < 0) return false;
  return (Prop_IsOn(EngineParam::kPdfPictureUnconfirmedWords) && (word.mark & kWordConfirmed) == 0) ||
         (Prop_IsOn(EngineParam::kPdfPictureSuspectWords) && (word.mark & kWordSuspect) != 0);
}

void Pdf_PaintPictureWord(const DocWord& word, int originX, int originY) {
  const PageImageState& image = Img_State();
  const bool inPixels = Prop_IsOn(EngineParam::kWordBoxesInPixels);
  const auto toPixels = [&](int value, int dpi) { return inPixels ? value : Zat_01mmToPx(value, dpi); };
  const auto toTenths = [&](int y) { return inPixels ? PixelsToTenthMm(y, image.yDpi) : y; };

  Rect box = Rect::FromEdges(toPixels(word.box.left, image.xDpi), toPixels(word.box.top, image.yDpi),
                             toPixels(word.box.right, image.xDpi), toPixels(word.box.bottom, image.yDpi));
  if (!image.page.data || !Enc_ClipToPageImage(box) || !box.IsWellFormed()) return;
  Pdf_BeginInlineImage(Pdf_Grid().At(originX, originY - toTenths(word.baseline) + toTenths(word.box.bottom)), box);
  InlineImageData data;
  int rowBytes = 0;
  Enc_PageRectToBytes(box, data.callbacks(), /*ascii85=*/true, rowBytes, /*invert=*/true);
  Pdf_EndInlineImage();
}

int Pdf_AddImage(CIoCallbacks& source, const PdfImageDesc& image, CIoCallbacks& stream) {
  const PdfOutput out(stream);
  const int number = Pdf_BeginImageObject(out, image);
  if (image.bitsPerSample == 1) out.Put("/ImageMask true\n");
  WriteFilter(out, image);
  out.Put("/Length ", number + 1, " 0 R\n");
  if (image.colourKind == PdfColourKind::kRgb) {
    out.Put("/ColorSpace /DeviceRGB\n");
  } else if (image.bitsPerSample > 1) {
    out.Put("/ColorSpace /DeviceGray\n");
  }
  out.Put(">>\nstream\n");
  Pdf_EndImageObject(out, number, Pdf_CopyStream(source, out), image, /*translate=*/true);
  return kOk;
}

void Pdf_AddMaskThroughSink(std::span<const uint8_t> data, const PdfImageDesc& image, bool translate) {
  PdfImageDesc mask = image;
  mask.bitsPerSample = 1;
  mask.compression = PdfCompression::kT6;
  mask.ascii85 = false;

  const PdfOutput out;
  const int number = Pdf_BeginImageObject(out, mask);
  WriteFilter(out, mask);
  out.Put("/Length ", number + 1, " 0 R\n/ImageMask true\n>>\nstream\n");
  out.PutBytes(data);
  // This length takes in the line feed that ends the data.
  Pdf_EndImageObject(out, number, static_cast<int>(data.size()) + 1, mask, translate);
}

}  // namespace lumorix
