# Run by cpack in the staged tree, before it makes the package: the changelog's trailer lines
# (" -- NAME  DATE") get the maintainer's name and address, as Debian's format wants them.
file(GLOB_RECURSE shipped "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*changelog.gz")
list(FILTER shipped INCLUDE REGEX "/doc/plivora/changelog.gz$")
if(NOT shipped)
  message(FATAL_ERROR "no changelog in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(path ${shipped})
  file(READ "${CPACK_PLIVORA_CHANGELOG}" text)
  string(REGEX REPLACE "\n -- [^\n]*  ([A-Z][a-z][a-z], [^\n]*)" "\n -- ${CPACK_PACKAGE_CONTACT}  \\1"
         text "${text}")
  set(plain "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/changelog")
  file(WRITE "${plain}" "${text}")
  execute_process(COMMAND gzip -9nc "${plain}" OUTPUT_FILE "${path}" RESULT_VARIABLE failed)
  file(REMOVE "${plain}")
  if(failed)
    message(FATAL_ERROR "cannot compress the changelog")
  endif()
endforeach()
