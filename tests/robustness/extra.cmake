# The module's exports are linked in, not loaded, so that the tests can look at the engine behind them.
target_sources(${test} PRIVATE ${PROJECT_SOURCE_DIR}/module/exports.cpp)
target_link_libraries(${test} PRIVATE test_reading)
