#!/usr/bin/env bash
# Runs the whole chain on the example text tables: each one through tabconv,
# all table files through tabpack, the archive through tabpeek.
# Usage: run_chain.sh TABCONV TABPACK TABPEEK OUTPUT_DIR
set -euo pipefail
export LC_ALL=C  # the same table order everywhere
tabconv=$1 tabpack=$2 tabpeek=$3 out=$4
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
