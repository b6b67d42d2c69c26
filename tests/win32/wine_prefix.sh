#!/usr/bin/env bash
# wine_prefix.sh start|stop PREFIX: makes a fresh wine prefix for one test run, or ends its
# wineserver and removes it. Works as root: the prefix belongs to whoever creates it.
set -euo pipefail
action=$1
prefix=$2
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# Neither the Mono nor the Gecko installer: the tests need no .NET and no HTML engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
case $action in
start)
  if [ -d "$prefix" ]; then
    wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
  fi
  mkdir -p "$prefix"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  ;;
stop)
  if [ -d "$prefix" ]; then
    wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
  fi
  ;;
*)
  echo "usage: $0 start|stop PREFIX" >&2
  exit 2
  ;;
esac
