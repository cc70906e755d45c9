# The Windows program's toolkit and image libraries, cross-built from
# Debian's source packages in deps/ (scripts/fetch-win-sources) into
# build-win/ext: Tcl and Tk by their own win/ builds (DLLs, as Tk ships), and
# libpng and ImageMagick (Magick++, PNG only) as static libraries over
# Debian's mingw-w64 zlib.

include(ExternalProject)
foreach(_lib tcl tk png magick)
  if(NOT EXISTS ${SORVELLA_WIN_SOURCES}/${_lib}/.version)
    message(FATAL_ERROR "${SORVELLA_WIN_SOURCES}/${_lib} is missing (scripts/fetch-win-sources fetches it)")
  endif()
endforeach()
set(_zlib /usr/x86_64-w64-mingw32/lib/libz.a)
if(NOT EXISTS ${_zlib})
  message(FATAL_ERROR "${_zlib} is missing (scripts/setup installs libz-mingw-w64-dev)")
endif()

set(SORVELLA_WIN_EXT ${CMAKE_BINARY_DIR}/ext)
set(_ext ${SORVELLA_WIN_EXT})
cmake_host_system_information(RESULT _jobs QUERY NUMBER_OF_LOGICAL_CORES)
set(_host --host=x86_64-w64-mingw32)
set(_cc CC=${CMAKE_C_COMPILER})
set(_cxx CXX=${CMAKE_CXX_COMPILER})
file(MAKE_DIRECTORY ${_ext}/include ${_ext}/lib/pkgconfig)

ExternalProject_Add(win_tcl
  SOURCE_DIR ${SORVELLA_WIN_SOURCES}/tcl
  CONFIGURE_COMMAND <SOURCE_DIR>/win/configure ${_host} --enable-64bit --prefix=${_ext} ${_cc}
  BUILD_COMMAND make -j${_jobs}
  INSTALL_COMMAND make install
  BUILD_BYPRODUCTS ${_ext}/lib/libtcl86.dll.a
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
ExternalProject_Get_Property(win_tcl BINARY_DIR)
set(_tcl_build ${BINARY_DIR})

ExternalProject_Add(win_tk
  DEPENDS win_tcl
  SOURCE_DIR ${SORVELLA_WIN_SOURCES}/tk
  CONFIGURE_COMMAND <SOURCE_DIR>/win/configure ${_host} --enable-64bit --prefix=${_ext} --with-tcl=${_tcl_build} ${_cc}
  BUILD_COMMAND make -j${_jobs}
  INSTALL_COMMAND make install
  BUILD_BYPRODUCTS ${_ext}/lib/libtk86.dll.a
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

ExternalProject_Add(win_png
  SOURCE_DIR ${SORVELLA_WIN_SOURCES}/png
  CMAKE_ARGS -G Ninja -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_INSTALL_PREFIX=${_ext} -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
             -DZLIB_LIBRARY=${_zlib} -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
  BUILD_BYPRODUCTS ${_ext}/lib/libpng16.a
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

# ImageMagick finds zlib through pkg-config, as the Debian package has no .pc.
file(WRITE ${_ext}/lib/pkgconfig/zlib.pc
  "libdir=/usr/x86_64-w64-mingw32/lib\nincludedir=/usr/x86_64-w64-mingw32/include\n"
  "Name: zlib\nDescription: zlib\nVersion: 1.2.13\nLibs: -L\${libdir} -lz\nCflags: -I\${includedir}\n")
set(_magick_off)
foreach(_delegate jpeg tiff webp xml lzma bzlib freetype fontconfig x perl openexr lcms djvu fftw
                  wmf gvc rsvg pango heic raw openjp2 jbig zstd lqr flif jxl dps fpx gslib)
  list(APPEND _magick_off --without-${_delegate})
endforeach()
ExternalProject_Add(win_magick
  DEPENDS win_png
  SOURCE_DIR ${SORVELLA_WIN_SOURCES}/magick
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG=pkg-config PKG_CONFIG_LIBDIR=${_ext}/lib/pkgconfig
    <SOURCE_DIR>/configure ${_host} ${_cc} ${_cxx} --prefix=${_ext} --disable-shared --enable-static
    --without-modules --with-magick-plus-plus --with-png --with-zlib ${_magick_off}
    --disable-openmp --disable-docs --disable-hdri --with-quantum-depth=16
  # The command-line tools link Winsock; only the libraries are used here.
  BUILD_COMMAND make -j${_jobs} LIBS=-lws2_32
  INSTALL_COMMAND make install LIBS=-lws2_32
  BUILD_BYPRODUCTS ${_ext}/lib/libMagick++-6.Q16.a ${_ext}/lib/libMagickWand-6.Q16.a
                   ${_ext}/lib/libMagickCore-6.Q16.a
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

add_library(sorvella_win_tk INTERFACE)
add_dependencies(sorvella_win_tk win_tk)
target_include_directories(sorvella_win_tk SYSTEM INTERFACE ${_ext}/include)
target_link_libraries(sorvella_win_tk INTERFACE ${_ext}/lib/libtk86.dll.a ${_ext}/lib/libtcl86.dll.a)

add_library(sorvella_win_magick INTERFACE)
add_dependencies(sorvella_win_magick win_magick)
target_include_directories(sorvella_win_magick SYSTEM INTERFACE ${_ext}/include/ImageMagick-6)
target_compile_definitions(sorvella_win_magick INTERFACE MAGICKCORE_HDRI_ENABLE=0 MAGICKCORE_QUANTUM_DEPTH=16 _LIB)
target_link_libraries(sorvella_win_magick INTERFACE
  ${_ext}/lib/libMagick++-6.Q16.a ${_ext}/lib/libMagickWand-6.Q16.a ${_ext}/lib/libMagickCore-6.Q16.a
  ${_ext}/lib/libpng16.a ${_zlib} gdi32 user32 ws2_32 urlmon)

# What the Windows program folder holds besides the program: the toolkit's
# DLLs and its script folders.
set(SORVELLA_TCL_LIBRARY ${_ext}/lib/tcl8.6)
set(SORVELLA_TK_LIBRARY ${_ext}/lib/tk8.6)
set(SORVELLA_WIN_DLLS ${_ext}/bin/tcl86.dll ${_ext}/bin/tk86.dll ${_ext}/bin/zlib1.dll)
