# Tests of the Windows half, run by CTest under Wine in a prefix inside the
# build tree (cmake/wine-run). Built whenever GoogleTest's sources are there;
# registered only when Wine is installed.

option(SORVELLA_TESTS "Build the tests" ON)
set(SORVELLA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built for Windows here")
if(NOT SORVELLA_TESTS OR NOT EXISTS ${SORVELLA_GTEST_SOURCE}/CMakeLists.txt)
  return()
endif()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${SORVELLA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

if(SORVELLA_WINE)
  set(SORVELLA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine-run ${SORVELLA_WINE} ${SORVELLA_WINE_PREFIX})
  enable_testing()
  include(GoogleTest)
endif()
add_subdirectory(tests/win32)
