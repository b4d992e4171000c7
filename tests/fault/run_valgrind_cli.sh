#!/usr/bin/env bash
# Runs a golden CLI suite with every program under valgrind: any invalid
# access or leak makes valgrind print and end with status 99, which the
# suite's golden comparison then shows. Exits 77 (skipped) without valgrind.
# Usage: run_valgrind_cli.sh RUN_CLI SUITE PROGRAM...
set -u
run_cli=$1 suite=$2
shift 2
command -v valgrind > /dev/null || { echo "valgrind is not installed: skipped"; exit 77; }
wrappers=$(mktemp -d)
trap 'rm -rf "$wrappers"' EXIT
for program in "$@"; do
  real=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
  cat > "$wrappers/$(basename "$program")" <<WRAPPER
#!/bin/sh
exec valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all \\
  --show-leak-kinds=all --vgdb=no "$real" "\$@"
WRAPPER
  chmod +x "$wrappers/$(basename "$program")"
done
bash "$run_cli" "$suite" "$wrappers"
