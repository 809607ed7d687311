target_link_libraries(${test} PRIVATE tools_shapes)
target_compile_definitions(${test} PRIVATE LUMORIX_TABLES_DIR="${PROJECT_SOURCE_DIR}/data")
add_dependencies(${test} lumorix_data)
