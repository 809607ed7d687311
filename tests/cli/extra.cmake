target_link_libraries(${test} PRIVATE test_reading lumorix_images tools_measure)
target_compile_definitions(${test} PRIVATE LUMORIX_COMMAND="$<TARGET_FILE:lumorix>")
add_dependencies(${test} lumorix)
target_compile_definitions(${test} PRIVATE LUMORIX_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")

# The command under memcheck, optimised (it cannot watch a sanitized build). With zones the module's text settings
# and the letters that it adds for the host live on the host's heap; memcheck tells the two heaps apart.
find_program(VALGRIND valgrind)
if(VALGRIND AND NOT LUMORIX_SANITIZE)
  add_test(NAME cli_memcheck
           COMMAND ${VALGRIND} --error-exitcode=9 --leak-check=full $<TARGET_FILE:lumorix> --zones page --format letters
                   --set lmx_save_trov=${CMAKE_CURRENT_BINARY_DIR}/memcheck.trov -- ${PROJECT_SOURCE_DIR}/samples/notice.tif)
  # What the module reports of a page (here, files that it could not write) is kept on the host's heap too.
  add_test(NAME cli_memcheck_report
           COMMAND ${VALGRIND} --error-exitcode=9 --leak-check=full $<TARGET_FILE:lumorix> --zones page
                   --set lmx_save_trov=${CMAKE_CURRENT_BINARY_DIR}/no-such-folder/memcheck.trov
                   --set lmx_debug_logfile=${CMAKE_CURRENT_BINARY_DIR}/no-such-folder/memcheck.log
                   -- ${PROJECT_SOURCE_DIR}/samples/notice.tif)
endif()

# Debian's own Python, which has pandas from packages.txt.
find_program(LUMORIX_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
target_compile_definitions(${test} PRIVATE LUMORIX_PYTHON="${LUMORIX_PYTHON}")
