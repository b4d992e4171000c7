#!/usr/bin/env bash
# Inputs cut short by another program while they are read (the test copies
# of the programs cut them, see cut_on_read.cpp): the run names the file as
# cut, shows or writes nothing it did not read whole, and ends with status
# 1; an archive it would replace stays as it was.
# Usage: run_cut_reads.sh TABPACK_CUT TABPEEK_CUT
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
tabpack=$(absolute "$1") tabpeek=$(absolute "$2")
enter_work_folder

# Three table files of 20,000 records of 33 bytes, tables 1 to 3: an
# archive of 2.3 MB.
for table in 1 2 3; do
  { printf "\\x21\\x00\\x0$table\\x00\\x00\\x00\\x00\\x00"; head -c 660000 /dev/zero | tr '\0' "$table"; } > "t$table.dbt"
done
"$tabpack" whole.dba t1.dbt t2.dbt t3.dbt > /dev/null
check "tabpack packs the uncut files" [ $? -eq 0 ]

# The archive cut to 1,000,000 bytes after the first of the pieces it is
# read in: the listing of what the cut left, then both messages.
cp whole.dba cut.dba
head -c 1000000 whole.dba > short.dba
{
  "$tabpeek" short.dba | sed 's/short\.dba/cut.dba/' | grep -v '^Damaged archive'
  echo "File cut.dba was cut short while it was read"
  echo "Damaged archive cut.dba"
  echo "exit 1"
} > expected.out
{ TABTOOLS_CUT_PATH=cut.dba TABTOOLS_CUT_AFTER=1 TABTOOLS_CUT_SIZE=1000000 "$tabpeek" cut.dba; echo "exit $?"; } > run.out
check "tabpeek: the listing of what was read whole, the cut named" same_bytes run.out expected.out
check "tabpeek: the archive was cut" [ "$(stat -c %s cut.dba)" -eq 1000000 ]
{ "$tabpeek" short.dba; echo "exit $?"; } > run.out
check "tabpeek: an archive short before it is opened is damaged, not cut" \
  [ "$(grep -c -e 'cut short' -e 'Damaged archive short.dba' -e 'exit 1' run.out)" -eq 2 ]

# A table file cut after its header was read: no archive, the previous
# one kept.
cp whole.dba previous.dba
cp whole.dba packed.dba
printf 'Database Archiver\nLoading t1.dbt\nLoading t2.dbt\nLoading t3.dbt\nSaving Database\n%s\n%s\nexit 1\n' \
  "File t2.dbt was cut short while it was read" "Archive packed.dba not written" > expected.out
{ TABTOOLS_CUT_PATH=t2.dbt TABTOOLS_CUT_AFTER=1 TABTOOLS_CUT_SIZE=3308 "$tabpack" packed.dba t1.dbt t2.dbt t3.dbt
  echo "exit $?"; } > run.out 2>&1
check "tabpack: the cut file named, no archive" same_bytes run.out expected.out
check "tabpack: the previous archive kept" same_bytes packed.dba previous.dba
check "tabpack: no temporary file" no_temp_files .
finish
