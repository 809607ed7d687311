# Mapping and relocating the command's sixteen shared libraries takes a fifth as long as reading a page. So the command
# takes in all of them but the C library, wherever their archives are installed.
option(LUMORIX_STATIC_LIBRARIES "Link the command's libraries into it; turn off to follow the system's updates" ON)
find_package(PkgConfig REQUIRED)

if(LUMORIX_STATIC_LIBRARIES AND NOT LUMORIX_SANITIZE)
  set(prefers_archives TRUE)
endif()

# Sets `variable` to the archives of the libraries named after it, or to nothing when one of them has none.
function(lumorix_find_archives variable)
  set(archives "")
  foreach(name ${ARGN})
    if(name MATCHES "^(m|pthread|dl|stdc\\+\\+)$")
      continue()
    endif()
    find_library(archive_of_${name} lib${name}.a)
    if(NOT archive_of_${name})
      set(archives "")
      break()
    endif()
    list(APPEND archives ${archive_of_${name}})
  endforeach()
  set(${variable} ${archives} PARENT_SCOPE)
endfunction()

# Defines `target` for the pkg-config modules named after it.
function(lumorix_import_libraries target)
  pkg_check_modules(${target} REQUIRED IMPORTED_TARGET ${ARGN})
  add_library(${target} INTERFACE)
  if(prefers_archives)
    lumorix_find_archives(archives ${${target}_STATIC_LIBRARIES})
  endif()
  if(archives)
    target_include_directories(${target} SYSTEM INTERFACE ${${target}_INCLUDE_DIRS})
    target_link_libraries(${target} INTERFACE ${archives})
  else()
    target_link_libraries(${target} INTERFACE PkgConfig::${target})
  endif()
endfunction()

# The command then holds the host itself and exports its functions, which a module that it loads finds before those of
# the host's shared library.
function(lumorix_link_for_quick_start command)
  if(prefers_archives)
    lumorix_import_libraries(spelling hunspell)
    target_sources(${command} PRIVATE $<TARGET_OBJECTS:lumorix_host>)
    target_link_libraries(${command} PRIVATE spelling)
    target_link_options(${command} PRIVATE -static-libstdc++ -static-libgcc
                        LINKER:--export-dynamic,--exclude-libs=ALL,--as-needed,--gc-sections)
  endif()
endfunction()
