#!/usr/bin/env bash
# memcheck.sh VALGRIND PROGRAM ARGS...: runs PROGRAM under memcheck; fails on any invalid
# access, use of undefined values, or leak (definite, indirect or possible) at exit.
set -euo pipefail
valgrind=$1
shift
"$valgrind" --tool=memcheck --error-exitcode=99 --leak-check=full \
  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
  --track-origins=yes -q "$@" > /dev/null
echo "memcheck: no errors and no leaks in $*"
