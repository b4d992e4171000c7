#!/usr/bin/env python3
"""Checks tabdiff's JSON Lines output against its text output.

Usage: check_output.py TEXT JSONL SWAPPED_JSONL
TEXT and JSONL are one comparison's two outputs, SWAPPED_JSONL the JSON
Lines of the same files in the other order. Every line of both JSON Lines
files must load with the json module; the text lines must name the same
records, fields and values as the objects, and the swapped run must swap
every added and removed record and every old and new value. Prints what
differs and exits 1 on any difference.
"""
import json
import re
import sys

RECORD = re.compile(r"^table (\d+) key (\d+)( entry (\d+))?( \(key (\d+) in NEW\))?: (.*)$")
SUMMARY = re.compile(r"^(\d+) tables? compared: (\d+) added, (\d+) removed, (\d+) changed, "
                     r"(\d+) moved, (\d+) equal$")
LENGTH = re.compile(r"^table (\d+): records are (\d+) bytes in OLD, (\d+) in NEW$")
SHIFT = re.compile(r"^table (\d+): records? at keys? (\d+)(?:\.\.(\d+))? (removed|added)(.*), "
                   r"keys? (\d+)(?:\.\.(\d+))? moved (down|up) by (\d+)$")
DECODER = json.JSONDecoder()


def pairs_at(text, at, separator, end):
    """Name, value pairs from at up to end (or the text's end): 'a 1 -> 2, b "x" -> "y"'
    with separator ' -> ', or 'a 1, b "x"' without. Returns them and where they stop."""
    pairs = []
    while at < len(text) and not text.startswith(end, at):
        space = text.index(" ", at)
        if text.startswith("bytes ", at) or text.startswith("byte ", at):
            space = text.index(" ", space + 1)
        name = text[at:space]
        first, at = DECODER.raw_decode(text, space + 1)
        second = None
        if separator:
            assert text.startswith(separator, at), text[at:]
            second, at = DECODER.raw_decode(text, at + len(separator))
        pairs.append((name, first, second))
        if text.startswith(", ", at):
            at += 2
    return pairs, at


def shift_items(match):
    table, first = int(match.group(1)), int(match.group(2))
    last = int(match.group(3) or first)
    removed = match.group(4) == "removed"
    by = int(match.group(9)) * (-1 if match.group(8) == "down" else 1)
    moved_first = int(match.group(6))
    moved_last = int(match.group(7) or moved_first)
    items = [("shift", table, moved_first, moved_last, by)]
    rest, at = match.group(5), 0
    for key in range(first, last + 1):
        if removed:
            items.append(("remove", table, key, 0, key))
            continue
        assert rest.startswith(" (", at) or rest.startswith(", (", at), rest[at:]
        values, at = pairs_at(rest, at + 2, None, ")")
        at += 1
        items.append(("add", table, key, 0, key, tuple(values)))
    return items


def record_items(record):
    table, key = int(record.group(1)), int(record.group(2))
    entry = int(record.group(4) or 0)
    new_key = int(record.group(6)) if record.group(6) else key
    rest = record.group(7)
    ident = (table, key, entry, new_key)
    if rest == "removed":
        return [("remove",) + ident]
    if rest.startswith("added ("):
        values, at = pairs_at(rest, 7, None, ")")
        assert at == len(rest) - 1, rest
        return [("add",) + ident + (tuple(values),)]
    changes, at = pairs_at(rest, 0, " -> ", "\n")
    return [("change",) + ident + change for change in changes]


def from_text(path):
    items = []
    with open(path, encoding="utf-8", errors="surrogateescape") as lines:
        for line in lines:
            line = line.rstrip("\n")
            for pattern, convert in ((SUMMARY, lambda m: [("summary",) + tuple(int(n) for n in m.groups())]),
                                     (LENGTH, lambda m: [("length",) + tuple(int(n) for n in m.groups())]),
                                     (SHIFT, shift_items), (RECORD, record_items)):
                match = pattern.match(line)
                if match:
                    items.extend(convert(match))
                    break
            else:
                raise AssertionError("not a line of tabdiff: " + line)
    return items


def load_jsonl(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as lines:
        return [json.loads(line) for line in lines]


def from_jsonl(objects):
    items = []
    for o in objects:
        if o["op"] == "summary":
            items.append(("summary", o["tables"], o["added"], o["removed"], o["changed"],
                          o["moved"], o["equal"]))
            continue
        if o["op"] == "length":
            items.append(("length", o["table"], o["old"], o["new"]))
            continue
        if o["op"] == "shift":
            items.append(("shift", o["table"], o["first"], o["last"], o["by"]))
            continue
        ident = (o["table"], o["key"], o.get("entry", 0), o.get("new_key", o["key"]))
        if o["op"] == "remove":
            items.append(("remove",) + ident)
        elif o["op"] == "add":
            items.append(("add",) + ident + (tuple((n, v, None) for n, v in o["values"].items()),))
        elif o["op"] == "change":
            items.append(("change",) + ident + (o["field"], o["old"], o["new"]))
        else:
            raise AssertionError("unexpected object %r" % o)
    return items


def swapped(items):
    result = []
    for item in items:
        if item[0] == "change":
            result.append(item[:5] + (item[5], item[7], item[6]))
        elif item[0] == "add":
            result.append(("remove",) + item[1:5])
        elif item[0] == "remove":
            result.append(("add",) + item[1:5])
    return result


def records(items):
    """Each record's identity and what is said of it, ignoring values of adds."""
    return sorted(repr(i[:5] if i[0] == "add" else i) for i in items if i[0] not in ("summary", "length"))


def main():
    text, forward, backward = sys.argv[1:4]
    said = from_text(text)
    objects = from_jsonl(load_jsonl(forward))
    failed = False
    if said != objects:
        print("text and JSON Lines differ:\n  %r\n  %r" % (said, objects))
        failed = True
    forward_records = records(swapped(objects))
    backward_records = records(from_jsonl(load_jsonl(backward)))
    # A shift is said where it is found, so only keyed comparisons swap record for record.
    shifted = any(item[0] == "shift" for item in objects)
    if not shifted and forward_records != backward_records:
        print("swapped sides do not swap:\n  %r\n  %r" % (forward_records, backward_records))
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
