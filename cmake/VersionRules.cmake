# What the versions a package is built for must satisfy, shared by the configure step
# (cmake/Payload.cmake), the payload check (cmake/PayloadRc.cmake) and the sample payload:
#
#   bramble_package_versions_problem(<out> <lowest> <target> <package>)
#       <out>: what is wrong with the range <lowest> .. <target> of installed versions the package
#       upgrades and the version <package> it installs, or "" when nothing is.
#   bramble_package_version_bytes(<out> <version>)
#       <out>: PackVer.dat as the package carries it (entry 105), in hexadecimal: the version's text
#       and three zero bytes.
#   bramble_write_package_version(<file> <version>)
#       writes that PackVer.dat.
#
# A version is numbers separated by dots. Two versions are compared as the package compares them
# (CFileVer::VersCompare): number by number over the parts both have, so 2.1 and 2.1.5 count as
# the same. The package version must be above the target version in that comparison, or the
# package would accept the installations it has itself upgraded.
include_guard(GLOBAL)

# <out>: -1, 0 or 1 as <a> is below, the same as or above <b>.
function(bramble_compare_versions out a b)
  string(REPLACE "." ";" aParts "${a}")
  string(REPLACE "." ";" bParts "${b}")
  list(LENGTH aParts aCount)
  list(LENGTH bParts bCount)
  set(count ${aCount})
  if(bCount LESS count)
    set(count ${bCount})
  endif()
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET aParts ${i} aPart)
    list(GET bParts ${i} bPart)
    if(aPart LESS bPart)
      set(${out} -1 PARENT_SCOPE)
      return()
    elseif(aPart GREATER bPart)
      set(${out} 1 PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} 0 PARENT_SCOPE)
endfunction()

function(bramble_package_versions_problem out lowest target package)
  set(problem "")
  set(what_lowest "lowest version accepted")
  set(what_target "target version")
  set(what_package "package version")
  foreach(which IN ITEMS lowest target package)
    set(version "${${which}}")
    set(what "${what_${which}}")
    # At most nine digits a number: exact in CMake's arithmetic and in the package's.
    if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)*$" OR version MATCHES "[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]")
      string(CONCAT problem "the ${what} \"${version}\" is not a version: numbers of at most nine digits "
                            "separated by dots")
      break()
    endif()
  endforeach()
  if(problem STREQUAL "")
    bramble_compare_versions(lowestToTarget "${lowest}" "${target}")
    bramble_compare_versions(packageToTarget "${package}" "${target}")
    if(lowestToTarget GREATER 0)
      string(CONCAT problem "the range ${lowest} .. ${target} is upside down: the lowest version accepted is above "
                            "the target version")
    elseif(NOT packageToTarget GREATER 0)
      string(CONCAT problem "the package version ${package} is not above the target version ${target} (compared "
                            "number by number over the parts both have), so the package would accept the "
                            "installations it has upgraded")
    endif()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

function(bramble_package_version_bytes out version)
  string(HEX "${version}" hex)
  set(${out} "${hex}000000" PARENT_SCOPE)
endfunction()

function(bramble_write_package_version file version)
  # CMake's own file writing cannot write zero bytes.
  execute_process(COMMAND printf "%s\\0\\0\\0" "${version}" OUTPUT_FILE "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot write ${file}")
  endif()
endfunction()
