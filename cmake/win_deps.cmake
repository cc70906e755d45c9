# Windows side of the cross build. The pure core compiles against the
# host's PCRE2, ICU and nlohmann/json headers (they are platform-neutral);
# no library of them is linked here. Only those headers are staged: adding
# the host's /usr/include would put glibc's headers before mingw's.

set(SORVELLA_HOST_INCLUDE /usr/include CACHE PATH "Host folder holding pcre2.h, unicode/ and nlohmann/")
set(_stage ${CMAKE_BINARY_DIR}/win_deps/include)
file(MAKE_DIRECTORY ${_stage})
foreach(_entry pcre2.h unicode nlohmann)
  if(NOT EXISTS ${SORVELLA_HOST_INCLUDE}/${_entry})
    message(FATAL_ERROR "${SORVELLA_HOST_INCLUDE}/${_entry} is missing (scripts/setup installs it)")
  endif()
  file(REMOVE ${_stage}/${_entry})
  file(CREATE_LINK ${SORVELLA_HOST_INCLUDE}/${_entry} ${_stage}/${_entry} SYMBOLIC)
endforeach()

add_library(sorvella_win_deps INTERFACE)
target_include_directories(sorvella_win_deps SYSTEM INTERFACE ${_stage})
# Static linkage on Windows: no dllimport decoration on either library.
target_compile_definitions(sorvella_win_deps INTERFACE
  PCRE2_STATIC PCRE2_CODE_UNIT_WIDTH=8 U_STATIC_IMPLEMENTATION)

# The program's manifest resource, compiled so that it keeps building; the
# executable links these objects.
enable_language(RC)
add_library(sorvella_resources OBJECT ${CMAKE_SOURCE_DIR}/resources/sorvella.rc)
target_include_directories(sorvella_resources PRIVATE ${CMAKE_SOURCE_DIR}/resources)
set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/sorvella.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/sorvella.manifest)
