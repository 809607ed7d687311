# While the engine is being built, a declared function without a body gets a temporary one at link time.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/link_with_temporary_bodies)
