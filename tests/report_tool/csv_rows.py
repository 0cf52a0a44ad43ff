#!/usr/bin/env python3
"""Reads back every .csv file of a folder with Python's csv module.

    csv_rows.py FOLDER

Prints one JSON object: file name -> its rows, each a list of cells. A file
whose line breaks outside quotes are not all CR LF, whose records differ in
their number of cells, or that the csv module in strict mode cannot read,
ends the script with an error.
"""

import csv
import json
import pathlib
import sys


def check_line_ends(name, data):
    """Outside quoted cells every line break is CR LF (RFC 4180)."""
    quoted = False
    for at, byte in enumerate(data):
        if byte == ord('"'):
            quoted = not quoted
        elif not quoted and byte == ord("\n") and (at == 0 or data[at - 1] != ord("\r")):
            sys.exit(f"{name}: a line feed without a carriage return at byte {at}")
        elif not quoted and byte == ord("\r") and data[at + 1:at + 2] != b"\n":
            sys.exit(f"{name}: a carriage return without a line feed at byte {at}")
    if data and not data.endswith(b"\r\n"):
        sys.exit(f"{name}: the last record does not end in CR LF")


def rows_of(path):
    data = path.read_bytes()
    check_line_ends(path.name, data)
    with path.open(newline="", encoding="utf-8") as file:
        rows = list(csv.reader(file, dialect="excel", strict=True))
    width = len(rows[0]) if rows else 0
    for number, row in enumerate(rows, 1):
        if len(row) != width:
            sys.exit(f"{path.name}: record {number} has {len(row)} cells, the header {width}")
    return rows


def main():
    folder = pathlib.Path(sys.argv[1])
    json.dump({path.name: rows_of(path) for path in sorted(folder.glob("*.csv"))}, sys.stdout)


if __name__ == "__main__":
    main()
