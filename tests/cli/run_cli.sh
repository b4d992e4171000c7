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

# Like run, but standard error apart: its lines follow, each marked.
run_streams() {
  echo "\$ $*"
  "$@" 2> stderr.txt
  local status=$?
  sed 's/^/stderr: /' stderr.txt
  echo "exit $status"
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
  # Table files of one table ID whose records differ in length: warned, and
  # with -strict not written.
  printf 'BYTE;INT;\nTABLEID 5\n<ENDSTRING>\n1;2;\n<ENDDATA>\n' > five.txt
  printf 'WORD;\nTABLEID 5\n<ENDSTRING>\n3;\n<ENDDATA>\n' > two.txt
  tabconv five.txt five.dbt > /dev/null
  tabconv two.txt two.dbt > /dev/null
  run_streams tabpack mixed.dba five.dbt two.dbt
  run tabpeek mixed.dba
  run_streams tabpack -strict strict.dba five.dbt two.dbt usage.dbt
  [ -e strict.dba ] || echo "strict.dba not made"
  run_streams tabpack -nowarn -strict strict.dba five.dbt two.dbt
  run_streams tabpack --nowarn quiet.dba five.dbt two.dbt
  run_streams tabpack -strict same.dba five.dbt five.dbt
  run_streams tabpack -Strict x.dba five.dbt
  run_streams tabpack -strict
  run_streams tabpack missing.dba nosuch.dbt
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
  # Check options wherever they stand; misspelt ones refused.
  printf 'BYTE;\nTABLEID 1\n<ENDSTRING>\n300;\n<ENDDATA>\n' > lossy.txt
  run_streams tabconv lossy.txt lossy.dbt extra --strict
  [ -e lossy.dbt ] || echo "lossy.dbt not made"
  run_streams tabconv lossy.txt lossy.dbt -Strict
  run_streams tabconv lossy.txt lossy.dbt -strict -nowarn
  run_streams tabconv lossy.txt lossy.dbt -nowarn
  run_streams tabconv nosuch.txt nosuch.dbt
  [ -e nosuch.dbt ] || echo "nosuch.dbt not made"
  run_streams tabconv lossy.dbt lossy.txt
  run_streams tabconv lossy.txt /dev/full -nowarn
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

# tabconv on a text table read from the pipe in.fifo, fed its header and one
# line, then left waiting for more with its temporary file open.
start_stalled() {
  rm -f in.fifo
  mkfifo in.fifo
  env --default-signal tabconv in.fifo "$1" > stalled.out &
  writer=$!
  exec 3> in.fifo
  printf 'BYTE;\nTABLEID 7\n<ENDSTRING>\n1;\n' >&3
  local tries=0
  until ls -A | grep -q '\.tmp$' || [ $tries -ge 1000 ]; do
    sleep 0.01
    tries=$((tries + 1))
  done
}

# The rest of the stalled run's input, or none once it was ended; then how
# it ended and what it printed.
finish_stalled() {
  [ "${1:-}" = input ] && printf '2;\n<ENDDATA>\n' >&3
  exec 3>&-
  wait "$writer" 2> /dev/null
  echo "exit $?"
  cat stalled.out
}

# Endless inputs, an input that is the standard output, every signal that
# ends a writer, and targets that change while a run writes them.
suite_hazards() {
  ulimit -c 0
  make_text_table 3 > a.txt
  tabconv a.txt keep.dbt > /dev/null
  cp keep.dbt out.dbt
  # Endless devices are no inputs; /dev/null is an empty one.
  run tabconv /dev/zero out.dbt
  run tabconv /dev/urandom out.dbt
  run tabconv /dev/null out.dbt
  run tabpeek /dev/urandom
  run tabdump --kind=dba /dev/urandom
  run tabdump --kind=dbt /dev/zero
  run tabdump usage.dbt /dev/zero
  run tabpack out.dba /dev/urandom
  same out.dbt keep.dbt
  [ -e out.dba ] || echo "out.dba not made"
  leftovers
  # A NUL byte is named as soon as it is read, also in an endless line.
  echo "\$ cat /dev/zero | tabconv /dev/stdin out.dbt"
  cat /dev/zero | tabconv /dev/stdin out.dbt
  echo "exit ${PIPESTATUS[1]}"
  echo "\$ (a header, then /dev/zero) | tabconv /dev/stdin out.dbt"
  { printf 'BYTE;\nTABLEID 1\n<ENDSTRING>\n1;\n'; cat /dev/zero; } | tabconv /dev/stdin out.dbt
  echo "exit ${PIPESTATUS[1]}"
  echo "\$ (a header, then /dev/zero) | tabconv /dev/stdin out.dbt -debug"
  { printf 'BYTE;\nTABLEID 1\n<ENDSTRING>\n1;\n'; cat /dev/zero; } | tabconv /dev/stdin out.dbt -debug
  echo "exit ${PIPESTATUS[1]}"
  echo "\$ cat /dev/zero | tabdump usage.dbt /dev/stdin"
  cat /dev/zero | tabdump usage.dbt /dev/stdin
  echo "exit ${PIPESTATUS[1]}"
  printf 'BYTE;\nTABLEID 1\n<ENDSTRING>\n;\n1\0;\n<ENDDATA>\n' > nul_after_short.txt
  run tabconv nul_after_short.txt out.dbt
  same out.dbt keep.dbt
  leftovers
  # The debug echo appended to the text table read.
  printf 'BYTE;\nTABLEID 1\n<ENDSTRING>\n1;\n2;\n' > open.txt
  cp open.txt open.before
  echo "\$ tabconv open.txt out.dbt -debug >> open.txt"
  tabconv open.txt out.dbt -debug >> open.txt
  echo "exit $?"
  cat open.txt
  cp usage.dbt echo.dbt
  echo "\$ tabpeek echo.dbt >> echo.dbt"
  tabpeek echo.dbt >> echo.dbt
  echo "exit $?"
  size=$(stat -c %s usage.dbt)
  head -c "$size" echo.dbt > echo.head
  same echo.head usage.dbt
  tail -c +$((size + 1)) echo.dbt
  same out.dbt keep.dbt
  leftovers
  # A closed pipe ends the writer by SIGPIPE, which removes the temporary file.
  make_text_table 400000 > big.txt
  echo "\$ tabconv big.txt out.dbt -debug | head -c 10"
  tabconv big.txt out.dbt -debug | head -c 10
  status=${PIPESTATUS[0]}
  echo
  echo "exit $status"
  same out.dbt keep.dbt
  printf 'STRING 4;INT;\nTABLEID 9\n<ENDSTRING>\n<ENDDATA>\n' > lossy.txt
  { printf '\011\000\011\000\000\000\000\000'; for i in $(seq 1 4000); do printf 'a;b\000\000\001\000\000\000'; done; } > lossy.dbt
  cp a.txt dump.txt
  echo "\$ tabdump --output=dump.txt lossy.dbt lossy.txt 2>&1 | head -c 10"
  tabdump --output=dump.txt lossy.dbt lossy.txt 2>&1 | head -c 10
  status=${PIPESTATUS[0]}
  echo
  echo "exit $status"
  same dump.txt a.txt
  leftovers
  # Every signal that ends a program, while the output is open.
  for signal in INT TERM HUP QUIT PIPE ALRM USR1 USR2 XCPU XFSZ VTALRM PROF; do
    start_stalled out.dbt
    echo "\$ kill -$signal tabconv (writing out.dbt)"
    kill "-$signal" "$writer"
    finish_stalled
    same out.dbt keep.dbt
    leftovers
  done
  start_stalled out.dbt
  echo "\$ kill -TERM tabconv, twice (writing out.dbt)"
  kill -TERM "$writer"
  kill -TERM "$writer" 2> /dev/null
  finish_stalled
  same out.dbt keep.dbt
  leftovers
  # Something put at the target meanwhile stays; the run fails.
  rm -f new.dbt
  start_stalled new.dbt
  echo "\$ tabconv in.fifo new.dbt (a text file put at new.dbt meanwhile)"
  cp a.txt new.dbt
  finish_stalled input
  same new.dbt a.txt
  rm -f new.dbt
  start_stalled new.dbt
  echo "\$ tabconv in.fifo new.dbt (a pipe put at new.dbt meanwhile)"
  mkfifo new.dbt
  finish_stalled input
  echo "new.dbt: $(stat -c %F new.dbt)"
  rm -f new.dbt
  start_stalled new.dbt
  echo "\$ tabconv in.fifo new.dbt (a link put at new.dbt meanwhile)"
  ln -s a.txt new.dbt
  finish_stalled input
  describe new.dbt
  start_stalled out.dbt
  echo "\$ tabconv in.fifo out.dbt (another file moved over out.dbt meanwhile)"
  cp usage.dbt other.dbt
  mv other.dbt out.dbt
  finish_stalled input
  same out.dbt usage.dbt
  cp keep.dbt out.dbt
  start_stalled out.dbt
  echo "\$ tabconv in.fifo out.dbt (nothing changed meanwhile)"
  finish_stalled input
  tabdump out.dbt
  leftovers
  # A table's keys end at 65535: the message names the reason.
  { printf '\001\000\005\000\000\000\000\000'; head -c 65536 /dev/zero; } > a65536.dbt
  { printf '\001\000\005\000\000\000\000\000'; head -c 65535 /dev/zero; } > b65535.dbt
  run tabpack keys.dba a65536.dbt b65535.dbt
  run tabpack keys.dba b65535.dbt b65535.dbt
  run tabpack keys.dba a65536.dbt
  cp keys.dba keys.before
  run tabpack keys.dba a65536.dbt a65536.dbt
  same keys.dba keys.before
  leftovers
}

# Reading table files and archives back, in every format and every failure.
suite_tabdump() {
  local examples="$here/../../examples"
  cp "$examples/usage.txt" "$examples/items.txt" .
  run_streams tabdump
  run_streams tabdump --help
  run_streams tabdump --version
  run_streams tabdump -x usage.dbt
  run_streams tabdump --format=xml usage.dbt
  run_streams tabdump --table=255 usage.dbt
  run_streams tabdump usage.dbt
  run_streams tabdump usage.dbt usage.txt
  run_streams tabdump --format=csv usage.dbt usage.txt
  run_streams tabdump --format=json usage.dbt usage.txt
  run_streams tabdump --format=hex usage.dbt usage.txt
  # The dump converts back into the same table file.
  tabdump usage.dbt usage.txt > back.txt
  run tabconv back.txt back.dbt
  same back.dbt usage.dbt
  run_streams tabdump usage.dbt items.txt
  run_streams tabdump usage.dbt usage.txt usage.txt
  run_streams tabdump --table=5 unsorted.dba
  run_streams tabdump --table=3 unsorted.dba
  # Records of another length than the text table's, and keys with gaps.
  printf 'BYTE;\nTABLEID 5\n<ENDSTRING>\n<ENDDATA>\n' > byte5.txt
  printf 'WORD;\nTABLEID 2\n<ENDSTRING>\n<ENDDATA>\n' > word2.txt
  run_streams tabdump --table=5 unsorted.dba byte5.txt
  run_streams tabdump --table=2 unsorted.dba word2.txt
  run_streams tabdump --format=csv --table=5 unsorted.dba byte5.txt
  run_streams tabdump --format=json --table=5 unsorted.dba byte5.txt
  run_streams tabdump cut.dba usage.txt
  # A last STRING that kept its line feed (no ';' after it) comes back the same way.
  printf 'BYTE;STRING 8;\nTABLEID 6\n<ENDSTRING>\n1;Sword\n2;Axe;\n3;Bow\r\n' > feed.txt
  run tabconv feed.txt feed.dbt
  run_streams tabdump feed.dbt feed.txt
  tabdump feed.dbt feed.txt > feed_back.txt
  run tabconv feed_back.txt feed_back.dbt
  same feed_back.dbt feed.dbt
  # A reserved header byte that no converter writes.
  { printf '\041\000\004\000\000\000\001\000'; tail -c +9 usage.dbt; } > reserved.dbt
  run_streams tabdump reserved.dbt usage.txt
  run_streams tabdump --format=csv reserved.dbt usage.txt
  run_streams tabdump trailing.dbt
  run_streams tabdump zero_length.dbt
  run_streams tabdump missing.dba
  run_streams tabdump usage.txt
  run_streams tabdump --kind=dba usage.dbt
  # 24 bytes that read whole both as a table file (16 records of 1 byte) and
  # as an archive (one entry of 2 bytes): the extension or --kind decides.
  printf '\001\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\003\000\000\000\002\000\252\273' > both.bin
  cp both.bin both.dbt
  cp both.bin both.dba
  run_streams tabdump both.bin
  run_streams tabdump both.dbt
  run_streams tabdump both.dba
  run_streams tabdump --kind=dba both.bin
  run_streams tabdump usage.dbt missing.txt
  run_streams tabdump usage.dbt usage.dbt
  # Values that no text gives back, and first values a data line cannot start with.
  printf 'STRING 4;INT;\nTABLEID 9\n<ENDSTRING>\n<ENDDATA>\n' > lossy.txt
  printf '\011\000\011\000\000\000\000\000a;b\000\000\001\000\000\000a\000b\000\000\002\000\000\000//x\000\000\003\000\000\000' > lossy.dbt
  run_streams tabdump lossy.dbt lossy.txt
  run_streams tabdump --format=csv lossy.dbt lossy.txt | cat -v  # a zero byte in a cell
  printf 'STRING 9;\nTABLEID 9\n<ENDSTRING>\n<ENDDATA>\n' > end9.txt
  printf '\012\000\011\000\000\000\000\000<ENDDATA>\000//\000\000\000\000\000\000\000\000' > end9.dbt
  run_streams tabdump end9.dbt end9.txt
  # --output: the dump alone in a file, written only after a whole run.
  run_streams tabdump --output=out.txt usage.dbt usage.txt
  run tabconv out.txt out.dbt
  same out.dbt usage.dbt
  run_streams tabdump --output=usage.dbt usage.dbt usage.txt
  run_streams tabdump --output=./usage.txt usage.dbt usage.txt
  run_streams tabdump --output=items.dbt usage.dbt usage.txt
  echo "previous" > previous.txt
  run_streams tabdump --output=previous.txt cut.dba usage.txt
  cat previous.txt
  echo "\$ tabdump --output=stdout.txt usage.dbt > stdout.txt"
  tabdump --output=stdout.txt usage.dbt > stdout.txt
  echo "exit $?"
  cat stdout.txt
  run_streams tabdump --output=/dev/full usage.dbt
  run_streams tabdump --output=/dev/null usage.dbt
  run_streams tabdump --output= usage.dbt
  leftovers
  cp usage.dbt ./-usage.dbt
  run_streams tabdump ./-usage.dbt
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
  run_streams tabdump --table=5 fifo
  wait
  # One table per CSV file: several are refused, or written one file each.
  tabpack game.dba usage.dbt feed.dbt > /dev/null
  run_streams tabdump --format=csv game.dba usage.txt feed.txt
  mkdir tables
  run_streams tabdump --output-dir=tables game.dba usage.txt feed.txt
  ls tables
  cat tables/6.csv
  echo "previous" > tables/4.csv
  run_streams tabdump --output-dir=tables --table=4 game.dba usage.txt
  cat tables/4.csv
  # Nothing replaced when one file may not be, or the archive is damaged.
  echo "previous" > tables/4.csv
  cp usage.dbt tables/6.csv
  run_streams tabdump --output-dir tables game.dba usage.txt feed.txt
  same tables/6.csv usage.dbt
  cat tables/4.csv
  run_streams tabdump --output-dir=tables cut.dba usage.txt
  cat tables/4.csv
  ls -A tables
  run_streams tabdump --output-dir=missing game.dba
  run_streams tabdump --format=jsonl game.dba usage.txt feed.txt
  run_streams tabdump --format json --table 6 --key 1 game.dba feed.txt
  run_streams tabdump --key=1 game.dba feed.txt
  run_streams tabdump --table=6 --key=9 game.dba feed.txt
  run_streams tabdump --format=text --key=2 usage.dbt usage.txt
  # Unsigned types as unsigned numbers, except in the text format.
  printf 'BYTE;WORD;DWORD;TINY;SHORT;INT;\nTABLEID 8\n<ENDSTRING>\n// b; w; d; t; s; i;\n255;65535;-1;-1;-1;-1;\n<ENDDATA>\n' > wide.txt
  run tabconv wide.txt wide.dbt
  run_streams tabdump --format=csv wide.dbt wide.txt
  run_streams tabdump --format=jsonl wide.dbt wide.txt
  run_streams tabdump wide.dbt wide.txt
  # A table file of more records than an archive keys is dumped whole.
  { printf 'WORD;\nTABLEID 3\n<ENDSTRING>\n'; seq 0 69999 | sed 's/$/;/'; } > huge.txt
  tabconv huge.txt huge.dbt > /dev/null 2>&1
  tabdump huge.dbt huge.txt > huge_back.txt
  echo "exit $?"
  tail -n 2 huge_back.txt
  tabconv huge_back.txt huge_back.dbt > /dev/null 2>&1
  same huge_back.dbt huge.dbt
  run_streams tabdump --format=csv --key=69999 huge.dbt huge.txt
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
