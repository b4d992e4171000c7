#!/usr/bin/env bash
# A writer ended by a signal in the middle of a large output leaves the
# previous file byte-identical: only the final rename changes the target.
# SIGINT, SIGTERM, SIGHUP and SIGXFSZ also remove the temporary file and end
# the writer with the signal's status; after SIGKILL the temporary file
# stays, and a new run beside it still succeeds. The writer is stopped
# while its temporary file is looked at, so a signal decided on a growing
# temporary file always lands before the rename.
# Usage: run_kill.sh TABPACK TABCONV CHAIN_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
tabpack=$(absolute "$1") tabconv=$(absolute "$2") chain=$(absolute "$3")
enter_work_folder

running() {
  local state
  state=$(cut -d ' ' -f 3 "/proc/$1/stat" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}

# The writer's temporary files here: hidden, with a short random name.
temp_files() { find . -maxdepth 1 -name '.*.tmp' "$@" 2>/dev/null; }

# A temporary file past its first 64 KiB.
growing_temp() { [ -n "$(temp_files -size +64k)" ]; }

# try_signal SIGNAL COMMAND...: runs the command, stopping it between looks
# at its temporary file, and sends the signal once that file grows; sets
# status to how the command ended. False when it finished first.
try_signal() {
  local signal=$1
  shift
  # A background command starts with SIGINT ignored; env gives it back.
  env --default-signal=INT "$@" > /dev/null &
  local pid=$!
  while running "$pid"; do
    kill -STOP "$pid" 2>/dev/null
    if growing_temp; then
      kill "-$signal" "$pid"
      kill -CONT "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      status=$?
      return 0
    fi
    kill -CONT "$pid" 2>/dev/null
  done
  wait "$pid" 2>/dev/null
  return 1
}

# signal_mid_write NAME SIGNAL TARGET PREVIOUS EXPECTED COMMAND...
signal_mid_write() {
  local name="$1 ($2)" signal=$2 target=$3 previous=$4 expected=$5
  shift 5
  local attempt caught=no status=0
  # A fast machine may finish between two looks; a few tries suffice.
  for attempt in 1 2 3 4 5; do
    cp "$previous" "$target"
    if try_signal "$signal" "$@"; then
      caught=yes
      break
    fi
  done
  check "$name was signalled while writing" [ "$caught" = yes ]
  check "$name ends with the signal's status, not $status" [ "$status" -eq $((128 + $(kill -l "$signal"))) ]
  check "$name leaves the previous file" same_bytes "$target" "$previous"
  if [ "$signal" != KILL ]; then
    check "$name removes its temporary file" [ -z "$(temp_files)" ]
    return
  fi
  # Only SIGKILL leaves a temporary file; a new run must succeed beside it.
  local stale
  stale=$(temp_files | head -n 1)
  check "$name leaves its temporary file to remove" [ -n "$stale" ]
  cp "$stale" stale.copy
  "$@" > /dev/null
  check "$name runs again beside a stale temporary file" [ $? -eq 0 ]
  check "$name run again writes the whole file" same_bytes "$target" "$expected"
  check "$name run again leaves the stale file alone" same_bytes "$stale" stale.copy
  rm -f "$stale" stale.copy
}

signals=(INT TERM HUP XFSZ KILL)

make_big_tables
"$tabpack" expected.dba "${tables[@]}" > /dev/null
check "tabpack writes the large archive" [ $? -eq 0 ]
for signal in "${signals[@]}"; do
  signal_mid_write tabpack "$signal" archive.dba "$chain/examples.dba" expected.dba \
    "$tabpack" archive.dba "${tables[@]}"
done

make_big_text_table
"$tabconv" big.txt expected.dbt > /dev/null
check "tabconv writes the large table file" [ $? -eq 0 ]
for signal in "${signals[@]}"; do
  signal_mid_write tabconv "$signal" table.dbt "$chain/usage.dbt" expected.dbt "$tabconv" big.txt table.dbt
done
finish
