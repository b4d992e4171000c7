#!/usr/bin/env bash
# Every signal whose default action ends a program, sent once and twice at
# once, at three moments of a large write (the temporary file just made, a
# third and two thirds written), for each writer: the writer ends with the
# signal's status, the previous file stays byte-identical, and only SIGKILL
# leaves a temporary file.
# Usage: run_signals.sh SEND_SIGNALS TABPACK TABCONV TABDUMP
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
send=$(absolute "$1") tabpack=$(absolute "$2") tabconv=$(absolute "$3") tabdump=$(absolute "$4")
enter_work_folder
ulimit -c 0
shopt -s nullglob dotglob

signals=(INT TERM HUP QUIT PIPE ALRM USR1 USR2 XCPU XFSZ VTALRM PROF KILL)

# The polling below uses builtins only, so that it looks often enough to
# catch a writer that takes a few tens of milliseconds.

# Sets state to the process's state letter, "" once it is gone.
read_state() {
  local line=""
  read -r line < "/proc/$1/stat" 2>/dev/null
  line=${line##*) }
  state=${line%% *}
}

temp_files() { temps=(.*.tmp); }

# Sets bytes to what the process has written so far, to any file; where the
# system keeps that from us (counted=no), to the size of its temporary file.
read_written() {
  local key value
  bytes=0
  if [ "$counted" = yes ]; then
    while read -r key value; do
      if [ "$key" = wchar: ]; then bytes=$value; fi
    done < "/proc/$1/io" 2>/dev/null
    return
  fi
  temp_files
  if [ ${#temps[@]} -gt 0 ]; then bytes=$(stat -c %s "${temps[0]}" 2>/dev/null || echo 0); fi
}
counted=no
if [ -r "/proc/$$/io" ]; then counted=yes; fi

# Stops the process and waits until it is stopped or gone.
stop() {
  kill -STOP "$1" 2>/dev/null
  until read_state "$1"; [[ "$state" =~ ^[TtZ]?$ ]]; do :; done
}

# signal_at AT SIGNAL COUNT COMMAND...: runs the command; once it has written
# AT bytes and its temporary file is there, stops it and sends the signal
# COUNT times; sets status to how it ended. False when it finished first.
signal_at() {
  local at=$1 number=$2 count=$3 sent=no
  shift 3
  # Every signal with its default action, whatever the test runner set.
  env --default-signal "$@" > /dev/null 2>&1 &
  local pid=$!
  while [ "$sent" = no ]; do
    read_state "$pid"
    if [ -z "$state" ] || [ "$state" = Z ]; then break; fi
    # Measuring the temporary file takes longer: the writer waits meanwhile.
    if [ "$counted" = no ]; then stop "$pid"; fi
    read_written "$pid"
    temp_files
    if [ "$bytes" -ge "$at" ] && [ ${#temps[@]} -gt 0 ]; then
      stop "$pid"
      temp_files
      # Stopped before its rename: the temporary file is still there.
      if [[ "$state" =~ ^[Tt]$ ]] && [ ${#temps[@]} -gt 0 ]; then
        "$send" "$pid" "$number" "$count"
        sent=yes
        continue
      fi
    fi
    kill -CONT "$pid" 2>/dev/null
    if [ "$counted" = no ]; then sleep 0.001; fi
  done
  wait "$pid" 2>/dev/null
  status=$?
  [ "$sent" = yes ]
}

# sweep NAME TARGET PREVIOUS SIZE COMMAND...: every signal, once and twice,
# at each moment of a write of SIZE bytes.
sweep() {
  local name=$1 target=$2 previous=$3 size=$4
  shift 4
  local signal number count at attempt caught
  for signal in "${signals[@]}"; do
    number=$(kill -l "$signal")
    for count in 1 2; do
      for at in 0 $((size / 3)) $((size * 2 / 3)); do
        local what="$name: SIG$signal x$count after $at bytes"
        caught=no
        status=0
        # A fast machine may finish between two looks; a few tries suffice.
        for attempt in 1 2 3 4 5; do
          cp "$previous" "$target"
          # The shell would report each job the signal ended.
          if signal_at "$at" "$number" "$count" "$@" 2>/dev/null; then
            caught=yes
            break
          fi
        done
        check "$what: signalled while writing" [ "$caught" = yes ]
        check "$what: ends with status $((128 + number)), not $status" [ "$status" -eq $((128 + number)) ]
        check "$what: leaves the previous file" same_bytes "$target" "$previous"
        temp_files
        if [ "$signal" = KILL ]; then
          check "$what: leaves its temporary file" [ ${#temps[@]} -gt 0 ]
        else
          check "$what: removes its temporary file" [ ${#temps[@]} -eq 0 ]
        fi
        rm -f -- "${temps[@]}"
      done
    done
  done
}

make_big_text_table
printf 'BYTE;\nTABLEID 3\n<ENDSTRING>\n1;\n<ENDDATA>\n' > small.txt
"$tabconv" big.txt expected.dbt > /dev/null
check "tabconv writes the large table file" [ $? -eq 0 ]
"$tabconv" small.txt previous.dbt > /dev/null
sweep tabconv table.dbt previous.dbt "$(stat -c %s expected.dbt)" "$tabconv" big.txt table.dbt

make_big_tables
"$tabpack" expected.dba "${tables[@]}" > /dev/null
check "tabpack writes the large archive" [ $? -eq 0 ]
"$tabpack" previous.dba previous.dbt > /dev/null
sweep tabpack archive.dba previous.dba "$(stat -c %s expected.dba)" "$tabpack" archive.dba "${tables[@]}"

# 60,000 records of 168 bytes dumped as a text table of 10 MB.
long=$(printf 'x%.0s' $(seq 1 150))
{
  printf 'BYTE;WORD;STRING 160;FLOAT;\nTABLEID 9\n<ENDSTRING>\n'
  seq 1 60000 | sed "s/.*/&;&;$long;1.5;/"
  printf '<ENDDATA>\n'
} > dump.txt
"$tabconv" dump.txt dump.dbt > /dev/null
"$tabdump" --output=expected.txt dump.dbt dump.txt > /dev/null
check "tabdump writes the large dump" [ $? -eq 0 ]
cp small.txt previous.txt
sweep tabdump dumped.txt previous.txt "$(stat -c %s expected.txt)" \
  "$tabdump" --output=dumped.txt dump.dbt dump.txt
finish
