# windows-toolchain.cmake --
#
#	Cross-compiling for 64-bit Windows with Debian's mingw-w64 (gcc
#	12), for `make windows`:
#	    cmake -DCMAKE_TOOLCHAIN_FILE=cmake/windows-toolchain.cmake \
#	          -DMARLUME_WIN_DIR=<build-win> -DMARLUME_HOST_TOOLS=<dir> ...
#	MARLUME_WIN_DIR is the Windows build directory whose prefixes the
#	tools/windows/build-*.sh scripts fill (tcltk/, giflib/, netcdf/); they
#	are searched for libraries and headers before the compilers' own
#	tree. The posix-threads compilers, so that std::thread and
#	std::mutex exist (the win32 ones have neither); programs link their
#	runtime statically.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MARLUME_WIN_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MARLUME_WIN_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MARLUME_WIN_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${MARLUME_WIN_HOST}-windres)
set(CMAKE_AR ${MARLUME_WIN_HOST}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MARLUME_WIN_HOST}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${MARLUME_WIN_HOST}-objdump CACHE FILEPATH "")

# The cross-built libraries' prefixes, then the compilers' tree; host
# programs (rsvg-convert, the generators) from the host.
set(MARLUME_WIN_DIR "${CMAKE_SOURCE_DIR}/build-win" CACHE PATH
    "The Windows build directory with the cross-built libraries")
set(CMAKE_FIND_ROOT_PATH "${MARLUME_WIN_DIR}/tcltk" "${MARLUME_WIN_DIR}/giflib"
    "${MARLUME_WIN_DIR}/netcdf" "/usr/${MARLUME_WIN_HOST}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config would report the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${MARLUME_WIN_DIR}/pkgconfig")
