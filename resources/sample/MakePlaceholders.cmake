# Writes the sample payload's placeholder files into OUT_DIR and its PackVer.dat, which carries
# PACKAGE_VERSION as the package's payload must (cmake/VersionRules.cmake):
#   cmake -DOUT_DIR=<folder> -DPACKAGE_VERSION=<version> -P MakePlaceholders.cmake
# Each placeholder repeats a line naming its file, cut to its exact size: the same bytes on every
# build, and different for every file, so a mix-up between entries shows.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/Placeholders.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/VersionRules.cmake")

file(MAKE_DIRECTORY "${OUT_DIR}")
foreach(placeholder IN LISTS BRAMBLE_SAMPLE_PLACEHOLDERS)
  string(REPLACE "|" ";" fields "${placeholder}")
  list(GET fields 0 name)
  list(GET fields 1 size)
  set(line "Bramble sample payload: ${name} (${size} bytes)\n")
  string(LENGTH "${line}" lineLength)
  math(EXPR count "${size} / ${lineLength} + 1")
  string(REPEAT "${line}" ${count} content)
  string(SUBSTRING "${content}" 0 ${size} content)
  file(WRITE "${OUT_DIR}/${name}.tmp" "${content}")
  file(RENAME "${OUT_DIR}/${name}.tmp" "${OUT_DIR}/${name}")
endforeach()
bramble_write_package_version("${OUT_DIR}/PackVer.dat" "${PACKAGE_VERSION}")
