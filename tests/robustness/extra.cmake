# The module's exports are linked in, not loaded, so that the tests can look at the engine behind them.
target_sources(${test} PRIVATE ${PROJECT_SOURCE_DIR}/module/exports.cpp)
target_link_libraries(${test} PRIVATE test_reading lumorix_images)
target_compile_definitions(${test} PRIVATE LUMORIX_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples")

# The long form: full-size pages, every budget step and progress call of a 40-line page, 1,000 pages in one process,
# and the time that four times the text takes.
# About a minute and a half optimised; CI runs it in the release build only.
add_test(NAME robustness_long COMMAND ${test} --gtest_brief=1 --gtest_filter=InterruptionTest.*:ManyPagesTest.*:PageCostTest.*)
set_tests_properties(robustness_long PROPERTIES ENVIRONMENT LUMORIX_LONG_TESTS=1 LABELS long)
