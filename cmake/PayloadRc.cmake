# Checks a payload folder against the payload manifest and, when RC_OUT is given, writes the
# resource script that binds the package into the executable.
#
#   cmake -DMANIFEST=<payload.manifest> -DPAYLOAD_DIR=<folder> -DMIN_VERSION=<version>
#         -DTARGET_VERSION=<version> -DPACKAGE_VERSION=<version> [-DRC_OUT=<file.rc>] -P PayloadRc.cmake
#
# MIN_VERSION .. TARGET_VERSION is the range of installed versions the package upgrades and
# PACKAGE_VERSION the one it installs (cmake/VersionRules.cmake says what they must satisfy).
#
# Every problem ends the script with an error that names the manifest line or the entry; a good
# package prints "Payload package OK". The script is rewritten only when its text changes, and the
# text carries a hash of every file, so the executable is relinked exactly when a payload file or
# the manifest changes.
cmake_minimum_required(VERSION 3.25)

set(kFirstEntry 101)
set(kLastEntry 115)
set(kPackageVersionEntry 105)
include("${CMAKE_CURRENT_LIST_DIR}/VersionRules.cmake")

# Rewrites `path` only when its text changes, so that the executable is relinked exactly then.
function(write_if_changed path text)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${path}" "${text}")
  endif()
endfunction()

function(payload_fail)
  string(JOIN "" text ${ARGV})
  message(FATAL_ERROR "Payload package: ${text}")
endfunction()

foreach(input MANIFEST PAYLOAD_DIR MIN_VERSION TARGET_VERSION PACKAGE_VERSION)
  if(NOT DEFINED ${input} OR "${${input}}" STREQUAL "")
    payload_fail("${input} is not set")
  endif()
endforeach()
if(NOT EXISTS "${MANIFEST}" OR IS_DIRECTORY "${MANIFEST}")
  payload_fail("manifest ${MANIFEST} not found")
endif()
if(NOT IS_DIRECTORY "${PAYLOAD_DIR}")
  payload_fail("payload folder ${PAYLOAD_DIR} not found")
endif()

# The destination kinds are those of the table the write-out uses, kDestinationKinds in
# app/Payload.h, read from its text: one entry per line, {L"name", DestinationRoot::kFolder}.
set(kindsHeader "${CMAKE_CURRENT_LIST_DIR}/../app/Payload.h")
get_filename_component(kindsHeader "${kindsHeader}" ABSOLUTE)
set(kindsFail "cannot read the destination kinds (the table kDestinationKinds) from ${kindsHeader}")
if(NOT EXISTS "${kindsHeader}")
  payload_fail("${kindsFail}: file not found")
endif()
file(READ "${kindsHeader}" kindsText)
if(NOT kindsText MATCHES "kDestinationKinds\\[\\] = {\n([^;]*)};")
  payload_fail("${kindsFail}: no table found")
endif()
set(kindsTable "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "[^\n]+" kindsLines "${kindsTable}")
set(kinds "")
foreach(line IN LISTS kindsLines)
  if(NOT line MATCHES "^    {L\"([a-z]+)\", DestinationRoot::k[A-Za-z]+},$")
    payload_fail("${kindsFail}: line not understood: \"${line}\"")
  endif()
  list(APPEND kinds "${CMAKE_MATCH_1}")
endforeach()
if(kinds STREQUAL "")
  payload_fail("${kindsFail}: the table is empty")
endif()
string(JOIN ", " kindsList ${kinds})

file(READ "${MANIFEST}" manifestText)
# CMake lists would split or join lines at these characters: stand-ins keep them out of the way
# of the line split, and an entry holding one is refused below.
string(ASCII 1 semicolon)
string(ASCII 2 openBracket)
string(ASCII 3 closeBracket)
string(REPLACE ";" "${semicolon}" manifestText "${manifestText}")
string(REPLACE "[" "${openBracket}" manifestText "${manifestText}")
string(REPLACE "]" "${closeBracket}" manifestText "${manifestText}")
string(REPLACE "\r" "" manifestText "${manifestText}")
string(REPLACE "\n" ";" manifestLines "${manifestText}")

set(numbers "")
set(lineNumber 0)
foreach(line IN LISTS manifestLines)
  math(EXPR lineNumber "${lineNumber} + 1")
  string(STRIP "${line}" stripped)
  if(stripped STREQUAL "" OR stripped MATCHES "^#")
    continue()
  endif()
  set(where "manifest ${MANIFEST}, line ${lineNumber}")
  if(NOT stripped MATCHES "^([0-9]+)[ \t]+([^ \t,][^,]*),(.*)$")
    payload_fail("${where}: expected \"<number> <kind>,<file name>\", found \"${stripped}\"")
  endif()
  set(number "${CMAKE_MATCH_1}")
  set(kind "${CMAKE_MATCH_2}")
  set(name "${CMAKE_MATCH_3}")
  if(number LESS kFirstEntry OR number GREATER kLastEntry OR number MATCHES "^0")
    payload_fail("${where}: number ${number} is out of range ${kFirstEntry}..${kLastEntry}")
  endif()
  if(number IN_LIST numbers)
    payload_fail("${where}: number ${number} appears twice")
  endif()
  if(NOT kind IN_LIST kinds)
    payload_fail("${where}: entry ${number} has unknown kind \"${kind}\" (the kinds of app/Payload.h: ${kindsList})")
  endif()
  if(name STREQUAL "")
    payload_fail("${where}: entry ${number} has no file name")
  endif()
  # A comma would cut the name where the upgrade splits the string; the others are not allowed in
  # Windows file names, and only plain ASCII reads the same in every ANSI code page.
  if(name MATCHES "[,<>:\"/\\|?*]" OR name MATCHES "[^ -~]" OR name MATCHES "^ " OR name MATCHES "[ .]$")
    payload_fail("${where}: entry ${number} has an invalid file name \"${name}\"")
  endif()
  list(APPEND numbers ${number})
  set(kind_${number} "${kind}")
  set(name_${number} "${name}")
endforeach()

foreach(number RANGE ${kFirstEntry} ${kLastEntry})
  if(NOT number IN_LIST numbers)
    payload_fail("manifest ${MANIFEST}: entry ${number} is missing (entries ${kFirstEntry} to ${kLastEntry} are all needed)")
  endif()
endforeach()

# Every file present and readable; `cmake -E sha256sum` reads it whole and fails if it cannot.
set(rcHashes "")
set(digests "")
foreach(number RANGE ${kFirstEntry} ${kLastEntry})
  set(file "${PAYLOAD_DIR}/${name_${number}}")
  set(entry "entry ${number} (${kind_${number}},${name_${number}})")
  if(NOT EXISTS "${file}")
    payload_fail("${entry}: file ${file} not found")
  endif()
  if(IS_DIRECTORY "${file}")
    payload_fail("${entry}: ${file} is a folder, not a readable file")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E sha256sum "${file}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE hashLine ERROR_VARIABLE hashError)
  if(NOT result EQUAL 0 OR NOT hashLine MATCHES "^([0-9a-f]+)")
    string(STRIP "${hashError}" hashError)
    payload_fail("${entry}: file ${file} is not readable ${hashError}")
  endif()
  string(APPEND rcHashes "//   ${number} ${CMAKE_MATCH_1}\n")
  string(APPEND digests "${number} ${CMAKE_MATCH_1}\n")
  file(SIZE "${file}" size_${number})
endforeach()

bramble_package_versions_problem(versionProblem "${MIN_VERSION}" "${TARGET_VERSION}" "${PACKAGE_VERSION}")
if(versionProblem)
  payload_fail("${versionProblem}")
endif()
# What the next package reads back as the installed version.
bramble_package_version_bytes(packageVersionBytes "${PACKAGE_VERSION}")
string(LENGTH "${packageVersionBytes}" packageVersionLength)
math(EXPR packageVersionLength "${packageVersionLength} / 2")
file(READ "${PAYLOAD_DIR}/${name_${kPackageVersionEntry}}" packageVersion HEX)
if(NOT packageVersion STREQUAL packageVersionBytes)
  payload_fail("entry ${kPackageVersionEntry} (${name_${kPackageVersionEntry}}) must be the ${packageVersionLength} "
               "bytes ${packageVersionBytes} (\"${PACKAGE_VERSION}\" and three zero bytes), found \"${packageVersion}\"")
endif()

message(STATUS "Payload package OK: entries ${kFirstEntry} to ${kLastEntry} from ${PAYLOAD_DIR}")

if(NOT DEFINED RC_OUT OR RC_OUT STREQUAL "")
  return()
endif()

# windres stores each file's length exactly (the section pads, SizeofResource does not count it).
# Paths here are not embedded in the output, only the bytes they name.
set(rc "// Generated from ${MANIFEST}: do not edit.\n")
string(APPEND rc "// Content hashes (a changed file changes this script and relinks the executable):\n")
string(APPEND rc "${rcHashes}\n")
string(APPEND rc "#include <windows.h>\n\nLANGUAGE LANG_ITALIAN, SUBLANG_ITALIAN\n\n")
foreach(number RANGE ${kFirstEntry} ${kLastEntry})
  string(APPEND rc "${number} CUSTOM \"${PAYLOAD_DIR}/${name_${number}}\"  // ${size_${number}} bytes\n")
endforeach()
string(APPEND rc "\nSTRINGTABLE\nBEGIN\n")
foreach(number RANGE ${kFirstEntry} ${kLastEntry})
  string(APPEND rc "    ${number} \"${kind_${number}},${name_${number}}\"\n")
endforeach()
string(APPEND rc "END\n")
# The digests the write-out checks every written file against, before anything is replaced: the
# resource IDR_PAYLOAD_DIGESTS of resources/ResourceIds.h.
get_filename_component(rcFolder "${RC_OUT}" DIRECTORY)
get_filename_component(rcName "${RC_OUT}" NAME_WE)
set(digestFile "${rcFolder}/${rcName}Digests.txt")
write_if_changed("${digestFile}" "${digests}")
string(APPEND rc "\n// SHA-256 of every entry, one line each\n100 RCDATA \"${digestFile}\"\n")
write_if_changed("${RC_OUT}" "${rc}")
