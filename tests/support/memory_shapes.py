#!/usr/bin/env python3
"""Builds the shapes whose peak memory bench/memory_bench.sh measures and the
end-to-end tests bound (tests/e2e/bounded_memory_test.cpp).

  memory_shapes.py folder DIR COUNT [long]   COUNT empty files in one folder:
                                             8.3 names (f0000000.com), or long
                                             names that all need aliases
  memory_shapes.py tree DIR FOLDERS FILES    FOLDERS folders of ten folders of
                                             FILES empty files each
  memory_shapes.py zip FILE COUNT            a ZIP of COUNT one-byte members
  memory_shapes.py nested FILE LEVELS COUNT  a ZIP holding COUNT one-byte members
                                             and a ZIP like it, LEVELS deep
  memory_shapes.py bomb FILE KERNELS BYTES   a ZIP of KERNELS ZIPs, each holding
                                             one member of BYTES zero bytes
"""
import os
import struct
import sys
import zipfile
import zlib

STAMP = (1994, 6, 1, 12, 0, 0)


def folder(path, count, long_names):
    os.makedirs(path, exist_ok=True)
    pattern = "long program name %07d.exe" if long_names else "f%07d.com"
    for i in range(count):
        os.close(os.open(os.path.join(path, pattern % i), os.O_CREAT | os.O_WRONLY, 0o644))


def tree(path, folders, files):
    for f in range(folders):
        for g in range(10):
            sub = os.path.join(path, "d%05d" % f, "e%02d" % g)
            os.makedirs(sub, exist_ok=True)
            for i in range(files):
                os.close(os.open(os.path.join(sub, "f%05d.com" % i), os.O_CREAT | os.O_WRONLY, 0o644))


def members(archive, count, prefix):
    for i in range(count):
        archive.writestr(zipfile.ZipInfo("%s%07d.com" % (prefix, i), STAMP), b"\x90")


def zip_of(path, count):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        members(archive, count, "m")


def nested(path, levels, count):
    inner = None
    for level in range(levels):
        name = "%s.level%d" % (path, level)
        with zipfile.ZipFile(name, "w", zipfile.ZIP_STORED) as archive:
            members(archive, count, "l%d" % level)
            if inner:
                archive.write(inner, "inner%d.zip" % (level - 1))
        if inner:
            os.remove(inner)
        inner = name
    os.replace(inner, path)


def zero_kernel(size):
    """A ZIP of one member, BOMB.BIN, of `size` zero bytes deflated, written
    by hand so that a member under 4 GiB needs no ZIP64 record."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = bytes(1 << 24)
    packed = []
    crc = 0
    left = size
    while left:
        n = min(left, len(block))
        piece = block if n == len(block) else bytes(n)
        packed.append(packer.compress(piece))
        crc = zlib.crc32(piece, crc)
        left -= n
    packed.append(packer.flush())
    data = b"".join(packed)
    name = b"BOMB.BIN"
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(data), size, len(name), 0)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(data), size,
                          len(name), 0, 0, 0, 0, 0, 0)
    directory = central + name
    directory_at = len(local) + len(name) + len(data)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(directory), directory_at, 0)
    return local + name + data + directory + end


def bomb(path, kernels, size):
    kernel = zero_kernel(size)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for i in range(kernels):
            archive.writestr(zipfile.ZipInfo("k%d.zip" % (i + 1), STAMP), kernel, zipfile.ZIP_DEFLATED, 9)


def main(argv):
    shape = argv[1]
    if shape == "folder":
        folder(argv[2], int(argv[3]), len(argv) > 4 and argv[4] == "long")
    elif shape == "tree":
        tree(argv[2], int(argv[3]), int(argv[4]))
    elif shape == "zip":
        zip_of(argv[2], int(argv[3]))
    elif shape == "nested":
        nested(argv[2], int(argv[3]), int(argv[4]))
    elif shape == "bomb":
        bomb(argv[2], int(argv[3]), int(argv[4]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
