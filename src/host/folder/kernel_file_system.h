#pragma once

#include <string_view>

namespace rs {

// The kind of a file system the kernel fills with its own state (processes,
// devices, control files) rather than with files: "proc", "sysfs",
// "devtmpfs", "devpts", "cgroup", "debugfs", "tracefs" or "securityfs".
// Empty for every other file system. `folder` is an open folder.
std::string_view kernel_file_system(int folder);

}  // namespace rs
