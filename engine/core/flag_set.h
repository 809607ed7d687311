// A word of named bits. Each flag word of the engine is an `enum class` of masks, owned by the header of the record
// that carries it, and is stored as a FlagSet of that enum so that the bits of two words cannot be mixed up.
#pragma once

#include <type_traits>

namespace lumorix {

template <typename Flag>
class FlagSet {
 public:
  using Bits = std::underlying_type_t<Flag>;

  constexpr FlagSet() = default;

  // Implicit, so that one flag or a braced list stands for a set: `flags.HasAny({Flag::kA, Flag::kB})`.
  template <typename... More>
  constexpr FlagSet(Flag first, More... more) : bits_((static_cast<Bits>(first) | ... | FlagSet(more).bits_)) {}

  // For words that come from a file or cross the engine's interface.
  static constexpr FlagSet FromBits(Bits bits) { return FlagSet(static_cast<Flag>(bits)); }
  constexpr Bits bits() const { return bits_; }

  constexpr bool Has(Flag flag) const { return HasAny(flag); }
  constexpr bool HasAny(FlagSet flags) const { return (bits_ & flags.bits_) != 0; }
  constexpr bool HasAll(FlagSet flags) const { return (bits_ & flags.bits_) == flags.bits_; }
  constexpr bool IsEmpty() const { return bits_ == 0; }

  constexpr void Set(FlagSet flags) { bits_ |= flags.bits_; }
  constexpr void Clear(FlagSet flags) { bits_ &= static_cast<Bits>(~flags.bits_); }
  constexpr void Assign(FlagSet flags, bool on) { on ? Set(flags) : Clear(flags); }

  friend constexpr FlagSet operator|(FlagSet a, FlagSet b) { return FromBits(a.bits_ | b.bits_); }
  friend constexpr FlagSet operator&(FlagSet a, FlagSet b) { return FromBits(a.bits_ & b.bits_); }
  friend constexpr bool operator==(FlagSet, FlagSet) = default;

 private:
  Bits bits_ = 0;
};

}  // namespace lumorix
