#!/usr/bin/env bash
# A writer killed with SIGKILL in the middle of a large output leaves the
# previous file byte-identical: only the final rename changes the target.
# The writer is stopped while its temporary file is looked at, so a kill
# decided on a growing temporary file always lands before the rename.
# Usage: run_kill.sh TABPACK TABCONV CHAIN_DIR
set -u
tabpack=$1 tabconv=$2 chain=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

running() {
  local state
  state=$(cut -d ' ' -f 3 "/proc/$1/stat" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}

# A temporary file of the target holding more than a mebibyte.
growing_temp() { [ -n "$(find . -maxdepth 1 -name "$1.tmp*" -size +1M 2>/dev/null)" ]; }

# kill_mid_write NAME TARGET PREVIOUS EXPECTED COMMAND...
kill_mid_write() {
  local name=$1 target=$2 previous=$3 expected=$4
  shift 4
  cp "$previous" "$target"
  "$@" > /dev/null &
  local pid=$! caught=no
  while running "$pid"; do
    kill -STOP "$pid" 2>/dev/null
    if growing_temp "$target"; then
      kill -KILL "$pid"
      caught=yes
      break
    fi
    kill -CONT "$pid" 2>/dev/null
    sleep 0.01
  done
  wait "$pid" 2>/dev/null
  check "$name was killed while writing" [ "$caught" = yes ]
  check "$name killed leaves the previous file" same_bytes "$target" "$previous"
  # The stale temporary file may stay; a new run must still succeed beside it.
  local stale
  stale=$(find . -maxdepth 1 -name "$target.tmp*" | head -n 1)
  check "$name killed leaves its temporary file to remove" [ -n "$stale" ]
  cp "$stale" stale.copy
  "$@" > /dev/null
  check "$name runs again beside a stale temporary file" [ $? -eq 0 ]
  check "$name run again writes the whole file" same_bytes "$target" "$expected"
  check "$name run again leaves the stale file alone" same_bytes "$stale" stale.copy
  rm -f "$target".tmp* stale.copy
}

# Four table files of 100 records of 60,000 bytes: an archive of 24 MB.
tables=()
for table in 1 2 3 4; do
  { printf "\\x60\\xea\\x0$table\\x00\\x00\\x00\\x00\\x00"; head -c 6000000 /dev/zero | tr '\0' "$table"; } > "big$table.dbt"
  tables+=("big$table.dbt")
done
"$tabpack" expected.dba "${tables[@]}" > /dev/null
check "tabpack writes the large archive" [ $? -eq 0 ]
kill_mid_write tabpack archive.dba "$chain/examples.dba" expected.dba "$tabpack" archive.dba "${tables[@]}"

# 400,000 data lines: a table file of 11 MB.
{
  printf 'BYTE;WORD;STRING 20;FLOAT;\nTABLEID 9\n<ENDSTRING>\n'
  seq 1 400000 | sed 's/.*/&;&;a text of twenty c ;1.5;/'
  printf '<ENDDATA>\n'
} > big.txt
"$tabconv" big.txt expected.dbt > /dev/null
check "tabconv writes the large table file" [ $? -eq 0 ]
kill_mid_write tabconv table.dbt "$chain/usage.dbt" expected.dbt "$tabconv" big.txt table.dbt
finish
