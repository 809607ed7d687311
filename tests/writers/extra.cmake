# The writers are judged by other people's programs: libtiff and Gumbo here, qpdf, pdftotext and Ghostscript as commands.
find_package(PkgConfig REQUIRED)
find_package(TIFF REQUIRED)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
target_sources(${test} PRIVATE ${PROJECT_SOURCE_DIR}/tests/result/markup_fixture.cpp)
target_link_libraries(${test} PRIVATE TIFF::TIFF PkgConfig::GUMBO)
target_compile_definitions(${test} PRIVATE LUMORIX_COMMAND="$<TARGET_FILE:lumorix>")
add_dependencies(${test} lumorix)
