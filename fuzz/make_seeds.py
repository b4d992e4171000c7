#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/.

Seeds are small valid files, the command-line fixtures, and the same files
cut at the offsets where a loader changes step. Run from anywhere; the
files it writes are committed, so nothing runs this in a build. The
folders also hold inputs with hash names: what longer fuzzing runs found
to reach new coverage, added with the fuzzer's -merge=1.
"""
import os
import random
import struct

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
corpus = os.path.join(here, "corpus")


def read(path):
    with open(os.path.join(root, path), "rb") as f:
        return f.read()


def put(target, name, data):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def archive(entries, count=None):
    out = struct.pack("<IIII", len(entries) if count is None else count, 0, 0, 0)
    for table, key, data in entries:
        out += struct.pack("<BBHH", table, 0, key, len(data)) + data
    return out


def table_file(length, table, records, tail=b""):
    return struct.pack("<HBBHH", length, table, 0, 0, 0) + b"".join(records) + tail


def cuts(target, name, data, offsets):
    for offset in offsets:
        if 0 <= offset < len(data):
            put(target, "%s.cut%d" % (name, offset), data[:offset])


def archive_seeds():
    for name in ["cut.dba", "empty.dba", "huge_count.dba", "unsorted.dba"]:
        put("archive", name, read("tests/cli/fixtures/" + name))
    usage = read("tests/cli/golden/usage.dba")
    put("archive", "usage.dba", usage)
    put("archive", "examples.dba", read("tests/cli/golden/chain/examples.dba"))
    # Header, first record, first data byte, second record, last byte.
    cuts("archive", "usage.dba", usage, [0, 1, 15, 16, 17, 21, 22, 23, 54, 55, 60, 61, len(usage) - 1])
    put("archive", "equal_tags.dba", archive([(3, 7, b"a"), (3, 7, b"bb"), (1, 0, b""), (3, 7, b"c")]))
    put("archive", "table255.dba", archive([(2, 1, b"x"), (255, 0, b"y"), (2, 0, b"z")]))
    put("archive", "zero_lengths.dba", archive([(0, 0, b""), (0, 1, b""), (254, 65535, b"")]))
    put("archive", "count_too_high.dba", archive([(5, 5, b"five")], count=1000000))
    put("archive", "long_entry.dba", archive([(9, 1, bytes(range(256)) * 4)]))


def table_seeds():
    for name in ["items.dbt", "short_header.dbt", "table255.dbt", "trailing.dbt", "usage.dbt",
                 "zero_length.dbt"]:
        put("table_file", name, read("tests/cli/fixtures/" + name))
    for name in ["items.dbt", "levels.dbt", "monsters.dbt"]:
        put("table_file", "chain_" + name, read("tests/cli/golden/chain/" + name))
    usage = read("tests/cli/fixtures/usage.dbt")
    cuts("table_file", "usage.dbt", usage, [0, 1, 2, 7, 8, 9, 40, 41, 42, 74, 106])
    put("table_file", "one_byte_records.dbt", table_file(1, 0, [bytes([i]) for i in range(40)]))
    # Reserved words 65530 and 3: the pre-filled keys end near 65535.
    put("table_file", "near_last_key.dbt",
        struct.pack("<HBBHH", 2, 6, 0, 65530, 3) + b"".join(struct.pack("<H", i) for i in range(12)))
    put("table_file", "table254.dbt", table_file(3, 254, [b"abc", b"def"], b"g"))


def ops_seeds():
    rng = random.Random(5)
    for code in range(24):
        # Inserts into a few tables first, so that the operation meets entries.
        steps = bytes([16])
        for i in range(6):
            steps += bytes([0, i % 3, 2 + i % 3])
        for _ in range(4):
            steps += bytes([code]) + bytes(rng.randrange(256) for _ in range(12))
        put("store_ops", "op%02d" % code, steps)
    for n in range(12):
        put("store_ops", "random%02d" % n, bytes(rng.randrange(256) for _ in range(64 + 48 * n)))


def sort_seeds():
    # First byte: how many tags; then one byte a slot, 0xF0 and up free.
    rng = random.Random(7)
    run = lambda n, k: sorted(rng.randrange(k) for _ in range(n))
    put("store_sort", "two_runs", bytes([9]) + bytes(run(40, 9) + run(40, 9)))
    put("store_sort", "descending_repeats", bytes([15]) + bytes(sorted(run(80, 15), reverse=True)))
    twice = list(range(15)) * 2
    rng.shuffle(twice)
    put("store_sort", "each_twice", bytes([15]) + bytes(twice))
    put("store_sort", "free_between", bytes([3]) + bytes(rng.choice([0, 1, 2, 0xF0, 0xF1]) for _ in range(60)))
    put("store_sort", "sorted_prefix", bytes([6]) + bytes(run(30, 6) + [rng.randrange(6) for _ in range(30)]))
    # Read in pairs as raw values too: 0x80 and up picks one near 2^32 - 1.
    put("store_sort", "near_top", bytes(rng.choice([0x80, 0x81, 0, 1]) for _ in range(120)))


def text_seeds():
    for name in ["items.txt", "levels.txt", "monsters.txt", "usage.txt"]:
        put("text_table", name, read("examples/" + name))
    usage = read("examples/usage.txt")
    put("text_table", "usage_crlf.txt", usage.replace(b"\n", b"\r\n"))
    put("text_table", "usage_no_end.txt", usage.replace(b"<ENDDATA>\n", b"").rstrip(b"\n"))
    put("text_table", "usage_etc.txt", usage.replace(b"FLOAT;\n", b"FLOAT; etc... \n", 1))
    ends = [i + 1 for i, c in enumerate(usage) if c == ord("\n")]
    cuts("text_table", "usage.txt", usage, [0, 5, 20] + ends + [e + 3 for e in ends])
    put("text_table", "numbers.txt",
        b"DWORD;INT;SHORT;TINY;WORD;BYTE;FLOAT;FLOAT;\nTABLEID 254\n<ENDSTRING>\n"
        b"4294967295;-2147483649;70000;128;-1;300;0x1p3;1e400;\n"
        b" +12abc;\t-0;;;nan;inf;-.5e-3;1.7976931348623157e308;\n<ENDDATA>\n")
    put("text_table", "strings.txt",
        b"STRING 3;STRING 0;STRING 5;\nTABLEID 0\nA=longer than fourteen\n<ENDSTRING>\n"
        b"abcdef;x;A;\nab;;\n\n   \nlast line without end")
    # The limits: 100 fields, 200 constants, 65,535 bytes a record.
    put("text_table", "many_fields.txt",
        b"BYTE;" * 100 + b"\nTABLEID 1\n<ENDSTRING>\n" + b"1;" * 100 + b"\n<ENDDATA>\n")
    put("text_table", "too_many_fields.txt", b"BYTE;" * 101 + b"\nTABLEID 1\n<ENDSTRING>\n")
    constants = b"".join(b"C%d=%d\n" % (i, i) for i in range(200))
    put("text_table", "many_constants.txt",
        b"WORD;\nTABLEID 2\n" + constants + b"<ENDSTRING>\nC199;\n<ENDDATA>\n")
    put("text_table", "too_many_constants.txt",
        b"WORD;\nTABLEID 2\n" + constants + b"C200=1\n<ENDSTRING>\n")
    put("text_table", "longest_record.txt",
        b"STRING 65534;\nTABLEID 3\n<ENDSTRING>\nx;\n<ENDDATA>\n")
    put("text_table", "record_too_long.txt", b"STRING 65534;BYTE;\nTABLEID 3\n<ENDSTRING>\n")
    # What the author is warned about: empty cells, a kept line feed, a
    # byte order mark, field types a hint explains.
    put("text_table", "empty_cells.txt",
        b"BYTE;STRING 10;INT;INT;\nTABLEID 5\n<ENDSTRING>\n1;;3;4;5;\n;2;x;3;4;\n2;x;3;hello\n")
    put("text_table", "bom.txt", b"\xef\xbb\xbf" + usage)
    put("text_table", "field_hints.txt", b"BYTE;\tSTRING 4;word;\xef\xbb\xbfINT;FLOAT\nTABLEID 1\n")


def diff_pair(flags, first, second, text=b""):
    """tabdiff's input: the flags byte, the two files' lengths, the files, a text table."""
    return struct.pack("<BHH", flags, len(first), len(second)) + first + second + text


def diff_seeds():
    monsters = b"STRING 5;BYTE;WORD;\nTABLEID 2\n<ENDSTRING>\n// name; level; hp\n"
    records = [b"Orc\0\0\0\x02\x0e\x00", b"Bat\0\0\0\x01\x03\x00", b"Elk\0\0\0\x03\x1e\x00"]
    old = archive([(2, k, r) for k, r in enumerate(records)] + [(5, 0, b"x")])
    changed = archive([(2, 0, records[0]), (2, 1, b"Owl\0\0\0\x04\x0c\x00"), (5, 7, b"yz")])
    shifted = archive([(2, 0, records[0]), (2, 1, records[2])])
    shared = archive([(2, 1, records[0]), (2, 1, records[1]), (2, 1, records[2])])
    put("tabdiff", "same_archive", diff_pair(3 | 4, old, old, monsters))
    put("tabdiff", "changed_archive", diff_pair(3 | 4, old, changed, monsters))
    put("tabdiff", "shifted_archive", diff_pair(3 | 4, old, shifted, monsters))
    put("tabdiff", "shared_tags", diff_pair(3, shared, old))
    put("tabdiff", "table_files", diff_pair(4, table_file(9, 2, records), table_file(9, 2, records[::-1]), monsters))
    put("tabdiff", "lengths", diff_pair(0, table_file(9, 2, records), table_file(3, 2, [b"abc"])))
    put("tabdiff", "mixed", diff_pair(1 | 4, old, table_file(9, 2, records[1:]), monsters))
    put("tabdiff", "cut", diff_pair(3, old[:-3], old))


archive_seeds()
table_seeds()
ops_seeds()
sort_seeds()
text_seeds()
diff_seeds()
