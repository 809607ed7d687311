target_link_libraries(${test} PRIVATE lumorix_layer test_reading)
