# Read by cpack as it builds the package. The project has no address to publish, and an
# invented one would mislead; so, as Debian's own tools have it, whoever builds the package is
# its maintainer: DEBFULLNAME and DEBEMAIL (or EMAIL) when set, else the login at this host.
set(name "$ENV{DEBFULLNAME}")
set(email "$ENV{DEBEMAIL}")
if(NOT email)
  set(email "$ENV{EMAIL}")
endif()
if(email MATCHES "^(.*[^ ]) *<(.+)>$")  # DEBEMAIL may hold "Name <address>"
  if(NOT name)
    set(name "${CMAKE_MATCH_1}")
  endif()
  set(email "${CMAKE_MATCH_2}")
endif()
if(NOT email)
  execute_process(COMMAND id -un OUTPUT_VARIABLE login OUTPUT_STRIP_TRAILING_WHITESPACE)
  cmake_host_system_information(RESULT host QUERY FQDN)
  set(email "${login}@${host}")
endif()
if(NOT name)
  set(name "Plivora package builder")
endif()
set(CPACK_PACKAGE_CONTACT "${name} <${email}>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")

