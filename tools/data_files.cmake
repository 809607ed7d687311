# The target lumorix_data: the engine's data files, in the folder data/ of the build tree.
set(tables ${PROJECT_SOURCE_DIR}/data)
file(STRINGS ${tables}/lexicons.txt lexicon_files REGEX "^lexicon " ENCODING UTF-8)
list(TRANSFORM lexicon_files REPLACE "lexicon ([^ ]+) .*" "\\1")
file(GLOB own_word_lists CONFIGURE_DEPENDS ${tables}/words/*.txt)
file(GLOB trained_shapes CONFIGURE_DEPENDS ${tables}/shapes/*.trained)

function(lumorix_data_file name)
  set(output ${PROJECT_BINARY_DIR}/data/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND lumorix-compile-data ${tables} ${output}
    DEPENDS lumorix-compile-data ${tables}/characters.txt ${tables}/languages.txt ${ARGN}
    COMMENT "Compiling ${name}" VERBATIM)
  set(data_files ${data_files} ${output} PARENT_SCOPE)
endfunction()

lumorix_data_file(charsettable.chr)
foreach(name ${lexicon_files})
  lumorix_data_file(${name} ${tables}/lexicons.txt ${own_word_lists})
endforeach()
foreach(trained ${trained_shapes})
  cmake_path(GET trained STEM group)
  lumorix_data_file(${group}.shp ${trained})
endforeach()

add_custom_target(lumorix_data ALL DEPENDS ${data_files})
install(FILES ${data_files} DESTINATION share/lumorix)
