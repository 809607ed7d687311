// Every way in which outside bytes reach the engine, as a function that takes any bytes and must merely survive them.
// `scripts/fuzz TARGET` runs one under libFuzzer. An input that has found a fault goes into found/TARGET/, from where
// the ordinary tests replay it. Each run starts and stops its own engine, so an input fails on its own or not at all.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumorix::fuzz {

using Inputs = std::vector<std::string>;

struct Target {
  const char* name;
  void (*run)(std::string_view input);
  Inputs (*seeds)();  // Sound inputs to start from.
};

std::span<const Target> Targets();

}  // namespace lumorix::fuzz
