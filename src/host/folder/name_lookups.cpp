#include "host/folder/name_lookups.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "host/folder/folder_paths.h"
#include "host/signal_free_thread.h"

namespace rs {

namespace {

// getxattrat (Linux 6.13 on) has one number on every architecture that has
// it; the C library may not know it yet.
#if defined(__NR_getxattrat)
constexpr long GETXATTRAT = __NR_getxattrat;
#elif defined(__x86_64__) || defined(__aarch64__)
constexpr long GETXATTRAT = 464;
#else
constexpr long GETXATTRAT = -1;
#endif

struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};

}  // namespace

// A kernel without getxattrat is asked through the descriptor's link in
// /proc.
ssize_t read_dos_attrib(int folder, const std::string& name, std::span<uint8_t> value) {
  static std::atomic<bool> lookup_from_descriptor = GETXATTRAT > 0;
  if (lookup_from_descriptor.load(std::memory_order_relaxed)) {
    XattrArgs args{reinterpret_cast<uintptr_t>(value.data()), static_cast<uint32_t>(value.size()), 0};
    const unsigned flags = name.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    const long length = syscall(GETXATTRAT, folder, name.c_str(), flags, DOS_ATTRIB_XATTR, &args, sizeof(args));
    if (length >= 0 || errno != ENOSYS) return length;
    lookup_from_descriptor.store(false, std::memory_order_relaxed);
  }
  const std::string path = fd_path(folder, name);
  return name.empty() ? getxattr(path.c_str(), DOS_ATTRIB_XATTR, value.data(), value.size())
                      : lgetxattr(path.c_str(), DOS_ATTRIB_XATTR, value.data(), value.size());
}

void name_status_look_up(int folder, dev_t folder_device, const std::string& name, std::span<const dev_t> without,
                         NameStatus& into) {
  into = NameStatus{};
  if (fstatat(folder, name.c_str(), &into.st, AT_SYMLINK_NOFOLLOW) != 0) {
    into.status_error = errno;
    return;
  }
  const bool taken_as_is = S_ISREG(into.st.st_mode) || (S_ISDIR(into.st.st_mode) && into.st.st_dev == folder_device);
  if (!taken_as_is || std::find(without.begin(), without.end(), into.st.st_dev) != without.end()) return;
  into.attribute_asked = true;
  into.attribute_length = read_dos_attrib(folder, name, into.attribute);
  if (into.attribute_length < 0) into.attribute_error = errno;
}

NameLookups::NameLookups(size_t helpers) {
  for (size_t i = 0; i < helpers; ++i) threads_.push_back(signal_free_thread([this] { work(); }));
}

NameLookups::~NameLookups() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

size_t NameLookups::helpers_for_this_machine() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof(cores), &cores) != 0) return 0;
  const auto count = static_cast<size_t>(CPU_COUNT(&cores));
  return std::min(HELPERS_MOST, count > 0 ? count - 1 : 0);
}

void NameLookups::look_up(int folder, dev_t folder_device, std::span<const std::string> names,
                          std::span<const dev_t> without, std::vector<NameStatus>& into) {
  into.resize(names.size());
  if (threads_.empty() || names.size() < SHARED_FROM) {
    for (size_t i = 0; i < names.size(); ++i) name_status_look_up(folder, folder_device, names[i], without, into[i]);
    return;
  }
  uint64_t generation = 0;
  {
    const std::lock_guard lock(mutex_);
    batch_ = Batch{folder, folder_device, names, without, into.data(), 0, 0};
    generation = ++generation_;
  }
  work_ready_.notify_all();
  work_through(generation);
  std::unique_lock lock(mutex_);
  batch_done_.wait(lock, [this] { return batch_.finished == batch_.names.size(); });
}

void NameLookups::work() {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    work_through(seen);
  }
}

// A helper that wakes late finds the batch taken, or a later one, which it
// leaves to the wake-up that comes with it.
void NameLookups::work_through(uint64_t generation) {
  for (;;) {
    Batch taken;
    size_t from = 0;
    size_t to = 0;
    {
      const std::lock_guard lock(mutex_);
      if (generation_ != generation || batch_.next >= batch_.names.size()) return;
      taken = batch_;
      from = batch_.next;
      to = std::min(from + NAMES_TAKEN, batch_.names.size());
      batch_.next = to;
    }
    for (size_t i = from; i < to; ++i) {
      name_status_look_up(taken.folder, taken.device, taken.names[i], taken.without, taken.into[i]);
    }
    bool done = false;
    {
      const std::lock_guard lock(mutex_);
      batch_.finished += to - from;
      done = batch_.finished == batch_.names.size();
    }
    if (done) batch_done_.notify_one();
  }
}

}  // namespace rs
