#!/usr/bin/env bash
# A writer killed with SIGKILL in the middle of a large output leaves the
# previous file byte-identical: only the final rename changes the target.
# The writer is stopped while its temporary file is looked at, so a kill
# decided on a growing temporary file always lands before the rename.
# Usage: run_kill.sh TABPACK TABCONV CHAIN_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
tabpack=$(absolute "$1") tabconv=$(absolute "$2") chain=$(absolute "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

running() {
  local state
  state=$(cut -d ' ' -f 3 "/proc/$1/stat" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}

# A temporary file of the target past its first 64 KiB.
growing_temp() { [ -n "$(find . -maxdepth 1 -name "$1.tmp*" -size +64k 2>/dev/null)" ]; }

# try_kill TARGET COMMAND...: runs the command, stopping it between looks
# at its temporary file, and kills it once that file grows. False when the
# command finished first.
try_kill() {
  local target=$1
  shift
  "$@" > /dev/null &
  local pid=$!
  while running "$pid"; do
    kill -STOP "$pid" 2>/dev/null
    if growing_temp "$target"; then
      kill -KILL "$pid"
      wait "$pid" 2>/dev/null
      return 0
    fi
    kill -CONT "$pid" 2>/dev/null
  done
  wait "$pid" 2>/dev/null
  return 1
}

# kill_mid_write NAME TARGET PREVIOUS EXPECTED COMMAND...
kill_mid_write() {
  local name=$1 target=$2 previous=$3 expected=$4
  shift 4
  local attempt caught=no
  # A fast machine may finish between two looks; a few tries suffice.
  for attempt in 1 2 3 4 5; do
    cp "$previous" "$target"
    if try_kill "$target" "$@"; then
      caught=yes
      break
    fi
  done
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
