# Authenticode signing of the package after it is built, when a certificate is configured:
#
#   include("${CMAKE_SOURCE_DIR}/cmake/CodeSigning.cmake")
#   bramble_sign(BrambleUpd)
#
# Settings:
#   BRAMBLEUPD_SIGN_PKCS12        PKCS#12 file with the code-signing certificate and its key; empty
#                                 (the default): nothing is signed
#   BRAMBLEUPD_SIGN_PASSWORD_ENV  name of the environment variable that holds the PKCS#12 password
#                                 when the build runs (default BRAMBLEUPD_SIGN_PASSWORD); the
#                                 password itself is never a setting, so never in the cache
#
# The signed program is a separate file, <target>-signed.exe beside the target's own, which stays
# unsigned: the unsigned program remains byte-identical from build to build (tools/repro-check.sh),
# and its signed copy is exactly it plus the signature.
include_guard(GLOBAL)

set(BRAMBLEUPD_SIGN_PKCS12 "" CACHE FILEPATH
    "PKCS#12 file with the code-signing certificate and its key (empty: no signing)")
set(BRAMBLEUPD_SIGN_PASSWORD_ENV "BRAMBLEUPD_SIGN_PASSWORD" CACHE STRING
    "Name of the environment variable holding the password of BRAMBLEUPD_SIGN_PKCS12")
set(BRAMBLEUPD_SIGN_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/SignPackage.cmake" CACHE INTERNAL
    "The script that signs a program, for the build and its tests")

function(bramble_sign target)
  if(BRAMBLEUPD_SIGN_PKCS12 STREQUAL "")
    return()
  endif()
  if(NOT EXISTS "${BRAMBLEUPD_SIGN_PKCS12}" OR IS_DIRECTORY "${BRAMBLEUPD_SIGN_PKCS12}")
    message(FATAL_ERROR "BRAMBLEUPD_SIGN_PKCS12: the certificate file ${BRAMBLEUPD_SIGN_PKCS12} is not there")
  endif()
  if(NOT BRAMBLEUPD_SIGN_PASSWORD_ENV MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "BRAMBLEUPD_SIGN_PASSWORD_ENV: \"${BRAMBLEUPD_SIGN_PASSWORD_ENV}\" is not the name of "
                        "an environment variable")
  endif()
  find_program(BRAMBLEUPD_OSSLSIGNCODE osslsigncode)
  if(NOT BRAMBLEUPD_OSSLSIGNCODE)
    message(FATAL_ERROR "Signing needs osslsigncode: run tools/setup.sh")
  endif()
  set(signed "${CMAKE_CURRENT_BINARY_DIR}/${target}-signed.exe")
  add_custom_command(OUTPUT "${signed}"
    COMMAND "${CMAKE_COMMAND}" "-DIN=$<TARGET_FILE:${target}>" "-DOUT=${signed}"
            "-DPKCS12=${BRAMBLEUPD_SIGN_PKCS12}" "-DPASSWORD_ENV=${BRAMBLEUPD_SIGN_PASSWORD_ENV}"
            "-DDESCRIPTION=${target}" "-DURL=${BRAMBLEUPD_WEBSITE}" -P "${BRAMBLEUPD_SIGN_SCRIPT}"
    DEPENDS ${target} "${BRAMBLEUPD_SIGN_PKCS12}" "${BRAMBLEUPD_SIGN_SCRIPT}"
    COMMENT "Signing ${target} into ${target}-signed.exe"
    VERBATIM)
  add_custom_target(${target}_signed ALL DEPENDS "${signed}")
endfunction()
