# Builtin.cmake --
#
#	The built-in file store's build side: the manifest of the Tcl and Tk
#	library scripts and the launcher's own scripts compiled into every
#	executable, the generated text the launcher includes (the window
#	icon), and marlume_executable(), which builds one executable around
#	them.
#	Included once from the top directory, so that the variables below are
#	seen by every folder that builds an executable.

set(MARLUME_LIB_ROOT "/marlume.builtin/lib" CACHE STRING
    "Root of the built-in library tree; a path that exists on no machine")

# The library directories inside the executable; every build uses these.
set(MARLUME_TCL_LIBDIR "${MARLUME_LIB_ROOT}/tcl8.6")
set(MARLUME_TK_LIBDIR "${MARLUME_LIB_ROOT}/tk8.6")

# Where Debian keeps the library scripts that go into the executable
# (the Windows build sets these to its own Tcl and Tk, cmake/Windows.cmake).
if(NOT TCL_SCRIPT_SOURCE)
  execute_process(COMMAND sh -c "echo 'puts [info library]' | tclsh8.6"
      OUTPUT_VARIABLE _tcl_lib OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(TCL_SCRIPT_SOURCE "${_tcl_lib}" CACHE PATH "Installed Tcl library scripts")
endif()
set(TCL_MODULE_SOURCE "${TCL_SCRIPT_SOURCE}/tcl8" CACHE PATH "Tcl's msgcat module")
set(TK_SCRIPT_SOURCE "/usr/share/tcltk/tk8.6" CACHE PATH "Installed Tk library scripts")
foreach(f init.tcl tclIndex)
  if(NOT EXISTS "${TCL_SCRIPT_SOURCE}/${f}")
    message(FATAL_ERROR "Tcl library scripts not found in ${TCL_SCRIPT_SOURCE} (install tcl8.6)")
  endif()
endforeach()
if(NOT EXISTS "${TK_SCRIPT_SOURCE}/tk.tcl")
  message(FATAL_ERROR "Tk library scripts not found in ${TK_SCRIPT_SOURCE} (install tk8.6)")
endif()

# The manifest of the library scripts: key, tab, source path, and
# optionally a tab and "verbatim" for a script stored as it is rather
# than compacted; one file per line. Each executable's manifest adds its
# main script last.
set(MARLUME_LIBRARY_MANIFEST "")
foreach(f auto.tcl clock.tcl history.tcl init.tcl package.tcl parray.tcl
          safe.tcl tclIndex tm.tcl word.tcl)
  string(APPEND MARLUME_LIBRARY_MANIFEST
      "${MARLUME_TCL_LIBDIR}/${f}\t${TCL_SCRIPT_SOURCE}/${f}\n")
endforeach()
# msgcat, for the clock command and Tk's message catalogues, where the
# module loader looks: <library root>/tcl8/8.5.
file(GLOB _msgcat "${TCL_MODULE_SOURCE}/msgcat-*.tm")
foreach(f ${_msgcat})
  get_filename_component(_n "${f}" NAME)
  string(APPEND MARLUME_LIBRARY_MANIFEST "${MARLUME_LIB_ROOT}/tcl8/8.5/${_n}\t${f}\n")
endforeach()
# On Windows the system encoding is the ANSI code page (cp1252 and the
# like), which Tcl reads from encoding/*.enc; without the file it falls
# back to iso8859-1. Linux locales are UTF-8, which Tcl has built in.
if(WIN32)
  file(GLOB _enc RELATIVE "${TCL_SCRIPT_SOURCE}" "${TCL_SCRIPT_SOURCE}/encoding/cp*.enc")
  list(SORT _enc)
  foreach(f ${_enc})
    string(APPEND MARLUME_LIBRARY_MANIFEST
        "${MARLUME_TCL_LIBDIR}/${f}\t${TCL_SCRIPT_SOURCE}/${f}\n")
  endforeach()
endif()
file(GLOB _tk RELATIVE "${TK_SCRIPT_SOURCE}"
    "${TK_SCRIPT_SOURCE}/*.tcl" "${TK_SCRIPT_SOURCE}/tclIndex"
    "${TK_SCRIPT_SOURCE}/ttk/*.tcl" "${TK_SCRIPT_SOURCE}/msgs/*.msg")
list(SORT _tk)
foreach(f ${_tk})
  string(APPEND MARLUME_LIBRARY_MANIFEST
      "${MARLUME_TK_LIBDIR}/${f}\t${TK_SCRIPT_SOURCE}/${f}\n")
endforeach()

# The launcher's own scripts, under a directory of their own in the
# library tree (launcher/scripts.cc looks them up): the error reporter,
# the event loop, the module registration, the stand-in for ttk.tcl, and
# the console script, stored as it is since scripts may read it.
set(MARLUME_LAUNCHER_LIBDIR "${MARLUME_LIB_ROOT}/launcher")
foreach(f bgerror.tcl waitforever.tcl modules.tcl ttklazy.tcl)
  string(APPEND MARLUME_LIBRARY_MANIFEST
      "${MARLUME_LAUNCHER_LIBDIR}/${f}\t${PROJECT_SOURCE_DIR}/launcher/${f}\n")
endforeach()
string(APPEND MARLUME_LIBRARY_MANIFEST "${MARLUME_LAUNCHER_LIBDIR}/console.tcl\t"
    "${PROJECT_SOURCE_DIR}/scripts/console.tcl\tverbatim\n")

# The generated text every executable includes: the 32 by 32 window
# icon, rendered from the project's SVG icon and compiled in as PNG
# (Tk 8.6 reads PNG photo data itself).
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(MARLUME_GEN_DIR "${PROJECT_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${MARLUME_GEN_DIR}")
set(MARLUME_ICON_SVG "${PROJECT_SOURCE_DIR}/resources/marlume.svg")

add_custom_command(OUTPUT "${MARLUME_GEN_DIR}/icon32.png"
    COMMAND "${RSVG_CONVERT}" -w 32 -h 32 -o "${MARLUME_GEN_DIR}/icon32.png"
            "${MARLUME_ICON_SVG}"
    DEPENDS "${MARLUME_ICON_SVG}")
add_custom_command(OUTPUT "${MARLUME_GEN_DIR}/icon_data.inc"
    COMMAND mkbuiltin base64 zEtIcon "${MARLUME_GEN_DIR}/icon32.png"
            "${MARLUME_GEN_DIR}/icon_data.inc"
    DEPENDS mkbuiltin "${MARLUME_GEN_DIR}/icon32.png")
add_custom_target(marlume_texts DEPENDS "${MARLUME_GEN_DIR}/icon_data.inc")

# marlume_executable(NAME MAIN_SCRIPT [PARTS file...] [REQUIRED_TCL version]
#                    [OUTPUT_DIR dir])
#   Builds an executable whose table holds the library scripts and
#   MAIN_SCRIPT; REQUIRED_TCL overrides the Tcl version it demands (test
#   builds use it to show the mismatch path); OUTPUT_DIR is where the
#   executable lands. PARTS are the scripts that MAIN_SCRIPT sources from
#   the folders beside it: with them, the main script and its parts are
#   keyed under the library root in the layout they have on disk, so that
#   the main script finds its parts from [info script], and a part
#   missing from the table fails to load instead of being read from disk.
function(marlume_executable name main)
  cmake_parse_arguments(ARG "" "REQUIRED_TCL;OUTPUT_DIR" "PARTS" ${ARGN})
  set(gen "${CMAKE_CURRENT_BINARY_DIR}")
  set(manifest "${gen}/${name}.manifest")
  set(main_key "${main}")
  set(parts "")
  if(ARG_PARTS)
    get_filename_component(_dir "${main}" DIRECTORY)
    get_filename_component(_name "${main}" NAME)
    set(main_key "${MARLUME_LIB_ROOT}/${_name}")
    foreach(p ${ARG_PARTS})
      file(RELATIVE_PATH _rel "${_dir}" "${p}")
      string(APPEND parts "${MARLUME_LIB_ROOT}/${_rel}\t${p}\n")
    endforeach()
  endif()
  file(GENERATE OUTPUT "${manifest}"
       CONTENT "${MARLUME_LIBRARY_MANIFEST}${parts}${main_key}\t${main}\tmain\n")
  # The source paths: the absolute paths after a tab (not the flags).
  string(REGEX MATCHALL "\t/[^\t\n]+" _srcs "${MARLUME_LIBRARY_MANIFEST}")
  set(deps "")
  foreach(s ${_srcs})
    string(STRIP "${s}" s)
    list(APPEND deps "${s}")
  endforeach()
  add_custom_command(OUTPUT "${gen}/${name}_table.cc"
      COMMAND mkbuiltin table "${gen}/${name}_table.cc" "${manifest}"
      DEPENDS mkbuiltin "${main}" ${ARG_PARTS} ${deps} "${manifest}"
      COMMENT "Generating the built-in file table of ${name}")
  # The launcher (launcher/CMakeLists.txt) brings its process entry,
  # compiled here with this executable's definitions.
  add_executable(${name} "${gen}/${name}_table.cc")
  add_dependencies(${name} marlume_texts)
  if(ARG_REQUIRED_TCL)
    target_compile_definitions(${name} PRIVATE MARLUME_TCL_REQUIRED="${ARG_REQUIRED_TCL}")
  endif()
  target_link_libraries(${name} PRIVATE etlauncher etvalues etimaging)
  # The launcher uses little of the C++ library (strings); linked in,
  # that little costs no loading and relocation of the whole shared
  # library at start-up and about 1 MB less resident memory.
  target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  if(ARG_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIR}")
  endif()
endfunction()
