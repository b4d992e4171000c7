#!/usr/bin/env bash
# git shows an archive's changes through tabdiff as its external diff driver
# and through tabdump as its text conversion: an archive added, changed and
# deleted, in real `git diff` and `git log -p` runs of a test repository.
# Usage: run_git.sh TABDIFF TABDUMP TABCONV TABPACK   (status 77: no git)
set -euo pipefail
tabdiff=$1 tabdump=$2 tabconv=$3 tabpack=$4
command -v git > /dev/null || { echo "git is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing of the user's or the system's git configuration takes part.
export HOME=$work GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.com
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.com
git init -q "$work/repo"
cd "$work/repo"
failed=0

expect() {  # NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "$1: expected"; echo "$2"; echo "$1: got"; echo "$3"
    failed=1
  fi
}

pack() {  # LINES...: the monsters table with these data lines, packed
  { printf 'STRING 12;BYTE;WORD;\nTABLEID 2\n<ENDSTRING>\n// name; level; hp\n'
    printf '%s\n' "$@"; printf '<ENDDATA>\n'; } > monsters.txt
  "$tabconv" monsters.txt "$work/monsters.dbt" > /dev/null
  "$tabpack" game.dba "$work/monsters.dbt" > /dev/null
}

printf '*.dba diff=tabtools\n' > .gitattributes
git add .gitattributes
git commit -qm attributes
git config diff.tabtools.command "$tabdiff --git monsters.txt"

pack 'Goblin;2;14;' 'Troll;9;160;'
git add game.dba monsters.txt
expect "git diff --cached of an added archive" \
'diff --tabdiff a/game.dba b/game.dba
table 2 key 0: added (name "Goblin", level 2, hp 14)
table 2 key 1: added (name "Troll", level 9, hp 160)
1 table compared: 2 added, 0 removed, 0 changed, 0 moved, 0 equal' \
  "$(git diff --cached -- game.dba)"
git commit -qm added

pack 'Goblin;2;20;' 'Troll;9;160;' 'Bat;1;3;'
changed='diff --tabdiff a/game.dba b/game.dba
table 2 key 0: hp 14 -> 20
table 2 key 2: added (name "Bat", level 1, hp 3)
1 table compared: 1 added, 0 removed, 1 changed, 0 moved, 1 equal'
expect "git diff of a changed archive" "$changed" "$(git diff -- game.dba)"
# From a folder below the top: the text table is still found.
mkdir below
expect "git diff below the top" "$changed" "$(cd below && git diff -- ../game.dba)"
git commit -qam changed

pack 'Goblin;2;20;' 'Bat;1;3;'
expect "git diff of a removed record" \
'diff --tabdiff a/game.dba b/game.dba
table 2: record at key 1 removed, key 2 moved down by 1
1 table compared: 0 added, 1 removed, 0 changed, 1 moved, 1 equal' \
  "$(git diff -- game.dba)"
git checkout -q -- game.dba monsters.txt

git rm -q game.dba
git commit -qm deleted
expect "git log -p --ext-diff" \
'deleted

diff --tabdiff a/game.dba b/game.dba
table 2 key 0: removed
table 2 key 1: removed
table 2 key 2: removed
1 table compared: 0 added, 3 removed, 0 changed, 0 moved, 0 equal
changed

'"$changed"'
added

diff --tabdiff a/game.dba b/game.dba
table 2 key 0: added (name "Goblin", level 2, hp 14)
table 2 key 1: added (name "Troll", level 9, hp 160)
1 table compared: 2 added, 0 removed, 0 changed, 0 moved, 0 equal' \
  "$(git log -p --ext-diff --format=%s -- game.dba)"

# tabdump as the text conversion: a line diff of the dumps, no binary diff.
git config --unset diff.tabtools.command
git config diff.tabtools.textconv "$tabdump"
log=$(git log -p --format='commit %s' -- game.dba)
for commit in added changed deleted; do
  patch=$(printf '%s\n' "$log" | sed -n "/^commit $commit\$/,/^commit /p")
  if ! grep -q '^@@ ' <<< "$patch" || grep -q '^Binary files' <<< "$patch"; then
    echo "git log -p with tabdump as textconv shows no line diff for $commit:"
    echo "$patch"
    failed=1
  fi
done
grep -q '^+.*key 2' <<< "$(printf '%s\n' "$log" | sed -n '/^commit changed$/,/^commit added$/p')" || {
  echo "the changed commit's dump diff does not add key 2:"; echo "$log"; failed=1; }
exit "$failed"
