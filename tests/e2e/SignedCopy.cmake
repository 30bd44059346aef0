# Signs a copy of the built package the way the build does (cmake/SignPackage.cmake), with a
# throwaway self-signed code-signing certificate made here with openssl, and checks the signature
# with osslsigncode: the end-to-end test then runs the signed copy under Wine.
#   cmake -DPACKAGE=<BrambleUpd.exe> -DSIGN_SCRIPT=<SignPackage.cmake> -DWORK_DIR=<folder>
#         -DSIGNED=<signed copy> -P SignedCopy.cmake
# The certificate, its key and the PKCS#12 file live in WORK_DIR only; the key and the PKCS#12 file
# are encrypted with a password made up here, which is passed only through the environment.
cmake_minimum_required(VERSION 3.25)

function(check_fail)
  string(JOIN "" text ${ARGV})
  message(FATAL_ERROR "Signed copy: ${text}")
endfunction()

find_program(openssl openssl)
find_program(osslsigncode osslsigncode)
if(NOT openssl OR NOT osslsigncode)
  check_fail("openssl and osslsigncode are needed (tools/setup.sh installs them)")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(signedFolder "${SIGNED}" DIRECTORY)
file(MAKE_DIRECTORY "${signedFolder}")
file(REMOVE "${SIGNED}")

set(passwordVariable BRAMBLEUPD_TEST_SIGN_PASSWORD)
string(RANDOM LENGTH 24 password)
set(ENV{${passwordVariable}} "${password}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    check_fail("${what} failed: ${output}")
  endif()
endfunction()

# A signer (and a stranger, whose certificate must not vouch for the signature).
foreach(who signer stranger)
  run("making the ${who}'s certificate"
      "${openssl}" req -x509 -newkey rsa:2048 -days 2 -subj "/CN=BrambleUpd test ${who}"
      -addext "extendedKeyUsage=codeSigning" -keyout "${WORK_DIR}/${who}.key" -out "${WORK_DIR}/${who}.pem"
      -passout "env:${passwordVariable}")
endforeach()
run("making the PKCS#12 file"
    "${openssl}" pkcs12 -export -inkey "${WORK_DIR}/signer.key" -in "${WORK_DIR}/signer.pem"
    -passin "env:${passwordVariable}" -passout "env:${passwordVariable}" -out "${WORK_DIR}/signer.p12")

file(SHA256 "${PACKAGE}" unsignedHash)

# A wrong password is refused with a clear message, which does not show it, and leaves no file.
set(wrongPassword "${password}x")
set(ENV{BRAMBLEUPD_TEST_WRONG_PASSWORD} "${wrongPassword}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DIN=${PACKAGE}" "-DOUT=${SIGNED}" "-DPKCS12=${WORK_DIR}/signer.p12"
          -DPASSWORD_ENV=BRAMBLEUPD_TEST_WRONG_PASSWORD -P "${SIGN_SCRIPT}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR EXISTS "${SIGNED}")
  check_fail("signing with a wrong password did not fail")
endif()
if(NOT output MATCHES "Signing: osslsigncode could not sign")
  check_fail("signing with a wrong password failed without saying why: ${output}")
endif()
string(FIND "${output}" "${wrongPassword}" shown)
if(NOT shown EQUAL -1)
  check_fail("the signing output shows the password")
endif()

# The build's own way of signing.
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DIN=${PACKAGE}" "-DOUT=${SIGNED}" "-DPKCS12=${WORK_DIR}/signer.p12"
          "-DPASSWORD_ENV=${passwordVariable}" -DDESCRIPTION=BrambleUpd -P "${SIGN_SCRIPT}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(FIND "${output}" "${password}" shown)
if(NOT shown EQUAL -1)
  check_fail("the signing output shows the password")
endif()
if(NOT result EQUAL 0 OR NOT EXISTS "${SIGNED}")
  check_fail("signing failed: ${output}")
endif()
file(SHA256 "${PACKAGE}" afterHash)
if(NOT afterHash STREQUAL unsignedHash)
  check_fail("signing changed the unsigned program ${PACKAGE}")
endif()

# A program whose signature must not verify against the certificate ca.
function(expect_unverified ca program why)
  execute_process(COMMAND "${osslsigncode}" verify -CAfile "${ca}" -in "${program}"
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    check_fail("${why}")
  endif()
endfunction()

# The signature holds for the signer's certificate, and only for it, and only on these bytes.
execute_process(COMMAND "${osslsigncode}" verify -CAfile "${WORK_DIR}/signer.pem" -in "${SIGNED}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "Signature verification: ok")
  check_fail("the signature of ${SIGNED} does not verify: ${output}")
endif()
expect_unverified("${WORK_DIR}/stranger.pem" "${SIGNED}" "the signature verifies against a certificate that did not sign it")
expect_unverified("${WORK_DIR}/signer.pem" "${PACKAGE}" "the unsigned program verifies as signed")
# One byte changed in the headers' padding, which the signature covers.
set(altered "${WORK_DIR}/altered.exe")
file(COPY_FILE "${SIGNED}" "${altered}")
run("altering a copy" dd "if=${WORK_DIR}/signer.pem" "of=${altered}" bs=1 count=1 seek=1024 conv=notrunc)
expect_unverified("${WORK_DIR}/signer.pem" "${altered}"
                  "the signature still verifies after a byte of the program changed")

message(STATUS "Signed copy verified: ${SIGNED}")
