#include "host/containers/helper_content.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "host/containers/archive_content.h"
#include "host/containers/content_tree.h"
#include "host/containers/spool.h"
#include "host/containers/unix_stamp.h"
#include "host/helper_process.h"
#include "host/whole_transfer.h"

namespace rs {

namespace {

constexpr size_t COPY_BLOCK = 64 * 1024;

// A file the helper wrote, read through its descriptor while it is handed on.
class HandedFile : public SectorStore {
 public:
  HandedFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t size() const override { return size_; }
  bool writable() const override { return false; }
  bool read(uint64_t offset, std::span<uint8_t> into) const override {
    return contains(offset, into.size()) && read_all_at(fd_, into, offset);
  }
  bool write(uint64_t, std::span<const uint8_t>) override { return false; }

 private:
  int fd_;
  uint64_t size_;
};

class HelperPass {
 public:
  explicit HelperPass(const ContainerSource& source) : source_(source), spool_(std::make_shared<Spool>()) {}

  ContainerContent run(const HelperReading& reading) {
    HelperCommand command{std::string(reading.program), {}, std::string(reading.archive_name)};
    for (std::string_view argument : reading.arguments) {
      if (argument.empty()) break;
      command.arguments.emplace_back(argument);
    }
    const HelperResult result =
        run_helper(command, *source_.file, {}, [this, &reading](const HelperFile& file) { take(file, reading); });
    ContainerContent content;
    OpenedContainer& opened = content.opened;
    if (result.outcome == HelperOutcome::not_run) {
      opened.read = ContainerRead::unsupported_format;
      opened.format = std::string(reading.format) + ": " + result.reason;
      return content;
    }
    opened.read = read_of(result);
    if (!any_) return content;
    tree_.finish();
    opened.drive = make_content_drive(std::move(tree_), source_.file, spool_);
    return content;
  }

 private:
  ContainerRead read_of(const HelperResult& result) const {
    if (cut_short_ || result.reason == "output limit" || result.reason == "file count limit") {
      return ContainerRead::cut_short;
    }
    return result.outcome == HelperOutcome::done && !damaged_ ? ContainerRead::whole : ContainerRead::damaged;
  }

  void take(const HelperFile& file, const HelperReading& reading) {
    if (cut_short_) return;
    std::vector<std::string> names = content_path_names(file.path);
    if (!reading.output_folder.empty()) {
      if (names.empty() || names.front() != reading.output_folder) return;
      names.erase(names.begin());
    }
    if (names.empty()) return;
    const auto handed = std::make_shared<HandedFile>(file.fd, file.size);
    // A file the walk may load, or a container, is kept, and counts against
    // the limit; a larger one is only listed, and was only passed over.
    const bool keep = file.size <= ENTRY_LOAD_LIMIT || container_format(handed, source_.decoders);
    if (!(keep ? source_.budget.take(file.size) : source_.budget.pass(file.size))) {
      cut_short_ = true;
      return;
    }
    const std::string leaf = names.back();
    names.pop_back();
    const size_t index = tree_.add_file(tree_.folder(names), leaf);
    any_ = true;
    ContentNode& node = tree_.node(index);
    node.attributes = ATTR_ARCHIVE;
    node.size = static_cast<uint32_t>(std::min<uint64_t>(file.size, UINT32_MAX));
    struct stat st {};
    if (fstat(file.fd, &st) == 0) {
      const FatStamp when = dos_stamp_of(st.st_mtime);
      node.time = when.time;
      node.date = when.date;
      if ((st.st_mode & 0222) == 0) node.attributes |= ATTR_READ_ONLY;
    }
    if (!keep) return;
    const uint64_t at = spool_->size();
    if (!copy(*handed)) {
      spool_->truncate(at);
      damaged_ = true;
      return;
    }
    node.kept = true;
    node.pieces = {{false, at, file.size}};
  }

  bool copy(const SectorStore& file) {
    std::vector<uint8_t> block(COPY_BLOCK);
    for (uint64_t at = 0; at < file.size();) {
      const auto n = static_cast<size_t>(std::min<uint64_t>(block.size(), file.size() - at));
      if (!file.read(at, std::span(block).first(n)) || !spool_->append(std::span(block).first(n))) return false;
      at += n;
    }
    return true;
  }

  const ContainerSource& source_;
  std::shared_ptr<Spool> spool_;
  ContentTree tree_;
  bool any_ = false;
  bool cut_short_ = false;
  bool damaged_ = false;
};

}  // namespace

ContainerContent open_with_helper(const ContainerSource& source, const HelperReading& reading) {
  return HelperPass(source).run(reading);
}

}  // namespace rs
