#!/usr/bin/env bash
# Failed writes at every stage: each writer runs with its output cut at
# many sizes from 0 bytes to one short of the full size. Each cut run must
# end with status 1, name its file, leave no temporary file and leave the
# previous output (or its absence) as it was; at the full size it succeeds.
# Usage: run_cuts.sh LIMIT_WRITE TABPACK TABCONV CHAIN_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
limit_write=$(absolute "$1") tabpack=$(absolute "$2") tabconv=$(absolute "$3") chain=$(absolute "$4")
enter_work_folder

# Sizes 0 to 32 one by one, then every 37 bytes, then the last byte.
cut_sizes() {
  local full=$1 size
  for ((size = 0; size < full && size <= 32; ++size)); do echo "$size"; done
  for ((size = 33; size < full - 1; size += 37)); do echo "$size"; done
  [ "$full" -gt 33 ] && echo $((full - 1))
}

# cut_run NAME TARGET MESSAGE PREVIOUS EXPECTED COMMAND...: the cut runs,
# then the run at the full size. PREVIOUS is the file the target holds
# before each run, or "none" for no target at all.
cut_run() {
  local name=$1 target=$2 message=$3 previous=$4 expected=$5
  shift 5
  local full size out status
  full=$(stat -c %s "$expected")
  for size in $(cut_sizes "$full"); do
    rm -f "$target"
    [ "$previous" != none ] && cp "$previous" "$target"
    out=$("$limit_write" "$size" "$@")
    status=$?
    check "$name cut at $size: status $status" [ "$status" -eq 1 ]
    check "$name cut at $size names the file" grep -qF "$message $target" <<< "$out"
    check "$name cut at $size leaves no temporary file" no_temp_files .
    if [ "$previous" != none ]; then
      check "$name cut at $size keeps the previous file" same_bytes "$target" "$previous"
    else
      check "$name cut at $size creates no file" [ ! -e "$target" ]
    fi
  done
  rm -f "$target"
  [ "$previous" != none ] && cp "$previous" "$target"
  "$limit_write" "$full" "$@" > /dev/null
  status=$?
  check "$name at the full size $full: status $status" [ "$status" -eq 0 ]
  check "$name at the full size writes the whole file" same_bytes "$target" "$expected"
  check "$name at the full size leaves no temporary file" no_temp_files .
}

# The archive: the chain's table files three times over, a few KB.
tables=()
for round in 1 2 3; do
  for table in items levels monsters usage; do
    cp "$chain/$table.dbt" "$table$round.dbt"
    tables+=("$table$round.dbt")
  done
done
"$tabpack" expected.dba "${tables[@]}" > /dev/null
check "tabpack writes the uncut archive" [ $? -eq 0 ]
cp "$chain/examples.dba" previous.dba
for previous in previous.dba none; do
  cut_run "tabpack (previous: $previous)" archive.dba "Cannot write archive" "$previous" \
    expected.dba "$tabpack" archive.dba "${tables[@]}"
done

# The table file: 150 records of 28 bytes.
{
  printf 'BYTE;WORD;STRING 20;FLOAT;\nTABLEID 7\nTEN=10\n<ENDSTRING>\n// comment\n'
  for ((i = 0; i < 150; ++i)); do printf '%d;TEN;record number %-6d;%d.25;\n' "$i" "$i" "$i"; done
  printf '<ENDDATA>\n'
} > table.txt
"$tabconv" table.txt expected.dbt > /dev/null
check "tabconv writes the uncut table file" [ $? -eq 0 ]
cp "$chain/usage.dbt" previous.dbt
for previous in previous.dbt none; do
  cut_run "tabconv (previous: $previous)" table.dbt "Cannot write output file" "$previous" \
    expected.dbt "$tabconv" table.txt table.dbt
done
finish
