target_link_libraries(${test} PRIVATE tools_measure test_reading)
target_compile_definitions(${test} PRIVATE LUMORIX_TABLES_DIR="${PROJECT_SOURCE_DIR}/data")
