# Windows side of the cross build. Debian ships no mingw-w64 build of PCRE2,
# ICU or libcurl, so they are compiled here, as static libraries, from
# Debian's source packages that scripts/fetch-win-sources unpacks into deps/:
# PCRE2 with its JIT; ICU's common library (case mapping needs no ICU data, so
# the stub data library stands in for it); libcurl for HTTP and HTTPS through
# Windows' own TLS (Schannel) and trust store. nlohmann/json is header-only
# and comes from the host.

set(SORVELLA_WIN_SOURCES ${CMAKE_SOURCE_DIR}/deps CACHE PATH "Unpacked PCRE2 and ICU sources for the cross build")
foreach(_lib pcre2 icu curl)
  if(NOT EXISTS ${SORVELLA_WIN_SOURCES}/${_lib}/.version)
    message(FATAL_ERROR "${SORVELLA_WIN_SOURCES}/${_lib} is missing (scripts/fetch-win-sources fetches it)")
  endif()
endforeach()

# PCRE2: its own CMake project, 8-bit library only.
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
set(BUILD_STATIC_LIBS ON CACHE BOOL "" FORCE)
set(PCRE2_SUPPORT_JIT ON CACHE BOOL "" FORCE)
set(PCRE2_SUPPORT_UNICODE ON CACHE BOOL "" FORCE)
set(PCRE2_BUILD_PCRE2GREP OFF CACHE BOOL "" FORCE)
set(PCRE2_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(PCRE2_SHOW_REPORT OFF CACHE BOOL "" FORCE)
add_subdirectory(${SORVELLA_WIN_SOURCES}/pcre2 ${CMAKE_BINARY_DIR}/pcre2 EXCLUDE_FROM_ALL SYSTEM)
target_compile_options(pcre2-8-static PRIVATE -w)

# libcurl: HTTP and HTTPS only, Schannel, nothing from outside Windows.
set(CURL_USE_SCHANNEL ON CACHE BOOL "" FORCE)
set(CURL_USE_OPENSSL OFF CACHE BOOL "" FORCE)
set(HTTP_ONLY ON CACHE BOOL "" FORCE)
set(BUILD_CURL_EXE OFF CACHE BOOL "" FORCE)
set(BUILD_TESTING OFF CACHE BOOL "" FORCE)
set(ENABLE_MANUAL OFF CACHE BOOL "" FORCE)
set(PICKY_COMPILER OFF CACHE BOOL "" FORCE)
set(CURL_ZLIB OFF CACHE STRING "" FORCE)
set(CURL_BROTLI OFF CACHE BOOL "" FORCE)
set(CURL_ZSTD OFF CACHE BOOL "" FORCE)
set(USE_LIBIDN2 OFF CACHE BOOL "" FORCE)
set(CURL_USE_LIBPSL OFF CACHE BOOL "" FORCE)
set(CURL_USE_LIBSSH2 OFF CACHE BOOL "" FORCE)
set(ENABLE_UNIX_SOCKETS OFF CACHE BOOL "" FORCE)
add_subdirectory(${SORVELLA_WIN_SOURCES}/curl ${CMAKE_BINARY_DIR}/curl EXCLUDE_FROM_ALL SYSTEM)
target_compile_options(libcurl PRIVATE -w)

# ICU common, from the list of sources ICU's own build uses.
set(_icu ${SORVELLA_WIN_SOURCES}/icu/source)
file(STRINGS ${_icu}/common/sources.txt _icu_common)
list(TRANSFORM _icu_common PREPEND ${_icu}/common/)
add_library(sorvella_icuuc STATIC ${_icu_common} ${_icu}/stubdata/stubdata.cpp)
target_include_directories(sorvella_icuuc SYSTEM PUBLIC ${_icu}/common)
target_compile_definitions(sorvella_icuuc
  PUBLIC U_STATIC_IMPLEMENTATION
  PRIVATE U_COMMON_IMPLEMENTATION U_ATTRIBUTE_DEPRECATED=)
target_compile_options(sorvella_icuuc PRIVATE -w)
set_target_properties(sorvella_icuuc PROPERTIES CXX_STANDARD 17)
target_link_libraries(sorvella_icuuc PUBLIC advapi32)

set(SORVELLA_HOST_INCLUDE /usr/include CACHE PATH "Host folder holding nlohmann/")
set(_stage ${CMAKE_BINARY_DIR}/win_deps/include)
file(MAKE_DIRECTORY ${_stage})
# Only this header folder is staged: adding the host's /usr/include would
# put glibc's headers before mingw's.
if(NOT EXISTS ${SORVELLA_HOST_INCLUDE}/nlohmann)
  message(FATAL_ERROR "${SORVELLA_HOST_INCLUDE}/nlohmann is missing (scripts/setup installs it)")
endif()
file(REMOVE ${_stage}/nlohmann)
file(CREATE_LINK ${SORVELLA_HOST_INCLUDE}/nlohmann ${_stage}/nlohmann SYMBOLIC)

add_library(sorvella_win_deps INTERFACE)
target_include_directories(sorvella_win_deps SYSTEM INTERFACE ${_stage})
target_link_libraries(sorvella_win_deps INTERFACE pcre2-8-static sorvella_icuuc)

# The program's manifest resource, compiled so that it keeps building; the
# executable links these objects.
enable_language(RC)
add_library(sorvella_resources OBJECT ${CMAKE_SOURCE_DIR}/resources/sorvella.rc)
target_include_directories(sorvella_resources PRIVATE ${CMAKE_SOURCE_DIR}/resources)
set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/sorvella.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/sorvella.manifest)
