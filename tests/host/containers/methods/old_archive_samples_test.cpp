#include "support/old_archives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "host/containers/methods/lzh_archive.h"
#include "host/containers/methods/packed_crc.h"
#include "host/containers/methods/zip_methods.h"
#include "host/helper_process.h"
#include "host/whole_transfer.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "doubles/memory_store.h"

namespace rs::test {
namespace {

using Files = std::map<std::string, std::string>;

std::string upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::shared_ptr<const SectorStore> store_of(const std::filesystem::path& path) {
  const std::string text = read_file(path);
  return std::make_shared<MemoryStore>(std::vector<uint8_t>(text.begin(), text.end()), false);
}

std::string expand_all(PackedExpander& expander) {
  std::string bytes;
  std::vector<uint8_t> block(4096);
  for (;;) {
    const ExpandResult r = expander.expand(block);
    bytes.append(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(r.count));
    if (r.status == ExpandStatus::damaged) ADD_FAILURE() << "damaged";
    if (r.status != ExpandStatus::more) return bytes;
  }
}

// What a helper extracts, as the walk will run it. (arj wants its archive's
// name to end in .ARJ.)
Files by_helper(const std::string& program, const std::vector<std::string>& arguments, const std::string& name,
                const SectorStore& archive) {
  Files files;
  const HelperResult result = run_helper({program, arguments, name}, archive, {}, [&](const HelperFile& file) {
    std::vector<uint8_t> bytes(static_cast<size_t>(file.size));
    EXPECT_TRUE(read_all_at(file.fd, bytes, 0));
    files[upper(file.path)] = std::string(bytes.begin(), bytes.end());
  });
  EXPECT_EQ(result.outcome, HelperOutcome::done) << program << ": " << result.reason;
  return files;
}

// The members of a ZIP of PKZIP 1.x's methods, from its local headers.
Files by_zip_methods(const SectorStore& zip) {
  Files files;
  const auto word = [&](uint64_t at) {
    std::array<uint8_t, 4> b{};
    EXPECT_TRUE(zip.read(at, b));
    return static_cast<uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24));
  };
  for (uint64_t at = 0; zip.contains(at, 30) && word(at) == 0x04034B50;) {
    const ZipPacked member{static_cast<uint16_t>(word(at + 8)), static_cast<uint16_t>(word(at + 6)), word(at + 14),
                           word(at + 22)};
    const uint32_t packed_size = word(at + 18);
    const uint16_t name_length = static_cast<uint16_t>(word(at + 26));
    std::string name(name_length, '\0');
    EXPECT_TRUE(zip.read(at + 30, {reinterpret_cast<uint8_t*>(name.data()), name.size()}));
    const auto offset = zip_packed_offset(zip, at, packed_size);
    if (!offset) return files;
    auto packed = std::make_shared<MemoryStore>(std::vector<uint8_t>(packed_size), false);
    std::vector<uint8_t> bytes(packed_size);
    EXPECT_TRUE(zip.read(*offset, bytes));
    auto expander = make_zip_expander(member, std::make_shared<MemoryStore>(bytes, false));
    if (!expander) return files;
    files[name] = expand_all(*expander);
    at = *offset + packed_size;
  }
  return files;
}

Files by_lzh(std::shared_ptr<const SectorStore> file) {
  Files files;
  const LzhListing listing = lzh_list(file);
  EXPECT_FALSE(listing.damaged);
  for (size_t i = 0; i < listing.members.size(); ++i) {
    auto expander = make_lzh_expander(file, i);
    files[upper(listing.members[i].path)] = expand_all(*expander);
  }
  return files;
}

// Each archive the later wiring will walk is made as the table says and
// holds the inert files byte for byte, read the way its format will be read.
TEST(OldArchiveSamples, EachKindHoldsTheInertFiles) {
  TempFolder folder;
  const InertFiles inert = plant_inert_files(folder.path().string());
  Files planted;
  for (const std::string& name : inert.names()) planted[name] = read_file(folder / name);
  for (const OldArchiveSample& sample : old_archive_samples()) {
    SCOPED_TRACE(sample.name);
    TempFolder out;
    const auto archive = out / sample.host_name;
    sample.make(folder.path().string(), inert.names(), archive.string());
    const auto file = store_of(archive);
    const std::string extension = sample.host_name.substr(sample.host_name.rfind('.') + 1);
    Files found;
    if (extension == "ARJ") found = by_helper("/usr/bin/arj", {"e", "-y", "ARCHIVE.ARJ"}, "ARCHIVE.ARJ", *file);
    if (extension == "ARC") found = by_helper("/usr/bin/nomarch", {"ARCHIVE"}, "ARCHIVE", *file);
    if (extension == "LZH") found = by_lzh(file);
    if (extension == "ZOO" || extension == "LBR") {
      found = by_helper("/usr/bin/unar", {"-q", "-D", "-o", ".", "ARCHIVE"}, "ARCHIVE", *file);
    }
    if (extension == "ZIP") found = by_zip_methods(*file);
    if (extension == "EXE") {
      EXPECT_EQ(read_file(archive).substr(0, 2), "MZ");
      EXPECT_EQ(run_process({"unzip", "-tq", archive.string()}).status, 0);
      found = by_helper("/usr/bin/unzip", {"-q", "ARCHIVE"}, "ARCHIVE", *file);
    }
    EXPECT_EQ(found, planted);
    if (sample.host_name == "PACKED.ARC") {
      const ProcessResult listed = run_process({"nomarch", "-lv", archive.string()});
      EXPECT_NE(listed.out.find("(Squeezed)"), std::string::npos) << listed.out;
      EXPECT_NE(listed.out.find("(Crunched)"), std::string::npos) << listed.out;
    }
  }
}

}  // namespace
}  // namespace rs::test
