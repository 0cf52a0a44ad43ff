#!/usr/bin/env bash
# Times the scan of disk images kept in other forms against the scan of the
# raw images they were made from: a 1.44M floppy as ImageDisk and Teledisk
# (dsktrans), a hard disk with a FAT16 partition full of files as dynamic
# VHD, dynamic and fixed VHDX, VMDK, qcow2 and VDI (qemu-img). Every file is examined (-a). Reports
# the best of 3 warm runs and the peak memory of each, and checks that each
# form gives as many files and finds as its raw image. Last, the peak memory
# of a sparse disk of 2,000 GB as dynamic VHD, VHDX and qcow2.
# Usage: bench/image_forms_bench.sh [BUILD_DIR] [HARD_DISK_FILES]
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$top/build-rel}" && pwd)"
files="${2:-2000}"
retroscan="$build/retroscan"
[ -x "$retroscan" ] || { echo "no $retroscan: build it first (Release)" >&2; exit 2; }
for tool in mkfs.fat mcopy sfdisk dsktrans qemu-img bc /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/deps.sh bench)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
FLOPPY_RUNS=50

echo "making the raw floppy and hard disk ..."
mkdir -p "$work/files"
mkfs.fat -C -F 12 "$work/floppy.img" 1440 > /dev/null
for ((i = 0; i < 40; i++)); do head -c $(( 4096 + i * 731 )) /dev/urandom > "$work/files/F$i.COM"; done
mcopy -i "$work/floppy.img" "$work/files"/F*.COM ::/
rm -f "$work/files"/*
truncate -s 512M "$work/hd.img"
echo 'start=2048, type=6' | sfdisk -q "$work/hd.img"
mkfs.fat -F 16 --offset 2048 "$work/hd.img" $(( (512 * 2048 - 2048) / 2 )) > /dev/null
for ((folder = 0; folder * 100 < files; folder++)); do
  mkdir -p "$work/files/D$folder"
  for ((i = folder * 100; i < files && i < (folder + 1) * 100; i++)); do
    head -c $(( 20000 + (i * 7919) % 200000 )) /dev/urandom > "$work/files/D$folder/G$i.EXE"
  done
done
mcopy -s -i "$work/hd.img@@1M" "$work/files"/D* ::/
rm -rf "$work/files"

echo "converting them ..."
dsktrans -itype raw -otype imd "$work/floppy.img" "$work/floppy.imd" > /dev/null 2>&1
dsktrans -itype raw -otype tele "$work/floppy.img" "$work/floppy.td0" > /dev/null 2>&1
qemu-img convert -f raw -O vpc -o subformat=dynamic,force_size=on "$work/hd.img" "$work/hd.vhd"
qemu-img convert -f raw -O vhdx "$work/hd.img" "$work/hd.vhdx"
qemu-img convert -f raw -O vhdx -o subformat=fixed "$work/hd.img" "$work/hd-fixed.vhdx"
qemu-img convert -f raw -O vmdk "$work/hd.img" "$work/hd.vmdk"
qemu-img convert -f raw -O qcow2 "$work/hd.img" "$work/hd.qcow2"
qemu-img convert -f raw -O vdi "$work/hd.img" "$work/hd.vdi"

now() { date +%s.%N; }

# scan LETTER IMAGE RUNS: the image on the letter, RUNS times one after the
# other; the summary record of the last run in $work/summary.
scan() {
  for ((run = 0; run < $3; run++)); do
    "$retroscan" --batch --home "$build/data" --drive "$1:=$2" --json "$work/run.jsonl" "$1:" -a
  done
  grep '"record":"summary"' "$work/run.jsonl" | sed 's/"hits".*//' > "$work/summary"
}

# row LETTER IMAGE RUNS RAW_SECONDS: best of 3 and peak memory.
row() {
  scan "$1" "$2" 1
  local best=""
  for attempt in 1 2 3; do
    local start end took
    start=$(now)
    scan "$1" "$2" "$3"
    end=$(now)
    took=$(echo "($end - $start) / $3" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
  done
  local peak
  peak=$(/usr/bin/time -f %M "$retroscan" --batch --home "$build/data" --drive "$1:=$2" "$1:" -a 2>&1 >/dev/null | tail -1)
  local ratio="1.00"
  [ -n "$4" ] && ratio=$(printf '%.2f' "$(echo "$best / $4" | bc -l)")
  printf '%-14s %10.4f s  %5s x raw  peak %6.1f MB  %s\n' "$(basename "$2")" "$best" "$ratio" \
    "$(echo "$peak / 1024" | bc -l)" "$(cut -c1-120 "$work/summary")"
  last=$best
}

same_as_raw() {
  cmp -s "$work/summary" "$work/raw-summary" || { echo "$1 found other than its raw image" >&2; exit 1; }
}

echo "floppy, a run each, $FLOPPY_RUNS runs:"
row A "$work/floppy.img" "$FLOPPY_RUNS" ""
raw=$last
cp "$work/summary" "$work/raw-summary"
for form in imd td0; do
  row A "$work/floppy.$form" "$FLOPPY_RUNS" "$raw"
  same_as_raw "floppy.$form"
done

echo "hard disk, $files files:"
row C "$work/hd.img" 1 ""
raw=$last
cp "$work/summary" "$work/raw-summary"
for form in vhd vhdx fixed.vhdx vmdk qcow2 vdi; do
  image="$work/hd.$form"
  [ "$form" = fixed.vhdx ] && image="$work/hd-fixed.vhdx"
  row C "$image" 1 "$raw"
  same_as_raw "$(basename "$image")"
done

echo "sparse disks of 2,000 GB, a FAT16 partition of 512 MB at their start:"
truncate -s 2000G "$work/big.raw"
echo 'start=2048, size=1048576, type=6' | sfdisk -q "$work/big.raw"
mkfs.fat -F 16 --offset 2048 "$work/big.raw" 524288 > /dev/null
qemu-img convert -f raw -O vpc -o subformat=dynamic,force_size=on "$work/big.raw" "$work/big.vhd"
qemu-img convert -f raw -O vhdx "$work/big.raw" "$work/big.vhdx"
qemu-img convert -f raw -O qcow2 "$work/big.raw" "$work/big.qcow2"
rm -f "$work/big.raw"
for form in vhd vhdx qcow2; do
  peak=$(/usr/bin/time -f %M "$retroscan" --batch --home "$build/data" --drive "C:=$work/big.$form" C: -a 2>&1 >/dev/null | tail -1)
  printf '%-14s peak %6.1f MB\n' "big.$form" "$(echo "$peak / 1024" | bc -l)"
done
