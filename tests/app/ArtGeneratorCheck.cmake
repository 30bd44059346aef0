# The art generator's check: runs resources/art/generate.py into WORK_DIR and compares every file
# it writes, byte for byte, with the committed file of that name in resources/art; a committed
# file it no longer writes fails the check too. Without python3 it prints "Skipped: ..." with the
# reason, which the test reports as skipped (SKIP_REGULAR_EXPRESSION).
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<folder> [-DPYTHON=<program>]
#         -P ArtGeneratorCheck.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT PYTHON)
  set(PYTHON python3)
endif()
find_program(python NAMES "${PYTHON}" NO_CACHE)
if(NOT python)
  message("Skipped: ${PYTHON} is not installed, and resources/art/generate.py needs it")
  return()
endif()

set(art "${SOURCE_DIR}/resources/art")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${python}" "${art}/generate.py" "${WORK_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${art}/generate.py ${WORK_DIR} failed: ${result}")
endif()

file(GLOB generated LIST_DIRECTORIES false RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
file(GLOB committed LIST_DIRECTORIES false RELATIVE "${art}" "${art}/*")
list(REMOVE_ITEM committed generate.py)
if(NOT generated)
  message(FATAL_ERROR "${art}/generate.py wrote nothing into ${WORK_DIR}")
endif()

set(problems "")
foreach(name IN LISTS generated)
  if(NOT name IN_LIST committed)
    string(APPEND problems "\n  ${name}: generate.py writes it, but it is not in ${art}")
    continue()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/${name}" "${art}/${name}"
                  RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
  if(NOT differs EQUAL 0)
    file(SIZE "${art}/${name}" committedSize)
    file(SIZE "${WORK_DIR}/${name}" generatedSize)
    file(SHA256 "${art}/${name}" committedHash)
    file(SHA256 "${WORK_DIR}/${name}" generatedHash)
    string(APPEND problems "\n  ${name}: the committed file (${committedSize} bytes, SHA-256 "
           "${committedHash}) differs from what generate.py draws now (${generatedSize} bytes, "
           "SHA-256 ${generatedHash})")
  endif()
endforeach()
foreach(name IN LISTS committed)
  if(NOT name IN_LIST generated)
    string(APPEND problems "\n  ${name}: committed in ${art}, but generate.py no longer writes it")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "The committed art is not what resources/art/generate.py draws from today's "
          "sources (its outputs are in ${WORK_DIR}):${problems}\nIf the change is meant, run "
          "generate.py and commit its outputs; else find what changed in generate.py or in what it "
          "reads (resources/WindowArt.h, resources/ResourceIds.h).")
endif()
list(JOIN generated ", " names)
message("generate.py draws the committed art byte for byte: ${names}")
