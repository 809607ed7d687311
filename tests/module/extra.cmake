target_link_libraries(${test} PRIVATE test_reading)

add_test(NAME module_exports COMMAND ${CMAKE_NM} --dynamic --defined-only --just-symbols $<TARGET_FILE:lumorix_module>)
set_tests_properties(module_exports PROPERTIES PASS_REGULAR_EXPRESSION "^LumorixInit\nLumorixQuit\nLumorixRec\n$")
