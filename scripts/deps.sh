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
    # walk are read through them.
    build) echo "cmake ninja-build g++ libncurses-dev nlohmann-json3-dev libarchive-dev libmspack-dev" ;;
    # groff-base: the install test renders the manual page with groff.
    # dosbox, nasm: a test takes a memory dump from a real DOS that dosbox
    # runs, with a small program nasm assembles to write its memory to a file.
    # fdisk: sfdisk lays out the partition tables of the hard-disk image tests.
    # zip, p7zip-full, xorriso, gcab, mscompress, lhasa: the container tests
    # make their archives with the real tools (and check a hand-made LZH with
    # lhasa, as no Debian package writes one); zlib1g-dev: they build a zip
    # bomb's deflate stream; libarchive-tools: the benchmark times bsdtar.
    # jq: a test reads the JSON records back as a script does, turning a host
    # name that is not UTF-8 back into its bytes.
    test) echo "cmake ninja-build g++ libncurses-dev nlohmann-json3-dev libarchive-dev libmspack-dev libgtest-dev" \
            "libbenchmark-dev dosfstools mtools tmux groff-base dosbox nasm fdisk zip p7zip-full xorriso gcab" \
            "mscompress lhasa zlib1g-dev libarchive-tools jq" ;;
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
