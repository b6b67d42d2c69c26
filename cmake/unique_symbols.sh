#!/usr/bin/env bash
# Writes a linker dynamic list of the unique symbols (GNU_UNIQUE: static members of templates,
# statics of inline functions, inline variables) that the object files named in a file, one a
# line, define. Such an object must be one in the whole process, so references to it stay open to
# the definition a program or another library brings first.
#
#   unique_symbols.sh NM OBJECT_LIST OUTPUT
set -euo pipefail
nm=$1 objects=$2 out=$3
{
  echo "{"
  tr '\n' '\0' <"$objects" | xargs -0 "$nm" --defined-only -P | awk '$2 == "u" { print "  " $1 ";" }' |
    sort -u
  echo "};"
} >"$out.tmp"
mv "$out.tmp" "$out"
