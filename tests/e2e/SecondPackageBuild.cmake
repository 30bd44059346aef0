# Builds the package a second time, for other versions, in a build tree of its own: the twin only
# (the BrambleUpd target with its sample payload), configured with the version settings alone.
#   cmake -DSOURCE_DIR=<repository> -DBUILD_DIR=<folder> -DTOOLCHAIN=<toolchain file>
#         -DMIN_VERSION=<version> -DTARGET_VERSION=<version> -DPACKAGE_VERSION=<version>
#         -P SecondPackageBuild.cmake
# Kept between runs, so that a later run only rebuilds what changed.
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}"
          -DCMAKE_BUILD_TYPE=Release -DBRAMBLEUPD_TESTS=OFF -DBRAMBLEUPD_LTO=OFF
          "-DBRAMBLEUPD_MIN_VERSION=${MIN_VERSION}" "-DBRAMBLEUPD_TARGET_VERSION=${TARGET_VERSION}"
          "-DBRAMBLEUPD_PACKAGE_VERSION=${PACKAGE_VERSION}" -Wno-dev
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Second package: configuring ${BUILD_DIR} failed:\n${output}")
endif()
# One build at a time on these machines, with two jobs.
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target BrambleUpd -j 2
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Second package: building ${BUILD_DIR} failed:\n${output}")
endif()
message(STATUS "Second package ${MIN_VERSION} .. ${TARGET_VERSION} (installs ${PACKAGE_VERSION}) built in ${BUILD_DIR}")
