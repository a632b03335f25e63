#!/bin/sh
# Runs a program under valgrind memcheck: any memory error, and any leak that
# no pointer can reach any more, fails the run with status 99. A program whose
# data lives until the process ends by design sets MEMCHECK_LEAKS=no, which
# keeps every other check.
leaks=full
[ "${MEMCHECK_LEAKS:-yes}" = no ] && leaks=no
exec valgrind --quiet --error-exitcode=99 --track-origins=yes \
  --leak-check="$leaks" --errors-for-leak-kinds=definite --show-leak-kinds=definite \
  "$@"
