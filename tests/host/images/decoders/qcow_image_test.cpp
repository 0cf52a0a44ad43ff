// QEMU's images as qemu-img and qemu-io make them, read back against the raw
// disks they were made from: each version, cluster sizes from 512 bytes to
// 2 MiB, compressed clusters of either kind, a sparse disk of 2 TB; then
// the images refused, and tables damaged after qemu-img wrote them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/images/disk_image_decoders.h"
#include "support/case_name.h"
#include "support/image_forms.h"

namespace rs::test {
namespace {

constexpr uint64_t TERABYTE = uint64_t{1} << 40;
constexpr uint64_t MIXED_BYTES = 3 * 1024 * 1024 + 1536;  // a whole number of no cluster size

std::shared_ptr<SectorStore> open_qcow(const std::string& path, std::string& error) {
  const auto source = ImageSource::open(path, error);
  if (!source) return nullptr;
  const DiskImageDecoder* decoder = disk_image_decoder(*source, disk_image_decoders());
  if (!decoder || decoder->name != "qcow") {
    error = "not recognised as qcow";
    return nullptr;
  }
  return decoder->decode(DiskImageFile::of(source), error);
}

// qemu-img's copy of the raw disk. Its compressed copy to version 1 ends
// with status 1 and no message although the image is whole, so the copy is
// judged by qemu-img compare.
std::string converted(const TempDir& dir, const std::string& raw, const std::string& arguments,
                      const std::string& name) {
  const std::string image = dir.file(name);
  const std::string format = arguments.find("-O qcow2") == std::string::npos ? "qcow" : "qcow2";
  run_tool("qemu-img convert -f raw " + arguments + " " + shell_quoted(raw) + " " + shell_quoted(image) +
           " 2>&1; qemu-img compare -f raw -F " + format + " " + shell_quoted(raw) + " " + shell_quoted(image) + " 2>&1");
  return image;
}

// How many runs of the disk qemu-img's map shows as data kept compressed:
// data with no offset of its own in the file.
int compressed_runs(const std::string& image) {
  const auto map = nlohmann::json::parse(run_tool("qemu-img map --output=json " + shell_quoted(image)));
  return static_cast<int>(std::count_if(map.begin(), map.end(), [](const nlohmann::json& run) {
    return run.value("data", false) && !run.contains("offset");
  }));
}

uint64_t be_at(const std::vector<uint8_t>& bytes, uint64_t at) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

std::vector<uint8_t> be_bytes(uint64_t value, int count = 8) {
  std::vector<uint8_t> bytes(count);
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
  return bytes;
}

struct FormCase {
  std::string name;
  std::string arguments;  // for qemu-img convert
  bool compressed;        // whether qemu-img keeps some clusters compressed
};

class QcowFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(QcowFormTest, GivesBackTheRawDiskWholeAndInPieces) {
  TempDir dir;
  const std::string raw = make_mixed_disk(dir, "mixed.img", MIXED_BYTES);
  const std::string image = converted(dir, raw, GetParam().arguments, "disk.qcow");
  EXPECT_EQ(compressed_runs(image) > 0, GetParam().compressed);
  std::string error;
  const auto store = open_qcow(image, error);
  ASSERT_TRUE(store) << error;
  const std::vector<uint8_t> bytes = read_file(raw);
  ASSERT_EQ(store->size(), bytes.size());
  std::vector<uint8_t> whole(bytes.size());
  ASSERT_TRUE(store->read(0, whole));
  EXPECT_TRUE(whole == bytes);
  // Pieces that start and end inside clusters, each read on its own.
  std::vector<uint8_t> piece(7000);
  for (uint64_t at = 1234; at + piece.size() <= bytes.size(); at += 98765) {
    ASSERT_TRUE(store->read(at, piece)) << at;
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at))) << at;
  }
  std::vector<uint8_t> tail(100);
  ASSERT_TRUE(store->read(bytes.size() - tail.size(), tail));
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size())));
  EXPECT_FALSE(store->read(bytes.size() - 50, tail)) << "a read past the end";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, QcowFormTest,
    testing::Values(FormCase{"Version2", "-O qcow2 -o compat=0.10", false},
                    FormCase{"Version2Clusters512", "-O qcow2 -o compat=0.10,cluster_size=512", false},
                    FormCase{"Clusters512", "-O qcow2 -o cluster_size=512", false},
                    FormCase{"Clusters4K", "-O qcow2 -o cluster_size=4096", false},
                    FormCase{"Clusters64K", "-O qcow2", false},
                    FormCase{"Clusters2M", "-O qcow2 -o cluster_size=2M", false},
                    FormCase{"Compressed", "-c -O qcow2", true},
                    FormCase{"CompressedVersion2Clusters512", "-c -O qcow2 -o compat=0.10,cluster_size=512", true},
                    FormCase{"CompressedClusters2M", "-c -O qcow2 -o cluster_size=2M", true},
                    FormCase{"CompressedZstd", "-c -O qcow2 -o compression_type=zstd", true},
                    FormCase{"CompressedZstdClusters512", "-c -O qcow2 -o compression_type=zstd,cluster_size=512", true},
                    FormCase{"Version1", "-O qcow", false},
                    FormCase{"Version1Compressed", "-c -O qcow", true}),
    CaseName());

struct SparseCase {
  std::string name;
  std::string options;  // for qemu-img create
};

class SparseQcowTest : public testing::TestWithParam<SparseCase> {};

// A disk of 2 TB that holds three runs of data (one compressed) in a file
// of a few MiB at most: reads come from the tables a page at a time.
TEST_P(SparseQcowTest, ATwoTerabyteDiskReadsItsFewRunsAndZerosElsewhere) {
  TempDir dir;
  const std::string image = dir.file("sparse.qcow2");
  const uint64_t disk = 2 * TERABYTE;
  run_tool("qemu-img create -f qcow2 " + GetParam().options + " " + shell_quoted(image) + " 2T 2>&1");
  run_tool("qemu-io -f qcow2 -c 'write -P 0x5a 0 64k' -c 'write -c -P 0x77 " + std::to_string(TERABYTE) +
           " 2M' -c 'write -P 0xa5 " + std::to_string(disk - 512) + " 512' " + shell_quoted(image) + " 2>&1");
  ASSERT_LT(std::filesystem::file_size(image), uint64_t{32} << 20);
  std::string error;
  const auto store = open_qcow(image, error);
  ASSERT_TRUE(store) << error;
  ASSERT_EQ(store->size(), disk);
  struct Run {
    uint64_t at;
    uint64_t length;
    uint8_t value;
  };
  const std::vector<Run> runs = {
      {0, 64 * 1024, 0x5A},
      {64 * 1024, 4096, 0},
      {TERABYTE - 4096, 4096, 0},
      {TERABYTE, 2 << 20, 0x77},
      {TERABYTE + (2 << 20), 4096, 0},
      {disk - 4096, 4096 - 512, 0},
      {disk - 512, 512, 0xA5},
  };
  for (const Run& run : runs) {
    std::vector<uint8_t> bytes(run.length, 0xEE);
    ASSERT_TRUE(store->read(run.at, bytes)) << run.at;
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), run.value), static_cast<std::ptrdiff_t>(run.length)) << run.at;
  }
}

INSTANTIATE_TEST_SUITE_P(Clusters, SparseQcowTest,
                         testing::Values(SparseCase{"Clusters64K", ""}, SparseCase{"Clusters2M", "-o cluster_size=2M"}),
                         CaseName());

struct RefusalCase {
  std::string name;
  std::function<std::string(const TempDir&)> make;
  std::string reason;
};

// A small image of `format` made by qemu-img create with `options`.
std::string created(const TempDir& dir, const std::string& format, const std::string& options,
                    const std::string& name = "disk.qcow") {
  run_tool("qemu-img create -f " + format + (options.empty() ? "" : " -o " + options) + " " +
           shell_quoted(dir.file(name)) + " 4M 2>&1");
  return dir.file(name);
}

std::string patched(const std::string& image, uint64_t at, const std::vector<uint8_t>& bytes) {
  write_bytes_at(image, at, bytes);
  return image;
}

std::string l1_moved_by(const TempDir& dir, uint64_t by) {
  const std::string image = created(dir, "qcow2", "");
  return patched(image, 40, be_bytes(be_at(read_file(image), 40) + by));
}

class RefusedQcowTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedQcowTest, IsRefusedWithItsReason) {
  TempDir dir;
  const std::string image = GetParam().make(dir);
  std::string error;
  EXPECT_FALSE(open_qcow(image, error));
  EXPECT_EQ(error, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Images, RefusedQcowTest,
    testing::Values(
        RefusalCase{"BackingFile",
                    [](const TempDir& d) {
                      created(d, "qcow2", "", "base.qcow2");
                      return created(d, "qcow2", "backing_file=base.qcow2,backing_fmt=qcow2");
                    },
                    "it holds only changes to a backing file, which is not read"},
        RefusalCase{"Version1BackingFile",
                    [](const TempDir& d) {
                      created(d, "qcow", "", "base.qcow");
                      return created(d, "qcow", "backing_file=base.qcow,backing_fmt=qcow");
                    },
                    "it holds only changes to a backing file, which is not read"},
        RefusalCase{"Encrypted",
                    [](const TempDir& d) {
                      const std::string image = d.file("aes.qcow2");
                      run_tool("qemu-img create -f qcow2 --object secret,id=key,data=password -o "
                               "encrypt.format=aes,encrypt.key-secret=key " +
                               shell_quoted(image) + " 4M 2>&1");
                      return image;
                    },
                    "it is encrypted"},
        RefusalCase{"Version1Encrypted",
                    [](const TempDir& d) { return patched(created(d, "qcow", ""), 36, be_bytes(1, 4)); },
                    "it is encrypted"},
        RefusalCase{"ExternalDataFile", [](const TempDir& d) { return created(d, "qcow2", "data_file=" + d.file("data.raw")); },
                    "its data lies in a file of its own, which is not read"},
        RefusalCase{"ExtendedL2Entries", [](const TempDir& d) { return created(d, "qcow2", "extended_l2=on"); },
                    "its clusters are split in subclusters, which are not read"},
        RefusalCase{"UnknownIncompatibleFeature",
                    [](const TempDir& d) { return patched(created(d, "qcow2", ""), 79, {0x20}); },
                    "it uses a feature that is not read (incompatible feature bit 5)"},
        RefusalCase{"UnknownCompressionType",
                    [](const TempDir& d) { return patched(created(d, "qcow2", "compression_type=zstd"), 104, {7}); },
                    "its clusters are compressed in an unknown way (type 7)"},
        RefusalCase{"Version4", [](const TempDir& d) { return patched(created(d, "qcow2", ""), 4, be_bytes(4, 4)); },
                    "a qcow image of version 4, which is not read"},
        RefusalCase{"ClustersOf256Bytes",
                    [](const TempDir& d) { return patched(created(d, "qcow2", ""), 20, be_bytes(8, 4)); },
                    "a damaged image: clusters of 2^8 bytes"},
        RefusalCase{"ClustersOf4MiB",
                    [](const TempDir& d) { return patched(created(d, "qcow2", ""), 20, be_bytes(22, 4)); },
                    "a damaged image: clusters of 2^22 bytes"},
        RefusalCase{"Version1ClustersOf4MiB",
                    [](const TempDir& d) { return patched(created(d, "qcow", ""), 32, {22}); },
                    "a damaged image: clusters of 2^22 bytes"},
        RefusalCase{"Version1HugeL2Tables",
                    [](const TempDir& d) { return patched(created(d, "qcow", ""), 33, {30}); },
                    "a damaged image: L2 tables of 2^30 entries"},
        RefusalCase{"DiskOver64PiB",
                    [](const TempDir& d) { return patched(created(d, "qcow2", ""), 24, be_bytes((uint64_t{1} << 56) + 512)); },
                    "a damaged image: a disk of 72057594037928448 bytes"},
        RefusalCase{"L1TableTooShortForTheDisk",
                    [](const TempDir& d) { return patched(created(d, "qcow2", ""), 24, be_bytes(TERABYTE)); },
                    "a damaged image: its L1 table does not cover the disk"},
        RefusalCase{"L1TableOfFourBillionEntries",
                    [](const TempDir& d) { return patched(created(d, "qcow2", ""), 36, be_bytes(0xFFFFFFFF, 4)); },
                    "a damaged image: an L1 table of 4294967295 entries"},
        RefusalCase{"L1TablePastTheEnd", [](const TempDir& d) { return l1_moved_by(d, uint64_t{1} << 32); },
                    "a damaged image: its L1 table lies outside the file"},
        RefusalCase{"L1TableOffACluster", [](const TempDir& d) { return l1_moved_by(d, 8); },
                    "a damaged image: its L1 table does not start a cluster"},
        RefusalCase{"HeaderLengthShort",
                    [](const TempDir& d) { return patched(created(d, "qcow2", ""), 100, be_bytes(72, 4)); },
                    "a damaged image: a header of 72 bytes"},
        RefusalCase{"HeaderCutShort",
                    [](const TempDir& d) {
                      const std::string image = created(d, "qcow2", "");
                      std::filesystem::resize_file(image, 60);
                      return image;
                    },
                    "a damaged image: its header is cut short"}),
    CaseName());

// A 3 MiB disk in clusters of 4 KiB (an L2 table maps 2 MiB, so the L1
// table has two entries) whose tables are damaged after qemu-img wrote them.
// Reads of the clusters the damage touches fail; the others still give the
// raw disk's bytes.
class DamagedTableTest : public testing::Test {
 protected:
  static constexpr uint64_t CLUSTER = 4096;
  static constexpr uint64_t L2_MAPS = 2 << 20;
  static constexpr uint64_t OFFSET_BITS = 0x00FFFFFFFFFFFE00;

  void make(const std::string& arguments) {
    raw = read_file(make_mixed_disk(dir, "mixed.img", MIXED_BYTES));
    image = converted(dir, dir.file("mixed.img"), arguments + " -O qcow2 -o cluster_size=4096", "disk.qcow2");
    bytes = read_file(image);
  }
  uint64_t l1_entry_at(uint64_t index) const { return be_at(bytes, 40) + 8 * index; }
  uint64_t l2_entry_at(uint64_t cluster) const {
    return (be_at(bytes, l1_entry_at(cluster * CLUSTER / L2_MAPS)) & OFFSET_BITS) + 8 * (cluster % (L2_MAPS / CLUSTER));
  }
  uint64_t l2_entry(uint64_t cluster) const { return be_at(bytes, l2_entry_at(cluster)); }
  void damage(uint64_t at, uint64_t value) { write_bytes_at(image, at, be_bytes(value)); }

  // Whether the cluster (as much of it as the disk holds) reads, and as the
  // raw disk has it when it does.
  bool reads(const SectorStore& store, uint64_t cluster) const {
    std::vector<uint8_t> got(std::min(CLUSTER, raw.size() - cluster * CLUSTER));
    if (!store.read(cluster * CLUSTER, got)) return false;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), raw.begin() + static_cast<std::ptrdiff_t>(cluster * CLUSTER)))
        << "cluster " << cluster;
    return true;
  }

  void expect_only_unreadable(const std::vector<uint64_t>& bad, const std::vector<uint64_t>& good) {
    std::string error;
    const auto store = open_qcow(image, error);
    ASSERT_TRUE(store) << error;
    for (const uint64_t cluster : bad) EXPECT_FALSE(reads(*store, cluster)) << "cluster " << cluster;
    for (const uint64_t cluster : good) EXPECT_TRUE(reads(*store, cluster)) << "cluster " << cluster;
    std::vector<uint8_t> whole(store->size());
    EXPECT_FALSE(store->read(0, whole));
  }

  // The first cluster of the stripe `stripe` of the mixed disk (32 KiB
  // each: text, noise, zeros in turn).
  static uint64_t stripe(uint64_t number) { return number * 8; }

  TempDir dir;
  std::vector<uint8_t> raw;
  std::string image;
  std::vector<uint8_t> bytes;
};

TEST_F(DamagedTableTest, AnL1EntryPastTheEndLosesItsTwoMegabytesAlone) {
  make("");
  damage(l1_entry_at(1), uint64_t{1} << 40);
  expect_only_unreadable({L2_MAPS / CLUSTER, L2_MAPS / CLUSTER + 1}, {0, 1, L2_MAPS / CLUSTER - 1});
}

TEST_F(DamagedTableTest, AnL1EntryOffAClusterLosesItsTwoMegabytesAlone) {
  make("");
  damage(l1_entry_at(1), (be_at(bytes, l1_entry_at(1)) & OFFSET_BITS) + 512);
  expect_only_unreadable({L2_MAPS / CLUSTER}, {0, L2_MAPS / CLUSTER - 1});
}

TEST_F(DamagedTableTest, AnL2EntryPastTheEndOrOffAClusterLosesItsClusterAlone) {
  make("");
  const uint64_t noise = stripe(1) + 3;
  damage(l2_entry_at(noise), uint64_t{1} << 40);
  damage(l2_entry_at(noise + 2), (l2_entry(noise + 2) & OFFSET_BITS) + 512);
  expect_only_unreadable({noise, noise + 2}, {noise - 1, noise + 1, noise + 3});
}

TEST_F(DamagedTableTest, AZeroMarkInAVersion2ImageIsDamage) {
  make("-o compat=0.10");
  const uint64_t noise = stripe(4) + 1;
  damage(l2_entry_at(noise), l2_entry(noise) | 1);
  expect_only_unreadable({noise}, {noise - 1, noise + 1});
}

TEST_F(DamagedTableTest, ACompressedClusterOverTheHeaderOrPastTheEndIsUnreadable) {
  make("-c");
  const uint64_t text = stripe(3);
  const uint64_t compressed = uint64_t{1} << 62;
  ASSERT_NE(l2_entry(text) & compressed, 0u);
  ASSERT_NE(l2_entry(text + 2) & compressed, 0u);
  damage(l2_entry_at(text), compressed);                                 // one sector at offset 0
  damage(l2_entry_at(text + 2), compressed | (bytes.size() - 10));       // ten bytes before the end
  expect_only_unreadable({text, text + 2}, {text + 1, text + 3});
}

TEST_F(DamagedTableTest, AClusterCutOffByTheEndOfTheFileIsUnreadable) {
  make("");
  const uint64_t clusters = (MIXED_BYTES + CLUSTER - 1) / CLUSTER;
  uint64_t last = 0;
  uint64_t last_offset = 0;
  for (uint64_t cluster = 0; cluster < clusters; ++cluster) {
    if ((l2_entry(cluster) & OFFSET_BITS) > last_offset) {
      last = cluster;
      last_offset = l2_entry(cluster) & OFFSET_BITS;
    }
  }
  ASSERT_GT(last_offset, std::max(l2_entry_at(0), l2_entry_at(clusters - 1))) << "the tables lie before it";
  std::filesystem::resize_file(image, last_offset + 512);
  expect_only_unreadable({last}, {0, last - 1});
}

}  // namespace
}  // namespace rs::test
