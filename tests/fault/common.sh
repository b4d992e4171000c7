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
