#!/usr/bin/env bash
# Runs the tabdump commands that README.md and tabdump(1) show, as they
# stand, on copies of the examples: each must end with status 0.
# Usage: run_doc_examples.sh SOURCE_DIR PROGRAM_DIR...
set -u
source_dir=$(cd "$1" && pwd)
shift
for dir in "$@"; do PATH="$(cd "$dir" && pwd):$PATH"; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A fresh folder holding the examples as the source tree has them.
fresh_folder() {
  mkdir -p "$work/$1/examples"
  cp "$source_dir"/examples/*.txt "$work/$1/examples/"
  cd "$work/$1" || exit 2
}

# Runs each line of standard input as one command in the current folder.
run_lines() {
  local line
  local count=0
  while IFS= read -r line; do
    count=$((count + 1))
    echo "\$ $line"
    if ! bash -o pipefail -c "$line" > /dev/null; then
      echo "FAILED: $line"
      failed=1
    fi
  done
  # No command found means the extraction no longer fits the document.
  if [ "$count" -eq 0 ]; then
    echo "FAILED: no commands found"
    failed=1
  fi
}

# The lines of the first fenced block of kind fence after the heading.
readme_block() {
  awk -v heading="$1" -v fence="$2" '
    $0 == heading { inside = 1; next }
    inside && /^#/ { exit }
    inside && $0 == "```" fence { block = 1; next }
    block && $0 == "```" { exit }
    block { print }' "$source_dir/README.md"
}

fresh_folder readme
cp examples/usage.txt .
run_lines < <(readme_block "## A worked example" console | sed -n 's/^\$ //p')
run_lines < <(readme_block "### Reading files back: tabdump" sh)

fresh_folder man
run_lines < <(sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$source_dir/man/tabdump.1" |
  sed -n 's/^\$ \\fB\(.*\)\\fP$/\1/p' | sed "s/\\\\-/-/g; s/\\\\(aq/'/g")

exit $failed
