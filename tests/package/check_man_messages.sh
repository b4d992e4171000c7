#!/usr/bin/env bash
# Fails when a program prints a text that its man page does not list: every
# piece of every message format in the program's source, between its
# conversions and line ends, must occur in the page (roff fonts, quotes and
# escaped hyphens aside).
# Usage: check_man_messages.sh PAGE SOURCE...
set -euo pipefail
page=$1
shift

# The string literals given to printf or defined as message constants,
# PRIu64 pieces joined into one conversion.
literals() {
  grep -ohE '(printf\(|\[\] = )"([^"\\]|\\.)*"( PRIu64 "([^"\\]|\\.)*")*' "$@" |
    sed -E 's/^(printf\(|\[\] = )"//; s/"$//; s/%" PRIu64 "/%d/g'
}

text=$(sed -E 's/\\f[BIPR]//g; s/\\-/-/g; s/"//g' "$page")
count=0
missing=0
while IFS= read -r literal; do
  count=$((count + 1))
  while IFS= read -r piece; do
    piece=$(echo "$piece" | sed -E 's/^ +//; s/ +$//')
    [ -z "$piece" ] && continue
    if ! grep -qF -- "$piece" <<<"$text"; then
      echo "not in $(basename "$page"): \"$piece\" (from \"$literal\")"
      missing=$((missing + 1))
    fi
  done < <(echo "$literal" | sed -E 's/%[-0-9.]*[a-z]+/\n/g; s/\\n/\n/g')
done < <(literals "$@")
# A source that no longer matches the patterns above must not pass unseen.
[ "$count" -ge 3 ] || { echo "only $count messages found in $*"; exit 1; }
[ "$missing" -eq 0 ]
