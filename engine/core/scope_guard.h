// Undoing things on every way out of a scope, a cancel or a fatal error thrown from deep inside a stage included.
#pragma once

#include <utility>

namespace lumorix {

// Runs `undo` when the scope ends, unless dismissed: `ScopeGuard freeMask([&] { Bmp_Free(mask); });`.
template <typename Undo>
class [[nodiscard]] ScopeGuard {
 public:
  explicit ScopeGuard(Undo undo) : undo_(std::move(undo)) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ~ScopeGuard() {
    if (armed_) undo_();
  }

  void Dismiss() { armed_ = false; }

 private:
  Undo undo_;
  bool armed_ = true;
};

}  // namespace lumorix
