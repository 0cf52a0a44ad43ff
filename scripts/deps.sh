#!/usr/bin/env bash
# Makes sure the Debian packages a step needs are there. Sourced or run as
#   scripts/deps.sh build|test|fuzz|bench ...
# As root the missing ones are installed with apt-get; otherwise the script
# says which to install and fails.
#
# One package a line, with why it is there, so that a change adds a line.
set -euo pipefail

# The program itself.
BUILD_PACKAGES=(
  cmake ninja-build g++
  libncurses-dev        # the terminal: ncursesw
  nlohmann-json3-dev    # the --json records are written with it (and the tests read them back)
  libarchive-dev        # archives and compressed files met in the walk
  libmspack-dev         # SZDD and KWAJ files of the DOS COMPRESS tools
  pkg-config            # finds liblhasa
  liblhasa-dev          # LZH archives, every method and header level (libarchive reads lh0, lh5-lh7 only)
  libdsk4-dev           # floppy images kept as ImageDisk, Teledisk, CopyQM, CFI or ApriDisk files
  libvhdi-dev           # Virtual PC's VHD hard disks, dynamic
  libvmdk-dev           # VMware's VMDK hard disks
  zlib1g-dev libzstd-dev  # compressed clusters of QEMU's qcow images, which our own reader reads; gzip and zstd files
  liblzma-dev libbz2-dev  # xz and bzip2 files, unpacked before libarchive reads them, so that one cut short gives all it holds
  libbfio-dev           # libvhdi's and libvmdk's headers include its header
  # Programs the scanner runs as bounded helpers, for archive formats no
  # Debian library reads: arj for ARJ, nomarch for ARC and PKPAK, unar for
  # PAK, ZOO, SQ and LBR. Without them those archives are told as formats
  # not read.
  arj nomarch unar
  liburing-dev          # the files the walk opens next are opened and read ahead through io_uring
  libyara-dev           # --yara: YARA rules matched through libyara
  libclamav-dev         # --clamav: ClamAV's signature database loaded through libclamav
  nettle-dev            # the SHA-256 of each file --list names (zlib, above, gives its CRC-32)
)

# The tests, over the build's packages.
TEST_PACKAGES=(
  libgtest-dev
  libbenchmark-dev      # bench/ is built with the tests
  dosfstools mtools     # FAT images made and checked with mkfs.fat, mtools and fsck.fat
  tmux                  # the program in a real terminal
  groff-base            # the install test renders the manual page
  dosbox nasm           # a memory dump taken from a real DOS, by a small program nasm assembles
  fdisk                 # sfdisk lays out the partition tables of the hard-disk image tests
  # The container tests make their archives with the real tools.
  zip p7zip-full xorriso gcab mscompress
  lz4 xz-utils          # tar packed with lz4 and with xz's lzma
  bzip2 zstd            # files packed by them, whole and cut short, against the tools' own unpacking
  lhasa                 # checks the hand-made LZH archives (no Debian package writes one)
  libarchive-tools      # bsdtar, which the container benchmark times
  # The old archive formats, each read the way that suits it:
  # ZIP's Shrink, Reduce and Implode by our own code (no library has them;
  # unzip checks the Shrink and Implode streams the tests build, no Debian
  # program reads Reduce); LZH through liblhasa; ARJ by arj as a bounded
  # helper (methods 1 to 3 have no library); ARC and PKPAK by nomarch (it
  # reads squeezed members, which unar fails on); ZOO, PAK, LBR and SQ by
  # unar, the one maintained reader of them all. arj, nomarch and unar are
  # run by the walk itself too: without them those archives are told as
  # formats that cannot be read.
  unzip
  jlha-utils            # writes the tests' -lh5- to -lh7- archives
  arj                   # the walk's helper for ARJ; writes the tests' archives of methods 0 to 4 and of several volumes
  arc                   # writes the tests' stored, squeezed, crunched and squashed ARC archives
  nomarch               # the walk's helper for ARC and PKPAK
  unar                  # the walk's helper for PAK, ZOO, LBR and SQ; with lsar it checks the ZOO, LBR and SQ files the tests build
  libdsk-utils qemu-utils  # dsktrans and qemu-img turn raw disks into the forms the image decoders read
  chromium python3      # retroscan-report's pages in headless Chromium, its CSV read back with Python
  jq                    # the JSON records read back as a script does
  yara                  # yarac compiles rules the tests write, as a keeper compiles them
  clamav                # sigtool writes the tests' hash signatures; clamscan shows what unpacking finds
  clamav-daemon         # a clamd the tests start on a socket of their own, with their own database
  # The README's recipes for collections, run as written:
  parallel              # GNU parallel, with --joblog, --resume and --sshlogin
  openssh-server        # an sshd the tests start on 127.0.0.1 as the other machines
  openssh-client        # ssh and ssh-keygen: the keys made for that server, and the way in
  rsync                 # GNU parallel sends images over and brings records back with it
)

FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# Only for bench/: yara to compare the match with, strace to count system
# calls, GNU time for peak memory, bc for the ratios, mkfs.fat and mtools for
# the FAT16 image, clamscan to compare --clamav with.
BENCH_PACKAGES=(
  yara strace time bc dosfstools mtools clamav
  fdisk libdsk-utils qemu-utils  # sfdisk, dsktrans and qemu-img make the images of the disk-image forms benchmark
  heaptrack             # where the memory of a large folder or archive goes (bench/memory_bench.sh's figures)
  python3               # bench/memory_shapes.py builds the folders and archives of the memory benchmark
)

packages_for() {
  case "$1" in
    build) echo "${BUILD_PACKAGES[*]}" ;;
    test) echo "${BUILD_PACKAGES[*]} ${TEST_PACKAGES[*]}" ;;
    fuzz) echo "${FUZZ_PACKAGES[*]}" ;;
    bench) echo "${BENCH_PACKAGES[*]}" ;;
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
