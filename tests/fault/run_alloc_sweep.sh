#!/usr/bin/env bash
# Every allocation of each program's main paths made to fail in turn, by the
# programs built with alloc_fault.cpp. Each run either gives the plain run's
# result (where the program has a fallback) or ends with status 1 (tabdiff:
# 2) and says it ran out of memory; it never crashes, aborts or hangs, never
# leaves a temporary file, and the previous output stays byte-identical.
# Usage: run_alloc_sweep.sh [--full] [--only PATTERN] BIN_DIR EXAMPLES_DIR
# BIN_DIR holds tabconv_alloc, tabpack_alloc, tabpeek_alloc, tabdump_alloc
# and tabdiff_alloc. Each path is swept twice: the k-th allocation alone
# fails, then every one from the k-th on (memory that stays short, so that
# the failure's own messages and clean-up run short of it too). Without
# --full, the first 300 allocations of a path are tried one by one and the
# rest at 60 points spread over them (100 and 20 for the second sweep);
# --full tries every one. --only sweeps the paths whose names (as the
# sweep prints them, "tabdump (pipe)") match the shell pattern alone.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
full=no only='*'
if [ "${1:-}" = --full ]; then
  full=yes
  shift
fi
if [ "${1:-}" = --only ]; then
  only=$2
  shift 2
fi
bin=$(cd "$1" && pwd) examples=$(cd "$2" && pwd)
enter_work_folder

# The schedule is deterministic: the pipeline gets one worker (two CPUs, as
# the test build tells the program), whose own allocations are counted apart,
# and tabdump formats a table of more than one part on that worker.
export TABTOOLS_ALLOC_CPUS=2

# A text table of nb lines of five fields, table 9: 6,000 lines make two
# chunks of the data pass. With warn, every level passes a BYTE's range, so
# that each chunk's conversion collects warnings.
make_table() {
  local nb=$1 first=WORD
  [ "${2:-}" = warn ] && first=BYTE
  printf '%s;INT;STRING 12;FLOAT;INT;\nTABLEID 9\nTWO=2\n<ENDSTRING>\n// level; id; name; rate; gold;\n' "$first"
  seq 1 "$nb" | sed 's/.*/&;&;name &;1.25;TWO;/'
  printf '<ENDDATA>\n'
}

# A table file of table $1, 45,000 records of 48 bytes of the digit $2
# but the last byte, $3 if given.
make_wide_table() {
  printf "\\x30\\x00\\x0$1\\x00\\x00\\x00\\x00\\x00"
  head -c 2159999 /dev/zero | tr '\0' "$2"
  printf '%s' "${3:-$2}"
}

# The fixtures: the bundled examples, a table read in chunks, one with
# warnings, one for tabdump, and the table files and archives made of them.
texts=(items.txt levels.txt monsters.txt usage.txt)
for text in "${texts[@]}"; do cp "$examples/$text" .; done
make_table 6000 > large.txt
make_table 6000 warn > warn.txt
make_table 3000 > dump.txt
for text in "${texts[@]}" large.txt dump.txt; do
  "$bin/tabconv_alloc" "$text" "${text%.txt}.dbt" > /dev/null 2>&1 || exit 2
done
tables=(items.dbt levels.dbt monsters.dbt usage.dbt large.dbt)
"$bin/tabpack_alloc" all.dba "${tables[@]}" > /dev/null || exit 2
"$bin/tabpack_alloc" some.dba items.dbt levels.dbt > /dev/null || exit 2
printf 'previous output\n' > previous.txt
cp usage.dbt previous.dbt
"$bin/tabpack_alloc" previous.dba usage.dbt > /dev/null || exit 2
# Three wide tables: the store's entry list and blocks for them are large
# blocks that the program maps itself, and packing the third moves the
# list's pages. other.dba differs from wide.dba in the last byte.
wide=(wide1.dbt wide2.dbt wide3.dbt)
for table in 1 2 3; do make_wide_table "$table" "$table" > "wide$table.dbt"; done
make_wide_table 3 3 4 > other3.dbt
"$bin/tabpack_alloc" wide.dba "${wide[@]}" > /dev/null || exit 2
"$bin/tabpack_alloc" other.dba wide1.dbt wide2.dbt other3.dbt > /dev/null || exit 2
# wide.dba with its tables in the order 3, 2, 1 (45,000 entries of 6 + 48
# bytes each): the loader's sort takes a large working block.
{
  head -c 16 wide.dba
  for table in 3 2 1; do tail -c +$((16 + (table - 1) * 2430000 + 1)) wide.dba | head -c 2430000; done
} > unordered.dba

# The k values to try when a path makes total allocations: the first
# $2 one by one, $3 more spread over the rest.
schedule() {
  local total=$1 first=$2 spread=$3
  if [ "$full" = yes ] || [ "$total" -le "$first" ]; then
    seq 1 "$total"
    return
  fi
  seq 1 "$first"
  seq $((first + 1)) $(((total - first) / spread + 1)) "$total"
}

# Whether the run of one k behaved; $1 the k, $2 the status, $3 the target,
# $4 its previous content. The plain run's status is in plain_status, the
# status for running out of memory in memory_status.
judge() {
  local k=$1 status=$2 target=$3 previous=$4
  if grep -q "terminate called\|Aborted\|Sanitizer" run.err run.out; then
    echo "k=$k: aborted"
    return 1
  fi
  if [ -n "$(find . -maxdepth 2 -name '*.tmp*')" ]; then
    echo "k=$k: a temporary file left"
    find . -maxdepth 2 -name '*.tmp*' -delete
    return 1
  fi
  if [ "$status" -eq 124 ]; then
    echo "k=$k: no end"
    return 1
  fi
  if [ "$status" -eq "$plain_status" ]; then
    cmp -s run.out plain.out || { echo "k=$k: status $status with other output"; return 1; }
    [ -z "$target" ] || cmp -s "$target" plain.target || { echo "k=$k: status $status, other file"; return 1; }
    return 0
  fi
  if [ "$status" -ne "$memory_status" ]; then
    echo "k=$k: status $status"
    return 1
  fi
  grep -qi "out of memory" run.out run.err || { echo "k=$k: status $status without saying out of memory:"; head -n 3 run.out run.err; return 1; }
  [ -z "$target" ] || cmp -s "$target" "$previous" || { echo "k=$k: the previous output changed"; return 1; }
}

# sweep NAME TARGET PREVIOUS COMMAND...: TARGET is the file the command
# writes ("" for none), PREVIOUS what it holds before each run. The
# allocations of the main thread fail in turn, or with workers=yes those of
# the other threads.
workers=no
plain_status=0
memory_status=1
persist=0
sweep() {
  local name=$1 target=$2 previous=$3 variable=TABTOOLS_ALLOC_FAIL field=1
  shift 3
  # shellcheck disable=SC2053
  [[ $name == $only ]] || return 0
  [ "$persist" = 0 ] || name="$name, persisting"
  if [ "$workers" = yes ]; then
    variable=TABTOOLS_ALLOC_FAIL_WORKER
    field=2
  fi
  [ -z "$target" ] || cp "$previous" "$target"
  TABTOOLS_ALLOC_REPORT=counts "$@" > plain.out 2> plain.err
  check "$name runs without a failure" [ $? -eq "$plain_status" ]
  [ -z "$target" ] || cp "$target" plain.target
  local total mapped bad=0 k nb_tried=0 again
  total=$(cut -d ' ' -f "$field" counts)
  mapped=$(cut -d ' ' -f 3 counts)
  # The workers' count varies with the chunks they took: the most of a few
  # runs.
  for again in 1 2 3 4 5; do
    [ "$workers" = yes ] || break
    TABTOOLS_ALLOC_REPORT=counts "$@" > /dev/null 2>&1
    [ "$(cut -d ' ' -f 2 counts)" -le "$total" ] || total=$(cut -d ' ' -f 2 counts)
  done
  local range=(300 60)
  [ "$persist" = 0 ] || range=(100 20)
  for k in $(schedule "$total" "${range[@]}"); do
    [ -z "$target" ] || cp "$previous" "$target"
    env "$variable=$k" TABTOOLS_ALLOC_PERSIST=$persist timeout 30 "$@" > run.out 2> run.err
    judge "$k" $? "$target" "$previous" || bad=$((bad + 1))
    nb_tried=$((nb_tried + 1))
    [ "$bad" -lt 5 ] || break
  done
  # The mappings are counted over both threads.
  echo "$name: $total allocations ($mapped mappings), $nb_tried tried"
  check "$name survives each failed allocation" [ "$bad" -eq 0 ]
}

sweep_all() {
  sweep "tabconv (chunks)" out.dbt previous.dbt "$bin/tabconv_alloc" large.txt out.dbt
  TABTOOLS_ALLOC_CPUS=1 sweep "tabconv (lines)" out.dbt previous.dbt "$bin/tabconv_alloc" large.txt out.dbt
  sweep "tabconv (echo)" out.dbt previous.dbt "$bin/tabconv_alloc" usage.txt out.dbt -debug
  # Which chunks the worker converts, and so its count, varies from run to
  # run; each of its allocations up to the plain run's count fails once.
  workers=yes
  sweep "tabconv (chunk worker)" out.dbt previous.dbt "$bin/tabconv_alloc" warn.txt out.dbt -warn
  workers=no
  sweep tabpack out.dba previous.dba "$bin/tabpack_alloc" out.dba "${tables[@]}"
  sweep "tabpack (large blocks)" out.dba previous.dba "$bin/tabpack_alloc" out.dba "${wide[@]}"
  sweep tabpeek "" "" "$bin/tabpeek_alloc" all.dba
  sweep "tabpeek (large blocks)" "" "" "$bin/tabpeek_alloc" wide.dba
  sweep "tabpeek (large blocks, out of order)" "" "" "$bin/tabpeek_alloc" unordered.dba
  for format in text csv json hex; do
    sweep "tabdump --format=$format" out.txt previous.txt \
      "$bin/tabdump_alloc" --format=$format --output=out.txt dump.dbt dump.txt
  done
  mkdir -p tables
  sweep "tabdump --output-dir" tables/9.csv previous.txt \
    "$bin/tabdump_alloc" --format=csv --output-dir=tables dump.dbt dump.txt
  # A table of two parts: the second is formatted on the worker, whose own
  # allocations fail here.
  workers=yes
  sweep "tabdump (part worker)" out.txt previous.txt \
    "$bin/tabdump_alloc" --format=jsonl --output=out.txt large.dbt large.txt
  workers=no
  sweep "tabdump (archive)" out.txt previous.txt "$bin/tabdump_alloc" --output=out.txt all.dba "${texts[@]}"
  sweep "tabdump (pipe)" "" "" bash -c 'cat all.dba | "$0" --format=jsonl - items.txt' "$bin/tabdump_alloc"
  sweep "tabdump (large blocks)" out.txt previous.txt "$bin/tabdump_alloc" --format=hex --output=out.txt wide.dba
  sweep "tabdump (large blocks, pipe)" out.txt previous.txt \
    bash -c 'cat wide.dba | "$0" --format=hex --output=out.txt -' "$bin/tabdump_alloc"
  plain_status=1
  memory_status=2
  sweep tabdiff "" "" "$bin/tabdiff_alloc" some.dba all.dba items.txt levels.txt
  sweep "tabdiff (large blocks)" "" "" "$bin/tabdiff_alloc" wide.dba other.dba
  # A pipe is copied into a memory file, which is mapped.
  sweep "tabdiff (large blocks, pipe)" "" "" bash -c 'cat wide.dba | "$0" - other.dba' "$bin/tabdiff_alloc"
  plain_status=0
  memory_status=1
}

# The count takes the programs' own mappings and only them: a listing of
# the wide tables out of order maps the file and its blocks; a conversion
# maps nothing itself, though the C library maps its worker's stack and
# memory.
mappings() {
  TABTOOLS_ALLOC_REPORT=counts "$@" > /dev/null 2>&1
  cut -d ' ' -f 3 counts
}
check "the program's mappings are counted" [ "$(mappings "$bin/tabpeek_alloc" unordered.dba)" -gt 0 ]
check "the C library's mappings are not" [ "$(mappings "$bin/tabconv_alloc" large.txt mapped.dbt)" -eq 0 ]

sweep_all
persist=1
sweep_all
finish
