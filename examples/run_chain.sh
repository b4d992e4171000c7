#!/usr/bin/env bash
# Runs the whole chain on the example text tables: each one through tabconv,
# all table files through tabpack, the archive through tabpeek; then tabdump
# reads the archive back, and its dumps convert and pack into the same bytes.
# Usage: run_chain.sh TABCONV TABPACK TABPEEK TABDUMP OUTPUT_DIR
set -euo pipefail
export LC_ALL=C  # the same table order everywhere
tabconv=$1 tabpack=$2 tabpeek=$3 tabdump=$4 out=$5
examples=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
cd "$out"

tables=()
for text in "$examples"/*.txt; do
  name=$(basename "$text" .txt)
  cp "$text" "$name.txt"
  "$tabconv" "$name.txt" "$name.dbt"
  tables+=("$name.dbt")
done
"$tabpack" examples.dba "${tables[@]}"
"$tabpeek" examples.dba

# The records of table 4 as a text table, constants turned into their values.
"$tabdump" --table=4 examples.dba usage.txt
# Every table dumped, converted and packed again gives the archive back.
texts=()
for table in "${tables[@]}"; do texts+=("${table%.dbt}.txt"); done
dumped=()
for id in $("$tabdump" --format=jsonl examples.dba "${texts[@]}" | awk -F'[:,]' '{print $2}' | uniq); do
  "$tabdump" --table="$id" examples.dba "${texts[@]}" > "back$id.txt"
  "$tabconv" "back$id.txt" "back$id.dbt" > /dev/null
  dumped+=("back$id.dbt")
done
"$tabpack" back.dba "${dumped[@]}" > /dev/null
cmp examples.dba back.dba && echo "back.dba: the same bytes as examples.dba"
