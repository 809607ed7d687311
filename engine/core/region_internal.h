// Shared by the region table and the interface calls that work on it.
#pragma once

namespace lumorix {

// While one lives, the table shows only what the engine's caller may see: ids up to kLastZoneId, and no auxiliary
// regions.
class [[nodiscard]] HostViewScope {
 public:
  HostViewScope();
  HostViewScope(const HostViewScope&) = delete;
  HostViewScope& operator=(const HostViewScope&) = delete;
  ~HostViewScope();

 private:
  bool wasOn_;
};

}  // namespace lumorix
