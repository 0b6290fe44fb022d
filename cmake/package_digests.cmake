# The update package an Updater.exe is built for: its three files, in the order the updater
# installs them, with each file's size and SHA-256 written into a source of the build.
#
# Included by CMakeLists.txt for the list of files; run as a script by the build to write the
# source:  cmake -DPACKAGE=DIR -DOUTPUT=FILE -P cmake/package_digests.cmake
# The source holds the sizes and digests only, never the folder, so the same package gives the
# same exe from any folder.
set(UPDATER_PACKAGE_FILES inst.ini pac/bn.tvp pac/update1.tvp)

# Stops with a message naming the first file of the package that is missing or not a file.
function(updater_require_package_files package)
  foreach(name IN LISTS UPDATER_PACKAGE_FILES)
    if(NOT EXISTS "${package}/${name}" OR IS_DIRECTORY "${package}/${name}")
      message(FATAL_ERROR "The update package has no file ${package}/${name}.\n"
              "A package folder holds inst.ini, pac/bn.tvp and pac/update1.tvp; "
              "give it as PACKAGE=DIR (make release) or -DUPDATER_PACKAGE=DIR (cmake).")
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  updater_require_package_files("${PACKAGE}")
  set(rows "")
  foreach(name IN LISTS UPDATER_PACKAGE_FILES)
    file(SIZE "${PACKAGE}/${name}" size)
    file(SHA256 "${PACKAGE}/${name}" digest)
    string(REGEX REPLACE "(..)" "0x\\1, " bytes "${digest}")
    string(REGEX REPLACE ", $" "" bytes "${bytes}")
    string(APPEND rows "    {${size}ull, {${bytes}}},  // ${name}\n")
  endforeach()
  file(WRITE "${OUTPUT}" "// Made by cmake/package_digests.cmake from the package's files.
#include \"app/package.h\"

const PackageFileDigest kBuiltPackage[kPackageFileCount] = {
${rows}};
")
endif()
