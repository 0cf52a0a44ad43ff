#!/usr/bin/env bash
# Makes sure the Debian packages a step needs are there. Sourced or run as
#   scripts/deps.sh build|test|fuzz|bench ...
# As root the missing ones are installed with apt-get; otherwise the script
# says which to install and fails.
set -euo pipefail

# nlohmann-json3-dev: the JSON library the program writes its --json records
# with, and the tests read them back with.
packages_for() {
  case "$1" in
    # libarchive-dev, libmspack-dev: archives and compressed files met in the
    # walk are read through them. liblhasa-dev (found with pkg-config): LZH
    # archives, every method and header level, which libarchive reads only in
    # part (lh0, lh5 to lh7). libdsk4-dev: floppy images kept as ImageDisk,
    # Teledisk, CopyQM, CFI or ApriDisk files are decoded with it;
    # libvhdi-dev, libvmdk-dev, libqcow-dev: hard-disk images of Virtual PC,
    # VMware and QEMU; libbfio-dev: their headers include its header.
    build) echo "cmake ninja-build g++ libncurses-dev nlohmann-json3-dev libarchive-dev libmspack-dev" \
             "liblhasa-dev pkg-config libdsk4-dev libvhdi-dev libvmdk-dev libqcow-dev libbfio-dev" ;;
    # groff-base: the install test renders the manual page with groff.
    # dosbox, nasm: a test takes a memory dump from a real DOS that dosbox
    # runs, with a small program nasm assembles to write its memory to a file.
    # fdisk: sfdisk lays out the partition tables of the hard-disk image tests.
    # zip, p7zip-full, xorriso, gcab, mscompress, lhasa, lz4, xz-utils: the
    # container tests make their archives with the real tools (tar packs
    # with lz4 and xz's lzma, and a hand-made LZH is checked with lhasa, as no
    # Debian package writes one); zlib1g-dev: they build a zip bomb's deflate
    # stream; libarchive-tools: the benchmark times bsdtar.
    # The old archive formats, each read the way that suits it:
    # - ZIP's Shrink, Reduce and Implode are decoded by our own code: no
    #   library has them, and they are small. unzip checks the Shrink and
    #   Implode streams the tests build (no Debian program reads Reduce, so
    #   the tests' own encoder checks it).
    # - LZH: liblhasa in the process (above); jlha-utils writes the tests'
    #   -lh5- to -lh7- archives, lhasa checks the hand-made ones.
    # - ARJ: arj, run by the walk as a bounded helper (methods 1 to 3 are an
    #   LZH-like Huffman scheme with no library), and it writes the tests'
    #   archives of methods 0 to 4 and of several volumes.
    # - ARC and PKPAK: nomarch as a helper (it reads squeezed members, which
    #   unar fails on); arc writes the tests' stored, squeezed and crunched
    #   archives.
    # - ZOO, PAK, LBR, SQ: unar as a helper, the one maintained reader of
    #   them all; no Debian program writes them, so the tests build ZOO, LBR
    #   and SQ files and check them with lsar and unar first.
    # arj, nomarch and unar are needed at run time too: without them those
    # archives are told as formats that cannot be read.
    # libdsk-utils, qemu-utils: dsktrans and qemu-img convert raw disks made
    # by mkfs.fat into the forms the image decoders read.
    test) echo "$(packages_for build) libgtest-dev libbenchmark-dev libdsk-utils qemu-utils" \
            "dosfstools mtools tmux groff-base dosbox nasm fdisk zip p7zip-full xorriso gcab mscompress" \
            "lhasa lz4 xz-utils zlib1g-dev libarchive-tools unzip jlha-utils arj arc nomarch unar" ;;
    fuzz) echo "clang libclang-rt-14-dev" ;;
    # Only for bench/: yara to compare the match with, strace to count system
    # calls, GNU time for peak memory, bc for the ratios, mkfs.fat and mtools
    # for the FAT16 image.
    bench) echo "yara strace time bc dosfstools mtools" ;;
    *) echo "deps.sh: unknown set '$1'" >&2; exit 2 ;;
  esac
}

wanted=()
for set in "$@"; do
  for p in $(packages_for "$set"); do wanted+=("$p"); done
done

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Several builds may install at once: each waits for the others' lock.
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "retroscan needs these Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
