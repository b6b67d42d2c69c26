#!/usr/bin/env bash
# Starts (start) or stops (stop) the one kelmar-backend that a whole ctest run shares.
# usage: backend_fixture.sh start|stop DATA_DIR [BACKEND_BINARY]
set -euo pipefail
action=$1 dir=$2 bin=${3:-}

stop_backend() {
  if [ -f "$dir/backend.pid" ]; then
    pid=$(cat "$dir/backend.pid")
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/backend.pid"
  fi
}

case "$action" in
  start)
    stop_backend
    rm -rf "$dir"
    mkdir -p "$dir"
    # The meetings, finance and automation steps would change other tests' rows under them;
    # their tests run them themselves at explicit instants.
    setsid "$bin" --data-dir "$dir" --no-fsync --mail-page \
      --job-interval meetings=0 --job-interval finance_automation=0 --job-interval automation=0 \
      </dev/null >"$dir/../$(basename "$dir").log" 2>&1 &
    echo $! >"$dir/backend.pid"
    for _ in $(seq 1 600); do
      if [ -f "$dir/backend.json" ]; then
        echo "backend up: $(grep '"url"' "$dir/backend.json")"
        exit 0
      fi
      if ! kill -0 "$(cat "$dir/backend.pid")" 2>/dev/null; then
        echo "kelmar-backend exited during start:" >&2
        cat "$dir/../$(basename "$dir").log" >&2
        exit 1
      fi
      sleep 0.1
    done
    echo "kelmar-backend did not come up within 60 s" >&2
    cat "$dir/../$(basename "$dir").log" >&2
    exit 1
    ;;
  stop)
    stop_backend
    ;;
  *)
    echo "usage: $0 start|stop DATA_DIR [BINARY]" >&2
    exit 2
    ;;
esac
