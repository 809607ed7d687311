# The command reads its zone files in a source of its own, which no library of the command holds. A library here
# keeps it under the fuzzer's coverage.
add_library(lumorix_zone_file STATIC ${PROJECT_SOURCE_DIR}/cli/zone_file.cpp)
target_link_libraries(lumorix_zone_file PUBLIC lumorix_layer)
target_link_libraries(${test} PRIVATE test_reading lumorix_images lumorix_zone_file)
target_compile_definitions(${test} PRIVATE LUMORIX_FINDINGS_DIR="${CMAKE_CURRENT_LIST_DIR}/found")

# The same targets under libFuzzer. They call the module's code directly, so they need the data but not the module.
if(LUMORIX_FUZZ)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  add_executable(lumorix-fuzz ${sources} ${CMAKE_CURRENT_LIST_DIR}/driver/main.cpp)
  target_link_libraries(lumorix-fuzz PRIVATE test_support lumorix_routes lumorix_images lumorix_zone_file)
  target_compile_definitions(lumorix-fuzz PRIVATE LUMORIX_MODULE_PATH="")
  target_link_options(lumorix-fuzz PRIVATE -fsanitize=fuzzer)
  # Coverage of the drawing would only slow the search and mislead it.
  target_compile_options(lumorix-fuzz PRIVATE -fno-sanitize=fuzzer-no-link)
  target_compile_options(test_support PRIVATE -fno-sanitize=fuzzer-no-link)
endif()
