// The records of a page's TROV text as objects: each holds its tag and its arguments, and names those that the
// letters are made from. Lists own their objects, and all of them live within one ParseTROV.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/resolution.h"
#include "engine/result/trov_tags.h"

namespace lumorix {

// value * numerator / denominator, held to a range in which sums cannot overflow; 0 for a denominator of 0.
int ScaleLength(int64_t value, int numerator = 1, int denominator = 1);

struct TrovObjArg {
  TrovArgType type = TrovArgType::kNone;
  int32_t value = 0;  // An integer, or a character's byte.
  std::string text;
};

// Reads one value from the start of `text` and returns the bytes that it takes up. `slot` may be null.
size_t ParseTrovValue(std::string_view text, TrovArgType type, TrovObjArg* slot);

class TROVObj {
 public:
  TROVObj(TrovTag tag, int argCount) : tag_(tag), args_(argCount) {}
  TROVObj(const TROVObj&) = delete;
  TROVObj& operator=(const TROVObj&) = delete;
  virtual ~TROVObj() = default;

  TrovTag GetTag() const { return tag_; }
  int GetArgCount() const { return static_cast<int>(args_.size()); }
  const TrovObjArg& Arg(int position) const { return args_[position]; }

  // Takes the record's arguments off the start of `text`, which stands behind the tag letter. Those beyond the
  // object's count are dropped.
  void Parse(std::string_view& text);
  // Makes the first argument a string of one character.
  void SetFirstArg(char character);

 protected:
  int Int(int position) const { return args_[position].value; }
  int Length(int position) const { return ScaleLength(Int(position)); }
  void SetInt(int position, int value) { args_[position].value = value; }
  void ToPixels(int position, int dpi) { SetInt(position, ScaleLength(Int(position), dpi, kTenthMmPerInch)); }

 private:
  TrovTag tag_;
  std::vector<TrovObjArg> args_;
};

template <typename Object>
class PtrList {
 public:
  using Cursor = size_t;

  Object& Append(std::unique_ptr<Object> object) { return *objects_.emplace_back(std::move(object)); }
  // Returns the object that was last before, or the new one when the list was empty.
  Object& AppendAfterLast(std::unique_ptr<Object> object) {
    Object& previous = objects_.empty() ? *object : *objects_.back();
    objects_.push_back(std::move(object));
    return previous;
  }

  // Null at the end.
  const Object* First(Cursor& cursor) const { return At(cursor = 0); }
  const Object* Next(Cursor& cursor) const { return At(++cursor); }

  const Object* FindByArg0(int value) const {
    for (const auto& object : objects_) {
      if (object->Arg(0).value == value) return object.get();
    }
    return nullptr;
  }

  auto begin() const { return objects_.begin(); }
  auto end() const { return objects_.end(); }

 protected:
  std::vector<std::unique_ptr<Object>> objects_;

 private:
  const Object* At(Cursor cursor) const { return cursor < objects_.size() ? objects_[cursor].get() : nullptr; }
};

struct TROV_STPAGE : TROVObj {
  TROV_STPAGE() : TROVObj(TrovTag::kPageStart, 15) {}

  int xDpi() const { return Int(6); }
  int yDpi() const { return Int(7); }
};

class TROV_STLINE : public TROVObj {
 public:
  TROV_STLINE() : TROVObj(TrovTag::kLineStart, 9) {}

  int zoneNumber() const { return Int(0); }
  int left() const { return Length(kZoneLeft) + Length(kOffset); }
  int baseline() const { return Length(kBaseline); }
  int fontIndex() const { return Int(6); }

  // From tenths of a millimetre to pixels.
  void Rescale(int xDpi, int yDpi);

 private:
  enum Position { kZoneLeft = 1, kOffset = 2, kBaseline = 4 };
};

class TROV_NDLINE : public TROVObj {
 public:
  TROV_NDLINE() : TROVObj(TrovTag::kLineEnd, 5) { SetInt(kHardOrSoft, 'H'); }

 private:
  enum Position { kHardOrSoft = 4 };
};

struct FontAttributes {
  bool bold = false;
  bool italic = false;
  bool sansSerif = false;
  bool serif = false;
  bool proportional = false;

  uint8_t StyleByte() const;  // As the host's letters have it.
};

struct TROV_FONTINFO : TROVObj {
  TROV_FONTINFO() : TROVObj(TrovTag::kFont, 11) {}

  int index() const { return Int(0); }
  int averageWidth() const { return Int(4); }  // Micrometres.
  int tallHeight() const { return Int(6); }    // Tenths of a millimetre.
  int points() const { return Int(9); }
  FontAttributes Attributes() const;
};
using FontList = PtrList<TROV_FONTINFO>;

struct TROV_CHGFONT : TROVObj {
  TROV_CHGFONT() : TROVObj(TrovTag::kFontChange, 1) {}

  int fontIndex() const { return Int(0); }
};

class TROV_LEADER : public TROVObj {
 public:
  TROV_LEADER(const FontList& fonts, int fontIndex)
      : TROVObj(TrovTag::kLeader, 6), fonts_(fonts), fontIndex_(fontIndex) {}

  uint8_t firstCharacter() const { return static_cast<uint8_t>(Arg(0).text[0]); }
  int left() const { return Int(1); }  // Tenths of a millimetre, as is the width.
  int width() const { return Int(2); }
  int GetLength() const;  // In characters, at least 1.

 private:
  const FontList& fonts_;
  int fontIndex_;
};

struct TROV_WBOX : TROVObj {
  TROV_WBOX() : TROVObj(TrovTag::kWordBox, 6) {}

  int baseline() const { return Length(4); }  // Pixels.
};

struct TROV_HSPACE : TROVObj {
  TROV_HSPACE() : TROVObj(TrovTag::kSpace, 5) {}

  int GetSpaceCount() const { return Int(3) > 0 ? Length(3) : 1; }
};

struct TROV_CCONF : TROVObj {
  TROV_CCONF() : TROVObj(TrovTag::kCharConfidence, 1) {}

  int Uncertainty() const;  // 0 (sure) to 100.
};

// A character with what the records around it say, or the entry that opens a line.
class TROV_CBOX : public TROVObj {
 public:
  static constexpr int kLineStart = -1;  // Of spaceCount.
  static constexpr int kNoBaseline = -1;

  TROV_CBOX() : TROVObj(TrovTag::kCharBox, 5) {}

  // Inclusive pixels.
  int left() const { return Length(0); }
  int top() const { return Length(1); }
  int right() const { return Length(2); }
  int bottom() const { return Length(3); }
  int width() const { return right() - left() + 1; }
  int height() const { return bottom() - top() + 1; }
  bool HasBox() const { return left() != 0 || top() != 0 || right() != 0 || bottom() != 0; }

  uint8_t code() const { return static_cast<uint8_t>(Int(kCode)); }
  void SetCode(uint8_t code) { SetInt(kCode, code); }
  bool IsLineStart() const { return spaceCount == kLineStart; }

  // Null changes nothing.
  void SetFont(const TROV_FONTINFO* newFont);
  void SetStyle(const FontAttributes& attributes, int points);

  int uncertainty = 50;
  bool hasConfidence = false;
  int spaceCount = 0;  // Before the character; the next three follow it.
  bool lineEnd = false;
  bool softHyphen = false;
  std::unique_ptr<TROV_LEADER> leader;
  int leaderLetters = 0;  // The most that the leader may be split into.
  uint8_t style = 0;
  uint8_t pointSize = 10;
  const TROV_FONTINFO* font = nullptr;
  int baseline = kNoBaseline;  // Only the first character of a word has one.

 private:
  enum Position { kCode = 4 };
};

class TROV_TZONE;

class ZoneList : public PtrList<TROV_TZONE> {
 public:
  // By reading order, and before its equals.
  TROV_TZONE& InsertSorted(std::unique_ptr<TROV_TZONE> zone);
  // For the number of a continuation, the zone that it continues. Null when there is none.
  TROV_TZONE* FindZone(int number) const;
};

class TROV_TZONE : public TROVObj {
 public:
  TROV_TZONE() : TROVObj(TrovTag::kZone, 17) {}

  int number() const { return Int(0); }
  int readingOrder() const { return Int(1); }
  bool IsContinued() const { return Int(kClass) == 'T'; }
  bool IsContinuation() const { return Int(kClass) == 'c'; }

  // From tenths of a millimetre to pixels.
  void Rescale(int xDpi, int yDpi);

  PtrList<TROV_STLINE> lines;  // With those of its continuations, as are the characters.
  PtrList<TROV_CBOX> characters;
  ZoneList continuations;

 private:
  enum Position { kClass = 4, kTop = 8, kLeft = 9, kRight = 10, kBottom = 11 };
};

}  // namespace lumorix
