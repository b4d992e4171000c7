#!/usr/bin/env bash
# Runs examples/Makefile on copies of the example tables with the programs
# just built: the first make builds everything and a second one nothing; a
# changed text table remakes its table file and the archive only; a failed
# conversion or a failed pack stops make, keeps the previous files and
# leaves nothing up to date that is not; with -strict in TABCONV_FLAGS a
# warning stops it.
# Usage: check_makefile.sh EXAMPLES_DIR TABCONV TABPACK TABPEEK
set -euo pipefail
examples=$1
vars=(TABCONV="$2" TABPACK="$3" TABPEEK="$4" OUT=out)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples"/Makefile "$examples"/*.txt "$work"/
cd "$work"

fail() {
  echo "FAILED: $*"
  exit 1
}

# Whether make has nothing to do.
up_to_date() { make -q "${vars[@]}" >/dev/null 2>&1; }

# Puts the text tables in the past and the outputs after them, so that a
# touched file is the newest without any wait.
age_files() {
  touch -d '-2 hours' ./*.txt
  touch -d '-1 hour' out/*
}

make "${vars[@]}" >build.log || fail "the first make: $(cat build.log)"
[ -s out/examples.dba ] || fail "no archive was made"
up_to_date || fail "a second make would remake something"
make "${vars[@]}" list | grep -q '^Entry | Table' || fail "make list shows no listing"

age_files
changed=$(ls ./*.txt | head -n 1)
changed=${changed#./}
touch "$changed"
plan=$(make -n "${vars[@]}" | sed 's/ *$//')
expected="$2 $changed out/${changed%.txt}.dbt"
[ "$(echo "$plan" | head -n 1)" = "$expected" ] || fail "after touching $changed, make plans: $plan"
[ "$(echo "$plan" | wc -l)" -eq 2 ] || fail "make plans more than one conversion and one pack: $plan"
echo "$plan" | tail -n 1 | grep -q "^$3 out/examples.dba " || fail "make does not repack: $plan"
make "${vars[@]}" >/dev/null || fail "the make after a change"
up_to_date || fail "not up to date after the change was made"

# A text table that does not convert: make stops, no table file appears and
# the archive keeps its bytes.
cp out/examples.dba before.dba
printf 'BYTE;\nTABLEID 999\n<ENDSTRING>\n<ENDDATA>\n' >zz_broken.txt
if make "${vars[@]}" >/dev/null; then fail "make succeeded on a broken text table"; fi
[ ! -e out/zz_broken.dbt ] || fail "a failed conversion left a table file"
cmp -s out/examples.dba before.dba || fail "a failed conversion changed the archive"
rm zz_broken.txt
up_to_date || fail "not up to date once the broken table is gone"

# A damaged table file: tabpack fails and writes no archive, so the previous
# one keeps its bytes and, older than the table file, is not up to date.
damaged=out/${changed%.txt}.dbt
head -c 3 "$damaged" >cut && mv cut "$damaged"
if make "${vars[@]}" >/dev/null 2>&1; then fail "make succeeded on a damaged table file"; fi
cmp -s out/examples.dba before.dba || fail "a failed pack changed the archive"
up_to_date && fail "the archive of a failed pack looks up to date"
# tabconv replaces only a table file, so the damaged one must go first.
if make "${vars[@]}" >/dev/null 2>&1; then fail "make replaced a damaged table file"; fi
rm "$damaged"
make "${vars[@]}" >/dev/null || fail "the make after the repair"
cmp -s out/examples.dba before.dba || fail "the repaired archive differs"
# TABCONV_FLAGS=-strict: usage.txt's one warning stops the build, and its
# table file is not made.
if make "${vars[@]}" OUT=strict TABCONV_FLAGS=-strict >strict.log 2>&1; then
  fail "make with -strict succeeded on usage.txt's warning"
fi
grep -q 'usage.txt:10:20: warning: field 4 (TINY): 128 stored as -128' strict.log ||
  fail "make with -strict does not show the warning: $(cat strict.log)"
[ ! -e strict/usage.dbt ] || fail "-strict left usage.dbt"
echo "examples/Makefile: every check passed"
