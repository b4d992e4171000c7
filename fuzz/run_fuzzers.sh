#!/usr/bin/env bash
# Runs every fuzz target already built for SECONDS each, starting from a
# copy of its corpus and regression inputs (the repository is never
# written), with its dictionary where it has one. Any crash, leak, timeout
# or failed check fails the run; what the fuzzer found is kept and named.
# Usage: run_fuzzers.sh SECONDS [BUILD_DIR]   (BUILD_DIR: build/fuzz)
set -u
seconds=${1:?Usage: run_fuzzers.sh SECONDS [BUILD_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${2:-$root/build/fuzz}
work=$(mktemp -d)
nb_passed=0
nb_failed=0
for binary in "$build"/fuzz/fuzz_*; do
  name=${binary##*/fuzz_}
  [ -x "$binary" ] && [ -d "$here/corpus/$name" ] || continue
  mkdir -p "$work/$name/corpus" "$work/$name/found"
  cp "$here/corpus/$name"/* "$work/$name/corpus/"
  [ -d "$root/tests/fuzz_regressions/$name" ] && cp "$root/tests/fuzz_regressions/$name"/* "$work/$name/corpus/"
  options=(-max_total_time="$seconds" -timeout=60 -print_final_stats=1
           -artifact_prefix="$work/$name/found/")
  [ -f "$here/$name.dict" ] && options+=(-dict="$here/$name.dict")
  echo "== fuzz_$name for ${seconds}s"
  if "$binary" "${options[@]}" "$work/$name/corpus" > "$work/$name/log" 2>&1; then
    grep -E '^#[0-9]+.*DONE' "$work/$name/log"
    nb_passed=$((nb_passed + 1))
  else
    tail -n 60 "$work/$name/log"
    echo "fuzz_$name FAILED; its findings are in $work/$name/found"
    nb_failed=$((nb_failed + 1))
  fi
done
if [ "$nb_failed" -eq 0 ]; then rm -rf "$work"; fi
echo "$nb_passed passed, $nb_failed failed"
[ "$nb_passed" -gt 0 ] && [ "$nb_failed" -eq 0 ]
