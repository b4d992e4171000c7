#!/usr/bin/env python3
"""Rebuilds every record of a table file from tabdump's JSON or CSV output.

Usage: check_export.py FORMAT DUMP TABLE_FILE [DUMP TABLE_FILE ...]
FORMAT is json or csv. Each DUMP must load with the standard module of its
format and give back, value by value, the bytes of every record of its
TABLE_FILE. Prints what differs and exits 1 on any difference.
"""
import csv
import json
import struct
import sys

WIDTHS = {"BYTE": 1, "WORD": 2, "DWORD": 4, "TINY": 1, "SHORT": 2, "INT": 4}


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
    number = int(value) & ((1 << (8 * width)) - 1)
    return number.to_bytes(width, "little")


def records_of(path):
    with open(path, "rb") as f:
        data = f.read()
    length = data[0] | data[1] << 8
    body = data[8:]
    return [body[i:i + length] for i in range(0, len(body), length)]


def from_json(path):
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    rows = []
    for table in document["tables"]:
        for record in table.get("records", []):
            rows.append((record["key"], table["fields"], record["values"]))
    return rows


def from_csv(path):
    rows = []
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        fields = None
        for row in csv.reader(f):
            if row[:2] == ["table", "key"]:
                fields = row[2:]
            else:
                rows.append((int(row[1]), fields, row[2:]))
    return rows


def check(kind, dump, table_file):
    rows = from_json(dump) if kind == "json" else from_csv(dump)
    records = records_of(table_file)
    if len(rows) != len(records):
        print("%s: %d rows for %d records" % (dump, len(rows), len(records)))
        return False
    ok = True
    for (key, fields, values), record in zip(rows, records):
        data = b"".join(encode(d, v) for d, v in zip(fields, values))
        if data != record:
            print("%s key %d: %s, expected %s" % (dump, key, data.hex(), record.hex()))
            ok = False
    return ok


def main():
    kind = sys.argv[1]
    pairs = sys.argv[2:]
    results = [check(kind, pairs[i], pairs[i + 1]) for i in range(0, len(pairs), 2)]
    print("%d of %d dumps give back their records" % (sum(results), len(results)))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
