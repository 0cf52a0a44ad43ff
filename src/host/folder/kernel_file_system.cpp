#include "host/folder/kernel_file_system.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>

namespace rs {

namespace {

struct KernelKind {
  long magic;
  std::string_view name;
};

constexpr std::array<KernelKind, 8> KERNEL_KINDS = {{
    {PROC_SUPER_MAGIC, "proc"},
    {SYSFS_MAGIC, "sysfs"},
    {DEVPTS_SUPER_MAGIC, "devpts"},
    {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup"},
    {DEBUGFS_MAGIC, "debugfs"},
    {TRACEFS_MAGIC, "tracefs"},
    {SECURITYFS_MAGIC, "securityfs"},
}};

// devtmpfs answers with the number of tmpfs (or of ramfs, in a kernel built
// without tmpfs), so only the mount table tells it apart: the line of the
// mount whose device is the folder's names its type after " - ".
bool devtmpfs_mount(dev_t device) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers;
    fields >> id >> parent >> numbers;
    if (numbers != wanted) continue;
    const size_t separator = line.find(" - ");
    if (separator != std::string::npos && line.compare(separator + 3, 9, "devtmpfs ") == 0) return true;
  }
  return false;
}

}  // namespace

std::string_view kernel_file_system(int folder) {
  struct statfs fs {};
  if (fstatfs(folder, &fs) != 0) return {};
  for (const auto& kind : KERNEL_KINDS) {
    if (fs.f_type == kind.magic) return kind.name;
  }
  if (fs.f_type != TMPFS_MAGIC && fs.f_type != RAMFS_MAGIC) return {};
  struct stat st {};
  if (fstat(folder, &st) != 0 || !devtmpfs_mount(st.st_dev)) return {};
  return "devtmpfs";
}

}  // namespace rs
