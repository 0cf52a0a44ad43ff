#!/usr/bin/env python3
"""Writes JSON Lines as many scanner runs would, for retroscan-report's benchmark.

    report_records.py MIX RECORDS > records.jsonl

MIX "collection": runs of about 1,000 records each, as runs over folders of
archives and images with a record for every file examined, as a scanner that
gives no container records wrote them: 960 file records inside ten containers
and beside them, 25 finds, 12 things not examined, a boot sector, a summary.
MIX "finds": one run whose every record is an infected file inside one of
1,000 archives (a thousand in each, in the order of the walk), the most the
tables have to keep. MIX "containers": one run whose every
record is a container record, each an archive of its own. MIX "mixed": one run
of every kind of record today's scanner writes in turn (files listed, infected
files, YARA finds, things not examined, containers, boot sectors of images),
names and rules differing from record to record. Names differ from record to
record, so no text repeats by chance.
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
        # In the order of the walk: each archive's files, finds and things
        # not examined together, then the loose files.
        for container in range(10):
            for i in range(container * 80, container * 80 + 80):
                out.write(json.dumps({"record": "file", "dos_path": f"C:\\ARC{container}.ZIP\\DIR{i}\\FILE{i}.COM",
                                      "host_path": f"{base}/archive {container}.zip", "inside": f"DIR{i}\\FILE{i}.COM",
                                      "size": 4096 + i}) + "\n")
            for i in range(container * 5 // 2, (container + 1) * 5 // 2):
                out.write(json.dumps({"record": "infected_file", "dos_path": f"C:\\ARC{container}.ZIP\\GAME{i}.COM",
                                      "host_path": f"{base}/archive {container}.zip", "inside": f"GAME{i}.COM",
                                      "virus": f"{1000 + i % 73} (COM)", "row": i % 73}) + "\n")
            for i in range(container * 6 // 5, (container + 1) * 6 // 5):
                out.write(json.dumps({"record": "not_examined", "what": "file",
                                      "dos_path": f"C:\\ARC{container}.ZIP\\SECRET{i}.COM",
                                      "host_path": f"{base}/archive {container}.zip", "inside": f"SECRET{i}.COM",
                                      "reason": "encrypted" if i % 2 else "too_large"}) + "\n")
        for i in range(800, 960):
            out.write(json.dumps({"record": "file", "dos_path": f"C:\\LOOSE\\F{i}.EXE", "host_path": f"{base}/loose/f{i}.exe",
                                  "size": 8192 + i}) + "\n")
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
        out.write(json.dumps({"record": "infected_file", "dos_path": f"C:\\ARC{i // 1000}.ZIP\\D{i}\\GAME.COM",
                              "host_path": f"/srv/collection/archive {i // 1000}.zip", "inside": f"D{i}\\GAME.COM",
                              "virus": f"{1000 + i % 73} (COM)", "row": i % 73}) + "\n")
    out.write(json.dumps({"record": "end", "status": 3}) + "\n")


def containers(total, out):
    out.write(json.dumps({"record": "start", "version": "0.1.0", "drives": []}) + "\n")
    for i in range(total - 2):
        out.write(json.dumps({"record": "container", "dos_path": f"C:\\DISKS\\D{i}\\GAMES.ZIP",
                              "host_path": f"/srv/collection/disks/d{i}/games.zip", "format": "ZIP", "read": "whole",
                              "members": 12 + i % 7, "examined": 11, "infected": i % 3, "boot_sectors": 0,
                              "not_examined": {"encrypted": 1}}) + "\n")
    out.write(json.dumps({"record": "end", "status": 3}) + "\n")


def mixed(total, out):
    out.write(json.dumps({"record": "start", "version": "0.1.0", "drives": [],
                          "engines": [{"engine": "YARA", "rules": ["/srv/rules.yar"]}]}) + "\n")
    for i in range(total - 2):
        base = {"dos_path": f"C:\\A{i // 1000}.ZIP\\D{i}\\GAME.COM", "host_path": f"/srv/collection/a{i // 1000}.zip",
                "inside": f"D{i}\\GAME.COM", "names": [f"Dir {i}/Game.com"]}
        kind = i % 6
        if kind == 0:
            record = {"record": "file", **base, "size": 4096, "sha256": f"{i:064x}", "crc32": f"{i:08x}",
                      "verdict": "clean"}
        elif kind == 1:
            record = {"record": "infected_file", **base, "virus": f"{1000 + i % 73} (COM)", "row": i % 73}
        elif kind == 2:
            record = {"record": "engine_find", "found_in": "file", **base, "kind": "COM", "engine": "YARA",
                      "rule": f"Rule{i % 5000}", "namespace": "default", "tags": [], "meta": {}}
        elif kind == 3:
            record = {"record": "not_examined", "what": "file", **base, "reason": "encrypted"}
        elif kind == 4:
            record = {"record": "container", "dos_path": f"C:\\DISKS\\D{i}.IMG",
                      "host_path": f"/srv/collection/disks/d{i}.img", "format": "disk image", "read": "whole",
                      "members": 3, "examined": 3, "infected": 0, "boot_sectors": 1, "not_examined": {}}
        else:
            record = {"record": "boot_sector", "dos_path": f"C:\\DISKS\\D{i}.IMG",
                      "host_path": f"/srv/collection/disks/d{i}.img", "sector": "boot", "byte_offset": 0,
                      "virus": "Boot virus 3", "row": 2}
        out.write(json.dumps(record) + "\n")
    out.write(json.dumps({"record": "end", "status": 3}) + "\n")


def main():
    mix, total = sys.argv[1], int(sys.argv[2])
    {"collection": collection, "finds": finds, "containers": containers, "mixed": mixed}[mix](total, sys.stdout)


if __name__ == "__main__":
    main()
