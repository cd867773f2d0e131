# DebStage.cmake --
#
#	Run by CPack on the package's staging tree before the package is
#	made: compresses the manual pages with gzip -9n and puts the
#	compressed changelog beside the copyright file, as Debian packages
#	have them.

find_program(GZIP gzip REQUIRED)
set(_usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# gzip_into(SOURCE TARGET): writes SOURCE compressed to TARGET, without a
# name or time stamp in it, so that the package is reproducible.
function(gzip_into source target)
  execute_process(COMMAND "${GZIP}" -9nc "${source}" OUTPUT_FILE "${target}"
      RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source} failed: ${status}")
  endif()
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

file(GLOB _pages "${_usr}/${CPACK_MARLUME_MANDIR}/man*/*.[1-9]")
if(NOT _pages)
  message(FATAL_ERROR "no manual pages in ${_usr}/${CPACK_MARLUME_MANDIR}")
endif()
foreach(page ${_pages})
  gzip_into("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()
gzip_into("${CPACK_MARLUME_CHANGELOG}" "${_usr}/${CPACK_MARLUME_DOCDIR}/changelog.gz")
