#include "support/old_archives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scan/file_image.h"
#include "scan/virus_table.h"
#include "support/container_samples.h"
#include "support/lzh_samples.h"
#include "support/old_zip_methods.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/unar_samples.h"
#include "support/virus_fixture.h"

namespace rs::test {

namespace {

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> bytes_of(const std::filesystem::path& path) {
  const std::string text = read_file(path);
  return {text.begin(), text.end()};
}

void run_in(const std::string& folder, const std::vector<std::string>& command) {
  const ProcessResult made = run_process(command, {folder, {}});
  ASSERT_EQ(made.status, 0) << command[0] << ": " << made.out << made.err;
}

std::vector<std::string> with(std::vector<std::string> command, const std::vector<std::string>& names) {
  command.insert(command.end(), names.begin(), names.end());
  return command;
}

int infected_com_row() {
  static const int row = [] {
    for (int r = 0; r < VIRUS_COUNT; ++r) {
      if (row_accepts(r, KIND_COM) && plant_row(r, KIND_COM)) return r;
    }
    return -1;
  }();
  return row;
}

OldArchiveSample arj_sample(int method) {
  return {"ARJ, method " + std::to_string(method), "OLD" + std::to_string(method) + ".ARJ",
          [method](const std::string& folder, const std::vector<std::string>& names, const std::string& out) {
            run_in(folder, with({"arj", "a", "-y", "-m" + std::to_string(method), out}, names));
          }};
}

OldArchiveSample jlha_sample(int method) {
  return {"LZH, -lh" + std::to_string(method) + "-", "OLD" + std::to_string(method) + ".LZH",
          [method](const std::string& folder, const std::vector<std::string>& names, const std::string& out) {
            make_jlha_archive(folder, names, method, out);
          }};
}

// A ZIP of PKZIP 1.x's method, as the tests' encoders pack it.
OldArchiveSample zip_sample(const std::string& name, const std::string& host_name, uint16_t method,
                            ImplodeChoice implode = {}) {
  return {name, host_name,
          [method, implode](const std::string& folder, const std::vector<std::string>& names, const std::string& out) {
            std::vector<PackedZipMember> members;
            for (const std::string& n : names) members.push_back(packed_member(n, method, bytes_of(folder + "/" + n), implode));
            write_bytes(out, packed_zip(members));
            if (method == 1 || method == 6) run_in(folder, {"unzip", "-tq", out});
          }};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> named_bytes(const std::string& folder,
                                                                      const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
  for (const std::string& n : names) members.emplace_back(n, bytes_of(folder + "/" + n));
  return members;
}

// An archive built here, checked by unar before it is used.
OldArchiveSample built_sample(const std::string& name, const std::string& host_name,
                              std::vector<uint8_t> (*build)(const std::vector<std::pair<std::string, std::vector<uint8_t>>>&)) {
  return {name, host_name, [build](const std::string& folder, const std::vector<std::string>& names, const std::string& out) {
            write_bytes(out, build(named_bytes(folder, names)));
            run_in(folder, {"lsar", "-t", out});
          }};
}

// The archive of `inner`, made in a scratch folder, behind a clean stub.
OldArchiveSample behind_stub(const std::string& name, const std::string& host_name, OldArchiveSample inner) {
  return {name, host_name, [inner](const std::string& folder, const std::vector<std::string>& names, const std::string& out) {
            TempFolder scratch;
            const std::string archive = (scratch / inner.host_name).string();
            inner.make(folder, names, archive);
            std::vector<uint8_t> program = self_extractor_stub(4096);
            const std::vector<uint8_t> bytes = bytes_of(archive);
            program.insert(program.end(), bytes.begin(), bytes.end());
            write_bytes(out, program);
          }};
}

// arc takes no long path: it makes the archive beside the files, and the
// archive is moved out.
OldArchiveSample arc_sample(const std::string& name, const std::string& host_name, const std::string& command) {
  return {name, host_name, [command](const std::string& folder, const std::vector<std::string>& names, const std::string& out) {
            const std::string made = "ARC-MADE.ARC";
            run_in(folder, with({"arc", command, made}, names));
            std::filesystem::copy_file(folder + "/" + made, out, std::filesystem::copy_options::overwrite_existing);
            std::filesystem::remove(folder + "/" + made);
          }};
}

}  // namespace

std::vector<std::string> InertFiles::names() const {
  std::vector<std::string> all;
  for (const File& f : files) all.push_back(f.name);
  return all;
}

// An infected COM program followed by noise of four letters, which arc
// squeezes rather than crunches (the others are mostly zeros and text).
std::vector<uint8_t> skewed_infected_com() {
  std::vector<uint8_t> bytes = plant_row(infected_com_row(), KIND_COM)->bytes;
  uint64_t noise = 0x9E3779B97F4A7C15;
  for (int i = 0; i < 12000; ++i) {
    noise ^= noise << 13;
    noise ^= noise >> 7;
    noise ^= noise << 17;
    bytes.push_back(static_cast<uint8_t>('A' + (noise & 3)));
  }
  return bytes;
}

InertFiles plant_inert_files(const std::string& folder) {
  InertFiles inert;
  inert.files = {{"INFECTED.EXE", infected_exe_row()},
                 {"INFECTED.COM", infected_com_row()},
                 {"SKEWED.COM", infected_com_row()},
                 {"README.TXT", -1}};
  write_bytes(folder + "/INFECTED.EXE", infected_exe());
  write_bytes(folder + "/INFECTED.COM", plant_row(infected_com_row(), KIND_COM)->bytes);
  write_bytes(folder + "/SKEWED.COM", skewed_infected_com());
  std::string text;
  for (int i = 0; i < 200; ++i) text += "A clean text file of the old archive tests, line " + std::to_string(i) + "\r\n";
  write_bytes(folder + "/README.TXT", {text.begin(), text.end()});
  return inert;
}

const std::vector<OldArchiveSample>& old_archive_samples() {
  static const std::vector<OldArchiveSample> samples = {
      arj_sample(0),
      arj_sample(1),
      arj_sample(2),
      arj_sample(3),
      arj_sample(4),
      // arc picks the best of packing, squeezing and crunching for each file
      // ("q": squashing instead of crunching); "s" stores.
      arc_sample("ARC, stored", "STORED.ARC", "as"),
      arc_sample("ARC, squeezed and crunched", "PACKED.ARC", "a"),
      arc_sample("ARC, squashed", "SQUASHED.ARC", "aq"),
      jlha_sample(5),
      jlha_sample(6),
      jlha_sample(7),
      zip_sample("ZIP, shrunk", "SHRUNK.ZIP", 1),
      zip_sample("ZIP, reduced (factor 1)", "REDUCED1.ZIP", 2),
      zip_sample("ZIP, reduced (factor 4)", "REDUCED4.ZIP", 5),
      zip_sample("ZIP, imploded", "IMPLODED.ZIP", 6, {true, true}),
      {"ZIP self-extractor", "SELFEXTR.EXE",
       [](const std::string& folder, const std::vector<std::string>& names, const std::string& out) {
         make_zip_self_extractor(folder, names, out, self_extractor_stub(4096));
       }},
      built_sample("ZOO, stored", "STORED.ZOO", zoo_archive_of),
      built_sample("LBR", "LIBRARY.LBR", lbr_archive_of),
  };
  return samples;
}

const std::vector<OldArchiveSample>& self_extractor_samples() {
  static const std::vector<OldArchiveSample> samples = {
      behind_stub("LHA self-extractor", "SFXLZH.EXE", jlha_sample(5)),
      behind_stub("ARJ self-extractor", "SFXARJ.EXE", arj_sample(1)),
      behind_stub("ARC self-extractor", "SFXARC.EXE", arc_sample("ARC", "IN.ARC", "aq")),
  };
  return samples;
}

std::vector<uint8_t> self_extractor_stub(size_t size) { return exe_file({}, size); }

void make_zip_self_extractor(const std::string& folder, const std::vector<std::string>& names, const std::string& out,
                             const std::vector<uint8_t>& stub) {
  TempFolder scratch;
  const std::string zip = (scratch / "PART.ZIP").string();
  run_in(folder, with({"zip", "-q", "-X", zip}, names));
  std::vector<uint8_t> program = stub;
  const std::vector<uint8_t> archive = bytes_of(zip);
  program.insert(program.end(), archive.begin(), archive.end());
  write_bytes(out, program);
  run_in(folder, {"zip", "-q", "-A", out});
}

}  // namespace rs::test
