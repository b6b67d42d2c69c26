#!/usr/bin/env bash
# Runs app_tests and backend_tests whole, each test after others in one process and in a
# shuffled order, split into shards that run side by side against one backend of their own.
# CTest gives every test a process of its own, which hides what one test leaves behind for the
# next (a registered callback, a changed zone, rows in a shared fixture table); this run shows it.
# usage: shuffled_run.sh BUILD_DIR [APP_SHARDS] [BACKEND_SHARDS]
# KELMAR_SHUFFLE_SEED fixes the order (the seed of a failed run is printed to repeat it).
set -uo pipefail
build=$(cd "$1" && pwd)
app_shards=${2:-6}
backend_shards=${3:-3}
root=$(cd "$(dirname "$0")/../.." && pwd)
seed=${KELMAR_SHUFFLE_SEED:-$((RANDOM % 99999 + 1))}
work=$(mktemp -d /tmp/kelmar-shuffled-XXXXXX)
chmod 755 "$work"
dir="$work/backend"
logs="$build/shuffled"
rm -rf "$logs" && mkdir -p "$logs"

"$root/tests/support/backend_fixture.sh" start "$dir" "$build/bin/kelmar-backend" >/dev/null || exit 1
trap '"$root/tests/support/backend_fixture.sh" stop "$dir"; rm -rf "$work"' EXIT

run_shard() { # binary shards index
  env KELMAR_TEST_BACKEND_DIR="$dir" KELMAR_TEST_FIXTURES="$root/tests/fixtures" \
    QT_QPA_PLATFORM=offscreen QT_QPA_OFFSCREEN_SCREEN=1920x1080 DBUS_SESSION_BUS_ADDRESS=disabled: \
    GTEST_TOTAL_SHARDS="$2" GTEST_SHARD_INDEX="$3" \
    timeout 1800 "$build/bin/$1" --gtest_shuffle --gtest_random_seed="$seed" \
    >"$logs/$1-$3.log" 2>&1
  echo $? >"$logs/$1-$3.rc"
}

echo "shuffled whole-binary run: seed $seed, $app_shards app shards, $backend_shards backend shards"
for ((i = 0; i < app_shards; i++)); do run_shard app_tests "$app_shards" "$i" & done
for ((i = 0; i < backend_shards; i++)); do run_shard backend_tests "$backend_shards" "$i" & done
wait

passed=0 failed=0 broken=()
for log in "$logs"/*.log; do
  name=$(basename "$log" .log)
  ok=$(grep -c '^\[       OK \]' "$log")
  bad=$(grep -cE '^\[  FAILED  \] .+ \([0-9]+ ms\)$' "$log")
  passed=$((passed + ok))
  rc=$(cat "$logs/$name.rc")
  if [ "$rc" != 0 ]; then
    broken+=("$name")
    if [ "$bad" = 0 ]; then
      failed=$((failed + 1))
      echo "$name ended with status $rc during: $(grep '^\[ RUN      \]' "$log" | tail -1)"
    else
      failed=$((failed + bad))
      grep -E '^\[  FAILED  \] .+ \([0-9]+ ms\)$' "$log" | sed "s/^/$name: /"
    fi
  fi
done
if [ ${#broken[@]} -gt 0 ]; then
  echo "shuffled run failed (seed $seed; logs in $logs): ${broken[*]}"
  echo "shuffled: $passed passed, $failed failed"
  exit 1
fi
echo "shuffled: $passed passed, $failed failed"
