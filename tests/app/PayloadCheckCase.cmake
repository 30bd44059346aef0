# One case of the build-time payload check: builds a small package in WORK_DIR from the real
# manifest, breaks it as CASE says, runs cmake/PayloadRc.cmake on it and prints the outcome on one
# line (the check's message unwrapped), for the test's PASS_REGULAR_EXPRESSION.
#   cmake -DCASE=<name> -DSOURCE_DIR=<repository> -DWORK_DIR=<folder> -P PayloadCheckCase.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/payload")
set(manifest "${WORK_DIR}/payload.manifest")
set(rc "${WORK_DIR}/payload.rc")

# A one-line file per entry and the real package version.
file(STRINGS "${SOURCE_DIR}/resources/payload.manifest" entries REGEX "^[0-9]+ [a-z]+,")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[0-9]+ [a-z]+," "" name "${entry}")
  file(WRITE "${WORK_DIR}/payload/${name}" "${entry}\n")
endforeach()
file(COPY_FILE "${SOURCE_DIR}/resources/PackVer.dat" "${WORK_DIR}/payload/PackVer.dat")
file(READ "${SOURCE_DIR}/resources/payload.manifest" manifestText)

macro(replace_line from to)
  string(REGEX REPLACE "\n${from}" "\n${to}" manifestText "${manifestText}")
endmacro()
if(CASE STREQUAL "good")
elseif(CASE STREQUAL "missing_entry")
  replace_line("107 [^\n]*\n" "")
elseif(CASE STREQUAL "duplicate_number")
  replace_line("108 " "107 ")
elseif(CASE STREQUAL "number_out_of_range")
  replace_line("115 " "116 ")
elseif(CASE STREQUAL "unknown_kind")
  replace_line("112 win," "112 cmd,")
elseif(CASE STREQUAL "kind_in_capitals")
  replace_line("102 sys," "102 SYS,")
elseif(CASE STREQUAL "line_without_comma")
  replace_line("103 app," "103 app ")
elseif(CASE STREQUAL "comma_in_file_name")
  replace_line("104 app,Lintwick.exe" "104 app,Lint,wick.exe")
elseif(CASE STREQUAL "missing_file")
  file(REMOVE "${WORK_DIR}/payload/Bramble Veil.scr")
elseif(CASE STREQUAL "folder_not_file")
  file(REMOVE "${WORK_DIR}/payload/Kestrune.ocx")
  file(MAKE_DIRECTORY "${WORK_DIR}/payload/Kestrune.ocx")
elseif(CASE STREQUAL "wrong_package_version")
  file(WRITE "${WORK_DIR}/payload/PackVer.dat" "2.1.2\n")
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()
file(WRITE "${manifest}" "${manifestText}")

execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${manifest}" "-DPAYLOAD_DIR=${WORK_DIR}/payload" "-DRC_OUT=${rc}"
          -P "${SOURCE_DIR}/cmake/PayloadRc.cmake"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
if(NOT result EQUAL 0)
  message("refused: ${output}")
  return()
endif()

# Accepted: the resource script must bind all fifteen entries as given.
file(STRINGS "${rc}" contents REGEX "^1[0-9][0-9] CUSTOM \"")
file(STRINGS "${rc}" strings REGEX "^    1[0-9][0-9] \"")
list(LENGTH contents contentCount)
list(LENGTH strings stringCount)
file(STRINGS "${rc}" veil REGEX "^112 CUSTOM \".*/payload/Bramble Veil.scr\"")
file(STRINGS "${rc}" veilString REGEX "^    112 \"win,Bramble Veil.scr\"$")
file(STRINGS "${rc}" language REGEX "^LANGUAGE LANG_ITALIAN, SUBLANG_ITALIAN$")
if(contentCount EQUAL 15 AND stringCount EQUAL 15 AND veil AND veilString AND language)
  message("accepted with a complete resource script: ${output}")
else()
  message("accepted, but the resource script is wrong (${contentCount} contents, ${stringCount} strings)")
endif()
