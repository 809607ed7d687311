target_link_libraries(${test} PRIVATE test_reading lumorix_images)
target_compile_definitions(${test} PRIVATE LUMORIX_COMMAND="$<TARGET_FILE:lumorix>")
add_dependencies(${test} lumorix)
target_compile_definitions(${test} PRIVATE LUMORIX_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")
