#include "support/clamd_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/disk_images.h"

namespace rs::test {

namespace {

// clamd loads even a small database in a second or two; a machine under load
// may take far longer, and a clamd that never answers fails the test.
constexpr auto LONGEST_START = std::chrono::seconds(120);
constexpr auto START_POLL = std::chrono::milliseconds(50);

void write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream file(path, std::ios::trunc);
  for (const auto& line : lines) file << line << "\n";
}

}  // namespace

std::string body_signature(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string line = name + ":0:*:";
  for (const uint8_t b : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", b);
    line += digits;
  }
  return line;
}

std::string hash_signature_of_file(const std::string& path, const std::string& name) {
  // sigtool gives MD5:Size:FileName; the name becomes the signature's.
  std::string line = run_tool("sigtool --md5 " + shell_quoted(path));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line.substr(0, line.rfind(':') + 1) + name;
}

void write_clamav_database(const std::string& folder, const ClamavDatabase& database) {
  std::filesystem::create_directories(folder);
  if (!database.body_lines.empty()) write_lines(folder + "/test.ndb", database.body_lines);
  if (!database.hash_lines.empty()) write_lines(folder + "/test.hdb", database.hash_lines);
}

std::string clamd_answer(const std::string& socket_path, const std::string& command) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  // A clamd that is not answering is not waited for long.
  const timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, command.c_str(), command.size() + 1, MSG_NOSIGNAL) == static_cast<ssize_t>(command.size() + 1)) {
    char bytes[256];
    for (ssize_t n; (n = ::recv(fd, bytes, sizeof bytes, 0)) > 0;) answer.append(bytes, static_cast<size_t>(n));
  }
  ::close(fd);
  if (const size_t end = answer.find('\0'); end != std::string::npos) answer.resize(end);
  return answer;
}

// A folder of its own under /tmp keeps the socket's path short, as a unix
// socket's must be.
ClamdDaemon::ClamdDaemon(const ClamavDatabase& database, const std::vector<std::string>& more_config) {
  char pattern[] = "/tmp/clamd-test-XXXXXX";
  if (!mkdtemp(pattern)) return;
  folder_ = pattern;
  socket_ = folder_ + "/clamd.sock";
  write_clamav_database(folder_ + "/db", database);
  std::vector<std::string> config = {"LocalSocket " + socket_,   "DatabaseDirectory " + folder_ + "/db",
                                     "Foreground yes",           "LogFile " + folder_ + "/clamd.log",
                                     "TemporaryDirectory " + folder_, "ScanArchive no"};
  config.insert(config.end(), more_config.begin(), more_config.end());
  write_lines(folder_ + "/clamd.conf", config);
  const std::string conf = folder_ + "/clamd.conf";
  pid_ = fork();
  if (pid_ == 0) {
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    dup2(nothing, STDERR_FILENO);
    execlp("clamd", "clamd", "-c", conf.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) return;
  const auto give_up = std::chrono::steady_clock::now() + LONGEST_START;
  while (std::chrono::steady_clock::now() < give_up) {
    if (clamd_answer(socket_, "zPING") == "PONG") {
      ready_ = true;
      return;
    }
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(START_POLL);
  }
}

ClamdDaemon::~ClamdDaemon() {
  if (pid_ > 0) {
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!folder_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
}

void ClamdDaemon::pause() const {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void ClamdDaemon::resume() const {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

}  // namespace rs::test
