#!/usr/bin/env bash
# Lays out the official-client tests in the build folder and installs their pinned packages
# there from the lock file, so that the source tree never holds node_modules. The packages are
# installed again only when the lock file changed.
# usage: install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 out=$2
mkdir -p "$out"
cp "$src"/*.mjs "$out"/
if [ -d "$out/node_modules" ] && cmp -s "$src/package-lock.json" "$out/package-lock.json" &&
   cmp -s "$src/package.json" "$out/package.json"; then
  exit 0
fi
cp "$src/package.json" "$src/package-lock.json" "$out"/
npm ci --prefix "$out" --no-audit --no-fund --loglevel=error
