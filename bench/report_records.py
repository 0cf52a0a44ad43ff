#!/usr/bin/env python3
"""Writes JSON Lines as many scanner runs would, for retroscan-report's benchmark.

    report_records.py MIX RECORDS > records.jsonl

MIX "collection": runs of about 1,000 records each, as runs over folders of
archives and images with a record for every file examined (the listing a later
scanner gives): 960 file records inside ten containers and beside them, 25
finds, 12 things not examined, a boot sector, a summary. MIX "finds": one run
whose every record is an infected file inside an archive, the most the tables
have to keep. Names differ from record to record, so no text repeats by chance.
"""

import json
import sys


def collection(total, out):
    written = 0
    run = 0
    while written < total:
        out.write(json.dumps({"record": "start", "version": "0.1.0", "started": "2025-03-14T09:26:53+01:00",
                              "dos_words": ["C:\\", "-a"],
                              "drives": [{"letter": "C", "folder": f"/srv/collection/part{run}", "read_only": False}],
                              "memory": {"source": "clean"}}) + "\n")
        written += 1
        base = f"/srv/collection/part{run}"
        for i in range(960):
            container = i % 12
            if container < 10:
                record = {"record": "file", "dos_path": f"C:\\ARC{container}.ZIP\\DIR{i}\\FILE{i}.COM",
                          "host_path": f"{base}/archive {container}.zip", "inside": f"DIR{i}\\FILE{i}.COM",
                          "size": 4096 + i}
            else:
                record = {"record": "file", "dos_path": f"C:\\LOOSE\\F{i}.EXE", "host_path": f"{base}/loose/f{i}.exe",
                          "size": 8192 + i}
            out.write(json.dumps(record) + "\n")
        for i in range(25):
            out.write(json.dumps({"record": "infected_file", "dos_path": f"C:\\ARC{i % 10}.ZIP\\GAME{i}.COM",
                                  "host_path": f"{base}/archive {i % 10}.zip", "inside": f"GAME{i}.COM",
                                  "virus": f"{1000 + i % 73} (COM)", "row": i % 73}) + "\n")
        for i in range(12):
            out.write(json.dumps({"record": "not_examined", "what": "file",
                                  "dos_path": f"C:\\ARC{i % 10}.ZIP\\SECRET{i}.COM",
                                  "host_path": f"{base}/archive {i % 10}.zip", "inside": f"SECRET{i}.COM",
                                  "reason": "encrypted" if i % 2 else "too_large"}) + "\n")
        out.write(json.dumps({"record": "boot_sector", "dos_path": f"C:\\DISK{run}.IMG",
                              "host_path": f"{base}/disk.img", "sector": "boot", "virus": "Boot virus 3",
                              "row": 2}) + "\n")
        out.write(json.dumps({"record": "summary", "drive": "C", "directories": 30, "files": 985, "files_seen": 997,
                              "hidden": 0, "programs": 985, "infected": 25, "boot_infections": 0, "hits": [],
                              "not_examined": 12}) + "\n")
        out.write(json.dumps({"record": "end", "status": 3, "infected_files": 25, "boot_sectors": 1,
                              "resident": 0}) + "\n")
        written += 960 + 25 + 12 + 3
        run += 1


def finds(total, out):
    out.write(json.dumps({"record": "start", "version": "0.1.0", "drives": []}) + "\n")
    for i in range(total - 2):
        out.write(json.dumps({"record": "infected_file", "dos_path": f"C:\\ARC{i % 1000}.ZIP\\D{i}\\GAME.COM",
                              "host_path": f"/srv/collection/archive {i % 1000}.zip", "inside": f"D{i}\\GAME.COM",
                              "virus": f"{1000 + i % 73} (COM)", "row": i % 73}) + "\n")
    out.write(json.dumps({"record": "end", "status": 3}) + "\n")


def main():
    mix, total = sys.argv[1], int(sys.argv[2])
    {"collection": collection, "finds": finds}[mix](total, sys.stdout)


if __name__ == "__main__":
    main()
