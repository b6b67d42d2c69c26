#!/usr/bin/env bash
# wine_run.sh PREFIX PROGRAM [ARGS...]: runs a Windows test program in the run's wine prefix and
# exits with its exit code. Needs an X display (xvfb-run gives one).
set -euo pipefail
prefix=$1
shift
if [ -z "${DISPLAY:-}" ]; then
  echo "wine_run.sh: no X display; run ctest under xvfb-run -a -s '-screen 0 1920x1080x24'" >&2
  exit 1
fi
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
