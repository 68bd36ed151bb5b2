# kv_glob(<variable> <pattern>...): the matching files below the current folder, looked for at every build.
function(kv_glob variable)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${ARGN})
  set(${variable} ${files} PARENT_SCOPE)
endfunction()

# kv_add_folders(): adds every folder below the current one that has a CMakeLists.txt, at any depth.
function(kv_add_folders)
  kv_glob(lists CMakeLists.txt)
  list(REMOVE_ITEM lists ${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt)
  foreach(list IN LISTS lists)
    cmake_path(GET list PARENT_PATH folder)
    add_subdirectory(${folder})
  endforeach()
endfunction()

# kv_add_module(<target> <file name on Windows> <file name on Linux> <static library>): a run-time module
# that holds the whole static library and exports only what is marked KV_EXPORT.
function(kv_add_module target windows_name linux_name library)
  add_library(${target} MODULE)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  if(WIN32)
    set(name ${windows_name})
    target_link_options(${target} PRIVATE -s LINKER:--exclude-all-symbols LINKER:--kill-at)
  else()
    set(name ${linux_name})
    target_link_options(${target} PRIVATE LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/exports.map)
    if(NOT KV_SANITIZE)
      target_link_options(${target} PRIVATE LINKER:--no-undefined)
    endif()
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${name} LINKER_LANGUAGE CXX)
endfunction()

# kv_use_header_library(<target> <folder name>): makes <folder name>/... of a header-only Debian package
# visible without exposing the rest of the system's headers to the cross compiler.
function(kv_use_header_library target name)
  find_path(KV_${name}_PARENT ${name} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/include)
  file(CREATE_LINK ${KV_${name}_PARENT}/${name} ${CMAKE_BINARY_DIR}/include/${name} SYMBOLIC)
  target_include_directories(${target} SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/include)
endfunction()
