# The fax decoder is checked against strips that libtiff has coded.
find_package(TIFF REQUIRED)
target_link_libraries(${test} PRIVATE TIFF::TIFF)
