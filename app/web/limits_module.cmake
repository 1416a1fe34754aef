# cmake -DHEADER=FILE -DNAME=script/session_limits.hpp -DOUT=limits.js -P limits_module.cmake: writes the
# site's limits.js, an ES module with each limit of the header as the programs have it, so the
# pages take their numbers from the one table. Each `inline constexpr TYPE NAME = VALUE;` line
# is a limit; VALUE may use the names above it.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${HEADER} lines REGEX "^inline constexpr ")
set(module "// Made by the build from ${NAME}: the limits the programs hold a session to.\n")
set(names)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^inline constexpr [A-Za-z_:0-9]+ (k[A-Za-z0-9]+) = ([^;]+);")
    message(FATAL_ERROR "${HEADER}: not a limit as limits_module.cmake reads one: ${line}")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(expression ${CMAKE_MATCH_2})
  # A name above is its value; any other name is left empty, which math() refuses.
  string(REGEX REPLACE "(k[A-Za-z0-9]+)" "(@\\1@)" expression "${expression}")
  string(CONFIGURE "${expression}" expression @ONLY)
  math(EXPR value "${expression}")
  set(${name} ${value})
  list(APPEND names ${name})
  string(APPEND module "export const ${name} = ${value};\n")
endforeach()
if(NOT names)
  message(FATAL_ERROR "${HEADER}: no limits")
endif()
file(WRITE ${OUT}.new "${module}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
