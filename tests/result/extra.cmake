target_link_libraries(${test} PRIVATE lumorix_layer)
