# Shared by the fault scripts: counting checks and reporting them.
nb_passed=0
nb_failed=0

# check DESCRIPTION COMMAND...: runs the command as a test of one property.
check() {
  local what=$1
  shift
  if "$@"; then
    nb_passed=$((nb_passed + 1))
  else
    nb_failed=$((nb_failed + 1))
    echo "FAILED: $what"
  fi
}

no_temp_files() { [ -z "$(find "$1" -maxdepth 1 -name "*.tmp*")" ]; }

same_bytes() { cmp -s "$1" "$2"; }

# Prints the closing line and ends with the status it implies.
finish() {
  echo "$nb_passed passed, $nb_failed failed"
  [ "$nb_failed" -eq 0 ] && [ "$nb_passed" -gt 0 ]
}

# The absolute path of a program given on the command line, so that it
# still runs once the script has moved into its work folder.
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }

# Moves into a fresh folder, removed when the script ends.
enter_work_folder() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work" || exit 2
}

# Four table files of 100 records of 60,000 bytes, named in tables: an
# archive of 24 MB.
make_big_tables() {
  local table
  tables=()
  for table in 1 2 3 4; do
    { printf "\\x60\\xea\\x0$table\\x00\\x00\\x00\\x00\\x00"; head -c 6000000 /dev/zero | tr '\0' "$table"; } > "big$table.dbt"
    tables+=("big$table.dbt")
  done
}

# big.txt, 400,000 data lines: a table file of 11 MB.
make_big_text_table() {
  {
    printf 'BYTE;WORD;STRING 20;FLOAT;\nTABLEID 9\n<ENDSTRING>\n'
    seq 1 400000 | sed 's/.*/&;&;a text of twenty c ;1.5;/'
    printf '<ENDDATA>\n'
  } > big.txt
}
