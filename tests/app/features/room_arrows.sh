#!/usr/bin/env bash
# Fails when a feature includes a page or widget of a feature that includes it back: between two
# rooms only one may reach into the other's pages and widgets; the other direction keeps to the
# public headers (models, services, providers, utils, controllers) or goes through core.
# Usage: room_arrows.sh FEATURES_DIR
set -euo pipefail
cd "$1"
grep -rEo --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include "features/[^"]+"' . |
    awk '
    {
        file = $0; sub(/:.*/, "", file); sub(/^\.\//, "", file)
        split(file, f, "/"); a = f[1]
        inc = $0; sub(/^[^"]*"features\//, "", inc); sub(/"$/, "", inc)
        split(inc, p, "/"); b = p[1]; kind = p[2]
        if (a == b || a == "shared" || b == "shared")
            next
        edge[a " " b] = 1
        if (kind !~ /^(models|services|providers|utils|controllers)$/)
            reach[a " " b] = reach[a " " b] "\n  " file " includes " inc
    }
    END {
        bad = 0
        for (k in reach) {
            split(k, x, " ")
            if (!((x[2] " " x[1]) in edge))
                continue
            print x[1] " reaches into " x[2] ", which includes it back:" reach[k]
            bad = 1
        }
        exit bad
    }'
