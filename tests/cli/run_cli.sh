#!/usr/bin/env bash
# Runs the programs on the fixtures and compares what they print, their exit
# statuses and the files they write with the expected files in golden/.
# Usage: run_cli.sh SUITE PROGRAM_DIR...   (SUITE: tabpack, tabpeek, tabdump or chain)
set -u
suite=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
for dir in "$@"; do PATH="$(cd "$dir" && pwd):$PATH"; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/fixtures/* "$work"/
cd "$work" || exit 2

# Prints the command, what it printed and how it ended.
run() {
  echo "\$ $*"
  "$@"
  echo "exit $?"
}

# Like run, but what went to standard error shown after the rest, each
# line marked, so that the two streams are told apart.
run_split() {
  echo "\$ $*"
  "$@" 2> stderr.txt
  echo "exit $?"
  sed 's/^/stderr: /' stderr.txt
}

# Like run, but with the file-size limit at 0 blocks, so that every write to
# a file fails; standard output goes through a pipe, which the limit spares.
run_limited() {
  echo "\$ (file size limit 0) $*"
  (ulimit -f 0; trap '' XFSZ; exec "$@") | cat
  echo "exit ${PIPESTATUS[0]}"
}

# Prints whether file a has the same bytes as file b.
same() {
  if cmp -s "$1" "$2"; then echo "same: $1 $2"; else echo "DIFFERENT: $1 $2"; fi
}

# Lists the temporary files left in the current folder, hidden ones too.
leftovers() {
  local found
  found=$(ls -A | grep '\.tmp' | tr '\n' ' ')
  echo "temporary files: ${found:-none}"
}

# Prints a file's kind and permission bits, and the link's target.
describe() {
  if [ -L "$1" ]; then echo "$1: link to $(readlink "$1")"; else echo "$1: $(stat -c '%F %a' "$1")"; fi
}

# A text table of count data lines.
make_text_table() {
  printf 'BYTE;WORD;STRING 20;\nTABLEID 7\n<ENDSTRING>\n'
  seq 1 "$1" | sed 's/.*/&;&;a text of twenty c ;/'
  printf '<ENDDATA>\n'
}

suite_tabpack() {
  run tabpack
  run tabpack only.dba
  [ -e only.dba ] && echo "only.dba was created"
  run tabpack usage.dba usage.dbt
  same usage.dba "$here/golden/usage.dba"
  run tabpack twice.dba usage.dbt items.dbt usage.dbt
  run tabpeek twice.dba
  run tabpack partial.dba missing.dbt trailing.dbt zero_length.dbt table255.dbt short_header.dbt items.dbt
  run tabpeek partial.dba
  run tabpack nothing.dba missing.dbt
  run tabpeek nothing.dba
  cp usage.dba previous.dba
  run tabpack previous.dba items.dbt missing.dbt
  run tabpeek previous.dba
  cp "$here/golden/usage.dba" previous.dba
  run_limited tabpack previous.dba items.dbt
  same previous.dba "$here/golden/usage.dba"
  leftovers
  run tabpack /dev/full usage.dbt
  run tabpack /dev/null usage.dbt
}

suite_tabpeek() {
  run tabpeek
  run tabpeek usage.dba usage.dba
  run tabpeek "$here/golden/usage.dba"
  run tabpeek missing.dba
  run tabpeek empty.dba
  run tabpeek unsorted.dba
  run tabpeek cut.dba
  run tabpeek huge_count.dba
  run tabpeek usage.dbt
  echo "\$ tabpeek unsorted.dba > /dev/full"
  tabpeek unsorted.dba > /dev/full
  echo "exit $?"
}

# Mistyped commands and failed runs: nothing is lost, nothing is left, and
# the status tells. Each case ends with the files it must not change.
suite_safety() {
  cp usage.dbt u.dbt
  tabpack old.dba items.dbt > /dev/null
  cp old.dba keep.dba
  make_text_table 3 > a.txt
  cp a.txt same.txt
  # Options where file names go.
  run tabpack --version x.dbt
  run tabpeek --version
  run tabconv --version
  run tabpack --help
  run tabpeek -h
  run tabconv -h
  run tabpack -q out.dba u.dbt
  run tabpeek --list old.dba
  run tabconv a.txt -o
  run tabconv -x out.dbt
  ls -A | grep -e '^-' -e 'out.dba' -e 'out.dbt' || echo "no file made"
  run tabconv a.txt ./-name.dbt -debug
  same ./-name.dbt "$here/golden/safety/a.dbt"
  run tabconv a.txt opts.dbt -x -debug
  # Arguments swapped: the table file is no archive.
  run tabpack u.dbt new.dba
  same u.dbt usage.dbt
  [ -e new.dba ] || echo "new.dba not made"
  # All or nothing.
  run tabpack old.dba u.dbt nosuch.dbt
  same old.dba keep.dba
  # An output that is an input, under any name.
  run tabconv same.txt same.txt
  same same.txt a.txt
  ln -s same.txt link.txt
  ln same.txt hard.txt
  run tabconv same.txt link.txt
  run tabconv same.txt hard.txt
  same same.txt a.txt
  run tabpack u.dbt u.dbt
  run tabpack old.dba old.dba
  same u.dbt usage.dbt
  same old.dba keep.dba
  echo "\$ tabconv same.txt /dev/fd/3 (3 closed)"
  tabconv same.txt /dev/fd/3 3<&-
  echo "exit $?"
  same same.txt a.txt
  # The standard output, which carries the messages.
  echo "\$ tabconv a.txt /dev/stdout | cat"
  tabconv a.txt /dev/stdout | cat
  echo "exit ${PIPESTATUS[0]}"
  echo "\$ tabconv a.txt /dev/stdout > console.txt"
  tabconv a.txt /dev/stdout > console.txt
  echo "exit $?"
  cat console.txt
  echo "earlier line" > console.txt
  echo "\$ tabpack /dev/stdout u.dbt >> console.txt"
  tabpack /dev/stdout u.dbt >> console.txt
  echo "exit $?"
  cat console.txt
  echo "\$ tabpack /dev/stdout u.dbt (standard output closed)"
  tabpack /dev/stdout u.dbt >&-
  echo "exit $?"
  echo "\$ tabconv a.txt /dev/stdout (standard output closed)"
  tabconv a.txt /dev/stdout >&-
  echo "exit $?"
  describe /dev/stdout
  same a.txt same.txt
  run tabpack /dev/null u.dbt
  run tabconv a.txt /dev/null
  # Only a file of the kind written is replaced; an empty one too.
  run tabconv a.txt same.txt
  run tabpack cut.dba u.dbt
  run tabconv a.txt trailing.dbt
  same cut.dba "$here/fixtures/cut.dba"
  same trailing.dbt "$here/fixtures/trailing.dbt"
  : > empty.dba
  : > empty.dbt
  run tabpack empty.dba u.dbt
  run tabconv a.txt empty.dbt
  same empty.dbt "$here/golden/safety/a.dbt"
  # Permission bits: kept when replaced, the umask's for a new file.
  cp keep.dba private.dba
  chmod 600 private.dba
  run tabpack private.dba items.dbt
  describe private.dba
  (umask 027; run tabconv a.txt new.dbt)
  describe new.dbt
  # Links: the file a link names is replaced; a link to nothing is refused.
  cp keep.dba named.dba
  ln -s named.dba archive_link.dba
  run tabpack archive_link.dba u.dbt
  describe archive_link.dba
  same named.dba "$here/golden/usage.dba"
  ln -s nowhere.dba dangling.dba
  run tabpack dangling.dba u.dbt
  run tabconv a.txt dangling.dba
  describe dangling.dba
  [ -e nowhere.dba ] || echo "nowhere.dba not made"
  # A table file holds at most 65536 records.
  { printf '\x01\x00\x05\x00\x00\x00\x00\x00'; head -c 1000000 /dev/zero; } > big.dbt
  run tabpack old.dba big.dbt
  same old.dba keep.dba
  make_text_table 1000000 > million.txt
  run tabconv million.txt million.dbt
  run tabpack old.dba million.dbt
  same old.dba keep.dba
  # Every write to standard output is checked.
  make_text_table 5000 > many.txt
  tabconv many.txt many.dbt > /dev/null
  tabpack many.dba many.dbt > /dev/null
  echo "\$ tabpeek many.dba > /dev/full"
  tabpeek many.dba > /dev/full
  echo "exit $?"
  echo "\$ tabpack --help > /dev/full"
  tabpack --help > /dev/full
  echo "exit $?"
  echo "\$ tabconv a.txt full.dbt > /dev/full"
  tabconv a.txt full.dbt > /dev/full
  echo "exit $?"
  # A file-size limit ends the run by SIGXFSZ, which removes the temporary file.
  cp many.dbt limited.dbt
  echo "\$ (file size limit 16 KiB) tabconv million.txt limited.dbt"
  (ulimit -c 0; ulimit -f 16; tabconv million.txt limited.dbt > /dev/null) 2> /dev/null
  echo "exit $?"
  same limited.dbt many.dbt
  leftovers
  # Stale temporary files of any name, and a long name.
  for i in '' $(seq 1 99); do echo stale > "t.dbt.tmp$i"; done
  for i in $(seq 10000000 10000099); do echo stale > ".$i.tmp"; done
  echo "\$ tabconv a.txt t.dbt (beside 200 stale temporary files)"
  tabconv a.txt t.dbt > /dev/null
  echo "exit $?"
  same t.dbt "$here/golden/safety/a.dbt"
  ls -A | grep -c '\.tmp'
  rm -f t.dbt.tmp* .*.tmp
  long=$(printf 'n%.0s' $(seq 1 248)).dbt
  echo "\$ tabconv a.txt <252-byte name>"
  tabconv a.txt "$long" > /dev/null
  echo "exit $?"
  same "$long" "$here/golden/safety/a.dbt"
  leftovers
}

# Reading table files and archives back, in every format and every failure.
suite_tabdump() {
  local examples="$here/../../examples"
  cp "$examples/usage.txt" "$examples/items.txt" .
  run_split tabdump
  run_split tabdump --help
  run_split tabdump --version
  run_split tabdump -x usage.dbt
  run_split tabdump --format=xml usage.dbt
  run_split tabdump --table=255 usage.dbt
  run_split tabdump usage.dbt
  run_split tabdump usage.dbt usage.txt
  run_split tabdump --format=csv usage.dbt usage.txt
  run_split tabdump --format=json usage.dbt usage.txt
  run_split tabdump --format=hex usage.dbt usage.txt
  # The dump converts back into the same table file.
  tabdump usage.dbt usage.txt > back.txt
  run tabconv back.txt back.dbt
  same back.dbt usage.dbt
  run_split tabdump usage.dbt items.txt
  run_split tabdump usage.dbt usage.txt usage.txt
  run_split tabdump --table=5 unsorted.dba
  run_split tabdump --table=3 unsorted.dba
  # Records of another length than the text table's, and keys with gaps.
  printf 'BYTE;\nTABLEID 5\n<ENDSTRING>\n<ENDDATA>\n' > byte5.txt
  printf 'WORD;\nTABLEID 2\n<ENDSTRING>\n<ENDDATA>\n' > word2.txt
  run_split tabdump --table=5 unsorted.dba byte5.txt
  run_split tabdump --table=2 unsorted.dba word2.txt
  run_split tabdump --format=csv --table=5 unsorted.dba byte5.txt
  run_split tabdump --format=json --table=5 unsorted.dba byte5.txt
  run_split tabdump cut.dba usage.txt
  # A last STRING that kept its line feed (no ';' after it) comes back the same way.
  printf 'BYTE;STRING 8;\nTABLEID 6\n<ENDSTRING>\n1;Sword\n2;Axe;\n3;Bow\r\n' > feed.txt
  run tabconv feed.txt feed.dbt
  run_split tabdump feed.dbt feed.txt
  tabdump feed.dbt feed.txt > feed_back.txt
  run tabconv feed_back.txt feed_back.dbt
  same feed_back.dbt feed.dbt
  # A reserved header byte that no converter writes.
  { printf '\041\000\004\000\000\000\001\000'; tail -c +9 usage.dbt; } > reserved.dbt
  run_split tabdump reserved.dbt usage.txt
  run_split tabdump --format=csv reserved.dbt usage.txt
  run_split tabdump trailing.dbt
  run_split tabdump zero_length.dbt
  run_split tabdump missing.dba
  run_split tabdump usage.txt
  run_split tabdump --kind=dba usage.dbt
  # 24 bytes that read whole both as a table file (16 records of 1 byte) and
  # as an archive (one entry of 2 bytes): the extension or --kind decides.
  printf '\001\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\003\000\000\000\002\000\252\273' > both.bin
  cp both.bin both.dbt
  cp both.bin both.dba
  run_split tabdump both.bin
  run_split tabdump both.dbt
  run_split tabdump both.dba
  run_split tabdump --kind=dba both.bin
  run_split tabdump usage.dbt missing.txt
  run_split tabdump usage.dbt usage.dbt
  # Values that no text gives back, and first values a data line cannot start with.
  printf 'STRING 4;INT;\nTABLEID 9\n<ENDSTRING>\n<ENDDATA>\n' > lossy.txt
  printf '\011\000\011\000\000\000\000\000a;b\000\000\001\000\000\000a\000b\000\000\002\000\000\000//x\000\000\003\000\000\000' > lossy.dbt
  run_split tabdump lossy.dbt lossy.txt
  run_split tabdump --format=csv lossy.dbt lossy.txt | cat -v  # a zero byte in a cell
  printf 'STRING 9;\nTABLEID 9\n<ENDSTRING>\n<ENDDATA>\n' > end9.txt
  printf '\012\000\011\000\000\000\000\000<ENDDATA>\000//\000\000\000\000\000\000\000\000' > end9.dbt
  run_split tabdump end9.dbt end9.txt
  # --output: the dump alone in a file, written only after a whole run.
  run_split tabdump --output=out.txt usage.dbt usage.txt
  run tabconv out.txt out.dbt
  same out.dbt usage.dbt
  run_split tabdump --output=usage.dbt usage.dbt usage.txt
  run_split tabdump --output=./usage.txt usage.dbt usage.txt
  run_split tabdump --output=items.dbt usage.dbt usage.txt
  echo "previous" > previous.txt
  run_split tabdump --output=previous.txt cut.dba usage.txt
  cat previous.txt
  echo "\$ tabdump --output=stdout.txt usage.dbt > stdout.txt"
  tabdump --output=stdout.txt usage.dbt > stdout.txt
  echo "exit $?"
  cat stdout.txt
  run_split tabdump --output=/dev/full usage.dbt
  run_split tabdump --output=/dev/null usage.dbt
  run_split tabdump --output= usage.dbt
  leftovers
  cp usage.dbt ./-usage.dbt
  run_split tabdump ./-usage.dbt
  echo "\$ tabdump usage.dbt usage.txt > /dev/full"
  tabdump usage.dbt usage.txt > /dev/full
  echo "exit $?"
  # Any input read once: a pipe, standard input as "-", a FIFO.
  echo "\$ cat usage.dbt | tabdump /dev/stdin usage.txt"
  cat usage.dbt | tabdump /dev/stdin usage.txt | head -3
  echo "\$ tabdump - usage.txt < usage.dbt"
  tabdump --format=csv - usage.txt < usage.dbt
  echo "exit $?"
  mkfifo fifo
  cat unsorted.dba > fifo &
  run_split tabdump --table=5 fifo
  wait
  # One table per CSV file: several are refused, or written one file each.
  tabpack game.dba usage.dbt feed.dbt > /dev/null
  run_split tabdump --format=csv game.dba usage.txt feed.txt
  mkdir tables
  run_split tabdump --output-dir=tables game.dba usage.txt feed.txt
  ls tables
  cat tables/6.csv
  echo "previous" > tables/4.csv
  run_split tabdump --output-dir=tables --table=4 game.dba usage.txt
  cat tables/4.csv
  # Nothing replaced when one file may not be, or the archive is damaged.
  echo "previous" > tables/4.csv
  cp usage.dbt tables/6.csv
  run_split tabdump --output-dir tables game.dba usage.txt feed.txt
  same tables/6.csv usage.dbt
  cat tables/4.csv
  run_split tabdump --output-dir=tables cut.dba usage.txt
  cat tables/4.csv
  ls -A tables
  run_split tabdump --output-dir=missing game.dba
  run_split tabdump --format=jsonl game.dba usage.txt feed.txt
  run_split tabdump --format json --table 6 --key 1 game.dba feed.txt
  run_split tabdump --key=1 game.dba feed.txt
  run_split tabdump --table=6 --key=9 game.dba feed.txt
  run_split tabdump --format=text --key=2 usage.dbt usage.txt
  # Unsigned types as unsigned numbers, except in the text format.
  printf 'BYTE;WORD;DWORD;TINY;SHORT;INT;\nTABLEID 8\n<ENDSTRING>\n// b; w; d; t; s; i;\n255;65535;-1;-1;-1;-1;\n<ENDDATA>\n' > wide.txt
  run tabconv wide.txt wide.dbt
  run_split tabdump --format=csv wide.dbt wide.txt
  run_split tabdump --format=jsonl wide.dbt wide.txt
  run_split tabdump wide.dbt wide.txt
  # A table file of more records than an archive keys is dumped whole.
  { printf 'WORD;\nTABLEID 3\n<ENDSTRING>\n'; seq 0 69999 | sed 's/$/;/'; } > huge.txt
  tabconv huge.txt huge.dbt > /dev/null 2>&1
  tabdump huge.dbt huge.txt > huge_back.txt
  echo "exit $?"
  tail -n 2 huge_back.txt
  tabconv huge_back.txt huge_back.dbt > /dev/null 2>&1
  same huge_back.dbt huge.dbt
  run_split tabdump --format=csv --key=69999 huge.dbt huge.txt
  leftovers
}

# The bundled examples from text tables to listing, each file as expected.
suite_chain() {
  bash "$here/../../examples/run_chain.sh" "$(command -v tabconv)" "$(command -v tabpack)" \
    "$(command -v tabpeek)" "$(command -v tabdump)" chain
  for file in "$here"/golden/chain/*; do same "chain/$(basename "$file")" "$file"; done
}

"suite_$suite" > "$work/actual.out" 2>&1
sed -i "s|$here/||g" "$work/actual.out"
[ -n "${TABTOOLS_UPDATE_GOLDEN:-}" ] && cp "$work/actual.out" "$here/golden/$suite.out"
if diff -u "$here/golden/$suite.out" "$work/actual.out"; then
  echo "$suite: output as expected"
else
  echo "$suite: output differs from golden/$suite.out"
  exit 1
fi
