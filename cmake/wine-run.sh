#!/bin/sh
# Runs a Windows program under Wine: the emulator of a MinGW-w64 build.
#   wine-run.sh PREFIX PROGRAM [ARG...]   runs PROGRAM in the Wine prefix PREFIX
#   wine-run.sh PREFIX --prepare          makes the prefix, quietly, and starts Wine
# Wine's own messages are off, so that a program's standard error is its own.
set -e
WINEPREFIX=$1
shift
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || wine=$(command -v wine || true)
if [ -z "$wine" ]; then
  echo "Wine is missing: install the Debian packages wine and wine64" >&2
  exit 127
fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
if [ "$1" = "--prepare" ]; then
  [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init >/dev/null 2>&1 </dev/null
  "$wineserver" -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "Wine could not make its prefix $WINEPREFIX" >&2; exit 1; }
  exit 0
fi
# One server serves the runs that follow each other, and ends 30 seconds
# after the last: starting one for every run would cost seconds each time.
# Whichever run finds none starts it, under a lock, together with Wine's
# background processes, all detached from the caller's pipes: a background
# process that holds a captured output open makes its reader wait until the
# server ends.
(
  flock 9
  if "$wineserver" -p30 >/dev/null 2>&1 </dev/null 9>&-; then
    "$wine" cmd.exe /c exit >/dev/null 2>&1 </dev/null 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
exec "$wine" "$@"
