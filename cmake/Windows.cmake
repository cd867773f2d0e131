# Windows.cmake --
#
#	The libraries of the Windows build (cmake/windows-toolchain.cmake),
#	in place of the system's: Tcl and Tk 8.6 and giflib as static
#	libraries cross-built from Debian's sources by tools/windows/ into
#	MARLUME_WIN_DIR, and the Windows system libraries they need. Sets
#	the variables that point cmake/Builtin.cmake at the library scripts
#	of those same sources. Included from the top directory instead of
#	the system's Tcl and Tk.

set(MARLUME_TCLTK_DIR "${MARLUME_WIN_DIR}/tcltk" CACHE PATH
    "Prefix of the static Tcl and Tk for Windows (tools/windows/build-tcltk.sh)")
set(MARLUME_GIFLIB_DIR "${MARLUME_WIN_DIR}/giflib" CACHE PATH
    "Prefix of the static giflib for Windows (tools/windows/build-giflib.sh)")
foreach(f lib/libtcl86.a lib/libtclstub86.a lib/libtk86.a lib/libtkstub86.a
          include/tk.h rc/tk_base.rc)
  if(NOT EXISTS "${MARLUME_TCLTK_DIR}/${f}")
    message(FATAL_ERROR "${MARLUME_TCLTK_DIR}/${f} missing: run tools/windows/build-tcltk.sh")
  endif()
endforeach()
if(NOT EXISTS "${MARLUME_GIFLIB_DIR}/lib/libgif.a")
  message(FATAL_ERROR "${MARLUME_GIFLIB_DIR}/lib/libgif.a missing: run tools/windows/build-giflib.sh")
endif()

# A static Tcl needs STATIC_BUILD in everything that includes tcl.h (no
# DLL imports). Tk, Tcl, the stubs both call and the system libraries go
# into one group of one target: the linker reads a static library once,
# and CMake puts separate targets' libraries in an order of its own. A
# program that needs no Tk takes nothing of it from the group.
set(_lib "${MARLUME_TCLTK_DIR}/lib")
add_library(tcl_lib INTERFACE)
target_include_directories(tcl_lib INTERFACE "${MARLUME_TCLTK_DIR}/include")
target_compile_definitions(tcl_lib INTERFACE STATIC_BUILD)
target_link_libraries(tcl_lib INTERFACE
    -Wl,--start-group "${_lib}/libtk86.a" "${_lib}/libtkstub86.a"
    "${_lib}/libtcl86.a" "${_lib}/libtclstub86.a"
    -lnetapi32 -lkernel32 -luser32 -ladvapi32 -luserenv -lws2_32 -lgdi32
    -lcomdlg32 -limm32 -lcomctl32 -lshell32 -luuid -lole32 -loleaut32
    -Wl,--end-group)
add_library(tk_lib INTERFACE)
target_link_libraries(tk_lib INTERFACE tcl_lib)

add_library(marlume_giflib INTERFACE)
target_include_directories(marlume_giflib INTERFACE "${MARLUME_GIFLIB_DIR}/include")
target_link_libraries(marlume_giflib INTERFACE "${MARLUME_GIFLIB_DIR}/lib/libgif.a")

# The library scripts of the same sources, as Tcl installs them: the
# modules under tcl8/8.5, the encodings beside the scripts.
set(TCL_SCRIPT_SOURCE "${_lib}/tcl8.6" CACHE PATH "Tcl library scripts")
set(TCL_MODULE_SOURCE "${_lib}/tcl8/8.5" CACHE PATH "Tcl's msgcat module")
set(TK_SCRIPT_SOURCE "${_lib}/tk8.6" CACHE PATH "Tk library scripts")
set(MARLUME_TK_RC "${MARLUME_TCLTK_DIR}/rc/tk_base.rc")

# The C99 formats (%zu, %lld) of mingw-w64's own stdio rather than the
# older ones of msvcrt. GCC still checks printf-like formats against
# msvcrt's, and would flag every %zu: the Linux build checks them.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
add_compile_options(-Wno-format)
