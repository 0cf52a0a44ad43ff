#include "support/image_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string_view>

#include "host/images/decoders/teledisk_expand.h"
#include "host/images/decoders/teledisk_tree.h"
#include "support/container_samples.h"
#include "support/test_bytes.h"

namespace rs::test {

namespace {

void put_be(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
}

uint64_t be_at(const std::vector<uint8_t>& bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

void put_text(std::vector<uint8_t>& bytes, std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

void plant_samples(const TempDir& dir, const ToolImage& image) {
  tool_put(dir, image, "INFECTED.EXE", infected_exe());
  const std::string note = "a clean file\r\n";
  tool_put(dir, image, "README.TXT", std::vector<uint8_t>(note.begin(), note.end()));
}

// The bits of a symbol's code in the tree as it stands, from the root on: at
// each node, whether the path goes on to its second child.
std::vector<int> code_of(const TelediskTree& tree, int symbol) {
  std::vector<int> bits;
  for (int node = tree.parent(symbol + TelediskTree::NODES); node != TelediskTree::ROOT; node = tree.parent(node)) {
    bits.push_back(node == tree.child(tree.parent(node)) ? 0 : 1);
  }
  return {bits.rbegin(), bits.rend()};
}

class BitWriter {
 public:
  void bit(int b) {
    if (used_ == 0) bytes_.push_back(0);
    if (b) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80 >> used_));
    used_ = (used_ + 1) % 8;
  }
  void bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bit((value >> i) & 1);
  }
  std::vector<uint8_t> done() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

// The fixed code of a distance's upper 6 bits, then its lower 6.
void put_distance(BitWriter& out, int distance) {
  const int upper = distance >> 6;
  int first_byte = 0;
  int value = 0;
  for (const auto& [values, bits] : TELEDISK_DISTANCE_BANDS) {
    for (int v = 0; v < values; ++v, ++value) {
      if (value == upper) {
        out.bits(static_cast<uint32_t>(first_byte >> (8 - bits)), bits);
        out.bits(static_cast<uint32_t>(distance & 0x3F), 6);
        return;
      }
      first_byte += 1 << (8 - bits);
    }
  }
}

}  // namespace

std::string make_sample_floppy(const TempDir& dir, const std::string& name) {
  const ToolImage image = make_fat_image(dir, name, 1440);
  plant_samples(dir, image);
  return image.path;
}

std::string make_sample_hard_disk(const TempDir& dir, const std::string& name) {
  const PartitionedImage image = make_partitioned_image(dir, name, 40, {"start=2048, type=6"});
  plant_samples(dir, image.volume(1));
  return image.path;
}

std::string make_mixed_disk(const TempDir& dir, const std::string& name, uint64_t bytes) {
  constexpr size_t STRIPE = 32 * 1024;
  std::vector<uint8_t> disk(bytes);
  std::mt19937 noise(1984);
  for (size_t at = 0; at < disk.size(); ++at) {
    const size_t stripe = at / STRIPE;
    if (stripe % 3 == 0) {
      const std::string line = "stripe " + std::to_string(stripe) + " of text that packs well\r\n";
      disk[at] = static_cast<uint8_t>(line[at % line.size()]);
    } else if (stripe % 3 == 1) {
      disk[at] = static_cast<uint8_t>(noise());
    }
  }
  write_file(dir.file(name), disk);
  return dir.file(name);
}

std::string dsktrans_copy(const TempDir& dir, const std::string& raw, const std::string& type,
                          const std::string& name) {
  const std::string out = dir.file(name);
  run_tool("dsktrans -itype raw -otype " + type + " " + shell_quoted(raw) + " " + shell_quoted(out) +
           " >/dev/null 2>&1");
  return out;
}

std::string qemu_copy(const TempDir& dir, const std::string& raw, const std::string& format,
                      const std::string& options, const std::string& name) {
  const std::string out = dir.file(name);
  run_tool("qemu-img convert -f raw -O " + format + (options.empty() ? "" : " -o " + options) + " " +
           shell_quoted(raw) + " " + shell_quoted(out) + " 2>&1");
  return out;
}

std::vector<uint8_t> advanced_teledisk(const std::vector<uint8_t>& normal) {
  std::vector<uint8_t> out(normal.begin(), normal.begin() + TELEDISK_HEADER_BYTES);
  out[0] = 't';
  out[1] = 'd';
  const uint16_t crc = teledisk_crc(std::span(out).first(10));
  out[10] = static_cast<uint8_t>(crc);
  out[11] = static_cast<uint8_t>(crc >> 8);
  TelediskTree tree;
  BitWriter bits;
  auto put_symbol = [&](int symbol) {
    for (int b : code_of(tree, symbol)) bits.bit(b);
    tree.update(symbol);
  };
  const std::span<const uint8_t> data(normal.begin() + TELEDISK_HEADER_BYTES, normal.end());
  for (size_t at = 0; at < data.size();) {
    size_t best = 0;
    size_t best_distance = 0;
    for (size_t distance = 1; distance <= std::min(at, TELEDISK_WINDOW - TELEDISK_LONGEST_MATCH); ++distance) {
      size_t length = 0;
      while (length < TELEDISK_LONGEST_MATCH && at + length < data.size() &&
             data[at + length] == data[at - distance + length]) {
        ++length;
      }
      if (length > best) {
        best = length;
        best_distance = distance;
      }
      if (best == TELEDISK_LONGEST_MATCH) break;
    }
    if (best < TELEDISK_SHORTEST_MATCH) {
      put_symbol(data[at]);
      ++at;
      continue;
    }
    put_symbol(static_cast<int>(256 + best - TELEDISK_SHORTEST_MATCH));
    put_distance(bits, static_cast<int>(best_distance - 1));
    at += best;
  }
  const std::vector<uint8_t> stream = bits.done();
  out.insert(out.end(), stream.begin(), stream.end());
  // Decoders stop when a symbol needs bits past the end; the zeros after the
  // last symbol decode only past the image's end mark.
  out.insert(out.end(), 4, 0);
  return out;
}

std::vector<uint8_t> apridisk_image(const std::vector<uint8_t>& raw) {
  constexpr uint32_t SECTOR_ITEM = 0xE31D0001;
  constexpr uint16_t UNCOMPRESSED = 0x9E90;
  const int sectors_per_track = raw.size() == 737280 ? 9 : 18;
  std::vector<uint8_t> image;
  put_text(image, "ACT Apricot disk image\x1A\x04");
  image.resize(128, 0);
  const size_t sectors = raw.size() / 512;
  for (size_t lba = 0; lba < sectors; ++lba) {
    const size_t track = lba / static_cast<size_t>(sectors_per_track);
    put_le(image, SECTOR_ITEM, 4);
    put_le(image, UNCOMPRESSED, 2);
    put_le(image, 16, 2);   // header bytes
    put_le(image, 512, 4);  // data bytes
    put_le(image, track % 2, 1);
    put_le(image, lba % static_cast<size_t>(sectors_per_track) + 1, 1);
    put_le(image, track / 2, 2);
    image.insert(image.end(), raw.begin() + static_cast<std::ptrdiff_t>(lba * 512),
                 raw.begin() + static_cast<std::ptrdiff_t>(lba * 512 + 512));
  }
  return image;
}

std::vector<uint8_t> diskdupe_image(const std::vector<uint8_t>& raw, int version) {
  std::vector<uint8_t> image;
  if (version == 5) {
    put_text(image, "MSD Image Version 1 ");
    image.resize(0x500, 0);
  } else {
    put_text(image, "IM");
    image.resize(10, 0);
    image.push_back(0x04);
    image.resize(0x2400, 0);
  }
  image.insert(image.end(), raw.begin(), raw.end());
  return image;
}

std::vector<uint8_t> diskcopy_image(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> image(84, 0);
  const std::string_view name = "SAMPLE";
  image[0] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), image.begin() + 1);
  put_be(image, 0x40, raw.size(), 4);
  put_be(image, 0x44, 0, 4);
  uint32_t checksum = 0;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    checksum += static_cast<uint32_t>((raw[i] << 8) | raw[i + 1]);
    checksum = (checksum >> 1) | (checksum << 31);
  }
  put_be(image, 0x48, checksum, 4);
  image[0x50] = raw.size() == 737280 ? 2 : 3;
  image[0x51] = 0x22;
  image[0x52] = 0x01;
  image.insert(image.end(), raw.begin(), raw.end());
  return image;
}

std::vector<uint8_t> imagedisk_marked(const std::vector<uint8_t>& imd, int sector, SectorMark mark) {
  return imagedisk_marked(imd, 0, 0, sector, mark);
}

std::vector<uint8_t> imagedisk_marked(const std::vector<uint8_t>& imd, int cylinder, int head, int sector,
                                      SectorMark mark) {
  size_t at = static_cast<size_t>(std::find(imd.begin(), imd.end(), 0x1A) - imd.begin()) + 1;
  std::vector<uint8_t> out(imd.begin(), imd.begin() + static_cast<std::ptrdiff_t>(at));
  while (at < imd.size()) {
    std::vector<uint8_t> header(imd.begin() + static_cast<std::ptrdiff_t>(at),
                                imd.begin() + static_cast<std::ptrdiff_t>(at + 5));
    at += 5;
    const int count = header[3];
    const size_t bytes = size_t{128} << header[4];
    std::vector<uint8_t> numbers(imd.begin() + static_cast<std::ptrdiff_t>(at),
                                 imd.begin() + static_cast<std::ptrdiff_t>(at + count));
    at += count;
    std::vector<uint8_t> maps;
    for (const int flag : {0x80, 0x40}) {
      if (header[2] & flag) {
        maps.insert(maps.end(), imd.begin() + static_cast<std::ptrdiff_t>(at),
                    imd.begin() + static_cast<std::ptrdiff_t>(at + count));
        at += count;
      }
    }
    std::vector<std::vector<uint8_t>> records;
    for (int s = 0; s < count; ++s) {
      const uint8_t type = imd[at];
      const size_t length = type == 0 ? 1 : type % 2 == 0 ? 2 : 1 + bytes;
      records.emplace_back(imd.begin() + static_cast<std::ptrdiff_t>(at),
                           imd.begin() + static_cast<std::ptrdiff_t>(at + length));
      at += length;
    }
    const bool marked_track = header[1] == cylinder && (header[2] & 0x3F) == head;
    const auto found = std::find(numbers.begin(), numbers.end(), static_cast<uint8_t>(sector));
    if (marked_track && found != numbers.end()) {
      const auto index = static_cast<size_t>(found - numbers.begin());
      std::vector<uint8_t>& record = records[index];
      const bool compressed = record[0] % 2 == 0;
      switch (mark) {
        case SectorMark::unavailable: record = {0}; break;
        case SectorMark::data_error: record[0] = compressed ? 6 : 5; break;
        case SectorMark::deleted: record[0] = compressed ? 4 : 3; break;
        case SectorMark::left_out:
          records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
          numbers.erase(found);
          header[3] = static_cast<uint8_t>(count - 1);
          break;
      }
    }
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), numbers.begin(), numbers.end());
    out.insert(out.end(), maps.begin(), maps.end());
    for (const auto& record : records) out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

std::vector<uint8_t> differencing_vhd(const std::string& identifier_of, uint64_t disk_bytes,
                                      const std::string& stored_parent_name,
                                      const std::vector<ChangedSector>& changes) {
  constexpr uint64_t BLOCK = 2 << 20;
  constexpr uint64_t SECTORS_PER_BLOCK = BLOCK / 512;
  constexpr uint64_t UNUSED = 0xFFFFFFFF;
  const std::vector<uint8_t> parent = read_file(identifier_of);
  if (parent.size() < 512) {
    ADD_FAILURE() << identifier_of << " holds no VHD footer";
    return {};
  }
  const uint64_t blocks = (disk_bytes + BLOCK - 1) / BLOCK;
  const uint64_t table_offset = 512 + 1024;
  const uint64_t table_bytes = (blocks * 4 + 511) / 512 * 512;
  const uint64_t locator_offset = table_offset + table_bytes;

  std::vector<uint8_t> footer(512, 0);
  std::copy_n(parent.begin(), 512, footer.begin());
  put_be(footer, 16, 512, 8);               // the dynamic header
  put_be(footer, 60, 4, 4);                 // differencing
  for (int i = 0; i < 16; ++i) footer[68 + i] = static_cast<uint8_t>(0xA0 + i);
  put_be(footer, 64, 0, 4);
  uint32_t sum = 0;
  for (uint8_t b : footer) sum += b;
  put_be(footer, 64, ~sum, 4);

  std::vector<uint8_t> header(1024, 0);
  const std::string_view cookie = "cxsparse";
  std::copy(cookie.begin(), cookie.end(), header.begin());
  put_be(header, 8, ~uint64_t{0}, 8);
  put_be(header, 16, table_offset, 8);
  put_be(header, 24, 0x00010000, 4);
  put_be(header, 28, blocks, 4);
  put_be(header, 32, BLOCK, 4);
  std::copy_n(parent.begin() + 68, 16, header.begin() + 40);  // the parent's identifier
  put_be(header, 56, be_at(parent, 24, 4), 4);
  const std::string base = stored_parent_name.substr(stored_parent_name.find_last_of("/\\") + 1);
  for (size_t i = 0; i < base.size(); ++i) put_be(header, 64 + 2 * i, static_cast<uint8_t>(base[i]), 2);
  std::vector<uint8_t> locator;
  for (char c : stored_parent_name) put_le(locator, static_cast<uint8_t>(c), 2);
  const uint64_t locator_space = (locator.size() + 511) / 512 * 512;
  const std::string_view platform = "W2ku";
  std::copy(platform.begin(), platform.end(), header.begin() + 576);
  put_be(header, 580, locator_space, 4);
  put_be(header, 584, locator.size(), 4);
  put_be(header, 592, locator_offset, 8);
  sum = 0;
  for (uint8_t b : header) sum += b;
  put_be(header, 36, ~sum, 4);

  std::vector<uint8_t> image(footer);
  image.insert(image.end(), header.begin(), header.end());
  std::vector<uint8_t> table(table_bytes, 0xFF);
  image.insert(image.end(), table.begin(), table.end());
  locator.resize(locator_space, 0);
  image.insert(image.end(), locator.begin(), locator.end());
  for (const ChangedSector& change : changes) {
    const uint64_t block = change.sector / SECTORS_PER_BLOCK;
    uint64_t start = be_at(image, table_offset + block * 4, 4);
    if (start == UNUSED) {
      start = image.size() / 512;
      put_be(image, table_offset + block * 4, start, 4);
      image.resize(image.size() + 512 + BLOCK, 0);
    }
    const uint64_t within = change.sector % SECTORS_PER_BLOCK;
    image[start * 512 + within / 8] = static_cast<uint8_t>(image[start * 512 + within / 8] | (0x80 >> (within % 8)));
    std::copy(change.bytes.begin(), change.bytes.end(),
              image.begin() + static_cast<std::ptrdiff_t>(start * 512 + 512 + within * 512));
  }
  image.insert(image.end(), footer.begin(), footer.end());
  return image;
}

namespace {

// CRC-32C, bit by bit: the tests' own, not the program's.
uint32_t crc32c_bits(const std::vector<uint8_t>& bytes) {
  uint32_t c = 0xFFFFFFFF;
  for (const uint8_t b : bytes) {
    c ^= b;
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ ((c & 1) ? 0x82F63B78U : 0);
  }
  return ~c;
}

uint64_t le_bytes(const std::vector<uint8_t>& bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
  return value;
}

void put_le_bytes(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void vhdx_log_left(const std::string& path, VhdxLog log) {
  constexpr uint64_t HEADERS[] = {64 * 1024, 128 * 1024};
  constexpr size_t HEADER_BYTES = 4096;
  const std::vector<uint8_t> file = read_file(path);
  const auto header_at = [&](uint64_t at) {
    return std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(at),
                                file.begin() + static_cast<std::ptrdiff_t>(at + HEADER_BYTES));
  };
  const uint64_t at = le_bytes(header_at(HEADERS[0]), 8, 8) > le_bytes(header_at(HEADERS[1]), 8, 8) ? HEADERS[0]
                                                                                                    : HEADERS[1];
  std::vector<uint8_t> header = header_at(at);
  for (size_t i = 0; i < 16; ++i) header[48 + i] = static_cast<uint8_t>(0xA0 + i);
  put_le_bytes(header, 4, 0, 4);
  put_le_bytes(header, 4, crc32c_bits(header), 4);
  write_bytes_at(path, at, header);
  if (log == VhdxLog::named) return;
  std::vector<uint8_t> entry(4096);
  std::copy_n("loge", 4, entry.begin());
  put_le_bytes(entry, 8, entry.size(), 4);  // its length
  put_le_bytes(entry, 16, 1, 8);            // its sequence number
  std::copy_n(header.begin() + 48, 16, entry.begin() + 32);
  put_le_bytes(entry, 4, crc32c_bits(entry) + (log == VhdxLog::torn_entry ? 1 : 0), 4);
  write_bytes_at(path, le_bytes(header, 72, 8), entry);
}

}  // namespace rs::test
