#include "host/helper_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "host/child_walls.h"
#include "host/unique_fd.h"
#include "host/whole_transfer.h"

namespace rs {

namespace {

constexpr size_t COPY_BLOCK = 64 * 1024;
constexpr int DEEPEST = 64;  // folders below the helper's own
constexpr auto CHECK_EVERY = std::chrono::milliseconds(50);

// The private folder, removed with all in it when it goes.
class TempTree {
 public:
  TempTree() {
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/retroscan-helper-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempTree() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool copy_archive(const SectorStore& archive, int folder, const std::string& name) {
  UniqueFd out(openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return false;
  std::vector<uint8_t> block(COPY_BLOCK);
  for (uint64_t at = 0; at < archive.size();) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(block.size(), archive.size() - at));
    if (!archive.read(at, std::span(block).first(n)) || !write_all(out.get(), std::span(block).first(n))) return false;
    at += n;
  }
  return true;
}

// Every entry below a folder, without following links; `visit` gets each
// one's path and status, and says whether to go on.
template <typename Visit>
bool walk_tree(int folder, const std::string& prefix, int depth, Visit& visit) {
  UniqueFd fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd || depth > DEEPEST) return true;
  DIR* dir = fdopendir(fd.release());
  if (!dir) return true;
  bool go_on = true;
  for (dirent* entry = readdir(dir); go_on && entry; entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    go_on = visit(dirfd(dir), prefix + name, st);
    if (go_on && S_ISDIR(st.st_mode)) {
      UniqueFd sub(openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub) go_on = walk_tree(sub.get(), prefix + name + "/", depth + 1, visit);
    }
  }
  closedir(dir);
  return go_on;
}

struct Made {
  uint64_t bytes = 0;
  uint32_t entries = 0;
};

// What the helper has made so far: every entry but the archive, and the
// bytes of its regular files.
Made count_made(int folder, const std::string& archive_name) {
  Made made;
  auto visit = [&](int, const std::string& path, const struct stat& st) {
    if (path == archive_name) return true;
    ++made.entries;
    if (S_ISREG(st.st_mode)) made.bytes += static_cast<uint64_t>(st.st_size);
    return true;
  };
  walk_tree(folder, "", 0, visit);
  return made;
}

// All the child needs, made before the fork: after it, only system calls.
struct ChildPlan {
  std::vector<std::string> strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
  SocketFilter filter;
  std::array<std::pair<int, rlimit>, 5> limits{};
  int folder = -1;
  int ruleset = -1;
  int null = -1;
  int out = -1;
  int err = -1;
  int report = -1;  // where a failed exec writes its errno
};

[[noreturn]] void child_run(const ChildPlan& plan) {
  setpgid(0, 0);
  // A network of its own (only loopback, down) where the kernel lets us.
  static_cast<void>(unshare(CLONE_NEWNET));
  int error = 0;
  for (const auto& [resource, limit] : plan.limits) {
    if (setrlimit(resource, &limit) != 0) error = errno;
  }
  if (error == 0) error = walls_raise(plan.ruleset, plan.filter);
  if (error == 0 && fchdir(plan.folder) != 0) error = errno;
  if (error == 0 && (dup2(plan.null, 0) < 0 || dup2(plan.out, 1) < 0 || dup2(plan.err, 2) < 0)) error = errno;
  if (error == 0) {
    // Keep the report pipe (close-on-exec) above the three.
    const int report = fcntl(plan.report, F_DUPFD_CLOEXEC, 3);
    if (report >= 3) {
      if (report > 3) syscall(SYS_close_range, 3, report - 1, 0);
      syscall(SYS_close_range, report + 1, ~0U, 0);
      execve(plan.argv[0], plan.argv.data(), plan.envp.data());
      error = errno;
      static_cast<void>(write(report, &error, sizeof error));
      _exit(127);
    }
    error = errno;
  }
  static_cast<void>(write(plan.report, &error, sizeof error));
  _exit(127);
}

rlimit limit_of(uint64_t value) {
  return {static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
  bool open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read.reset(fds[0]);
    write.reset(fds[1]);
    return true;
  }
};

// Reads what is there without waiting; false at the end of the pipe.
bool drain(int fd, std::string& into, size_t keep) {
  std::array<char, 4096> block{};
  for (;;) {
    const ssize_t n = read(fd, block.data(), block.size());
    if (n > 0) {
      into.append(block.data(), std::min(static_cast<size_t>(n), keep - std::min(keep, into.size())));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

std::string status_reason(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) return "output limit";
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

class Supervisor {
 public:
  Supervisor(pid_t pid, const HelperLimits& limits, int folder, const std::string& archive_name)
      : pid_(pid), limits_(limits), folder_(folder), archive_name_(archive_name),
        deadline_(std::chrono::steady_clock::now() + limits.time) {}

  // Waits for the helper, stopping it at a limit; the reason it was
  // stopped, if it was.
  std::optional<std::string> watch(int out, int err, std::string& standard_output, int& status) {
    std::string error_text;
    std::array<pollfd, 2> fds{{{out, POLLIN, 0}, {err, POLLIN, 0}}};
    fcntl(out, F_SETFL, O_NONBLOCK);
    fcntl(err, F_SETFL, O_NONBLOCK);
    std::optional<std::string> stopped;
    for (;;) {
      static_cast<void>(poll(fds.data(), fds.size(), static_cast<int>(CHECK_EVERY.count())));
      for (auto& p : fds) {
        if (p.fd >= 0 && !drain(p.fd, p.fd == out ? standard_output : error_text,
                                p.fd == out ? limits_.standard_output : 0)) {
          p.fd = -1;
        }
      }
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (!stopped) stopped = over_limit();
      if (stopped) {
        kill(-pid_, SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        break;
      }
    }
    kill(-pid_, SIGKILL);  // anything it left running
    return stopped;
  }

 private:
  std::optional<std::string> over_limit() const {
    if (std::chrono::steady_clock::now() >= deadline_) return "time limit";
    const Made made = count_made(folder_, archive_name_);
    if (made.bytes > limits_.output) return "output limit";
    if (made.entries > limits_.files) return "file count limit";
    return std::nullopt;
  }

  pid_t pid_;
  const HelperLimits& limits_;
  int folder_;
  const std::string& archive_name_;
  std::chrono::steady_clock::time_point deadline_;
};

bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

HelperResult run_helper(const HelperCommand& command, const SectorStore& archive, const HelperLimits& limits,
                        const std::function<void(const HelperFile&)>& on_file) {
  HelperResult result;
  if (command.program.empty() || command.program[0] != '/' || !plain_name(command.archive_name)) {
    result.reason = "no program to run";
    return result;
  }
  TempTree tree;
  if (tree.path().empty()) {
    result.reason = "no temporary folder";
    return result;
  }
  UniqueFd folder(open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder || !copy_archive(archive, folder.get(), command.archive_name)) {
    result.reason = "the archive cannot be put in the temporary folder";
    return result;
  }
  UniqueFd ruleset = landlock_writes_below(folder.get());
  if (!ruleset) {
    result.reason = "the kernel cannot keep a helper from writing outside its folder (no Landlock)";
    return result;
  }
  UniqueFd null(open("/dev/null", O_RDONLY | O_CLOEXEC));
  Pipe out, err, report;
  if (!null || !out.open() || !err.open() || !report.open()) {
    result.reason = "no pipes";
    return result;
  }

  ChildPlan plan;
  plan.strings.push_back(command.program);
  plan.strings.insert(plan.strings.end(), command.arguments.begin(), command.arguments.end());
  const size_t argument_count = plan.strings.size();
  for (const std::string& variable :
       {std::string("PATH=/usr/bin:/bin"), "HOME=" + tree.path(), "TMPDIR=" + tree.path(), std::string("LANG=C"),
        std::string("LC_ALL=C")}) {
    plan.strings.push_back(variable);
  }
  for (size_t i = 0; i < plan.strings.size(); ++i) {
    (i < argument_count ? plan.argv : plan.envp).push_back(plan.strings[i].data());
  }
  plan.argv.push_back(nullptr);
  plan.envp.push_back(nullptr);
  const auto seconds = static_cast<uint64_t>(std::chrono::ceil<std::chrono::seconds>(limits.time).count()) + 1;
  plan.limits = {{{RLIMIT_AS, limit_of(limits.memory)},
                  {RLIMIT_FSIZE, limit_of(limits.output)},
                  {RLIMIT_CORE, limit_of(0)},
                  {RLIMIT_CPU, limit_of(seconds)},
                  {RLIMIT_NOFILE, limit_of(256)}}};
  plan.folder = folder.get();
  plan.ruleset = ruleset.get();
  plan.null = null.get();
  plan.out = out.write.get();
  plan.err = err.write.get();
  plan.report = report.write.get();

  const pid_t pid = fork();
  if (pid < 0) {
    result.reason = "cannot start a process";
    return result;
  }
  if (pid == 0) child_run(plan);
  setpgid(pid, pid);
  out.write.reset();
  err.write.reset();
  report.write.reset();

  int status = 0;
  Supervisor supervisor(pid, limits, folder.get(), command.archive_name);
  const auto stopped = supervisor.watch(out.read.get(), err.read.get(), result.standard_output, status);
  int exec_error = 0;
  if (read(report.read.get(), &exec_error, sizeof exec_error) == static_cast<ssize_t>(sizeof exec_error)) {
    result.reason = std::string("cannot start ") + command.program + ": " + std::strerror(exec_error);
    return result;
  }
  const Made made = count_made(folder.get(), command.archive_name);
  if (stopped) {
    result.outcome = HelperOutcome::damaged;
    result.reason = *stopped;
  } else if (made.entries > limits.files || made.bytes > limits.output) {
    result.outcome = HelperOutcome::damaged;
    result.reason = made.entries > limits.files ? "file count limit" : "output limit";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.outcome = HelperOutcome::done;
  } else {
    result.outcome = HelperOutcome::damaged;
    result.reason = status_reason(status);
  }

  uint32_t handed = 0;
  auto visit = [&](int dir, const std::string& path, const struct stat& st) {
    if (path == command.archive_name || !S_ISREG(st.st_mode)) return true;
    if (++handed > limits.files) return false;
    const std::string name = path.substr(path.rfind('/') + 1);
    UniqueFd file(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (file && fstat(file.get(), &opened) == 0 && S_ISREG(opened.st_mode)) {
      on_file({path, static_cast<uint64_t>(opened.st_size), file.get()});
    }
    return true;
  };
  walk_tree(folder.get(), "", 0, visit);
  return result;
}

}  // namespace rs
