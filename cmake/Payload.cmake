# The payload package: Bramble's release files bound into an executable as resources of type
# "CUSTOM" numbered 101 to 115, with string-table entries "kind,file name" of the same numbers,
# all in Italian (Italy), language 1040. resources/payload.manifest lists the entries.
#
#   include("${CMAKE_SOURCE_DIR}/cmake/Payload.cmake")
#   bramble_add_payload(BrambleUpd)
#
# Settings and paths for other parts of the build (cache entries, so visible everywhere):
#   BRAMBLEUPD_PAYLOAD_DIR              folder holding the release files (default: the sample
#                                       payload the build generates, BRAMBLEUPD_SAMPLE_PAYLOAD_DIR)
#   BRAMBLEUPD_PAYLOAD_MANIFEST         the manifest
#   BRAMBLEUPD_MIN_VERSION              lowest installed version the package upgrades (2.0.106)
#   BRAMBLEUPD_TARGET_VERSION           highest installed version it upgrades, the one it replaces
#                                       (2.1.1)
#   BRAMBLEUPD_PACKAGE_VERSION          the version it installs: PackVer.dat (entry 105) holds its
#                                       text and three zero bytes (2.1.2)
# The C++ gets the range as kMinVersion and kTargetVersion (app/Constants.h) through a header the
# configure step generates, app/PackageVersions.h in BRAMBLEUPD_GENERATED_DIR.
#   BRAMBLEUPD_SAMPLE_PAYLOAD_DIR       ${CMAKE_BINARY_DIR}/payload
#   BRAMBLEUPD_SAMPLE_INSTALLED_BRAMBLE Bramble.exe of a sample installation (version 2.1.0.1),
#                                       built by target sample_bramble_installed
# Test programs get the same paths (as build-machine paths, "/..."; under Wine they are on drive
# Z:) as compile definitions of the same names by linking bramble_payload_paths.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/VersionRules.cmake")

set(BRAMBLEUPD_MIN_VERSION "2.0.106" CACHE STRING "Lowest installed version of Bramble the package upgrades")
set(BRAMBLEUPD_TARGET_VERSION "2.1.1" CACHE STRING
    "Highest installed version of Bramble the package upgrades: the release it replaces")
set(BRAMBLEUPD_PACKAGE_VERSION "2.1.2" CACHE STRING
    "Version of Bramble the package installs, what its PackVer.dat (entry 105) says")
bramble_package_versions_problem(problem "${BRAMBLEUPD_MIN_VERSION}" "${BRAMBLEUPD_TARGET_VERSION}"
                                 "${BRAMBLEUPD_PACKAGE_VERSION}")
if(problem)
  message(FATAL_ERROR "BRAMBLEUPD_MIN_VERSION, BRAMBLEUPD_TARGET_VERSION, BRAMBLEUPD_PACKAGE_VERSION: ${problem}")
endif()
set(BRAMBLEUPD_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated" CACHE INTERNAL "Headers the configure step generates")
set(BRAMBLEUPD_VERSIONS_HEADER "${BRAMBLEUPD_GENERATED_DIR}/app/PackageVersions.h" CACHE INTERNAL
    "The package's versions for the C++; rewritten only when a version changes")
configure_file("${CMAKE_CURRENT_LIST_DIR}/PackageVersions.h.in" "${BRAMBLEUPD_VERSIONS_HEADER}" @ONLY)
target_include_directories(bramble_options INTERFACE "${BRAMBLEUPD_GENERATED_DIR}")

set(BRAMBLEUPD_SAMPLE_PAYLOAD_DIR "${CMAKE_BINARY_DIR}/payload" CACHE INTERNAL
    "The sample payload the build generates")
set(BRAMBLEUPD_PAYLOAD_DIR "${BRAMBLEUPD_SAMPLE_PAYLOAD_DIR}" CACHE PATH
    "Folder of Bramble's release files to package (default: the sample payload the build generates)")
set(BRAMBLEUPD_PAYLOAD_MANIFEST "${CMAKE_SOURCE_DIR}/resources/payload.manifest" CACHE FILEPATH
    "Number, kind and file name of every payload entry")
set(BRAMBLEUPD_SAMPLE_INSTALLED_BRAMBLE "${CMAKE_BINARY_DIR}/resources/sample/installed/Bramble.exe" CACHE INTERNAL
    "Bramble.exe of the sample installation (file version 2.1.0.1)")

add_subdirectory("${CMAKE_SOURCE_DIR}/resources/sample" "${CMAKE_BINARY_DIR}/resources/sample")

add_library(bramble_payload_paths INTERFACE)
target_compile_definitions(bramble_payload_paths INTERFACE
  "BRAMBLEUPD_PAYLOAD_DIR=\"${BRAMBLEUPD_PAYLOAD_DIR}\""
  "BRAMBLEUPD_PAYLOAD_MANIFEST=\"${BRAMBLEUPD_PAYLOAD_MANIFEST}\""
  "BRAMBLEUPD_SAMPLE_PAYLOAD_DIR=\"${BRAMBLEUPD_SAMPLE_PAYLOAD_DIR}\""
  "BRAMBLEUPD_SAMPLE_INSTALLED_BRAMBLE=\"${BRAMBLEUPD_SAMPLE_INSTALLED_BRAMBLE}\"")
# Whoever uses the paths gets the files built first.
add_dependencies(bramble_payload_paths sample_payload sample_bramble_installed)

# bramble_add_payload(TARGET): checks the payload folder against the manifest on every build
# (a clear error for a bad package) and adds the generated resource script to TARGET.
function(bramble_add_payload target)
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}Payload.rc")
  add_custom_target(${target}_payload
    COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${BRAMBLEUPD_PAYLOAD_MANIFEST}" "-DPAYLOAD_DIR=${BRAMBLEUPD_PAYLOAD_DIR}"
            "-DMIN_VERSION=${BRAMBLEUPD_MIN_VERSION}" "-DTARGET_VERSION=${BRAMBLEUPD_TARGET_VERSION}"
            "-DPACKAGE_VERSION=${BRAMBLEUPD_PACKAGE_VERSION}" "-DRC_OUT=${rc}" -P "${CMAKE_SOURCE_DIR}/cmake/PayloadRc.cmake"
    BYPRODUCTS "${rc}"
    COMMENT "Checking the payload package of ${target}"
    VERBATIM)
  get_filename_component(payloadDir "${BRAMBLEUPD_PAYLOAD_DIR}" ABSOLUTE)
  if(payloadDir STREQUAL BRAMBLEUPD_SAMPLE_PAYLOAD_DIR)
    add_dependencies(${target}_payload sample_payload)
  endif()
  target_sources(${target} PRIVATE "${rc}")
  add_dependencies(${target} ${target}_payload)
endfunction()
