# Signs a Windows executable with an Authenticode signature and writes the signed copy:
#
#   cmake -DIN=<program.exe> -DOUT=<signed copy> -DPKCS12=<certificate and key.p12>
#         -DPASSWORD_ENV=<name of the environment variable holding the PKCS#12 password>
#         [-DDESCRIPTION=<text>] [-DURL=<address>] -P SignPackage.cmake
#
# The signature is SHA-256 and carries no time stamp: no time-stamp server is reachable from the
# build machines. The password goes from the environment to osslsigncode's standard input through
# the shell's built-in printf: it never stands on a command line (which other users can list), in
# a file or in the output. IN is only read; OUT appears only once it is completely signed.
cmake_minimum_required(VERSION 3.25)

function(sign_fail)
  string(JOIN "" text ${ARGV})
  message(FATAL_ERROR "Signing: ${text}")
endfunction()

foreach(input IN ITEMS IN OUT PKCS12 PASSWORD_ENV)
  if(NOT DEFINED ${input} OR "${${input}}" STREQUAL "")
    sign_fail("${input} is not set")
  endif()
endforeach()
if(NOT EXISTS "${IN}" OR IS_DIRECTORY "${IN}")
  sign_fail("the program to sign, ${IN}, is not there")
endif()
if(NOT EXISTS "${PKCS12}" OR IS_DIRECTORY "${PKCS12}")
  sign_fail("the certificate file ${PKCS12} is not there")
endif()
# The name ends up inside a shell command: only a plain variable name is taken.
if(NOT PASSWORD_ENV MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
  sign_fail("\"${PASSWORD_ENV}\" is not the name of an environment variable")
endif()
if("$ENV{${PASSWORD_ENV}}" STREQUAL "")
  sign_fail("the environment variable ${PASSWORD_ENV}, which holds the password of ${PKCS12}, is not set")
endif()
find_program(osslsigncode osslsigncode)
find_program(shell sh)
if(NOT osslsigncode OR NOT shell)
  sign_fail("osslsigncode is not installed (tools/setup.sh installs it)")
endif()

set(arguments sign -pkcs12 "${PKCS12}" -readpass /dev/stdin -h sha256)
if(DEFINED DESCRIPTION AND NOT DESCRIPTION STREQUAL "")
  list(APPEND arguments -n "${DESCRIPTION}")
endif()
if(DEFINED URL AND NOT URL STREQUAL "")
  list(APPEND arguments -i "${URL}")
endif()
set(partial "${OUT}.partial")
file(REMOVE "${partial}")
execute_process(
  COMMAND "${shell}" -c "printf '%s' \"\$${PASSWORD_ENV}\" | \"\$@\"" sign-package
          "${osslsigncode}" ${arguments} -in "${IN}" -out "${partial}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
# osslsigncode does not repeat the password; should a later version do so, it stays out of the log.
string(REPLACE "$ENV{${PASSWORD_ENV}}" "(password)" output "${output}")
string(STRIP "${output}" output)
if(NOT result EQUAL 0 OR NOT EXISTS "${partial}")
  file(REMOVE "${partial}")
  sign_fail("osslsigncode could not sign ${IN} with ${PKCS12} (wrong password, or not a certificate "
            "with its key?): ${output}")
endif()
file(RENAME "${partial}" "${OUT}")
message(STATUS "Signed ${OUT}")
