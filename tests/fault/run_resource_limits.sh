#!/usr/bin/env bash
# The programs under limits on memory and descriptors: each run gives the
# plain result or names the shortage ("Out of memory", the system's reason
# for a descriptor), never calls a sound file damaged or of another kind,
# and leaves no temporary file and the previous output as it was.
# Usage: run_resource_limits.sh TABCONV TABPACK TABPEEK TABDUMP
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
command -v prlimit > /dev/null || exit 77
tabconv=$(absolute "$1") tabpack=$(absolute "$2") tabpeek=$(absolute "$3") tabdump=$(absolute "$4")
enter_work_folder

# Words that would blame a sound file.
blames_file() { grep -q "Damaged\|not a table file\|not an archive\|reserved header\|Cannot read\|Error reading" run.out; }

# Runs the command with no descriptor open but the three standard ones, as
# a shell starts it; a test runner may pass more.
bare() {
  local fd
  for fd in $(ls /proc/$BASHPID/fd); do
    [ "$fd" -le 2 ] || eval "exec $fd>&-"
  done
  exec "$@"
}

# limited NAME LIMIT COMMAND...: runs the command under prlimit's LIMIT,
# both streams in run.out; $status is its status.
limited() {
  local name=$1 limit=$2
  shift 2
  (bare prlimit "$limit" "$@") > run.out 2>&1
  status=$?
  check "$name: no temporary file" no_temp_files .
  if blames_file; then
    echo "$name: $(head -n 4 run.out)"
    check "$name: the file is not blamed" false
  fi
}

# A sound archive of 65,536 entries of 1,000 bytes, and its table file.
{ printf '\xe8\x03\x01\x00\x00\x00\x00\x00'; head -c 65536000 /dev/zero | tr '\0' a; } > big.dbt
"$tabpack" big.dba big.dbt > /dev/null || exit 2
# Its entries ascend: the listing reads it piece by piece, in memory far
# below its size. With its first two keys swapped it is loaded, sorted
# and listed, and memory runs out.
"$tabpeek" big.dba > listing.txt
limited "tabpeek big.dba" --as=60000000 "$tabpeek" big.dba
check "tabpeek big.dba: status 0" [ "$status" -eq 0 ]
check "tabpeek big.dba: the whole listing" same_bytes run.out listing.txt
cp big.dba unordered.dba
printf '\x01' | dd of=unordered.dba bs=1 seek=18 conv=notrunc 2> /dev/null
printf '\x00' | dd of=unordered.dba bs=1 seek=$((16 + 1006 + 2)) conv=notrunc 2> /dev/null
for program in "$tabpeek" "$tabdump --format=hex"; do
  [[ $program == "$tabpeek" ]] && archive=unordered.dba || archive=big.dba
  # shellcheck disable=SC2086
  limited "${program##*/} $archive" --as=60000000 $program $archive
  check "${program##*/}: out of memory said" grep -q "Out of memory reading $archive" run.out
done
# From a pipe, the room the bytes are read into grows until the limit
# refuses it.
limited "tabdump - (big.dba)" --as=60000000 bash -c 'cat big.dba | "$0" --format=hex -' "$tabdump"
check "tabdump -: out of memory said" grep -q "Out of memory reading standard input" run.out
# A regular table file goes into the archive piece by piece: memory far
# below its size does. From a pipe its records are kept until the archive
# is written, and memory runs out.
rm -f packed.dba
limited "tabpack big.dbt" --as=40000000 "$tabpack" packed.dba big.dbt
check "tabpack big.dbt: status 0" [ "$status" -eq 0 ]
check "tabpack big.dbt: the whole archive" same_bytes packed.dba big.dba
cp big.dba previous.dba
limited "tabpack - (big.dbt)" --as=40000000 bash -c 'cat big.dbt | "$0" previous.dba /dev/stdin' "$tabpack"
check "tabpack: out of memory said" grep -q "Out of memory reading /dev/stdin" run.out
check "tabpack: the previous archive kept" same_bytes previous.dba big.dba

# A conversion in chunks at every limit from where the program loads to
# where it has all it needs: the plain result or out of memory.
{
  printf 'WORD;INT;STRING 12;FLOAT;\nTABLEID 9\n<ENDSTRING>\n'
  seq 1 60000 | sed 's/.*/&;&;name &;1.25;/'
  printf '<ENDDATA>\n'
} > ok.txt
"$tabconv" ok.txt ok.dbt > /dev/null || exit 2
for limit in $(seq 4000000 500000 16000000); do
  cp ok.dbt previous.dbt
  printf 'previous' >> previous.dbt
  limited "tabconv at $limit bytes" --as="$limit" "$tabconv" ok.txt out.dbt
  if [ "$status" -eq 0 ]; then
    check "tabconv at $limit bytes: the plain table file" same_bytes out.dbt ok.dbt
  elif ! grep -q "error while loading shared libraries" run.out; then
    check "tabconv at $limit bytes: out of memory said" grep -q "Out of memory" run.out
  fi
  rm -f out.dbt
done

# No descriptor left for the output: said as such, the previous output kept.
printf 'BYTE;WORD;\nTABLEID 7\n<ENDSTRING>\n1;2;\n<ENDDATA>\n' > small.txt
"$tabconv" small.txt small.dbt > /dev/null || exit 2
for previous in yes no; do
  rm -f o.txt
  [ "$previous" = no ] || printf 'previous dump\n' > o.txt
  limited "tabdump with 4 descriptors (previous: $previous)" --nofile=4 \
    "$tabdump" --output=o.txt small.dbt small.txt
  check "tabdump with 4 descriptors: the reason said" grep -q "Too many open files" run.out
  [ "$previous" = no ] || check "tabdump with 4 descriptors: o.txt kept" grep -qx "previous dump" o.txt
done
cp ok.dbt previous.dbt
limited "tabconv with 4 descriptors" --nofile=4 "$tabconv" small.txt previous.dbt
check "tabconv with 4 descriptors: the reason said" grep -q "Too many open files" run.out
check "tabconv with 4 descriptors: the previous table file kept" same_bytes previous.dbt ok.dbt
finish
