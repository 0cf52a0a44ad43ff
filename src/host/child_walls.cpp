#include "host/child_walls.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace rs {

namespace {

#if defined(__x86_64__)
constexpr uint32_t NATIVE_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t NATIVE_ARCH = AUDIT_ARCH_AARCH64;
#else
#error "the children's system call filter knows only x86-64 and AArch64"
#endif

// Everything a write, a new name or a removal takes. Truncation came with
// Landlock's third version.
constexpr uint64_t LANDLOCK_WRITES = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                                     LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                                     LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                                     LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                                     LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
constexpr uint64_t LANDLOCK_READS =
    LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_EXECUTE;
constexpr uint64_t LANDLOCK_REFER = uint64_t{1} << 13;     // second version
constexpr uint64_t LANDLOCK_TRUNCATE = uint64_t{1} << 14;  // third version

// The rights of `wanted` this kernel's Landlock knows.
uint64_t known_rights(int version, uint64_t wanted) {
  uint64_t handled = wanted;
  if (version >= 2) handled |= LANDLOCK_REFER;
  if (version >= 3) handled |= LANDLOCK_TRUNCATE;
  return handled;
}

UniqueFd ruleset_handling(uint64_t handled) {
  landlock_ruleset_attr attr{};
  attr.handled_access_fs = handled;
  return UniqueFd(static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0)));
}

bool rule_add(int ruleset, int beneath_fd, uint64_t allowed) {
  landlock_path_beneath_attr beneath{};
  beneath.allowed_access = allowed;
  beneath.parent_fd = beneath_fd;
  return syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
}

}  // namespace

int landlock_version() {
  const long v = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return v < 0 ? 0 : static_cast<int>(v);
}

UniqueFd landlock_writes_below(int folder) {
  const int version = landlock_version();
  if (version < 1) return {};
  const uint64_t handled = known_rights(version, LANDLOCK_WRITES);
  UniqueFd ruleset = ruleset_handling(handled);
  if (!ruleset || !rule_add(ruleset.get(), folder, handled)) return {};
  UniqueFd null(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (null) static_cast<void>(rule_add(ruleset.get(), null.get(), LANDLOCK_ACCESS_FS_WRITE_FILE));
  return ruleset;
}

UniqueFd landlock_no_files() {
  const int version = landlock_version();
  if (version < 1) return {};
  return ruleset_handling(known_rights(version, LANDLOCK_WRITES | LANDLOCK_READS));
}

SocketFilter::SocketFilter() {
  auto statement = [](uint16_t code, uint32_t k) { return sock_filter{code, 0, 0, k}; };
  auto jump_equal = [](uint32_t k, uint8_t if_true, uint8_t if_false) {
    return sock_filter{BPF_JMP | BPF_JEQ | BPF_K, if_true, if_false, k};
  };
  code_ = {
      statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      jump_equal(NATIVE_ARCH, 1, 0),
      statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      jump_equal(SYS_socket, 2, 0),
      jump_equal(SYS_io_uring_setup, 1, 0),
      statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
  };
}

int SocketFilter::apply() const {
  const sock_fprog program{static_cast<unsigned short>(code_.size()), const_cast<sock_filter*>(code_.data())};
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0 ? 0 : errno;
}

int walls_raise(int ruleset, const SocketFilter& filter) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  if (ruleset >= 0 && syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) return errno;
  return filter.apply();
}

}  // namespace rs
