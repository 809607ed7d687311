// The host's settings. A setting is an object that enters itself under its name for as long as it lives, so a module
// brings its own along when it is loaded. All sessions see the same values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/results.h"

namespace host {

class Setting {
 public:
  explicit Setting(const char* name);
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;
  // Out of line: a setting that the host made is freed on the host's heap, even when the module lets go of it.
  virtual ~Setting();

  std::string_view name() const { return name_; }
  // False, and nothing changes, when the text is no value of this setting.
  virtual bool Assign(std::string_view text) = 0;
  virtual void Reset() = 0;

 private:
  const char* name_;
};

// A text of fewer than `size` characters. Every call that makes or frees its text is out of line: the text belongs
// to the host's heap, even in a setting that a module defines.
class ARRAY_THRESHOLD : public Setting {
 public:
  ARRAY_THRESHOLD(const char* name, const char* defaultText, size_t size);
  ~ARRAY_THRESHOLD() override;

  const std::string& value() const { return value_; }
  bool Assign(std::string_view text) override;
  void Reset() override;

 private:
  const char* default_;
  size_t size_;
  std::string value_;
};

class INT_THRESHOLD : public Setting {
 public:
  INT_THRESHOLD(const char* name, int defaultValue);

  int value() const { return value_; }
  bool Assign(std::string_view text) override;
  void Reset() override;

 private:
  int default_;
  int value_;
};

// A switch: 0, 1, "false" or "true".
class THRESHOLD : public INT_THRESHOLD {
 public:
  THRESHOLD(const char* name, bool defaultValue) : INT_THRESHOLD(name, defaultValue) {}

  explicit operator bool() const { return value() != 0; }
  bool Assign(std::string_view text) override;
};
using CBoolSetting = THRESHOLD;

extern CBoolSetting sts_EnableSpell;           // Modules use their lexicons.
extern CBoolSetting sts_bEnableSubstitutions;  // Character sets take in substitutes for their characters.
extern CBoolSetting sts_quoteInLmx;            // Typographic quotes are kept.

// kErrNotFound for an unknown name, kErrBadArgument for a text that is no value of the setting.
[[nodiscard]] HostResult HostSetSetting(std::string_view name, std::string_view text);
void HostResetSettings();

using SessionId = int;
using SettingHandle = const Setting*;

SessionId HostGetSID();
void HostSetSID(SessionId session);
SessionId HostCreateSettingsCollection(SessionId parent);
void HostDeleteSettingsCollection(SessionId session);

// The handle is null when there is no such setting. Names are whole paths, so `parent` is null.
HostResult HostSettingGetHandle(SettingHandle parent, const char* name, SettingHandle& handle);
HostResult HostSettingGetInt(SessionId session, SettingHandle handle, int& value);
HostResult HostGetTradeoff(SessionId session, int& tradeoff);

// How the session wants its images. The one format on offer has rows in top-down order, padded to 32-bit words, with 1
// for ink.
struct ImageFormat {
  int bottomUp = 0;
  int rowAlignment = 4;
  int inverted = 0;

  friend bool operator==(const ImageFormat&, const ImageFormat&) = default;
};
HostResult HostSetImgFormat(SessionId session, ImageFormat format);

// The folder of the modules' data files, in UTF-8 and with a separator at its end.
const char* HostGetDataPathU8();
void HostSetDataPathU8(std::string_view folder);

}  // namespace host
