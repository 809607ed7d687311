/*
 * Keeps one registry of settings, sessions and the data path, which all functions here share.
 * Settings enter and leave it in their constructor and destructor, and are then set by name as
 * text or read through a handle. Sessions are only checked for existence: values are not stored
 * per session.
 */
#include "host/settings.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace host {
namespace {

struct SettingsState {
  std::vector<Setting*> settings;
  std::vector<SessionId> sessions = {0};
  SessionId currentSession = 0;
  SessionId lastSession = 0;
  std::string dataPath;
};

// Made on first use, since the settings of other files enter themselves while the library is loaded.
SettingsState& State() {
  // The first setting's constructor makes this state, so it is complete before that setting is.
  // Static objects are destroyed in reverse order, which leaves the list alive for the destructors
  // of static settings.
  static SettingsState state;
  return state;
}

bool IsSession(SessionId session) { return std::ranges::count(State().sessions, session) != 0; }

INT_THRESHOLD memorySize("Kernel.Ocr.Lrx.Memorysize", 0);
THRESHOLD recognizeYen("Kernel.Ocr.Lrx.RecognizeYen", false);
INT_THRESHOLD speedTradeoff("Kernel.Ocr.Tradeoff", 0);

}  // namespace

CBoolSetting sts_EnableSpell("sts_EnableSpell", true);
CBoolSetting sts_bEnableSubstitutions("sts_bEnableSubstitutions", false);
CBoolSetting sts_quoteInLmx("sts_quoteInLmx", false);

// Only the pointer to the name is kept, so the text must outlive the setting; a string literal
// does.
Setting::Setting(const char* name) : name_(name) { State().settings.push_back(this); }

Setting::~Setting() { std::erase(State().settings, this); }

ARRAY_THRESHOLD::ARRAY_THRESHOLD(const char* name, const char* defaultText, size_t size)
    : Setting(name), default_(defaultText), size_(size), value_(defaultText) {}

ARRAY_THRESHOLD::~ARRAY_THRESHOLD() = default;

bool ARRAY_THRESHOLD::Assign(std::string_view text) {
  // The size leaves room for a terminating null: 8 admits at most 7 characters.
  if (text.size() >= size_) return false;
  value_ = text;
  return true;
}

void ARRAY_THRESHOLD::Reset() { value_ = default_; }

INT_THRESHOLD::INT_THRESHOLD(const char* name, int defaultValue)
    : Setting(name), default_(defaultValue), value_(defaultValue) {}

bool INT_THRESHOLD::Assign(std::string_view text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be a number that fits an int: "-5" passes, while "", "+5", " 5" and "12x"
  // are refused and the old value stays.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value_ = number;
  return true;
}

void INT_THRESHOLD::Reset() { value_ = default_; }

bool THRESHOLD::Assign(std::string_view text) {
  // Both spellings are stored as the numbers 1 and 0, so integer reads work on switches too; "2"
  // is refused.
  if (text == "1" || text == "true") return INT_THRESHOLD::Assign("1");
  if (text == "0" || text == "false") return INT_THRESHOLD::Assign("0");
  return false;
}

HostResult HostSetSetting(std::string_view name, std::string_view text) {
  HostResult result = kErrNotFound;
  for (Setting* setting : State().settings) {
    // The search goes on after a match, so settings that share a name are all assigned and the
    // last one decides the result.
    if (setting->name() == name) result = setting->Assign(text) ? kSuccess : kErrBadArgument;
  }
  return result;
}

void HostResetSettings() {
  for (Setting* setting : State().settings) setting->Reset();
}

SessionId HostGetSID() { return State().currentSession; }

void HostSetSID(SessionId session) {
  if (IsSession(session)) State().currentSession = session;
}

SessionId HostCreateSettingsCollection(SessionId /*parent*/) {
  // Session 0 exists from the start, so the first new one is 1. Numbers are not used again after
  // deletion.
  return State().sessions.emplace_back(++State().lastSession);
}

void HostDeleteSettingsCollection(SessionId session) {
  // The current session is kept, so HostGetSID still names a session that exists.
  if (session != State().currentSession) std::erase(State().sessions, session);
}

HostResult HostSettingGetHandle(SettingHandle parent, const char* name, SettingHandle& handle) {
  const auto found = std::ranges::find(State().settings, std::string_view(name), &Setting::name);
  handle = parent || found == State().settings.end() ? nullptr : *found;
  return handle ? kSuccess : kErrNotFound;
}

HostResult HostSettingGetInt(SessionId session, SettingHandle handle, int& value) {
  // The cast gives null for a null handle and for a text setting; a switch passes, being an
  // INT_THRESHOLD.
  const auto* setting = dynamic_cast<const INT_THRESHOLD*>(handle);
  if (!setting || !IsSession(session)) return kErrBadArgument;
  value = setting->value();
  return kSuccess;
}

HostResult HostGetTradeoff(SessionId session, int& tradeoff) {
  return HostSettingGetInt(session, &speedTradeoff, tradeoff);
}

HostResult HostSetImgFormat(SessionId session, ImageFormat format) {
  // Nothing is stored: the call only confirms that the format is the default one.
  return IsSession(session) && format == ImageFormat() ? kSuccess : kErrBadArgument;
}

const char* HostGetDataPathU8() { return State().dataPath.c_str(); }

void HostSetDataPathU8(std::string_view folder) {
  State().dataPath = folder;
  // "/data" becomes "/data/", but an empty path stays empty, as a lone separator would mean the
  // root folder.
  if (!folder.empty() && !folder.ends_with('/')) State().dataPath += '/';
}

}  // namespace host
