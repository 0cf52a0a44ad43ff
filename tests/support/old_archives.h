#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rs::test {

// Inert files a row of the virus table finds (an EXE and two COMs, one of
// them mostly noise of four letters, which arc squeezes) and a clean text,
// with 8.3 names at the top of `folder`, as every old archiver takes them.
struct InertFiles {
  struct File {
    std::string name;  // "INFECTED.EXE"
    int row = -1;      // the virus row; -1 for the clean file
  };
  std::vector<File> files;
  std::vector<std::string> names() const;
};
InertFiles plant_inert_files(const std::string& folder);

// An archive of the old kinds made from files of `folder` (names as given)
// into `out`: by the Debian tool that writes it, or, where none does (PKZIP
// 1.x's methods, ZOO, LBR), by the tests' own encoders, checked by unzip or
// unar where they can.
struct OldArchiveSample {
  std::string name;       // "ARJ, method 1"
  std::string host_name;  // the file made, an 8.3 name
  std::function<void(const std::string& folder, const std::vector<std::string>& names, const std::string& out)> make;
};
const std::vector<OldArchiveSample>& old_archive_samples();

// The self-extracting programs of the other kinds: a clean EXE stub with an
// LHA, ARJ or ARC archive of the files right behind it, where the stub's
// header says it ends.
const std::vector<OldArchiveSample>& self_extractor_samples();

// A clean EXE stub of `size` bytes whose header says so.
std::vector<uint8_t> self_extractor_stub(size_t size);

// A DOS program with a ZIP of the files behind it, the ZIP's offsets set
// right for where it lies by `zip -A`, as PKZIP's self-extractors are laid
// out. The program is a clean EXE stub (the tests plant a virus in the stub
// where they need one).
void make_zip_self_extractor(const std::string& folder, const std::vector<std::string>& names, const std::string& out,
                             const std::vector<uint8_t>& stub);

}  // namespace rs::test
