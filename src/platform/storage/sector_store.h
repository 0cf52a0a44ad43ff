#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/dos_types.h"

namespace rs {

// Which bytes of which host file a store reads: the file by its device and
// inode (so that two names of one file are one file), and the byte of it
// where the store's first byte lies.
struct StoreIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t offset = 0;
};

// The bytes of a disk, addressed by offset: an image file, a buffer in
// memory, or a stretch of another store (a partition). Nothing ever reaches
// outside a store: a read or write that does not lie wholly inside it fails,
// so a store never grows.
class SectorStore {
 public:
  virtual ~SectorStore() = default;

  virtual uint64_t size() const = 0;
  virtual bool writable() const = 0;
  bool contains(uint64_t offset, uint64_t length) const {
    return offset <= size() && length <= size() - offset;
  }
  [[nodiscard]] virtual bool read(uint64_t offset, std::span<uint8_t> into) const = 0;
  // Every read inside these bytes succeeds, unless the host's medium fails:
  // true only where the store knows so without reading (a host file's bytes
  // inside its size), false where it cannot tell.
  [[nodiscard]] virtual bool reads_whole(uint64_t offset, uint64_t length) const {
    static_cast<void>(offset);
    static_cast<void>(length);
    return false;
  }
  [[nodiscard]] virtual bool write(uint64_t offset, std::span<const uint8_t> from) = 0;
  // What was written has reached the medium.
  [[nodiscard]] virtual bool flush() { return true; }
  // These bytes will be read soon: a store over a host file may start
  // fetching them now. A hint only: no read gives other bytes for it, and a
  // store that cannot use it ignores it.
  virtual void will_read(uint64_t offset, uint64_t length) const {
    static_cast<void>(offset);
    static_cast<void>(length);
  }
  // Why a store that is not writable refuses a change, as DOS answers it:
  // a write-protected disk, unless the store is of a kind never written.
  [[nodiscard]] virtual DosError refusal() const { return DosError::write_protected; }
  // The form the disk is read out of, where it is kept in one other than
  // raw sectors, as messages name it ("ImageDisk"); empty for raw sectors.
  [[nodiscard]] virtual std::string_view form() const { return {}; }
  // The host file behind the store is still the one its name leads to: a
  // file replaced under that name since it was opened is no longer the disk
  // the program read, and is not written.
  [[nodiscard]] virtual bool still_in_place() const { return true; }
  // The host file the store's bytes are, from which byte on; nothing for a
  // store that is no host file's bytes as they lie (memory, a decoded disk).
  [[nodiscard]] virtual std::optional<StoreIdentity> identity() const { return std::nullopt; }
};

// The bytes of another store from `offset` on, `length` of them at most (as
// many as the store holds beyond the offset).
class StoreWindow : public SectorStore {
 public:
  StoreWindow(std::shared_ptr<SectorStore> base, uint64_t offset, uint64_t length);

  uint64_t size() const override { return length_; }
  bool writable() const override { return base_->writable(); }
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override;
  [[nodiscard]] bool reads_whole(uint64_t offset, uint64_t length) const override {
    return contains(offset, length) && base_->reads_whole(offset_ + offset, length);
  }
  [[nodiscard]] bool write(uint64_t offset, std::span<const uint8_t> from) override;
  [[nodiscard]] bool flush() override { return base_->flush(); }
  void will_read(uint64_t offset, uint64_t length) const override;
  [[nodiscard]] DosError refusal() const override { return base_->refusal(); }
  [[nodiscard]] std::string_view form() const override { return base_->form(); }
  [[nodiscard]] bool still_in_place() const override { return base_->still_in_place(); }
  [[nodiscard]] std::optional<StoreIdentity> identity() const override;

 private:
  std::shared_ptr<SectorStore> base_;
  uint64_t offset_;
  uint64_t length_;
};

}  // namespace rs
