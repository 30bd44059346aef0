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
#   BRAMBLEUPD_SAMPLE_PAYLOAD_DIR       ${CMAKE_BINARY_DIR}/payload
#   BRAMBLEUPD_SAMPLE_INSTALLED_BRAMBLE Bramble.exe of a sample installation (version 2.1.0.1),
#                                       built by target sample_bramble_installed
# Test programs get the same paths (as build-machine paths, "/..."; under Wine they are on drive
# Z:) as compile definitions of the same names by linking bramble_payload_paths.
include_guard(GLOBAL)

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
            "-DRC_OUT=${rc}" -P "${CMAKE_SOURCE_DIR}/cmake/PayloadRc.cmake"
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
