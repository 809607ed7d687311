// Pictures and doubtful words of a PostScript page, cut from the page image and drawn as image masks.
#include "engine/core/engine.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/resolution.h"
#include "engine/core/scope_guard.h"
#include "engine/writers/picture_encoder.h"
#include "engine/writers/postscript_internal.h"
#include "engine/zones/zone_access.h"

namespace lumorix {
namespace {

// Plain 1-bit rows, whatever coder the engine's caller has chosen for the region.
bool PrepareRawRows(int region) {
  // Type and depth are copied into the guard before setCoder changes the region, and go back on
  // every return after that. The bands are coded later, from the state prepared while the raw
  // settings held.
  const Region* record = Rgn_Find(region);
  if (!record) return false;
  const auto setCoder = [region](int type, int bits) {
    Rgn_Define(region,
               {PropRecord::Int(RegionAttr::kCoderType, type), PropRecord::Int(RegionAttr::kBitsPerSample, bits)});
  };
  const ScopeGuard restore([&, type = record->coderType, bits = record->bitsPerSample] { setCoder(type, bits); });
  setCoder(static_cast<int>(PicCoderType::kRaw), 1);
  return Enc_PreparePicture(region) == kOk;
}

// Leaves a gsave and an open dictionary behind, which Ps_EndImageMask must close after the data.
void Ps_BeginImageMask(const PicInfo& info, PagePoint lowerLeft) {
  Ps_Put("gsave\n");
  Ps_SetColor(kPsBlack);
  // The string holds exactly one row, so each call of the data procedure reads one row.
  Ps_Put("10 dict begin\n/picstr ", info.rowBytes, " string def\n", lowerLeft, " translate\n");
  Ps_Put(PixelsToPoints(info.width, info.xDpi), " ", PixelsToPoints(info.height, info.yDpi), "  scale\n\n");
  // The matrix turns the picture over, since rows run downwards and PostScript's y runs upwards:
  // with a height of 50, y = 1 maps to row 0 and y = 0 to row 50.
  Ps_Put(info.width, " ", info.height, " false\n[", info.width, " 0 0 -", info.height, " 0 ", info.height, "]\n");
  // The data is read from the program's own text, so the hex digits must follow imagemask with
  // nothing else between.
  Ps_Put("{ currentfile picstr readhexstring pop } bind\nimagemask\n");
}

// Inverted, since the mask paints where a bit is 0.
void Ps_PutHexBytes(int count, CIoCallbacks& stream) {
  // The complement is cut back to one byte, so 0x0F goes out as F0. Line ends may fall anywhere,
  // as readhexstring skips them.
  for (int i = 0; i < count; ++i) Ps_Put(HexDigits(static_cast<uint8_t>(~stream.Getc())), EndsDataLine(i) ? "\n" : "");
  Ps_Put("\n");
}

void Ps_EndImageMask() {
  Ps_Put("\nend\n");
  Ps_SetColor(kPsBlack);
  Ps_Put("grestore\n");
}

// False comes back before anything is written, so a caller can still draw something else in its
// place.
bool DrawRegion(int region, PagePoint lowerLeft) {
  if (!PrepareRawRows(region)) return false;
  Ps_BeginImageMask(*Enc_PictureInfo(region), lowerLeft);
  for (int size; (size = Enc_EncodeNextBand(region)) > 0;) {
    // Declared before the stream that is attached to it, so it outlives that stream.
    PoolVector<uint8_t> bytes(size);
    CIoBufferObj band;
    band.Attach(bytes.data(), size, 0, 0);
    static_cast<void>(Enc_ReadEncoded(region, size, band.callbacks()));
    Ps_PutHexBytes(size, band.callbacks());
  }
  Ps_EndImageMask();
  return true;
}

// A rectangle list, since a polygon has no runs until the whole region map is painted anew. It lies above every zone,
// or the word's own would cover it.
int DefineWordRegion(const Rect& box) {
  // The error stands in for a region number; Ps_DrawPictureWord gives up on a negative one.
  if (!box.IsWellFormed()) return kErrBadRegionShape;
  Vertex corners[] = {Vertex::At(box.left, box.top), Vertex::At(box.right, box.bottom)};
  const Polygon shape = {.vertexCount = 2, .box = box, .vertices = corners};
  return Rgn_Define(kNewRegion,
                    {PropRecord::Int(RegionAttr::kList, kNonTextZones), PropRecord::Int(RegionAttr::kLayer, INT16_MAX),
                     PropRecord::Int(RegionAttr::kShapeType, ShapeType::kRectangleList)},
                    &shape);
}

}  // namespace

void Ps_WritePictures(const PageDoc& page, const PointGrid& grid) {
  for (const DocPicture& picture : page.pictures) {
    // Switched off, both boxes are outlined in yellow instead. Switched on, a picture is left out
    // without a message when the image is incomplete or the region map cannot be built.
    if (!Prop_IsOn(EngineParam::kPostScriptDrawPictures)) {
      Ps_SetColor(kPsYellow);
      Ps_DrawBox(grid, picture.box);
      Ps_DrawBox(grid, picture.adjustedBox);
      Ps_SetColor(kPsBlack);
    } else if (Eng_HasStatus(StatusFlag::kImageComplete) && Eng_BuildRegionMap() == kOk) {
      // The mask grows up and right from its origin, hence the lower left corner.
      DrawRegion(picture.id, grid.At(picture.box.left, picture.box.bottom));
    }
  }
}

bool Ps_DrawPictureWord(const DocWord& word, int left, const PointGrid& grid) {
  if (!Eng_HasStatus(StatusFlag::kImageComplete) || word.box == DocRect{}) return false;
  const PageImageState& image = Img_State();
  const bool inPixels = Prop_IsOn(EngineParam::kWordBoxesInPixels);
  // Multiplies before dividing, to keep the fraction until the end: 127 tenths of a millimetre at
  // 300 dpi give 150 pixels.
  const auto toPixels = [&](int value, int dpi) { return inPixels ? value : value * dpi / kTenthMmPerInch; };
  const int region =
      DefineWordRegion(Rect::FromEdges(toPixels(word.box.left, image.xDpi), toPixels(word.box.top, image.yDpi),
                                       toPixels(word.box.right, image.xDpi), toPixels(word.box.bottom, image.yDpi)));
  if (region < 0) return false;
  // The coding state goes with the region, so the deletion must wait until DrawRegion has written
  // the last band.
  const ScopeGuard deleteRegion([&] { Rgn_Delete(region); });
  // The grid expects tenths of a millimetre, so a box in pixels is converted back; `left` is in
  // points already and bypasses the grid.
  const int bottom = inPixels ? Zat_PxTo01mmSym(image.yDpi, word.box.bottom) : word.box.bottom;
  return DrawRegion(region, {left, grid.At(0, bottom).y});
}

}  // namespace lumorix
