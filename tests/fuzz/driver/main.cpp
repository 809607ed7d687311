// libFuzzer's way into the target that LUMORIX_FUZZ_TARGET names. Its seeds are first written to the folder
// LUMORIX_FUZZ_SEEDS, if that is set.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/fuzz/targets.h"

namespace {

using lumorix::fuzz::Target;

const Target& ChosenTarget() {
  const char* name = std::getenv("LUMORIX_FUZZ_TARGET");
  for (const Target& target : lumorix::fuzz::Targets()) {
    if (name != nullptr && std::string_view(name) == target.name) return target;
  }
  std::fputs("The fuzz targets are:\n", stderr);
  for (const Target& target : lumorix::fuzz::Targets()) std::fprintf(stderr, "  %s\n", target.name);
  std::exit(2);
}

const Target* target = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argumentCount*/, char*** /*arguments*/) {
  target = &ChosenTarget();
  if (const char* folder = std::getenv("LUMORIX_FUZZ_SEEDS")) {
    int number = 0;
    for (const std::string& seed : target->seeds()) {
      std::ofstream(folder + ("/seed-" + std::to_string(++number)), std::ios::binary) << seed;
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  target->run({reinterpret_cast<const char*>(data), size});
  return 0;
}
