#!/usr/bin/env python3
"""Rebuilds every record of a table file from tabdump's CSV, JSON or JSON Lines.

Usage: check_export.py FORMAT DUMP TABLE_FILE TEXT_TABLE [DUMP TABLE_FILE TEXT_TABLE ...]
FORMAT is csv, json, jsonl or sqlite (a CSV file, read through sqlite3's
.import --csv). The field types come from TEXT_TABLE's first line; each DUMP
must load with the standard module of its format and give back, value by
value, the bytes of every record of its TABLE_FILE, each integer in the
range of its type (BYTE, WORD and DWORD unsigned) and each key the
record's position. Prints what differs and exits 1 on any difference.
"""
import csv
import json
import struct
import subprocess
import sys

WIDTHS = {"BYTE": 1, "WORD": 2, "DWORD": 4, "TINY": 1, "SHORT": 2, "INT": 4}
UNSIGNED = ("BYTE", "WORD", "DWORD")


def declarations(text_table):
    """The field declarations of a text table's field line: "BYTE", "STRING 20"."""
    with open(text_table, "rb") as f:
        line = f.readline().decode("latin-1")
    items = [item.strip() for item in line.replace("\t", ";").split(";")]
    fields = []
    for item in items:
        if not item:
            continue
        words = item.split()
        fields.append(words[0] if words[0] != "STRING" else "STRING " + words[1])
    return fields


def float_bits(value):
    """The 32 bits of a FLOAT value as the dump writes it."""
    if isinstance(value, str):
        sign = 0x80000000 if value.startswith("-") else 0
        text = value.lstrip("-")
        if text.startswith("nan:0x"):
            return int(text[6:], 16)
        if text == "inf":
            return sign | 0x7F800000
        if text == "nan":
            return sign | 0x7FC00000
        if text.startswith("nan(0x") and text.endswith(")"):
            payload = int(text[6:-1], 16) >> 29
            return sign | 0x7FC00000 | (payload & 0x3FFFFF)
        value = float(text) * (-1 if sign else 1)
    return struct.unpack("<I", struct.pack("<f", float(value)))[0]


def encode(declaration, value):
    if declaration.startswith("STRING "):
        size = int(declaration.split()[1]) + 1
        data = value.encode("utf-8", "surrogateescape")
        if len(data) > size:
            raise ValueError("text of %d bytes in %s" % (len(data), declaration))
        return data + b"\0" * (size - len(data))
    if declaration == "FLOAT":
        return struct.pack("<I", float_bits(value))
    width = WIDTHS[declaration]
    number = int(value)
    bits = 8 * width
    low, high = (0, 1 << bits) if declaration in UNSIGNED else (-(1 << (bits - 1)), 1 << (bits - 1))
    if not low <= number < high:
        raise ValueError("%s out of the range of %s" % (value, declaration))
    return (number & ((1 << bits) - 1)).to_bytes(width, "little")


def records_of(path):
    with open(path, "rb") as f:
        data = f.read()
    length = data[0] | data[1] << 8
    body = data[8:]
    return [body[i:i + length] for i in range(0, len(body), length)]


def from_json(path, fields):
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    rows = []
    for table in document["tables"]:
        if "records" not in table:
            continue
        if [field["type"] for field in table["fields"]] != fields:
            raise ValueError("field types %s" % table["fields"])
        names = [field["name"] for field in table["fields"]]
        for record in table["records"]:
            if list(record) != ["key"] + names:
                raise ValueError("members %s" % list(record))
            rows.append((record["key"], [record[name] for name in names]))
    return rows


def from_jsonl(path, fields):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            record = json.loads(line)
            values = list(record.values())
            if list(record)[:2] != ["table", "key"] or len(values) != 2 + len(fields):
                raise ValueError("members %s" % list(record))
            rows.append((record["key"], values[2:]))
    return rows


def from_csv_rows(table_rows, fields):
    header, body = table_rows[0], table_rows[1:]
    if header[:2] != ["table", "key"] or len(header) != 2 + len(fields) or len(set(header)) != len(header):
        raise ValueError("header %s" % header)
    return [(int(row[1]), row[2:]) for row in body]


def from_csv(path, fields):
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        return from_csv_rows(list(csv.reader(f)), fields)


def from_sqlite(path, fields):
    """The CSV imported by sqlite3 into a table named by its header, read back as CSV."""
    script = ".import --csv %s t\n.headers on\n.mode csv\nSELECT * FROM t;\n" % path
    done = subprocess.run(["sqlite3", ":memory:"], input=script.encode(), capture_output=True, check=True)
    text = done.stdout.decode("utf-8", "surrogateescape")
    if not text:
        return []  # no rows: sqlite3 shows no header either
    return from_csv_rows(list(csv.reader(text.splitlines(keepends=True))), fields)


READERS = {"json": from_json, "jsonl": from_jsonl, "csv": from_csv, "sqlite": from_sqlite}


def check(kind, dump, table_file, text_table):
    fields = declarations(text_table)
    try:
        rows = READERS[kind](dump, fields)
    except (ValueError, KeyError) as error:
        print("%s: %s" % (dump, error))
        return False
    records = records_of(table_file)
    if len(rows) != len(records):
        print("%s: %d rows for %d records" % (dump, len(rows), len(records)))
        return False
    ok = True
    for position, ((key, values), record) in enumerate(zip(rows, records)):
        try:
            data = b"".join(encode(d, v) for d, v in zip(fields, values))
        except ValueError as error:
            print("%s key %d: %s" % (dump, key, error))
            return False
        if data != record or key != position:
            print("%s key %d: %s, expected %s" % (dump, key, data.hex(), record.hex()))
            ok = False
    return ok


def main():
    kind = sys.argv[1]
    triples = sys.argv[2:]
    results = [check(kind, *triples[i:i + 3]) for i in range(0, len(triples), 3)]
    print("%d of %d dumps give back their records" % (sum(results), len(results)))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
