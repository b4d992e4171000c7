#!/usr/bin/env bash
# A file the user may not write is not replaced, even where the folder
# would let a rename do it; a file the user may write keeps its permission
# bits. Run as root, the programs run as an unprivileged user (setpriv or
# runuser); without either the test is skipped.
# Usage: run_permissions.sh TABPACK TABCONV FIXTURES_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../fault/common.sh"
tabpack=$(absolute "$1") tabconv=$(absolute "$2") fixtures=$(absolute "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 2

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  if command -v setpriv > /dev/null; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  elif command -v runuser > /dev/null; then
    as_user=(runuser -u nobody --)
  else
    echo "SKIPPED: running as root, and neither setpriv nor runuser is here to run as an unprivileged user"
    exit 77
  fi
fi

# The folder anyone may write, so that only the file's own bits stop a run.
mkdir shared
chmod 777 shared
cp "$fixtures/usage.dbt" "$fixtures/items.dbt" shared/
printf 'BYTE;\nTABLEID 3\n<ENDSTRING>\n1;\n<ENDDATA>\n' > shared/a.txt
chmod 644 shared/*
"$tabpack" shared/archive.dba shared/items.dbt > /dev/null
"$tabconv" shared/a.txt shared/table.dbt > /dev/null

# refused NAME MODE FILE EXPECTED_MESSAGE COMMAND...: FILE, set to MODE and
# owned by whoever runs this script, is not replaced by COMMAND.
refused() {
  local name=$1 mode=$2 file=$3 message=$4
  shift 4
  chmod "$mode" "$file"
  cp -p "$file" before.copy
  local printed
  printed=$("${as_user[@]}" "$@")
  check "$name: status 1" [ $? -eq 1 ]
  check "$name: says so" grep -qxF "$message" <<<"$printed"
  check "$name: the file keeps its bytes" same_bytes "$file" before.copy
  check "$name: the file keeps its mode" [ "$(stat -c %a "$file")" = "$mode" ]
  check "$name: no temporary file" no_temp_files shared
  rm -f before.copy
}

refused "read-only archive" 444 shared/archive.dba "Cannot write archive shared/archive.dba" \
  "$tabpack" shared/archive.dba shared/usage.dbt
refused "read-only table file" 444 shared/table.dbt "Cannot write output file shared/table.dbt" \
  "$tabconv" shared/a.txt shared/table.dbt
if [ "${#as_user[@]}" -gt 0 ]; then
  refused "another user's archive" 644 shared/archive.dba "Cannot write archive shared/archive.dba" \
    "$tabpack" shared/archive.dba shared/usage.dbt
  refused "another user's table file" 600 shared/table.dbt "Cannot write output file shared/table.dbt" \
    "$tabconv" shared/a.txt shared/table.dbt
fi

# A file the user may write is replaced and keeps its bits.
chmod 666 shared/archive.dba
"${as_user[@]}" "$tabpack" shared/archive.dba shared/usage.dbt > /dev/null
check "writable archive: replaced" [ $? -eq 0 ]
check "writable archive: keeps mode 666" [ "$(stat -c %a shared/archive.dba)" = 666 ]
"$tabpack" expected.dba shared/usage.dbt > /dev/null
check "writable archive: the new bytes" same_bytes shared/archive.dba expected.dba
finish
