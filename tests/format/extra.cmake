target_sources(${test} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../result/markup_fixture.cpp)
target_link_libraries(${test} PRIVATE test_reading)
