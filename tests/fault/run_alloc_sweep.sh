#!/usr/bin/env bash
# Every allocation of each program's main paths made to fail in turn, by the
# programs built with alloc_fault.cpp. Each run either gives the plain run's
# result (where the program has a fallback) or ends with status 1 and says
# it ran out of memory; it never crashes or aborts, never leaves a temporary
# file, and the previous output stays byte-identical.
# Usage: run_alloc_sweep.sh [--full] BIN_DIR EXAMPLES_DIR
# BIN_DIR holds tabconv_alloc, tabpack_alloc, tabpeek_alloc, tabdump_alloc.
# Without --full, the first 400 allocations of a path are tried one by one
# and the rest at 97 points spread over them.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
full=no
if [ "${1:-}" = --full ]; then
  full=yes
  shift
fi
bin=$(cd "$1" && pwd) examples=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

# The fixtures: the bundled examples, a table large enough to be read in
# chunks, and the table files and archive made of them.
cp "$examples"/*.txt .
{
  printf 'WORD;INT;STRING 12;FLOAT;INT;\nTABLEID 9\nTWO=2\n<ENDSTRING>\n// level; id; name; rate; gold;\n'
  seq 1 6000 | sed 's/.*/&;&;name &;1.25;TWO;/'
  printf '<ENDDATA>\n'
} > large.txt
for text in *.txt; do "$bin/tabconv_alloc" "$text" "${text%.txt}.dbt" > /dev/null || exit 2; done
"$bin/tabpack_alloc" all.dba ./*.dbt > /dev/null || exit 2
printf 'previous output\n' > previous.txt
cp usage.dbt previous.dbt
"$bin/tabpack_alloc" previous.dba usage.dbt > /dev/null || exit 2

# The k values to try when a path makes total allocations.
schedule() {
  local total=$1
  if [ "$full" = yes ] || [ "$total" -le 400 ]; then
    seq 1 "$total"
    return
  fi
  seq 1 400
  seq 401 $(((total - 400) / 97 + 1)) "$total"
}

# Whether the run of one k behaved; $1 the k, $2 the status, $3 the target,
# $4 its previous content.
judge() {
  local k=$1 status=$2 target=$3 previous=$4
  if grep -q "terminate called\|Aborted\|Sanitizer" run.err run.out; then
    echo "k=$k: aborted"
    return 1
  fi
  if [ -n "$(find . -maxdepth 1 -name '.*.tmp')" ]; then
    echo "k=$k: a temporary file left"
    return 1
  fi
  if [ "$status" -eq 0 ]; then
    cmp -s run.out plain.out || { echo "k=$k: status 0 with other output"; return 1; }
    [ -z "$target" ] || cmp -s "$target" plain.target || { echo "k=$k: status 0, other file"; return 1; }
    return 0
  fi
  if [ "$status" -ne 1 ]; then
    echo "k=$k: status $status"
    return 1
  fi
  grep -qi "out of memory\|cannot allocate memory" run.out run.err || { echo "k=$k: status 1 without saying out of memory:"; head -n 3 run.out run.err; return 1; }
  [ -z "$target" ] || cmp -s "$target" "$previous" || { echo "k=$k: the previous output changed"; return 1; }
}

# sweep NAME TARGET PREVIOUS COMMAND...: TARGET is the file the command
# writes ("" for none), PREVIOUS what it holds before each run.
sweep() {
  local name=$1 target=$2 previous=$3
  shift 3
  [ -z "$target" ] || cp "$previous" "$target"
  TABTOOLS_ALLOC_REPORT=counts "$@" > plain.out 2> plain.err
  check "$name runs without a failure" [ $? -eq 0 ]
  [ -z "$target" ] || cp "$target" plain.target
  local total bad=0 k
  total=$(cut -d ' ' -f 1 counts)
  for k in $(schedule "$total"); do
    [ -z "$target" ] || cp "$previous" "$target"
    TABTOOLS_ALLOC_FAIL=$k "$@" > run.out 2> run.err
    judge "$k" $? "$target" "$previous" || bad=$((bad + 1))
    [ "$bad" -lt 5 ] || break
  done
  echo "$name: $total allocations"
  check "$name survives each failed allocation" [ "$bad" -eq 0 ]
}

sweep "tabconv (chunks)" out.dbt previous.dbt "$bin/tabconv_alloc" large.txt out.dbt
sweep "tabconv (examples)" out.dbt previous.dbt "$bin/tabconv_alloc" usage.txt out.dbt -debug
sweep tabpack out.dba previous.dba "$bin/tabpack_alloc" out.dba ./*.dbt
sweep tabpeek "" "" "$bin/tabpeek_alloc" all.dba
for format in text csv json hex; do
  sweep "tabdump --format=$format" out.txt previous.txt "$bin/tabdump_alloc" --format=$format --output=out.txt large.dbt large.txt
done
sweep "tabdump archive" out.txt previous.txt "$bin/tabdump_alloc" --output=out.txt all.dba ./*.txt
finish
