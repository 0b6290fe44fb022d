# Resources of Updater.exe, included from the top-level CMakeLists.txt for Windows builds only.
#
# Defines the target updater_icon, the one target that draws the icon into the build tree,
# and updater_embed_resources(TARGET), which gives an executable the resource script and makes
# it depend on updater_icon. With the Makefile generator a custom command's output is known
# only to targets of its own directory, and a file made by two targets' rules can be written
# by both at once: so no target lists the icon itself, each one depends on the icon's target.
#
# Also sets UPDATER_VERSION (e.g. "0.475.0.0") from version.h, for anything in CMake that
# wants the version without writing it a second time.

set(UPDATER_RES_DIR ${CMAKE_CURRENT_LIST_DIR})
set(UPDATER_RES_BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/res)
set(UPDATER_ICON ${UPDATER_RES_BINARY_DIR}/updater.ico)

# --- Version, read from the one header -------------------------------------------------
file(STRINGS ${UPDATER_RES_DIR}/version.h _updater_version_lines
     REGEX "^#define UPDATER_VERSION_(MAJOR|MINOR|PATCH|BUILD) [0-9]+$")
foreach(_line IN LISTS _updater_version_lines)
  string(REGEX MATCH "^#define UPDATER_VERSION_([A-Z]+) ([0-9]+)$" _ "${_line}")
  set(UPDATER_VERSION_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
foreach(_part MAJOR MINOR PATCH BUILD)
  if(NOT DEFINED UPDATER_VERSION_${_part})
    message(FATAL_ERROR "res/version.h: no UPDATER_VERSION_${_part} line")
  endif()
endforeach()
set(UPDATER_VERSION
    "${UPDATER_VERSION_MAJOR}.${UPDATER_VERSION_MINOR}.${UPDATER_VERSION_PATCH}.${UPDATER_VERSION_BUILD}")
# Re-run the configure step when the header changes, so UPDATER_VERSION follows it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${UPDATER_RES_DIR}/version.h)

# --- Icon, generated at build time -----------------------------------------------------
find_package(Python3 COMPONENTS Interpreter REQUIRED)

add_custom_command(
  OUTPUT ${UPDATER_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${UPDATER_RES_BINARY_DIR}
  COMMAND Python3::Interpreter ${UPDATER_RES_DIR}/make_icon.py ${UPDATER_ICON}
  DEPENDS ${UPDATER_RES_DIR}/make_icon.py
  COMMENT "Drawing the application icon"
  VERBATIM)
add_custom_target(updater_icon DEPENDS ${UPDATER_ICON})

# --- Resource script -------------------------------------------------------------------
# windres looks for the files named in the script (the icon, the manifest) in its include
# directories, so both folders go there. The files it reads that are not #included are not
# seen by the dependency scanner; OBJECT_DEPENDS makes a change to them recompile the script.
# Source properties belong to one directory, so they are set again in the directory of each
# target that embeds the script.
function(updater_embed_resources target)
  set_source_files_properties(${UPDATER_RES_DIR}/updater.rc PROPERTIES
    INCLUDE_DIRECTORIES "${UPDATER_RES_BINARY_DIR};${UPDATER_RES_DIR}"
    OBJECT_DEPENDS "${UPDATER_ICON};${UPDATER_RES_DIR}/updater.manifest;${UPDATER_RES_DIR}/version.h")
  target_sources(${target} PRIVATE ${UPDATER_RES_DIR}/updater.rc)
  add_dependencies(${target} updater_icon)
endfunction()
