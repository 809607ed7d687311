target_link_libraries(${test} PRIVATE test_reading)
