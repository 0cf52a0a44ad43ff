#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/unique_fd.h"
#include "platform/storage/sector_store.h"

namespace rs {

// A host file that holds a disk image in some form, open for reading only,
// and the folder it lies in when it has one. Images read out of an archive
// come as an unnamed temporary file, which lies in no folder. The files an
// image refers to (a parent, an extent) are looked for in that folder alone,
// by their name without any folders before it, and never through a symbolic
// link.
class ImageSource : public SectorStore {
 public:
  // The file at `path`, in the folder the path names.
  static std::shared_ptr<ImageSource> open(const std::string& path, std::string& error);
  // A file already open for reading; `name` names it in messages. It lies
  // in `folder` (an open descriptor of it) under the last part of `name`,
  // or in no folder.
  static std::shared_ptr<ImageSource> adopt(UniqueFd descriptor, std::string name, std::string& error,
                                            std::shared_ptr<const UniqueFd> folder = nullptr);

  uint64_t size() const override { return size_; }
  bool writable() const override { return false; }
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override;
  [[nodiscard]] bool write(uint64_t, std::span<const uint8_t>) override { return false; }

  const std::string& name() const { return name_; }
  int descriptor() const { return file_.get(); }
  // A path that opens this very file, for a library that wants a path:
  // /proc/self/fd/N.
  std::string proc_path() const;
  bool in_folder() const { return static_cast<bool>(folder_); }
  // The file that `stored_name` names beside this one: its last part only,
  // after any '/' or '\' (images made on DOS and Windows keep whole paths),
  // in this file's folder. Nullptr with the reason when there is no such
  // file there, or this file lies in no folder.
  std::shared_ptr<ImageSource> beside(const std::string& stored_name, std::string& error) const;
  // Whether both are one file on the host.
  bool same_file(const ImageSource& other) const;

 private:
  ImageSource(UniqueFd file, uint64_t size, std::string name, std::shared_ptr<const UniqueFd> folder)
      : file_(std::move(file)), size_(size), name_(std::move(name)), folder_(std::move(folder)) {}
  static std::shared_ptr<ImageSource> make(UniqueFd file, std::string name, std::shared_ptr<const UniqueFd> folder,
                                           std::string& error);

  UniqueFd file_;
  uint64_t size_;
  std::string name_;
  std::shared_ptr<const UniqueFd> folder_;
};

// The last part of a stored path: after its last '/' or '\'.
std::string stored_base_name(const std::string& stored_name);

}  // namespace rs
